// The Today tab's model: the plan fetch's spacing, a block's done mark with
// its grace and undo, the answers to it, and the note's tasks from the tab.
#include "app/today_app.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/apply_events.h"
#include "frame/island_timers.h"
#include "app/panel_actions.h"
#include "support/island_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

using test::Island;
using K = PanelAction::Kind;

// Counts the planner threads asked for; runs none of them.
struct Starts {
  Starts() {
    set_plan_thread_starter([this](std::function<void()>) {
      ++count;
      return works;
    });
  }
  ~Starts() { set_plan_thread_starter(nullptr); }
  int count = 0;
  bool works = true;
};

PlanBlock block(std::string key, std::string title) {
  PlanBlock b;
  b.key = std::move(key);
  b.title = std::move(title);
  b.minutes = 25;
  return b;
}

TEST(TodayPlan, FetchesAreSpacedBy30Seconds) {
  Starts starts;
  Island i;
  start_plan_fetch(i.app);
  EXPECT_EQ(starts.count, 1);
  i.host->advance(std::chrono::seconds(10));
  start_plan_fetch(i.app);
  EXPECT_EQ(starts.count, 1);
  i.host->advance(std::chrono::seconds(21));  // 31 s after the first
  start_plan_fetch(i.app);
  EXPECT_EQ(starts.count, 2);

  // A done answer clears the spacing: the plan is read again at once.
  EXPECT_TRUE(apply_ui_event(i.app, UiEvent::BlockDone{"k", std::nullopt}));
  EXPECT_EQ(starts.count, 3);

  i.app.config.planner_url = " ";
  i.app.plan_fetched_at.reset();
  start_plan_fetch(i.app);
  EXPECT_EQ(starts.count, 3);  // no service set
}

TEST(TodayPlan, MarkThenUndoSendsNothing) {
  Starts starts;
  Island i;
  i.app.plan = std::vector<PlanBlock>{block("a", "Essay")};
  i.app.block_notice = App::TodayNotice{"old failure", "a"};
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 0));
  EXPECT_EQ(i.app.pending_block_key, "a");
  EXPECT_EQ(i.host->armed[kPlanGraceTimer], 4000u);
  EXPECT_FALSE(i.app.block_notice);  // a new mark clears the last failure
  run_panel_action(i.app, PanelAction::of(K::UndoBlockDone));
  EXPECT_FALSE(i.app.pending_block_key);
  EXPECT_FALSE(i.host->armed.count(kPlanGraceTimer));
  EXPECT_EQ(starts.count, 0);
  EXPECT_FALSE((*i.app.plan)[0].done);
}

TEST(TodayPlan, ASecondMarkSendsTheFirstAtOnceAndTheGraceEndSendsTheSecond) {
  Starts starts;
  Island i;
  i.app.plan = std::vector<PlanBlock>{block("a", "Essay"), block("b", "Maths")};
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 0));
  i.host->advance(std::chrono::seconds(2));
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 1));
  EXPECT_EQ(starts.count, 1);
  EXPECT_TRUE((*i.app.plan)[0].done);
  EXPECT_FALSE((*i.app.plan)[1].done);
  EXPECT_EQ(i.app.pending_block_key, "b");
  EXPECT_EQ(i.host->armed[kPlanGraceTimer], 4000u);  // a whole grace of its own

  on_island_timer(i.app, kPlanGraceTimer);
  EXPECT_EQ(starts.count, 2);
  EXPECT_TRUE((*i.app.plan)[1].done);
  EXPECT_FALSE(i.app.pending_block_key);
  EXPECT_FALSE(i.host->armed.count(kPlanGraceTimer));
  on_island_timer(i.app, kPlanGraceTimer);  // nothing waits any more
  EXPECT_EQ(starts.count, 2);
}

TEST(TodayPlan, BlocksThatCannotBeMarked) {
  Starts starts;
  Island i;
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 0));  // no plan
  i.app.plan = std::vector<PlanBlock>{block("", "No key")};
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 0));
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 1));
  EXPECT_FALSE(i.app.pending_block_key);
  EXPECT_FALSE(i.host->armed.count(kPlanGraceTimer));
}

TEST(TodayPlan, AThreadThatCannotStartLeavesTheBlockOpen) {
  Starts starts;
  starts.works = false;
  Island i;
  i.app.plan = std::vector<PlanBlock>{block("a", "Essay")};
  mark_plan_block_done_later(i.app, 0);
  send_pending_plan_block_done(i.app);
  EXPECT_EQ(starts.count, 1);
  EXPECT_FALSE((*i.app.plan)[0].done);
  EXPECT_EQ(i.app.block_notice, (App::TodayNotice{std::string(kBlockNotSent), "a"}));
}

