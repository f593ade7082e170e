// The Today tab: which rows it lists and where, and what each row draws
// and makes clickable.
#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/today_rows.h"
#include "panels/today_tab.h"
#include "panels/view_size.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
using R = TodayRow;

// The flags come in the order done, carried, so an open task that was carried over has to spell
// out the false first.
TodayTask task(std::string text, bool done = false, bool carried = false) {
  return TodayTask{std::move(text), 0, done, carried};
}

// Each block lasts 30 minutes and has no start or end time unless the test sets them afterwards.
PlanBlock block(std::string key, std::string title, bool done = false) {
  PlanBlock b;
  b.key = std::move(key);
  b.title = std::move(title);
  b.done = done;
  b.minutes = 30;
  return b;
}

// Takes the date from the same fixed clock as the rows, so a report stamped with it counts as
// today's.
std::string today_text() { return format_time("%Y-%m-%d", test::fixed_now().local); }

// The note has no tasks but is present, and that matters: without one paint_today_tab draws
// nothing at all, so the painting tests start from here.
App today_app() {
  App app;
  test::use_still_clock(app);
  app.today = TodayNote{"/notes/today.md", {}, {}, {}};
  return app;
}

// Each triple is kind, payload, top. The payload is the item's index in its own source vector, and
// tops are measured from the start of the list, not from the panel's edge.
std::vector<PlacedTodayRow> placed(std::initializer_list<std::tuple<uint64_t, uint64_t, float>> rows) {
  std::vector<PlacedTodayRow> out;
  for (auto [kind, payload, top] : rows) out.push_back({{kind, payload}, top});
  return out;
}

TEST(TodayRows, NothingAtAll) {
  App app;
  test::use_still_clock(app);
  const TodayRows rows = build_today_rows(app, test::fixed_now());
  // The empty row takes 30, then a gap of 10 sets the review row apart at 40; its own 30 bring the
  // height to 70.
  EXPECT_EQ(rows.rows, placed({{R::EmptyRow, 0, 0}, {R::ReviewRow, 0, 40}}));
  EXPECT_FLOAT_EQ(rows.height, 70);
  RecordingCanvas c;
  // The panel grows with its rows: 70 + 52 + 80 makes it 202 high.
  EXPECT_EQ(island_view_size(c, app, test::view_of(IslandView::Kind::Shelf, ShelfTab::Today), test::fixed_now()),
            (ViewSize{540, 70 + 52 + 80, 44}));
}

TEST(TodayRows, SixItemsAfterTheReportAndWarnings) {
  App app = today_app();
  app.report.emplace().date = today_text();
  app.digests = {test::make_entry("d2", 7200, "b", "not-turned-in", "s2"),
                 test::make_entry("d1", 3600, "a", "not-turned-in", "s1")};  // oldest first, as held
  app.plan = std::vector<PlanBlock>{block("b0", "A"), block("b1", "B"), block("b2", "C"), block("b3", "D")};
  // The limit of six covers blocks and tasks together. Four blocks leave room for two tasks, and
  // the open ones go first: t0 and t2 are listed, while t3 and the finished t1 fall off. The
  // report and the warnings do not use up any of the six.
  app.today->tasks = {task("t0"), task("t1", true), task("t2"), task("t3")};
  const TodayRows rows = build_today_rows(app, test::fixed_now());
  // The report takes 60 and the other rows 30. The last task ends at 300, so the gap of 10 puts
  // the review row at 310.
  EXPECT_EQ(rows.rows, placed({{R::ReportRow, 0, 0},
                               {R::WarningRow, 1, 60},  // newest first
                               {R::WarningRow, 0, 90},
                               {R::BlockRow, 0, 120},
                               {R::BlockRow, 1, 150},
                               {R::BlockRow, 2, 180},
                               {R::BlockRow, 3, 210},
                               {R::TaskRow, 0, 240},
                               {R::TaskRow, 2, 270},
                               {R::ReviewRow, 0, 310}}));
  EXPECT_FLOAT_EQ(rows.height, 340);
}

