// The panels as the island shows them: the App on the recording host with a
// scene, fed by worker events and timers, and what its panel layer drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/apply_events.h"
#include "frame/island_frame.h"
#include "app/island_modes.h"
#include "frame/island_timers.h"
#include "app/panel_order.h"
#include "app/refresh.h"
#include "frame/watch_window.h"
#include "app/today_app.h"
#include "app/panel_actions.h"
#include "app/notices.h"
#include "panels/claude_panel.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Screen;

// Amber marks what needs attention in these tests: a block due soon, a failed read, data that is
// not current. Grey is the ordinary trailing text.
constexpr Rgba kAmber = rgb8(255, 159, 10);
constexpr Rgba kGrey = rgb8(152, 152, 157);

// The island's local clock set to hh:mm on the host's day.
void set_local_time(Screen& s, int hour, int minute) {
  // Only the hour and minute of the local clock change. The day, and the host's running clock used
  // for timers and ages, stay as they are.
  s.host->local.hour = hour;
  s.host->local.minute = minute;
}

PlanBlock block(std::string title, std::string subject, uint32_t minutes, std::optional<std::string> start,
                std::optional<std::string> end, bool due_soon = false) {
  // The title is passed twice, so it also serves as the block's identifier; the done-mark test
  // relies on that when it reports on "Maths". The start is moved on, but the title is copied
  // because it is needed for both.
  PlanBlock b = test::plan_block(title, title, minutes, std::move(start));
  b.subject_name = std::move(subject);
  b.end = std::move(end);
  b.due_soon = due_soon;
  return b;
}

// The texts drawn in the plan row (the last row of a Home with nothing else).
struct PlanRow {
  std::string title, detail, trailing;
  Rgba trailing_colour;
};
// Reads the row back from the drawing by position and alignment. A later text overwrites an
// earlier one in detail and trailing, so this works only while the plan row is the last thing on
// Home and its title is drawn before its detail.
PlanRow plan_row(const RecordingCanvas& c) {
  PlanRow row;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) {
    if (op->text_box.y < 54) continue;  // the header
    if (op->align == TextAlign::Trailing) {
      row.trailing = op->text;
      row.trailing_colour = op->brush.colour;
    } else if (row.title.empty()) {
      row.title = op->text;
    } else {
      row.detail = op->text;
    }
  }
  return row;
}

// The local time is 18:17 in every case. A block counts as ahead until its end, so 18:00 to 18:20
// still shows while 16:00 to 16:45 gives way. A block without a start shows its length instead of
// a time. Tasks of the note step in only when the plan has no block to offer.
TEST(IslandPanels, HomePlanRowShowsWhatIsStillAhead) {
  struct Case {
    const char* what;
    std::optional<std::vector<PlanBlock>> plan;
    std::vector<std::pair<const char*, bool>> tasks;  // text, done
    PlanRow want;
  } cases[] = {
      {"a block that ended gives way to the next",
       std::vector<PlanBlock>{block("Persuasive essay outline", "English", 45, "16:00", "16:45"),
                              block("Problem set 7", "Mathematics", 30, std::nullopt, std::nullopt)},
       {},
       {"Problem set 7", "Mathematics", "30 min", kGrey}},
      {"a block due soon has an amber time",
       std::vector<PlanBlock>{block("Lab report", "Chemistry", 40, "18:30", "19:10", true)},
       {},
       {"Lab report", "Chemistry", "18:30", kAmber}},
      {"a block ending later this minute's hour is still ahead",
       std::vector<PlanBlock>{block("Reading", "", 20, "18:00", "18:20")},
       {},
       {"Reading", "", "18:00", kGrey}},
      {"every block over: the first not done",
       std::vector<PlanBlock>{block("Done one", "Art", 10, "08:00", "08:10"), block("Early", "History", 25, "09:00", "09:25"),
                              block("Late", "History", 25, "10:00", "10:25")},
       {},
       {"Early", "History", "09:00", kGrey}},
      {"no plan: the note's first open task and how many are open",
       std::nullopt,
       {{"Tidy desk", true}, {"Pack bag", false}, {"Charge laptop", false}},
       {"Pack bag", "", "2 to do", kGrey}},
      {"a single open task has no count",
       std::vector<PlanBlock>{},
       {{"Pack bag", false}},
       {"Pack bag", "", "", {}}},
  };
  // The block() helper has no argument for done, so the first block of the "every block over" case
  // is marked here. The index follows the table: inserting a case before it means changing the 3.
  cases[3].plan->front().done = true;
  for (const Case& c : cases) {
    Screen s;
    set_local_time(s, 18, 17);
    open_today_note(s.app);
    ASSERT_TRUE(s.app.today) << c.what;
    for (const auto& [text, done] : c.tasks) {
      today_add_task(*s.app.today, text);
      // The new task is taken to be the last in the list, so it must be toggled before another is
      // added.
      if (done) today_toggle_task(*s.app.today, s.app.today->tasks.size() - 1);
    }
    ASSERT_TRUE(today_save_note(*s.app.today)) << c.what;
    // Without a plan no event is sent at all, which differs from the last case, where a plan was
    // read and is empty.
    if (c.plan) apply_ui_event(s.app, UiEvent{UiEvent::Plan{*c.plan}});
    expand_island(s.app);
    ASSERT_EQ(choose_island_view(s.app).view.kind, IslandView::Kind::Home) << c.what;
    const PlanRow row = plan_row(test::panel_drawing(s.app));
    EXPECT_EQ(row.title, c.want.title) << c.what;
    EXPECT_EQ(row.detail, c.want.detail) << c.what;
    EXPECT_EQ(row.trailing, c.want.trailing) << c.what;
    // A row without trailing text has no colour to compare; want then holds only a default.
    if (!c.want.trailing.empty()) {
      EXPECT_EQ(row.trailing_colour, c.want.trailing_colour) << c.what;
    }
  }
}