TEST(TodayPlan, ARefusedMarkIsTakenBack) {
  Starts starts;
  Island i;
  i.app.plan = std::vector<PlanBlock>{block("a", "Essay"), block("a", "Same key later")};
  (*i.app.plan)[0].done = (*i.app.plan)[1].done = true;
  EXPECT_TRUE(apply_ui_event(i.app, UiEvent::BlockDone{"a", BlockDoneFailure{BlockDoneFailure::Status, 409}}));
  EXPECT_EQ(i.app.block_notice, (App::TodayNotice{std::string(kBlockGone), "a"}));
  EXPECT_FALSE((*i.app.plan)[0].done);
  EXPECT_TRUE((*i.app.plan)[1].done);  // only the first with that key
  EXPECT_EQ(starts.count, 1);          // and the plan is read again

}

std::vector<std::string> plan_log_lines(const Island& i) { return test::log_lines(i, "plan: "); }

// A read that fails keeps the plan read earlier that day, says why, and is
// logged once a streak: the same failure again is not news, another one or
// the same after a good read is.
TEST(TodayPlan, AFailedReadKeepsTodaysPlanAndIsLoggedOncePerStreak) {
  Island i;
  i.app.config.planner_url = "http://127.0.0.1:8765/";
  using F = PlanFailure;
  const PlanFailure down{F::Unreachable}, busy{F::Status, 503};
  EXPECT_TRUE(apply_ui_event(i.app, UiEvent::Plan{std::unexpected(down)}));
  EXPECT_FALSE(i.app.plan);
  EXPECT_EQ(i.app.plan_failure, down);

  i.host->local.hour = 14;
  i.host->local.minute = 5;
  apply_ui_event(i.app, UiEvent::Plan{std::vector<PlanBlock>{block("a", "Essay")}});
  EXPECT_FALSE(i.app.plan_failure);
  ASSERT_TRUE(i.app.plan_read_at);
  EXPECT_EQ(i.app.plan_read_at->hour, 14);

  struct Step {
    PlanFailure failure;
    size_t lines;
  } steps[] = {{down, 2}, {down, 2}, {busy, 3}, {busy, 3}, {down, 4}};
  for (const Step& step : steps) {
    apply_ui_event(i.app, UiEvent::Plan{std::unexpected(step.failure)});
    EXPECT_EQ(i.app.plan_failure, step.failure);
    ASSERT_TRUE(i.app.plan);  // still the plan of 14:05
    EXPECT_EQ((*i.app.plan)[0].title, "Essay");
    EXPECT_EQ(plan_log_lines(i).size(), step.lines);
  }
  EXPECT_EQ(plan_log_lines(i), (std::vector<std::string>{
                                   "plan: no answer from the time manager at http://127.0.0.1:8765",
                                   "plan: no answer from the time manager at http://127.0.0.1:8765",
                                   "plan: the time manager at http://127.0.0.1:8765 answered HTTP 503",
                                   "plan: no answer from the time manager at http://127.0.0.1:8765",
                               }));

  // A good read ends the streak: the same failure after it is news again.
  apply_ui_event(i.app, UiEvent::Plan{std::vector<PlanBlock>{}});
  EXPECT_FALSE(i.app.plan_failure);
  apply_ui_event(i.app, UiEvent::Plan{std::unexpected(down)});
  EXPECT_EQ(plan_log_lines(i).size(), 5u);

  // Past midnight the kept plan is yesterday's: none is shown.
  apply_ui_event(i.app, UiEvent::Plan{std::vector<PlanBlock>{block("a", "Essay")}});
  i.host->local.day += 1;
  apply_ui_event(i.app, UiEvent::Plan{std::unexpected(busy)});
  EXPECT_FALSE(i.app.plan);
  EXPECT_EQ(i.app.plan_failure, busy);
}