TEST(TodayRows, DoneComeLastAndAnOldReportStillGivesItsTests) {
  App app = today_app();
  app.plan = std::vector<PlanBlock>{block("b0", "Done block", true), block("b1", "Open block")};
  app.today->tasks = {task("done task", true), task("open task")};
  // A report from the day before gets no ReportRow, but its test_prep entries are still used.
  app.report.emplace().date = "2026-05-31";  // yesterday
  for (int i = 0; i < 4; ++i) {
    digest::TestPrep prep;
    prep.subject = "Subject " + std::to_string(i);
    prep.topic = "Topic";
    // The dates run from 2 to 5 June. The single digit after the zero keeps them well formed as
    // long as 2 + i stays below 10.
    prep.test_date = "2026-06-0" + std::to_string(2 + i);
    app.report->sections.test_prep.push_back(prep);
  }
  const TodayRows rows = build_today_rows(app, test::fixed_now());
  // Open items come before done ones across both kinds: open block, open task, done block, done
  // task. They end at 120, and the gap of 10 stands before the first test row, so the review row
  // follows the tests directly at 220. Of the four tests the first three are listed.
  EXPECT_EQ(rows.rows, placed({{R::BlockRow, 1, 0},
                               {R::TaskRow, 1, 30},
                               {R::BlockRow, 0, 60},
                               {R::TaskRow, 0, 90},
                               {R::TestRow, 0, 130},
                               {R::TestRow, 1, 160},
                               {R::TestRow, 2, 190},
                               {R::ReviewRow, 0, 220}}));
}

TEST(TodayTab, NoNoteNoPaint) {
  App app;
  test::use_still_clock(app);
  // The plan holds a block, so it is the absent note that keeps the tab blank, not a lack of
  // things to show.
  app.plan = std::vector<PlanBlock>{block("b", "Plan")};
  RecordingCanvas c;
  EXPECT_TRUE(paint_today_tab(c, app, {22, 58, 496, 200}).hits.empty());
  EXPECT_TRUE(c.ops().empty());
}

// Matches the whole string, unlike the canvas's find_text. The task test needs that, because
// "Carried" and "Carried over" are both drawn. It gives the first match, or nullptr if there is
// none.
const DrawOp* text_op(const RecordingCanvas& c, std::string_view text) {
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
    if (op->text == text) return op;
  return nullptr;
}

TEST(TodayTab, TasksOpenCarriedAndDone) {
  App app = today_app();
  app.today->tasks = {task("Plain"), task("Carried", false, true), task("Finished", true)};
  RecordingCanvas c;
  const RectF body{22, 58, 496, 300};
  auto regions = paint_today_tab(c, app, body).hits;
  const DrawOp* plain = text_op(c, "Plain");
  const DrawOp* carried = text_op(c, "Carried");
  const DrawOp* done = text_op(c, "Finished");
  ASSERT_TRUE(plain && carried && done);
  // A done task's text may fill 496 - 34 = 462. An open one gives up 78 of that and gets 384, and
  // a carried one gives up 82 more, leaving 302 beside its "Carried over" label.
  EXPECT_FLOAT_EQ(plain->text_box.w - carried->text_box.w, 82);
  EXPECT_FLOAT_EQ(plain->text_box.w, (496 - 34) - 78.0f);
  EXPECT_FLOAT_EQ(done->text_box.w, 496 - 34);
  EXPECT_EQ(done->brush.colour, palette::kSecondary);
  ASSERT_TRUE(text_op(c, "Carried over"));
  // The strike-through of the done task: as long as its text.
  const auto lines = c.ops_of(DrawOp::Kind::DrawLine);
  ASSERT_FALSE(lines.empty());
  // The done task is the third row, 60 below the body's top at 58. Half the row height and half a
  // unit more put the line at 133.5. The loop below compares floats exactly, so the numbers have
  // to be exact as well.
  const float cy = 58 + 60 + 15 + 0.5f;
  bool struck = false;
  for (const DrawOp* l : lines)
    if (l->p0.y == cy && l->p0.x == 22 + 30 && l->p1.x == 22 + 30 + c.measure_text("Finished", text_style(13)))
      struck = true;
  EXPECT_TRUE(struck);
  // Toggle, focus for each open task; toggle only for the done one.
  std::vector<std::pair<K, uint64_t>> got;
  for (const HitRegion& r : regions) got.push_back({r.action.kind, r.action.index});
  // The index is the task's place in the note. After the tasks come the review row's OpenMaterials
  // and the bar's two buttons, each with index 0.
  const std::vector<std::pair<K, uint64_t>> want = {
      {K::ToggleTodayTask, 0}, {K::FocusOnTask, 0},   {K::ToggleTodayTask, 1}, {K::FocusOnTask, 1},
      {K::ToggleTodayTask, 2}, {K::OpenMaterials, 0}, {K::AddTodayTask, 0},    {K::OpenTodayNote, 0}};
  EXPECT_EQ(got, want);
  // The toggle region is wider than tall marks need and as high as the row: 26 by 30 at the row's
  // left edge.
  EXPECT_EQ(regions[0].rect, (RectF{22, 58, 26, 30}));
}