bool drawn_in(const RecordingCanvas& c, std::string_view text, const Rgba& colour) {
  const DrawOp* op = c.find_text(text);
  // The text must match as a whole, not merely contain the words, and the colour is checked on the
  // one operation that find_text returns.
  return op && op->text == text && op->brush.colour == colour;
}

// Where the plan would be, Home and the Today tab say why it could not be
// read (never "Nothing planned"); a plan read before it stays, marked as not
// current, and the next good read takes the mark back.
TEST(IslandPanels, APlanThatCannotBeReadIsSaidWhereThePlanWouldBe) {
  struct Case {
    PlanFailure failure;
    std::string sentence;
    std::string brief;  // Home's, beside the kept block
  } cases[] = {
      {{PlanFailure::Unreachable}, "Couldn't reach the time manager.", "no answer"},
      {{PlanFailure::Status, 503}, "The time manager answered 503.", "answered 503"},
      {{PlanFailure::Unreadable}, "Couldn't read the time manager's reply.", "unreadable reply"},
  };
  const std::vector<PlanBlock> plan{block("Essay", "English", 45, "16:00", "16:45")};
  for (const Case& c : cases) {
    Screen s;
    set_local_time(s, 14, 5);
    // The first read ever fails, so there is no earlier plan to keep and the sentence stands
    // alone.
    apply_ui_event(s.app, UiEvent{UiEvent::Plan{std::unexpected(c.failure)}});
    expand_island(s.app);
    RecordingCanvas home = test::panel_drawing(s.app);
    EXPECT_TRUE(drawn_in(home, c.sentence, kAmber)) << c.sentence;
    EXPECT_EQ(home.find_text("Nothing planned"), nullptr) << c.sentence;
    // Mode byte 1 is the Today tab, which the assertion on the next line confirms before the
    // drawing is judged.
    set_island_mode(s.app, 1);
    ASSERT_EQ(choose_island_view(s.app).view.tab, ShelfTab::Today);
    RecordingCanvas today = test::panel_drawing(s.app);
    EXPECT_TRUE(drawn_in(today, c.sentence, kAmber)) << c.sentence;
    EXPECT_EQ(today.find_text("Nothing planned"), nullptr) << c.sentence;

    // Read at 14:05, then not at 15:00: the plan of 14:05 is shown, marked.
    apply_ui_event(s.app, UiEvent{UiEvent::Plan{plan}});
    // The clock moves only after the good plan has arrived. That plan is stamped 14:05, and the
    // failure at 15:00 must quote the time of the last good read, not its own.
    set_local_time(s, 15, 0);
    apply_ui_event(s.app, UiEvent{UiEvent::Plan{std::unexpected(c.failure)}});
    refresh_island(s.app);
    today = test::panel_drawing(s.app);
    EXPECT_TRUE(drawn_in(today, c.sentence + " The plan below is from 14:05.", kAmber)) << c.sentence;
    EXPECT_NE(today.find_text("Essay"), nullptr) << c.sentence;
    expand_island(s.app);
    // At 15:00 the essay, due at 16:00, is still ahead, so Home shows it and has room only for the
    // short reason after its time.
    PlanRow row = plan_row(test::panel_drawing(s.app));
    EXPECT_EQ(row.title, "Essay");
    EXPECT_EQ(row.trailing, "16:00 · not current: " + c.brief);
    EXPECT_EQ(row.trailing_colour, kAmber);

    // The next good read: as if nothing had failed.
    apply_ui_event(s.app, UiEvent{UiEvent::Plan{plan}});
    refresh_island(s.app);
    row = plan_row(test::panel_drawing(s.app));
    EXPECT_EQ(row.trailing, "16:00");
    EXPECT_EQ(row.trailing_colour, kGrey);
    set_island_mode(s.app, 1);
    // The Today tab is checked as well, because each view draws its own mark and both have to lose
    // it.
    EXPECT_EQ(test::panel_drawing(s.app).find_text(c.sentence), nullptr) << c.sentence;
  }
}

