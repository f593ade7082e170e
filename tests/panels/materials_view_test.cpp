// The Materials view by the job's state, its scrolling review list and its
// size; the notice of a finished search; stale answers left out.
#include <gtest/gtest.h>

#include "app/apply_events.h"
#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/panel_dispatch.h"
#include "panels/ready_notice.h"
#include "panels/school_rows.h"
#include "panels/view_size.h"
#include "panels/widgets.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
using Job = MaterialsJob;

// Builds the answer to a Physics search with n files of one team, each at priority 1, under
// request number 1. A test that needs another number overwrites request afterwards.
Job found(size_t n, std::optional<uint64_t> shown = std::nullopt) {
  Job::Found f;
  f.search.status = "done";
  f.search.request.subject = "Physics";
  f.search.shown = shown;
  for (size_t i = 0; i < n; ++i) {
    digest::Material m;
    m.team = "MaterialsViewTeam";
    m.name = "Sheet " + std::to_string(i) + ".pdf";
    m.ext = ".pdf";
    m.why = "Practice questions";
    m.priority = 1;
    f.search.materials.push_back(m);
  }
  return Job{f, 1};
}

struct Painted {
  std::vector<HitRegion> hits;
  ViewSize size;
};

// Measures the view first and paints at the measured width, so size and targets come from the same
// app state. H of 0 takes the measured height; another value can force the view shorter than its
// content, as the scroll test needs.
Painted paint(RecordingCanvas& c, App& app, float H = 0) {
  const IslandView view = test::view_of(IslandView::Kind::Materials);
  Painted p;
  p.size = island_view_size(c, app, view, test::fixed_now());
  p.hits = paint_island_panel(c, app, view, p.size.width, H ? H : p.size.height, test::fixed_now()).hits;
  return p;
}

TEST(MaterialsView, EachStateOfTheJob) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas c;
  Painted p = paint(c, app);
  ASSERT_EQ(p.hits.size(), 1u);
  EXPECT_EQ(p.hits[0].action.kind, K::AskForTest);
  EXPECT_EQ(p.hits[0].rect, (RectF{16, 70, 448, 40}));
  EXPECT_EQ(p.size, (ViewSize{480, 200, 44}));
  EXPECT_NE(c.find_text("For example"), nullptr);
  EXPECT_EQ(c.find_text("Subject: what the test covers")->brush.colour, palette::kDim);
  EXPECT_TRUE(c.ops_of(DrawOp::Kind::DrawRoundedRect).empty());

  // The search began 75 s before the still clock's moment, and the line reads "75 s": seconds are
  // not turned into minutes.
  app.materials = Job{Job::Searching{"Chemistry", "bonds", test::kMono - std::chrono::seconds(75)}, 2};
  c.reset();
  p = paint(c, app);
  EXPECT_EQ(p.size.height, 184);
  EXPECT_NE(c.find_text("Reading Chemistry class files\u2026 75 s"), nullptr);
  EXPECT_TRUE(view_is_animating(app, test::view_of(IslandView::Kind::Materials)));

  app.materials = Job{Job::Notice{"Brimcott couldn't read the class folders."}, 2};
  c.reset();
  p = paint(c, app);
  EXPECT_EQ(p.size.height, 184);
  EXPECT_EQ(c.find_text("couldn't read")->brush.colour, palette::kAmber);
  EXPECT_EQ(p.hits.size(), 1u);  // the field stays usable

  // The input mode alone brings the outline that the idle state lacked; typed text then takes the
  // prompt's place.
  app.input_mode = InputMode::TestRequest;
  c.reset();
  paint(c, app);
  EXPECT_EQ(c.ops_of(DrawOp::Kind::DrawRoundedRect).size(), 1u);  // the focus outline
  app.input_text.text = "Bio: cells";
  c.reset();
  paint(c, app);
  EXPECT_EQ(c.find_text("Subject: what"), nullptr);
  EXPECT_NE(c.find_text("Bio: cells"), nullptr);
}