TEST(TodayTab, BlockOpenPendingAndDone) {
  App app = today_app();
  PlanBlock a = block("k a", "Essay outline");
  a.start = "16:00";
  a.end = "16:45";
  a.due_soon = true;
  PlanBlock b = block("k b", "Reading");
  // With no times set and zero minutes, the block must still print a length, "0 min", in the
  // secondary colour. The first block has times, so it shows its range, in amber because it is due
  // soon.
  b.minutes = 0;
  app.plan = std::vector<PlanBlock>{a, b};
  RecordingCanvas c;
  const RectF body{22, 58, 496, 300};
  auto regions = paint_today_tab(c, app, body).hits;
  const DrawOp* range = text_op(c, "16:00–16:45");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->brush.colour, palette::kAmber);
  const DrawOp* zero = text_op(c, "0 min");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->brush.colour, palette::kSecondary);
  std::vector<K> got;
  for (const HitRegion& r : regions) got.push_back(r.action.kind);
  EXPECT_EQ(got, (std::vector<K>{K::FocusOnPlanBlock, K::MarkBlockDone, K::OpenPlanner, K::FocusOnPlanBlock,
                                 K::MarkBlockDone, K::OpenPlanner, K::OpenMaterials, K::AddTodayTask,
                                 K::OpenTodayNote}));
  // The done button sits 6 left of the focus button.
  EXPECT_FLOAT_EQ(regions[1].rect.x, regions[0].rect.x - 6 - 68);
  // An empty subject name takes hue 61.
  bool chip = false;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRoundedRect))
    if (op->brush.colour == subject_badge_colour("").with_alpha(0.22f)) chip = true;
  EXPECT_TRUE(chip);

  // Marking the first: Undo and "Marking done", no focus or done button.
  app.pending_block_key = "k a";
  c.reset();
  regions = paint_today_tab(c, app, body).hits;
  ASSERT_TRUE(text_op(c, "Undo") && text_op(c, "Marking done"));
  EXPECT_EQ(regions[0].action.kind, K::UndoBlockDone);
  // The button's right edge is the body's, 22 + 496 = 518, and its 24 units of height are centred
  // on the row: 58 + 15 - 12 = 61.
  EXPECT_EQ(regions[0].rect, (RectF{518 - 70, 58 + 15 - 12, 70, 24}));
  EXPECT_EQ(regions[1].action.kind, K::OpenPlanner);
  EXPECT_EQ(regions[2].action.kind, K::FocusOnPlanBlock);
  const float m = c.measure_text("Marking done", text_style(12));
  // The planner region stops short of the Undo button and the label: 70 for the button, the
  // label's measured width m and 16 of spacing come off the 496.
  EXPECT_FLOAT_EQ(regions[1].rect.w, 496 - (m + 86));

  // Done and sent: the check and a struck title, no buttons.
  app.pending_block_key.reset();
  (*app.plan)[0].done = true;
  // text_op returns the first match, so without the reset it would find the title from an earlier
  // paint, when the block was still open.
  c.reset();
  regions = paint_today_tab(c, app, body).hits;
  // With the essay done, the reading block moves up and its focus button becomes the first region.
  EXPECT_EQ(regions[0].action.kind, K::FocusOnPlanBlock);  // the open block comes first now
  EXPECT_EQ(text_op(c, "Essay outline")->brush.colour, palette::kSecondary);
}

TEST(TodayTab, WarningReportAndReviewRows) {
  App app = today_app();
  app.digests = {test::make_entry("d1", 3600, "a", "not-turned-in", "s1")};
  // The row shows a shortened title: both the "MS Forms – " in front and the "(24-25)" behind are
  // cut, which leaves "Essay draft".
  app.digests[0].alert->title = "MS Forms – Essay draft (24-25)";
  app.report.emplace().date = today_text();
  app.report->headline = "Plain headline";
  RecordingCanvas c;
  auto regions = paint_today_tab(c, app, {22, 58, 496, 300}).hits;
  std::vector<K> got;
  for (const HitRegion& r : regions) got.push_back(r.action.kind);
  EXPECT_EQ(got, (std::vector<K>{K::OpenReport, K::HideWarning, K::OpenTeams, K::OpenMaterials, K::AddTodayTask,
                                 K::OpenTodayNote}));
  // Hiding a warning is keyed by text, here the last argument given to make_entry, rather than by
  // a row index.
  EXPECT_EQ(regions[1].action.text, "s1");
  // The card reaches 6 past the body on both sides: 22 - 6 = 16 and 496 + 12 = 508. It is 52 high
  // within a row of 60, so 8 remain free below it.
  EXPECT_EQ(regions[0].rect, (RectF{16, 58, 508, 52}));
  ASSERT_TRUE(text_op(c, "Essay draft"));
  ASSERT_TRUE(text_op(c, "Plain headline"));
  EXPECT_EQ(text_op(c, "Plain headline")->text_box.h, 52);  // no subhead: the whole card
  ASSERT_TRUE(text_op(c, "Find review materials"));
  EXPECT_EQ(text_op(c, "Find review materials")->brush.colour, palette::kSecondary);
  // A report and a warning do not count as planned things, so the empty row still appears under
  // them.
  ASSERT_TRUE(text_op(c, "Nothing planned yet. Add the first thing."));
}