// A done mark that did not take is said below the block it was pressed on,
// in the plan's words and amber; the tab's header keeps its date line. A
// block the refetched plan no longer holds has it said where the plan's
// rows begin, and the next mark takes it away.
TEST(IslandPanels, ADoneMarkThatDidNotTakeIsSaidBelowItsBlock) {
  // The starter is shared by the whole program. This one reports success and drops the work, so
  // the answers come only from the events sent below; it is taken out again after the loop.
  set_plan_thread_starter([](std::function<void()>) { return true; });  // no request leaves
  struct Case {
    BlockDoneFailure failure;
    std::string sentence;
    bool still_planned;  // the plan read again still holds the block
  } cases[] = {
      {{BlockDoneFailure::Unreachable}, "Couldn't reach the time manager.", true},
      {{BlockDoneFailure::Status, 500}, "The time manager answered 500.", true},
      {{BlockDoneFailure::Status, 409}, "That block is no longer in the plan.", false},
  };
  const std::vector<PlanBlock> plan{block("Essay", "English", 45, "16:00", "16:45"),
                                    block("Maths", "Mathematics", 30, "17:00", "17:30")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    Screen s;
    open_today_note(s.app);
    apply_ui_event(s.app, UiEvent{UiEvent::Plan{plan}});
    set_island_mode(s.app, 1);
    // Index 1 is "Maths". The press shows "Marking done" at once, before any answer has come.
    run_panel_action(s.app, PanelAction::at(PanelAction::Kind::MarkBlockDone, 1));
    EXPECT_NE(test::panel_drawing(s.app).find_text("Marking done"), nullptr);
    // The grace timer is fired by hand, and the worker's answer follows as an event: the same
    // order as in a real press.
    on_island_timer(s.app, kPlanGraceTimer);
    apply_ui_event(s.app, UiEvent{UiEvent::BlockDone{"Maths", c.failure}});
    // In the 409 case the plan is read again without "Maths", so the failure has lost the row it
    // belonged to.
    if (!c.still_planned) apply_ui_event(s.app, UiEvent{UiEvent::Plan{std::vector<PlanBlock>{plan[0]}}});
    refresh_island(s.app);

    RecordingCanvas today = test::panel_drawing(s.app);
    const DrawOp* said = today.find_text(c.sentence);
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->brush.colour, kAmber);
    const auto texts = today.texts();
    // Exactly one match proves that the sentence stands at the block and was not repeated in the
    // header.
    EXPECT_EQ(std::ranges::count(texts, c.sentence), 1);  // the header's line is the date's still
    // The header adds up the planned minutes: 45 and 30 make 1h 15m, and 45m remain once "Maths"
    // has left the plan.
    EXPECT_NE(std::ranges::find(texts, format_time("%a %-d %b", s.host->local_now()) + (c.still_planned ? " · 1h 15m of homework" : " · 45m of homework")),
              texts.end());
    const DrawOp* pressed = today.find_text(c.still_planned ? "Maths" : "Essay");
    ASSERT_NE(pressed, nullptr);
    // With the block still there the sentence is 30 below its title. With the block gone it takes
    // the place where the rows begin, 30 above "Essay".
    EXPECT_EQ(said->text_box.y - pressed->text_box.y, c.still_planned ? 30 : -30);
    if (c.still_planned) {
      // A failed mark must not leave the block looking done: the flag is still false and the row
      // offers "Done" again.
      EXPECT_FALSE((*s.app.plan)[1].done);
      EXPECT_NE(today.find_text("Done"), nullptr);
    }

    // Pressing another block starts a new attempt, and that alone removes the old sentence.
    run_panel_action(s.app, PanelAction::at(PanelAction::Kind::MarkBlockDone, 0));
    EXPECT_EQ(test::panel_drawing(s.app).find_text(c.sentence), nullptr);
  }
  set_plan_thread_starter(nullptr);
}

