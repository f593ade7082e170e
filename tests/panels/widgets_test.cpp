// The shared widgets, the sliver's dots and the dispatcher, and the shared
// text forms.
#include <gtest/gtest.h>

#include "base/fnv.h"
#include "base/utf.h"
#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/panel_dispatch.h"
#include "panels/panel_text.h"
#include "panels/widgets.h"

namespace velka {
namespace {

using Kind = IslandView::Kind;

TEST(Widgets, SwitchFocusButtonAndBadge) {
  RecordingCanvas c;
  EXPECT_EQ(paint_toggle_switch(c, 100, 50, true), (RectF{100, 40, 34, 20}));
  const auto knobs = c.ops_of(DrawOp::Kind::FillEllipse);
  ASSERT_EQ(knobs.size(), 1u);
  EXPECT_EQ(geometry_bounds(knobs[0]->shape), (RectF{116, 42, 16, 16}));  // centred at x + 24 when on
  EXPECT_EQ(paint_focus_button(c, 20, 300, 40), (RectF{250, 28, 70, 24}));
  EXPECT_NE(c.find_text("Focus"), nullptr);

  EXPECT_EQ(subject_badge_colour("MA"), subject_badge_colour("MA"));
  // Hue 61 for an empty code: sector 1, (t, 0.506, 0) lifted by 0.414.
  const Rgba empty = subject_badge_colour("");
  EXPECT_NEAR(empty.g, 0.92f, 1e-5);
  EXPECT_NEAR(empty.b, 0.414f, 1e-5);
  EXPECT_NEAR(empty.r, 0.414f + (1 - (61.0f / 60 - 1)) * 0.506f, 1e-5);
  const uint32_t hue = fnv1a32("EN") % 360;
  const Rgba en = subject_badge_colour("EN");
  EXPECT_NEAR(std::max({en.r, en.g, en.b}), 0.92f, 1e-5) << hue;
  EXPECT_NEAR(std::min({en.r, en.g, en.b}), 0.414f, 1e-5) << hue;
}

TEST(Widgets, TextFieldCaret) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas c;
  const RectF box{40, 10, 100, 40};
  TextCaret caret = paint_text_field(c, app, box, "Ask anything");
  EXPECT_NE(c.find_text("Ask anything"), nullptr);
  EXPECT_TRUE(caret.shown);
  EXPECT_EQ(caret.x, 40);  // an empty line: at the box's left edge
  EXPECT_EQ(caret.y, 19);
  EXPECT_EQ(caret.h, 22);

  app.input_text = {"héllo", 3, false};  // after "hé" (3 bytes, 2 UTF-16 units)
  caret = paint_text_field(c, app, box, "");
  EXPECT_FLOAT_EQ(caret.x, 40 + 2 * 6.5f);

  app.input_text = {std::string(60, 'x'), 60, true};  // far past the box
  c.reset();
  caret = paint_text_field(c, app, box, "");
  EXPECT_EQ(caret.x, 140);
  const auto fills = c.ops_of(DrawOp::Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_FLOAT_EQ(geometry_bounds(fills[0]->shape).w, 104);  // never wider than the box + 4
}

TEST(Sliver, DotsSlotsDimmingAndCorner) {
  const std::vector<Rgba> dots = {rgb8(255, 0, 0), rgb8(0, 255, 0), rgb8(0, 0, 255)};
  RecordingCanvas c;
  paint_sliver_dots(c, dots, Dock::Kind::Left, true, 8, 180);
  const auto fills = c.ops_of(DrawOp::Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(geometry_bounds(fills[1]->shape), (RectF{2, 62, 4, 56}));  // stacked on a side edge
  EXPECT_EQ(fills[0]->brush.colour.a, 1);
  EXPECT_FLOAT_EQ(fills[2]->brush.colour.a, 0.22f);
  c.reset();
  paint_sliver_dots(c, dots, Dock::Kind::Corner, false, 46, 46);
  EXPECT_TRUE(c.ops().empty());
  paint_sliver_dots(c, {}, Dock::Kind::Top, false, 124, 8);
  EXPECT_TRUE(c.ops().empty());

  App app;
  test::use_still_clock(app);
  app.media.has_session = app.media.playing = true;
  EXPECT_TRUE(sliver_last_dot_dimmed(app));
  app.config.beat = false;
  EXPECT_FALSE(sliver_last_dot_dimmed(app));
  app.config.beat = true;
  app.session_locked = true;
  EXPECT_FALSE(sliver_last_dot_dimmed(app));
}

TEST(Dispatcher, OnlyAPaintWithAFieldHandsBackACaretAndEveryViewPaints) {
  App app;
  test::use_still_clock(app);
  for (int k = 0; k <= static_cast<int>(Kind::Chat); ++k) {
    RecordingCanvas c;
    IslandView v = test::view_of(static_cast<Kind>(k));
    const Painted painted = paint_island_panel(c, app, v, 380, 200, test::fixed_now());
    EXPECT_EQ(painted.caret.shown, v.kind == Kind::Chat) << k;  // the chat input always has its caret
    EXPECT_EQ(c.open_depth(), 0) << k;
    // The focus and media views have nothing to show without a session, and
    // the school views nothing without their entry, ask, alert or report;
    // every other view draws at least a title.
    const bool nothing_to_show = v.kind == Kind::FocusExpanded || v.kind == Kind::MediaExpanded ||
                                 v.kind == Kind::Alert || v.kind == Kind::Ask || v.kind == Kind::Urgent ||
                                 v.kind == Kind::Digest || v.kind == Kind::Report;
    if (v.kind != Kind::Sliver) {
      EXPECT_EQ(c.texts().empty(), nothing_to_show) << k;
    }
  }
  // An empty clipboard tab hands back no target (the frame replaces the last
  // paint's list with it).
  RecordingCanvas c;
  EXPECT_TRUE(paint_island_panel(c, app, test::view_of(Kind::Shelf, ShelfTab::Clipboard), 540, 116).hits.empty());
}

TEST(PanelText, CutsCountCodePoints) {
  struct Case {
    std::string text;
    size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "ab…"},
      {"ééé", 3, "ééé"},
      {"éééé", 3, "éé…"},
      {"日本語のテキスト", 4, "日本語…"},
      {"a😀😀😀", 3, "a😀…"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string out = cut_code_points(c.text, c.max);
    EXPECT_EQ(out, c.out) << c.text;
    EXPECT_TRUE(is_valid_utf8(out)) << c.text;
  }
  const std::string long_text(151, 'x');
  EXPECT_EQ(cut_code_points(std::string(150, 'x'), 150).size(), 150u);
  EXPECT_EQ(cut_code_points(long_text, 150), std::string(149, 'x') + "…");
}

TEST(PanelText, StepValuesAndWorkingTime) {
  EXPECT_EQ(format_step_value(0.15f * 100, 5), "15");
  EXPECT_EQ(format_step_value(15.000001f, 0.05f), "15.00");
  EXPECT_EQ(format_step_value(0.35f, 0.05f), "0.35");
  EXPECT_EQ(format_step_value(0.1f + 0.2f, 0.05f), "0.30");
  EXPECT_EQ(format_step_value(1499.9999f, 50), "1500");
  EXPECT_EQ(format_step_value(-0.0001f, 0.05f), "0.00");
  EXPECT_EQ(format_working_time(0), "1m");
  EXPECT_EQ(format_working_time(59), "1m");
  EXPECT_EQ(format_working_time(125), "2m");
  EXPECT_EQ(format_working_time(3600), "1h 0m");
  EXPECT_EQ(format_working_time(3725), "1h 2m");
}

}  // namespace
}  // namespace velka
