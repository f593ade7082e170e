// The ready notices (what each says, the answer preview) and the focus
// expanded view (time left, ring, buttons).
#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/focus_view.h"
#include "panels/ready_notice.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {
namespace {

using K = PanelAction::Kind;

// Each answer is paired with the one plain line it must give, taken from the first block that
// holds readable text. In the first case the markup goes and the extra spaces and line break
// become single spaces. A code block gives just its first line, without the carriage return. Rules
// and tables are passed over, so a rule alone gives an empty preview.
TEST(ReadyNotice, AnswerPreview) {
  struct Case {
    const char* answer;
    const char* preview;
  };
  const Case cases[] = {
      {"Plain **bold**   and\n`code` here.", "Plain bold and code here."},
      {"```python\r\nprint(1)\r\nprint(2)\n```\nAfter.", "print(1)"},
      {"---\n", ""},
      {"---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nBelow the table.", "Below the table."},
      {"# Heading words\n\nBody.", "Heading words"},
      {"- first item\n- second", "first item"},
      {"$$\n\\frac{a}{b}\n$$", "\\frac{a}{b}"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(chat_answer_preview(c.answer), c.preview) << c.answer;
}

TEST(ReadyNotice, ChatReportAndMaterials) {
  App app;
  test::use_still_clock(app);
  // With no history the title and suffix are still filled in, and just the detail is empty.
  ReadyNoticeParts chat = chat_ready_notice(app);
  EXPECT_EQ(chat.title, "Answer ready");
  EXPECT_EQ(chat.suffix, " · Quick chat");
  EXPECT_EQ(chat.detail, "");
  app.chat_history = {{"Q", "The answer is 42."}};
  EXPECT_EQ(chat_ready_notice(app).detail, "The answer is 42.");
  app.chat_error = "Couldn't reach OpenCode Go.";  // wins over the earlier answer
  chat = chat_ready_notice(app);
  EXPECT_EQ(chat.title, "Couldn't answer");
  EXPECT_EQ(chat.title_colour, palette::kRed);
  EXPECT_EQ(chat.detail, "Couldn't reach OpenCode Go.");

  // A missing report gives an empty detail, so the notice can be built before emplace creates one.
  EXPECT_EQ(report_ready_notice(app).detail, "");
  app.report.emplace().headline = "Two things due";
  const ReadyNoticeParts report = report_ready_notice(app);
  EXPECT_EQ(report.title, "Report");
  EXPECT_EQ(report.suffix, " · Brimcott");
  EXPECT_EQ(report.detail, "Two things due");

  EXPECT_EQ(materials_ready_notice(app).title, "Review");
}

TEST(ReadyNotice, SharedLayout) {
  App app;
  test::use_still_clock(app);
  app.chat_history = {{"Q", "Short answer."}};
  RecordingCanvas c;
  // The empty result means the notice offers no click regions of its own.
  EXPECT_TRUE(paint_ready_notice(c, app, IslandView::Kind::ChatReady, 360, 56).empty());
  const auto discs = c.ops_of(DrawOp::Kind::FillEllipse);
  ASSERT_EQ(discs.size(), 1u);
  // The disc is 28 across in a panel 56 high, so (56 - 28) / 2 = 14 centres it. The text starts at
  // 52, which is 14 + 28 and a gap of 10.
  EXPECT_EQ(discs[0]->shape.rect, (RectF{14, 14, 28, 28}));
  EXPECT_EQ(discs[0]->brush.colour, palette::kChatBlue);
  const DrawOp* title = c.find_text("Answer ready");
  const DrawOp* suffix = c.find_text(" · Quick chat");
  const DrawOp* detail = c.find_text("Short answer.");
  ASSERT_TRUE(title && suffix && detail);
  const float w = c.measure_text("Answer ready", text_style(12));
  // The title's box has one unit to spare, but the suffix starts at 52 + w, so the spare unit does
  // not push it along. Suffix and detail both end at 338, which is 22 short of the panel's right
  // edge.
  EXPECT_FLOAT_EQ(title->text_box.w, w + 1);
  EXPECT_FLOAT_EQ(suffix->text_box.x, 52 + w);
  EXPECT_FLOAT_EQ(suffix->text_box.w, 360 - 74 - w);
  EXPECT_FLOAT_EQ(detail->text_box.y, 27.5f);
  EXPECT_FLOAT_EQ(detail->text_box.w, 360 - 74);
}

TEST(FocusView, TimeText) {
  struct Case {
    uint64_t seconds;
    const char* text;
  };
  // The hour and the padding of minutes come in together at 3600: 3725 is 1 hour, 2 minutes and 5
  // seconds, so "1:02:05", while 61 is "1:01".
  const Case cases[] = {{0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
                        {36000 + 61, "10:01:01"}};
  for (const Case& c : cases) EXPECT_EQ(focus_time_text(c.seconds), c.text) << c.seconds;
}

TEST(FocusView, RingButtonsAndASessionPastItsEnd) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas c;
  EXPECT_TRUE(paint_focus_expanded(c, app, 360, 136).empty());  // no session
  EXPECT_TRUE(c.ops().empty());

  // Ten minutes into 25.
  app.focus = FocusTimer{"Essay", test::kMono - std::chrono::minutes(10), std::chrono::minutes(25)};
  auto regions = paint_focus_expanded(c, app, 360, 136);
  // Two equal buttons share the width left by 22 at each side and 10 between: (360 - 44 - 10) / 2
  // = 153. The second starts at 185 and ends at 338.
  const float bw = (360 - 44 - 10) / 2.0f;
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].rect, (RectF{22, 96, bw, 32}));
  EXPECT_EQ(regions[0].action.kind, K::ExtendFocus);
  EXPECT_EQ(regions[1].rect, (RectF{22 + bw + 10, 96, bw, 32}));
  EXPECT_EQ(regions[1].action.kind, K::StopFocus);
  EXPECT_NE(c.find_text("15:00"), nullptr);
  EXPECT_NE(c.find_text("Essay"), nullptr);
  // The track and an arc over it.
  EXPECT_EQ(c.ops_of(DrawOp::Kind::DrawEllipse).size(), 1u);
  EXPECT_FALSE(c.ops_of(DrawOp::Kind::DrawGeometry).empty());

  app.focus->start = test::kMono - std::chrono::minutes(40);  // past its end
  // Without the reset, the arc recorded by the first paint would still be found below.
  c.reset();
  paint_focus_expanded(c, app, 360, 136);
  EXPECT_NE(c.find_text("0:00"), nullptr);
  EXPECT_EQ(c.ops_of(DrawOp::Kind::DrawEllipse).size(), 1u);  // the track alone
  EXPECT_TRUE(c.ops_of(DrawOp::Kind::DrawGeometry).empty());
}

}  // namespace
}  // namespace velka