// A report kept from a cycle before one that could not refresh it: Home's
// report row and the Report view say since when and why, until a cycle
// refreshes it again.
TEST(IslandPanels, AReportNotRefreshedSaysSinceWhen) {
  Screen s;
  // The times below are all counted back from the host's clock, and the expected labels are built
  // with the same formatting functions, so the test does not depend on the time zone.
  const int64_t now = s.host->unix_seconds();
  Report r;
  r.id = "r1";
  r.date = format_time("%Y-%m-%d", local_time(now));
  // The report is two hours old, while the first failure says the digest was last read ten minutes
  // ago. The label must use the latter.
  r.at = format_rfc3339_utc(now - 7200);
  r.headline = "Two things due tomorrow";
  apply_ui_event(s.app, UiEvent{UiEvent::Report{r, false}});
  const std::string since = format_time("%H:%M", local_time(now - 600));
  // Each call goes round the whole circle: a cycle that could not read, both views marked, a good
  // cycle, both views clean. It ends without a mark, so the calls do not affect one another.
  auto check = [&s](const digest::DigestUnread& unread, const std::string& label, const std::string& sentence) {
    apply_ui_event(s.app, UiEvent{UiEvent::DigestRead{unread}});
    expand_island(s.app);
    RecordingCanvas home = test::panel_drawing(s.app);
    EXPECT_TRUE(drawn_in(home, label, kAmber)) << label;
    EXPECT_EQ(home.find_text("Report"), nullptr) << label;  // the row's usual trailing word
    open_report_view(s.app);
    EXPECT_TRUE(drawn_in(test::panel_drawing(s.app), sentence, kAmber)) << sentence;

    // A DigestRead event without a value stands for a cycle that read the digest, and it is what
    // removes the mark.
    apply_ui_event(s.app, UiEvent{UiEvent::DigestRead{std::nullopt}});
    refresh_island(s.app);
    // The Report view is still open here, so it is checked first; Home follows once it has been
    // expanded again.
    EXPECT_EQ(test::panel_drawing(s.app).find_text("Not refreshed"), nullptr) << label;
    expand_island(s.app);
    home = test::panel_drawing(s.app);
    EXPECT_TRUE(drawn_in(home, "Report", kGrey));
    EXPECT_EQ(home.find_text("Not refreshed"), nullptr) << label;
  };
  check({"the digest service answered 500", now - 600}, "Not refreshed since " + since,
        "Not refreshed since " + since + ": the digest service answered 500.");
  // When no earlier good read is known, the label drops "since" altogether instead of making up a
  // time.
  check({"couldn't reach the digest service", std::nullopt}, "Not refreshed",
        "Not refreshed: couldn't reach the digest service.");
  // Known read only on an earlier day: that day is said with the time.
  const std::string earlier = format_time("%-d %b %H:%M", local_time(now - 2 * 86400));
  check({"the digest service answered 502", now - 2 * 86400}, "Not refreshed since " + earlier,
        "Not refreshed since " + earlier + ": the digest service answered 502.");
}

TEST(IslandPanels, HomeClaudeRowSaysTheThinkingWordOnceTheBridgeIsHeard) {
  Screen s;
  ClaudeSession session = test::live_session("s1");
  session.name = "velka";
  session.word_index = 3;
  s.app.claude.sessions = {session};
  expand_island(s.app);
  // Until the bridge has been heard the row keeps to the plain "Working…", even though the session
  // already has a word index.
  EXPECT_NE(test::panel_drawing(s.app).find_text("Working…"), nullptr) << "before the bridge is heard";

  s.app.claude.bridge_heard = true;
  refresh_island(s.app);
  const RecordingCanvas c = test::panel_drawing(s.app);
  EXPECT_EQ(c.find_text("Working…"), nullptr);
  // The expected word is looked up by the session's own index, 3, so the test survives a change to
  // the word list and still proves that both views agree.
  const std::string word = std::string(thinking_word(3)) + "…";
  EXPECT_NE(c.find_text(word), nullptr) << "the Claude view's word for the same session: " << word;
}

TEST(IslandPanels, MoodWaitCounterAdvancesWithTheClock) {
  Screen s;
  s.app.mode = IslandMode::Mood;
  // The waiting state is put in directly, with its start at the present time, so no request is
  // sent and the counter begins at 0.
  MoodState::Thinking thinking;
  thinking.request.text = "rainy afternoon";
  thinking.started = s.host->now();
  s.app.mood.value = thinking;
  refresh_island(s.app);
  // The count is asserted before armed[...] is read, since reading a missing key that way would
  // insert it with the value 0.
  ASSERT_EQ(s.host->armed.count(kClockTimer), 1u);
  EXPECT_EQ(s.host->armed[kClockTimer], 1000u) << "the counter needs a repaint every second";
  EXPECT_EQ(s.host->tolerance.count(kClockTimer), 0u);

  // Moving the host's clock fires no timers, so the tick is delivered by hand. Three seconds after
  // the start the panel has to say 3 s.
  s.host->advance(std::chrono::seconds(3));
  on_island_timer(s.app, kClockTimer);
  EXPECT_NE(test::panel_drawing(s.app).find_text("… 3 s"), nullptr);
}