// A mark that did not take is logged once a streak, as the plan's reads
// are: the same failure again is not news, another one is, and a mark that
// takes ends the streak. Every one is said under its own block.
TEST(TodayPlan, RefusedMarksAreLoggedOncePerStreak) {
  Starts starts;
  Island i;
  i.app.config.planner_url = "http://127.0.0.1:8765/";
  i.app.plan = std::vector<PlanBlock>{block("a", "Essay"), block("b", "Maths")};
  using F = BlockDoneFailure;
  const std::string down = "plan: no answer from the time manager at http://127.0.0.1:8765 to a block's done mark";
  const std::string gone =
      "plan: the time manager at http://127.0.0.1:8765 answered HTTP 409 to a block's done mark";
  struct Step {
    std::string key;
    std::optional<BlockDoneFailure> failure;  // none: the mark took
    size_t lines;
  } steps[] = {
      {"a", F{F::Unreachable}, 1}, {"b", F{F::Unreachable}, 1}, {"a", F{F::Unreachable}, 1},
      {"b", F{F::Status, 409}, 2}, {"a", std::nullopt, 2},      {"b", F{F::Unreachable}, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key + " after " + std::to_string(plan_log_lines(i).size()) + " lines");
    mark_plan_block_done_later(i.app, step.key == "a" ? 0 : 1);
    send_pending_plan_block_done(i.app);
    apply_ui_event(i.app, UiEvent::BlockDone{step.key, step.failure});
    if (step.failure) {
      EXPECT_EQ(i.app.block_notice, (App::TodayNotice{block_done_failure_text(*step.failure), step.key}));
      EXPECT_FALSE((*i.app.plan)[step.key == "a" ? 0 : 1].done);
    } else {
      EXPECT_FALSE(i.app.block_notice);
    }
    EXPECT_EQ(plan_log_lines(i).size(), step.lines);
  }
  EXPECT_EQ(plan_log_lines(i), (std::vector<std::string>{down, gone, down}));
}

TEST(TodayTasks, ToggleFocusAndAFailedWrite) {
  Island i;
  open_today_note(i.app);
  ASSERT_TRUE(i.app.today);
  ASSERT_EQ(today_add_task(*i.app.today, "Read chapter 4"), NoteChange::Saved);
  run_panel_action(i.app, PanelAction::at(K::ToggleTodayTask, 0));
  EXPECT_TRUE(i.app.today->tasks[0].done);
  EXPECT_NE(test::read_file(i.app.today->path).find("- [x] Read chapter 4"), std::string::npos);
  EXPECT_FALSE(i.app.block_notice);

  run_panel_action(i.app, PanelAction::at(K::FocusOnTask, 3));  // no such task
  EXPECT_FALSE(i.app.focus);
  i.app.config.focus_minutes = 50;
  run_panel_action(i.app, PanelAction::at(K::FocusOnTask, 0));
  ASSERT_TRUE(i.app.focus);
  EXPECT_EQ(i.app.focus->label, "Read chapter 4");
  EXPECT_EQ(i.app.focus->length, std::chrono::minutes(50));

  // The note's file has gone away: the tick is not shown and the tab says so.
  const std::string note = i.app.today->path;
  i.app.today->path = path_to_utf8(i.notes.path() / "gone" / "note.md");
  run_panel_action(i.app, PanelAction::at(K::ToggleTodayTask, 0));
  EXPECT_TRUE(i.app.today->tasks[0].done);
  EXPECT_EQ(i.app.block_notice, (App::TodayNotice{std::string(kNoteNotSaved), std::nullopt, 0}));
  // The next tick is a new press: what failed before is not said under it.
  i.app.today->path = note;
  run_panel_action(i.app, PanelAction::at(K::ToggleTodayTask, 0));
  EXPECT_FALSE(i.app.block_notice);
}

// Wine gives the program the same process id at every start, so a write cut
// short in an earlier run can hold the very temporary name the next tick
// draws: the tick passes over it and saves.
TEST(TodayTasks, ALeftoverTemporaryDoesNotFailTheTick) {
  Island i;
  open_today_note(i.app);
  ASSERT_TRUE(i.app.today);
  ASSERT_EQ(today_add_task(*i.app.today, "Water the plants"), NoteChange::Saved);
  const std::string leftover = i.app.today->path + ".tmp-" + std::to_string(current_process_id()) + "-";
  for (int n = 0; n < 200; ++n) test::write_file(path_from_utf8(leftover + std::to_string(n)), "- [ ] Wat");
  run_panel_action(i.app, PanelAction::at(K::ToggleTodayTask, 0));
  EXPECT_TRUE(i.app.today->tasks[0].done);
  EXPECT_FALSE(i.app.block_notice);
  EXPECT_NE(test::read_file(i.app.today->path).find("- [x] Water the plants"), std::string::npos);
  EXPECT_EQ(test::read_file(path_from_utf8(leftover + "0")), "- [ ] Wat");  // not this run's to remove
}

}  // namespace
}  // namespace velka
