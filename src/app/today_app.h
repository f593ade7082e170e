#pragma once
// The Today tab as the island's model drives it: today's note with its
// tasks, and the time manager's plan with its done marks. The plan is read and
// marked on short-lived "velka-planner" threads, each of which posts one
// event back (Plan or BlockDone).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace velka {

// Opens (or creates) today's note, then starts a plan fetch.
void open_today_note(App& app);

// Starts one plan fetch, at most one per 30 s; nothing without a planner
// address.
void start_plan_fetch(App& app);
inline constexpr auto kPlanFetchSpacing = std::chrono::seconds(30);

// The block's "Done": the mark waits out a 4,000 ms grace on timer 14
// (undone by UndoBlockDone); a block already waiting is sent at once.
void mark_plan_block_done_later(App& app, uint64_t index);
inline constexpr uint32_t kPlanGraceMs = 4000;
// Timer 14: the waiting mark is shown done and sent.
void send_pending_plan_block_done(App& app);

// A fetch's answer: a plan read replaces the kept one; a failure keeps the
// plan read earlier the same day (shown as not current), says why, and is
// logged once until a read succeeds or another failure takes its place.
void apply_plan_read(App& app, PlanRead read);

// A done mark that did not take: the block is open again, the failure is
// said below it and logged once until a mark takes or another failure
// takes its place.
void refuse_block_done(App& app, const std::string& key, const BlockDoneFailure& failure);

// The bodies of the worker threads (run on the calling thread here).
void plan_fetch_thread(const std::string& url);
void plan_block_done_thread(const std::string& url, const std::string& block_key);

// Ticks task n of the note against the file as it is now; a write that
// fails leaves the task as it was and says so on the tab.
void toggle_today_task(App& app, uint64_t index);
inline constexpr std::string_view kNoteNotSaved = "Couldn't save today's note.";
// Starts the focus timer on task n with the configured length.
void focus_on_today_task(App& app, uint64_t index);

// How the planner threads are started (a test may make starting fail);
// false: the thread did not start.
using PlanThreadStarter = std::function<bool(std::function<void()> body)>;
void set_plan_thread_starter(PlanThreadStarter starter);

}  // namespace velka