TEST(IslandPanels, MediaViewRepaintsEverySecondOnlyWithATimeline) {
  struct Case {
    const char* what;
    std::optional<MediaTimeline> timeline;
    bool ticks;
  } cases[] = {
      {"a track with a timeline", MediaTimeline{10, 200, 1'780'000'000, 1}, true},
      {"a stream without one", std::nullopt, false},
  };
  for (const Case& c : cases) {
    Screen s;
    MediaInfo info{true, "Song", "Band", "player", true, {}};
    // The two cases differ in nothing but the timeline: both are playing, so the clock timer can
    // depend only on having a position to advance.
    info.timeline = c.timeline;
    apply_ui_event(s.app, UiEvent{UiEvent::Media{info}});
    open_panel_command(s.app, PanelKind::Media, 0);
    ASSERT_EQ(choose_island_view(s.app).view.kind, IslandView::Kind::MediaExpanded) << c.what;
    EXPECT_EQ(s.host->armed.count(kClockTimer), c.ticks ? 1u : 0u) << c.what;
  }
}

TEST(IslandPanels, MediaBarOfATimelineWithoutLengthKeepsItsMinimum) {
  // The bar's share is a position divided by the length, so 0 and negative lengths are the cases
  // that could give an infinite or negative width.
  for (double length : {0.0, -5.0}) {
    Screen s;
    MediaInfo info{true, "Live radio", "Station", "player", true, {}};
    info.timeline = MediaTimeline{30, length, 1'780'000'000, 1};
    apply_ui_event(s.app, UiEvent{UiEvent::Media{info}});
    open_panel_command(s.app, PanelKind::Media, 0);
    const RecordingCanvas c = test::panel_drawing(s.app);
    std::vector<float> bar_widths;
    // The rectangles are picked by their exact y of 78. Moving the bar in the layout means
    // changing that number here too.
    for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRoundedRect))
      if (op->shape.rect.y == 78) bar_widths.push_back(op->shape.rect.w);
    // This has to be an assertion, because the next line reads index 1. The track is drawn first
    // and the filled bar over it.
    ASSERT_EQ(bar_widths.size(), 2u) << "the track and the bar, length " << length;
    EXPECT_EQ(bar_widths[1], 4) << "length " << length;
  }
}

// Only the name is set, which is enough for a row that counts files.
digest::Material material(std::string name) {
  digest::Material m;
  m.name = std::move(name);
  return m;
}

TEST(IslandPanels, TodayReviewRowCountsTheFilesAndReadingFollowsTheTopic) {
  Screen s;
  // Note and report are filled in directly. The report carries the host's own date so that it
  // counts as today's.
  s.app.today = TodayNote{"today.md", {}, {}, {}};
  s.app.report.emplace().date = format_time("%Y-%m-%d", s.host->local);
  // Both topics belong to Biology, so matching a running search by subject alone would mark the
  // two rows alike.
  for (auto [topic, date] : {std::pair{"Cells", "2026-06-02"}, std::pair{"Genetics", "2026-06-04"}}) {
    digest::TestPrep prep;
    prep.subject = "Biology";
    prep.topic = topic;
    prep.test_date = date;
    s.app.report->sections.test_prep.push_back(prep);
  }
  MaterialsJob searching;
  // The search names the topic as well as the subject; only the Genetics row may say that it is
  // reading.
  searching.state = MaterialsJob::Searching{"Biology", "Genetics", s.host->now()};
  s.app.materials = searching;
  s.app.mode = IslandMode::ShelfToday;
  refresh_island(s.app);
  RecordingCanvas c = test::panel_drawing(s.app);
  const DrawOp* cells = c.find_text("Cells");
  const DrawOp* genetics = c.find_text("Genetics");
  // Both rows must exist before right_of reads their boxes.
  ASSERT_TRUE(cells && genetics);
  // Returns the first text drawn on the same line further to the right, or an empty string if
  // there is none. Rows are matched by equal y, so both texts have to share one box height
  // position.
  auto right_of = [&](const DrawOp* topic) {
    for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
      if (op->text_box.y == topic->text_box.y && op->text_box.x > topic->text_box.x) return op->text;
    return std::string();
  };
  EXPECT_EQ(right_of(genetics).rfind("reading…", 0), 0u) << right_of(genetics);
  EXPECT_EQ(right_of(cells).find("reading"), std::string::npos) << "another topic of the subject: " << right_of(cells);

  MaterialsJob found;
  found.state = MaterialsJob::Found{};
  // The reference points into found, so the search has to be filled in before found is copied into
  // the app.
  auto& search = std::get<MaterialsJob::Found>(found.state).search;
  search.request.subject = "Biology";
  search.materials = {material("Genetics notes.pdf"), material("Punnett squares.pptx"), material("Quiz.docx")};
  s.app.materials = found;
  refresh_island(s.app);
  // The canvas is replaced here, so the pointers cells and genetics no longer refer to anything
  // and must not be used below.
  c = test::panel_drawing(s.app);
  EXPECT_NE(c.find_text("Review: Biology"), nullptr);
  EXPECT_NE(c.find_text("3 files"), nullptr);
}

TEST(IslandPanels, AViewThatStaysFollowsItsPanelForTheNextSlide) {
  Screen s;
  // Both sessions are working, which makes the large view stand for one session, "b" at index 1,
  // and not for Claude as a whole.
  s.app.claude.sessions = {test::live_session("a"), test::live_session("b")};
  open_panel_command(s.app, PanelKind::Session, 1);
  ASSERT_EQ(choose_island_view(s.app).kind, (PanelItem{PanelKind::Session, 1}));
  // Settling ends the opening transition, so that what is measured later comes from the steps that
  // follow.
  s.settle();

  // The other session finishes: the same view now stands for the Claude panel.
  s.app.claude.sessions[0].working = false;
  refresh_island(s.app);
  ASSERT_EQ(choose_island_view(s.app).view.kind, IslandView::Kind::ClaudeExpanded);
  ASSERT_EQ(choose_island_view(s.app).kind, (PanelItem{PanelKind::Claude, 0}));
  EXPECT_EQ(s.app.frame.shown_kind, (PanelItem{PanelKind::Claude, 0}));
  s.settle();

  // On to the usage tab further along the order: a slide forward.
  const PanelOrder order = build_panel_order(s.app, {PanelKind::Usage, 0});
  // Gives the item's position in the panel order; an item that is not in it gets the position past
  // the end.
  const auto at = [&](PanelItem item) { return std::find(order.items.begin(), order.items.end(), item) - order.items.begin(); };
  // The direction of the slide depends on these positions, so the test first makes sure that Usage
  // really lies after Claude.
  ASSERT_LT(at({PanelKind::Claude, 0}), at({PanelKind::Usage, 0}));
  open_panel_command(s.app, PanelKind::Usage, 0);
  EXPECT_EQ(s.app.scene->transition_amount, 1) << "the new layer slid in from the right";
}

TEST(IslandPanels, UsageTabWithoutDayCellsKeepsTheColumnsApart) {
  Screen s;
  s.app.mode = IslandMode::ShelfClaude;
  // The app has no usage data, so the heat map has no cells to give its column a width. The label
  // alone must then keep the right-hand column away.
  refresh_island(s.app);
  RecordingCanvas c = test::panel_drawing(s.app);
  const DrawOp* label = c.find_text("Last 3 months");
  ASSERT_NE(label, nullptr);
  // The label's end is its left edge plus its width, measured in the style it was drawn with.
  const float label_end = label->text_box.x + c.measure_text("Last 3 months", label->style);
  for (const char* right : {"Streak", "Active days"}) {
    const DrawOp* op = c.find_text(right);
    ASSERT_NE(op, nullptr) << right;
    EXPECT_GT(op->text_box.x, label_end) << right << " starts over the heat map's label";
  }
}

TEST(IslandPanels, SessionPageOnAShortScreenKeepsPopOutInside) {
  // The second argument limits the height to 420, too little for the six steps and ten recent
  // lines added below, so the page is forced to clip its sections.
  Screen s(Dock::edge(Dock::Kind::Top, 0.5f), 420);
  ClaudeSession session = test::live_session("long");
  session.name = "a long session";
  for (int i = 0; i < 6; ++i) session.todos.todos.push_back({"step " + std::to_string(i), "pending", std::nullopt});
  for (int i = 0; i < 10; ++i) session.recent.push_back({"read file " + std::to_string(i), s.host->now(), ToolKind::Read});
  s.app.claude.sessions = {session};
  // With a single session the Claude command goes straight to the large view; with two it would
  // show the list first.
  open_panel_command(s.app, PanelKind::Claude, 0);
  ASSERT_EQ(choose_island_view(s.app).view.kind, IslandView::Kind::ClaudeExpanded);
  // The overview's session line opens the session's page.
  const auto open = std::find_if(s.app.frame.hit_regions.begin(), s.app.frame.hit_regions.end(), [](const HitRegion& r) {
    return r.action.kind == PanelAction::Kind::OpenSessionView;
  });
  ASSERT_NE(open, s.app.frame.hit_regions.end());
  run_panel_action(s.app, open->action);
  ASSERT_TRUE(s.app.session_view);
  // This rectangle is in screen coordinates, while the drawing starts at the panel's own corner.
  // Hit regions are therefore compared with island.bottom() and drawn texts with island.h.
  const RectF island = s.rect();
  ASSERT_LE(island.bottom(), 420) << "the view is capped by the work area";

  const RecordingCanvas c = test::panel_drawing(s.app);
  const DrawOp* pop = c.find_text("Pop out");
  ASSERT_NE(pop, nullptr);
  EXPECT_LE(pop->text_box.bottom(), island.h);
  // Depth 0 means that the text was drawn outside every clip. Under the sections' clip it could be
  // cut off along with them.
  EXPECT_EQ(pop->depth, 0) << "the footer is not under the sections' clip";
  const auto button = std::find_if(s.app.frame.hit_regions.begin(), s.app.frame.hit_regions.end(), [](const HitRegion& r) {
    return r.action.kind == PanelAction::Kind::PopOutSession;
  });
  ASSERT_NE(button, s.app.frame.hit_regions.end());
  EXPECT_LE(button->rect.bottom(), island.bottom()) << "Pop out can be clicked";
  // Whatever is drawn outside a clip lies on the panel; the sections are
  // clipped above the footer.
  for (const DrawOp& op : c.ops()) {
    if (op.kind == DrawOp::Kind::PushClip) {
      EXPECT_LE(op.layer.content_bounds.bottom(), pop->text_box.y);
    } else if (op.kind == DrawOp::Kind::DrawText && op.depth == 0) {
      EXPECT_LE(op.text_box.bottom(), island.h) << op.text;
    }
  }
}

namespace watch {

// A popped-out session's bubble on the right of the screen, its scene on
// the island's still clock (the native build makes no window for it).
WatchBubble& pop_out(Screen& s, const std::string& key) {
  WatchBubble b;
  b.key = key;
  auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
  // An assertion macro that returns early cannot be used in a function with a return value, so
  // this only records the failure.
  EXPECT_TRUE(made.has_value());
  b.scene = std::move(*made);
  // The scene reads the clock of the Screen by reference, so the Screen has to outlive the bubble,
  // and advancing s.clock moves both.
  b.scene->compositor->set_clock([&s] { return s.clock; });
  b.pos = {1864, 270};
  // The corners give a square of 46 by 46 (1910 - 1864 and 316 - 270), the size the ring is
  // expected to have.
  b.shape_rect = {1864, 270, 1910, 316};
  s.app.watch_bubbles.push_back(std::move(b));
  // The reference points into the app's list. Adding another bubble may move the elements, so it
  // must not be kept across a further call.
  return s.app.watch_bubbles.back();
}

ClaudeSession searching_session(const std::string& id) {
  ClaudeSession session = test::live_session(id);
  // Web is the tool kind behind the single colour and the "Web" centre that the ring test expects.
  session.activity = "Searching the web";
  session.tool_kind = ToolKind::Web;
  return session;
}

bool layer_named(const IslandScene& scene, std::string_view key, bool retired) {
  // A key can belong to a layer on show and to one that is fading out, so the retired flag is part
  // of the question.
  return std::ranges::any_of(scene.layers, [&](const Layer& l) { return l.key == key && l.retired == retired; });
}

TEST(IslandWatchBubbles, RingFollowsTheSessionAndGivesWayToTheCard) {
  Screen s;
  s.app.claude.sessions = {searching_session("w")};
  WatchBubble& b = pop_out(s, "w");
  IslandScene& scene = *b.scene;

  // Each change to the session or the bubble below takes effect only with such a layout pass;
  // nothing is repainted in between.
  layout_watch_windows(s.app);
  ASSERT_TRUE(scene.ring) << "a collapsed bubble wears the colour ring";
  EXPECT_EQ(scene.ring->spec.stops, (std::vector<Rgba>{rgb8(64, 200, 224)}));
  EXPECT_EQ(scene.ring->spec.rect, (RectF{0, 0, 46, 46}));
  EXPECT_EQ(scene.ring->spec.centre_key, "Web");
  EXPECT_TRUE(scene.ring->spec.animations_allowed);
  EXPECT_TRUE(scene.ring->main_sprite->is_animating("RotationAngleInDegrees")) << "it spins while the session works";
  EXPECT_TRUE(scene.ring->glow_sprite->brush) << "with its glow";

  // A running subagent adds purple; the ring is the same one, repainted.
  SubAgent agent;
  agent.id = "a1";
  // The subagent's colour is added after the tool's, so the order of the stops matters in the
  // comparison.
  s.app.claude.sessions[0].agents.push_back(agent);
  layout_watch_windows(s.app);
  ASSERT_TRUE(scene.ring);
  EXPECT_EQ(scene.ring->spec.stops, (std::vector<Rgba>{rgb8(64, 200, 224), rgb8(191, 90, 242)}));

  // The card opens: the ring goes and the card shows the session.
  b.expanded = true;
  layout_watch_windows(s.app);
  EXPECT_FALSE(scene.ring) << "no ring while the card is open";
  EXPECT_TRUE(layer_named(scene, "card", false));
  // The open card needs a step every second. The timer has to be gone again once the card has
  // shrunk, which is checked further down.
  EXPECT_EQ(s.host->armed[kWatchStepTimer], 1000u);

  // It shrinks back: the card fades out and the ring comes in again.
  b.expanded = false;
  // just_shrunk is a signal for one pass: the layout reads it, lets the ring enter from outside
  // and clears it, so later passes do not replay the entrance.
  b.just_shrunk = true;
  layout_watch_windows(s.app);
  EXPECT_FALSE(b.just_shrunk);
  EXPECT_TRUE(layer_named(scene, "card", true)) << "the card fades out";
  EXPECT_FALSE(layer_named(scene, "card", false));
  ASSERT_TRUE(scene.ring);
  EXPECT_TRUE(scene.ring->spec.entering) << "the ring zooms back in round the bubble";
  // The entrance starts at 2.4 times the size and zooms in. The scene's clock has not moved, so
  // the starting value is still there.
  EXPECT_FLOAT_EQ(scene.ring->ring_root->scale().x, 2.4f);
  EXPECT_EQ(s.host->armed.count(kWatchStepTimer), 0u);

  // The session stops: green, "done", still.
  s.app.claude.sessions[0].working = false;
  // The subagents are cleared along with the working flag, so that nothing of the running state is
  // left to colour the ring.
  s.app.claude.sessions[0].agents.clear();
  layout_watch_windows(s.app);
  ASSERT_TRUE(scene.ring);
  EXPECT_EQ(scene.ring->spec.stops, (std::vector<Rgba>{rgb8(48, 209, 88)}));
  EXPECT_EQ(scene.ring->spec.centre_key, "done");
  EXPECT_FALSE(scene.ring->spec.animations_allowed);
  EXPECT_FALSE(scene.ring->main_sprite->is_animating("RotationAngleInDegrees"));
}

TEST(IslandWatchBubbles, FadesLastUntilTimerTwoSweeps) {
  Screen s;
  s.app.claude.sessions = {searching_session("w")};
  WatchBubble& b = pop_out(s, "w");
  IslandScene& scene = *b.scene;
  layout_watch_windows(s.app);
  b.expanded = true;
  layout_watch_windows(s.app);  // the ring bursts away
  // The list must not be empty before its first element is read.
  ASSERT_FALSE(scene.root_retired.empty());
  // A copy of the handle is kept, so the visual can still be asked for its parent after the sweep
  // has emptied the list.
  const auto bursting = scene.root_retired.front();
  EXPECT_EQ(s.host->armed[kFadeTimer], 1000u);

  // Worker events lay the bubbles out again and again while it fades.
  s.clock += 100;
  layout_watch_windows(s.app);
  layout_watch_windows(s.app);
  EXPECT_FALSE(scene.root_retired.empty()) << "a later pass does not cut the fade short";
  EXPECT_NE(bursting->parent(), nullptr);

  // Only the timer ends the fade: it empties the list, detaches the visual from its parent and is
  // not armed again, as nothing else is fading.
  on_island_timer(s.app, kFadeTimer);
  EXPECT_TRUE(scene.root_retired.empty()) << "timer 2 sweeps the bubbles' scenes too";
  EXPECT_EQ(bursting->parent(), nullptr);
  EXPECT_EQ(s.host->armed.count(kFadeTimer), 0u);
}

TEST(IslandWatchBubbles, BubblesOfEndedSessionsGo) {
  Screen s;
  s.app.claude.sessions = {searching_session("w"), searching_session("x")};
  pop_out(s, "w");
  pop_out(s, "x");
  // Removing the first session moves "x" from index 1 to 0. Its bubble must survive all the same,
  // which shows that bubbles are matched to sessions by key and not by position.
  s.app.claude.sessions.erase(s.app.claude.sessions.begin());
  layout_watch_windows(s.app);
  // The size is asserted first because the next line reads the element at index 0.
  ASSERT_EQ(s.app.watch_bubbles.size(), 1u);
  EXPECT_EQ(s.app.watch_bubbles[0].key, "x");
}

}  // namespace watch

}  // namespace
}  // namespace velka