// The review row counts the files found, one in the singular.
TEST(TodayTab, ReviewRowCountsTheFilesFound) {
  App app = today_app();
  // A finished search that found nothing still shows its count, "0 files", instead of the
  // invitation to look for materials.
  for (auto [n, want] : {std::pair<size_t, const char*>{0, "0 files"}, {1, "1 file"}, {2, "2 files"}}) {
    MaterialsJob::Found found;
    found.search.request.subject = "Physics";
    // The materials are default-made because the row needs just their number; the subject on the
    // left comes from the request.
    found.search.materials.resize(n);
    app.materials = MaterialsJob{found, 1};
    const ReviewRowTexts texts = review_row_texts(app, panel_now(app));
    EXPECT_EQ(texts.left, "Review: Physics");
    EXPECT_EQ(texts.right, want);
  }
}

TEST(TodayTab, TestDayLabels) {
  const CivilTime today = test::fixed_now().local;  // Monday 1 June 2026
  // The weekday names expected below hold for a Monday, so a changed fixture clock stops the test
  // here and not in a string of puzzling mismatches.
  ASSERT_EQ(today.weekday, 1);
  struct Case {
    const char* date;
    std::optional<std::string> label;
  };
  // Weekday names reach six days ahead, to Sunday 7 June. The 8th is a Monday again and would read
  // like today's weekday, so from there on, and for past days, the date is shown. A time after the
  // date is ignored, and text that is no full date gives no label.
  const Case cases[] = {
      {"2026-06-01", "Today"},        {"2026-06-02T08:00", "Tomorrow"}, {"2026-06-03", "Wed"},
      {"2026-06-07", "Sun"},          {"2026-06-08", "8 Jun"},          {"2026-05-31", "31 May"},
      {"not a date", std::nullopt},   {"2026-6", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(test_day_label(c.date, today), c.label) << c.date;
}

TEST(TodayTab, ACappedPanelStopsAboveTheBarWhichIsAlwaysDrawn) {
  App app = today_app();
  // Six tasks are within the list's limit of six, so the panel's height alone is what cuts them to
  // three.
  for (int i = 0; i < 6; ++i) app.today->tasks.push_back(task("task " + std::to_string(i)));
  RecordingCanvas c;
  // 130 high: rows whose bottom passes 130 - 40 stop; three fit (0, 30, 60).
  auto regions = paint_today_tab(c, app, {22, 58, 496, 130}).hits;
  size_t toggles = 0;
  for (const HitRegion& r : regions) toggles += r.action.kind == K::ToggleTodayTask;
  EXPECT_EQ(toggles, 3u);
  EXPECT_EQ(regions.back().action.kind, K::OpenTodayNote);
  // The bar hangs from the body's bottom, not from the last row: 58 + 130 - 36 = 152, with its
  // right edge at 518.
  EXPECT_EQ(regions.back().rect, (RectF{518 - 108, 58 + 130 - 36, 108, 36}));
}

TEST(TodayTab, AddATaskModeShowsTheField) {
  App app = today_app();
  app.input_mode = InputMode::TodayTask;
  app.input_text = {"Buy milk", 8, false};
  RecordingCanvas c;
  const Painted painted = paint_today_tab(c, app, {22, 58, 496, 200});
  // Refers into painted, which therefore has to stay alive for as long as the regions are read.
  const auto& regions = painted.hits;
  EXPECT_TRUE(painted.caret.shown);
  ASSERT_TRUE(text_op(c, "Buy milk"));
  // The field takes the place of the button's label, but the AddTodayTask region stays second from
  // the end, just before the note button.
  EXPECT_EQ(text_op(c, "Add a task"), nullptr);
  EXPECT_EQ(regions[regions.size() - 2].action.kind, K::AddTodayTask);
}

}  // namespace
}  // namespace velka