TEST(MaterialsView, ReviewListScrollsWithinItsBand) {
  App app;
  test::use_still_clock(app);
  // So tall a work area keeps its limit out of the way, and the expected size is the full content:
  // 26 + 2 * 72 + 22 + 14 + 140 = 346 for two files.
  app.work_height = 100000;
  app.materials = found(2);
  RecordingCanvas c;
  const float row = 15 + 57;
  Painted p = paint(c, app);
  EXPECT_FLOAT_EQ(p.size.height, 26 + 2 * row + 22 + 14 + 140);
  ASSERT_EQ(p.hits.size(), 3u);  // the field, the two files; the footer is no link
  EXPECT_EQ(p.hits[1].action.kind, K::FetchFile);
  EXPECT_FLOAT_EQ(p.hits[1].rect.y, 118 + 26);
  app.materials_scroll = 500;  // a short list never moves
  c.reset();
  p = paint(c, app);
  EXPECT_FLOAT_EQ(p.hits[1].rect.y, 118 + 26);
  // Whatever the painter opens on the canvas has to be closed again when it returns, or it would
  // carry over into later drawing.
  EXPECT_EQ(c.open_depth(), 0);

  app.materials = found(8);
  // With the section open the eight rows count in full: 26 + 8 * 72 + 22 + 14 = 638, or 778 with
  // the 140 around the list.
  app.open_sections = {"materials"};
  c.reset();
  p = paint(c, app);
  const float section = 26 + 8 * row + 22 + 14;
  EXPECT_FLOAT_EQ(p.size.height, section + 140);
  // The band runs from 118 to 22 above the bottom, 160 high at H = 300, so 638 of content
  // overflows by 478. The last offset, 778, is past the end: it is held at 478, which puts the
  // heading at 118 - 478 = -360.
  const float H = 300, overflow = section - (H - 118 - 22);
  for (float scroll : {0.0f, 40.0f, overflow + 300}) {
    app.materials_scroll = scroll;
    c.reset();
    p = paint(c, app, H);
    EXPECT_FLOAT_EQ(c.find_text("Physics")->text_box.y, 118 - std::min(scroll, overflow)) << scroll;
    // Rows scrolled out of the band must not keep targets over the request field, whose own target
    // starts at 70, so list targets start no higher than 118.
    for (const HitRegion& h : p.hits) {
      EXPECT_GE(h.rect.y, h.action.kind == K::AskForTest ? 70 : 118) << scroll;
      EXPECT_LE(h.rect.bottom(), H - 8) << scroll;
    }
  }
  EXPECT_EQ(p.hits.back().action, PanelAction::with_text(K::ToggleFold, "materials"));  // "Show less" in view
}

TEST(MaterialsView, FinishedSearchNotice) {
  struct Case {
    size_t n;
    std::optional<uint64_t> shown;
    std::string detail;
  } cases[] = {{5, 1, "1 file to read"}, {7, std::nullopt, "3 files to read first"}, {0, std::nullopt,
                                                                                       "Nothing found to review"}};
  // A shown count wins over the number of files: five files with shown = 1 read "1 file to read".
  // Without it, seven priority-1 files give 3 and the word "first".
  for (const Case& k : cases) {
    App app;
    app.materials = found(k.n, k.shown);
    const ReadyNoticeParts n = materials_ready_notice(app);
    EXPECT_EQ(n.title, "Review · Physics");
    EXPECT_EQ(n.detail, k.detail);
  }
  App app;
  app.materials = Job{Job::Notice{"No token"}, 1};
  EXPECT_EQ(materials_ready_notice(app).title_colour, palette::kAmber);
  EXPECT_EQ(materials_ready_notice(app).detail, "No token");
}

// Request numbers tie an answer to its search. While request 5 is pending, answer 4 leaves the
// state at Searching and answer 5 replaces it. Without the comparison a slow old answer would
// overwrite the newer search.
TEST(MaterialsView, AnAnswerToAReplacedSearchIsDropped) {
  App app;
  test::use_still_clock(app);
  app.materials = Job{Job::Searching{"Chemistry", "bonds", test::kMono}, 5};
  Job stale = found(3);
  stale.request = 4;
  apply_ui_event(app, UiEvent::Materials{stale});
  EXPECT_TRUE(std::holds_alternative<Job::Searching>(app.materials.state));
  Job current = found(3);
  current.request = 5;
  apply_ui_event(app, UiEvent::Materials{current});
  EXPECT_TRUE(std::holds_alternative<Job::Found>(app.materials.state));
}

}  // namespace
}  // namespace velka
