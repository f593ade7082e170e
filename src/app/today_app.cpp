/*
 * Drives the Today tab's data: the day's note is opened and ticked directly, while the plan is
 * fetched and its blocks marked done on planner threads. A worker gets copies of its URL and block
 * key, never the App, and posts one UiEvent back. apply_plan_read and refuse_block_done then bring
 * an outcome into the App. A done mark first waits in pending_block_key while the grace timer
 * runs, and send_pending_plan_block_done takes it out and sends it. Only g_starter is shared
 * between threads here, under its own mutex.
 */
#include "app/today_app.h"

#include <algorithm>
#include <mutex>

#include "app/focus_timer.h"
#include "app/island_host.h"
#include "app/refresh.h"
#include "app/ui_events.h"
#include "appfiles/log.h"
#include "base/env.h"
#include "base/threads.h"
#include "net/credential.h"
#include "net/http.h"
#include "today/plan_client.h"
#include "today/today_note.h"
#include "today/today_paths.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

std::mutex g_starter_mutex;
PlanThreadStarter g_starter;

bool start_planner_thread(std::function<void()> body) {
  // The starter is copied under the lock and called outside it, so a slow start holds up nobody
  // and a starter may itself call set_plan_thread_starter without deadlock.
  PlanThreadStarter starter;
  {
    std::lock_guard lock(g_starter_mutex);
    starter = g_starter;
  }
  if (starter) return starter(std::move(body));
  return start_detached_thread(L"velka-planner", std::move(body));
}

// The environment variable wins over the stored credential. One holding only white space counts as
// unset and falls through to the credential.
std::optional<std::string> planner_key() {
  if (auto variable = env_var(std::string(kPlannerKeyVariable))) {
    std::string_view key = ucd::trim_white_space(*variable);
    if (!key.empty()) return std::string(key);
  }
  return read_generic_credential(kPlannerCredential);
}

// The pointer leads into app.plan's own storage, so use it at once: replacing or resetting the
// plan leaves it dangling.
PlanBlock* find_block(App& app, const std::string& key) {
  if (!app.plan) return nullptr;
  auto it = std::find_if(app.plan->begin(), app.plan->end(), [&](const PlanBlock& b) { return b.key == key; });
  return it == app.plan->end() ? nullptr : &*it;
}

}  // namespace

void set_plan_thread_starter(PlanThreadStarter starter) {
  std::lock_guard lock(g_starter_mutex);
  g_starter = std::move(starter);
}

void open_today_note(App& app) {
  // A note that is there but cannot be read keeps the last one shown: the
  // file is never replaced by a fresh note.
  if (auto note = open_today_note_in(today_folder_path(app.config.today_dir), app.host->local_now()))
    app.today = std::move(*note);
  // The fetch starts even when the note could not be opened, as the plan does not depend on it.
  start_plan_fetch(app);
}

void start_plan_fetch(App& app) {
  auto url = plan_request_url(app.config.planner_url);
  if (!url) return;
  const Instant now = app.host->now();
  // The spacing runs from the last start, whatever became of that fetch: after one at 0 s, a call
  // at 29 s does nothing and one at 30 s fetches again.
  if (app.plan_fetched_at && now - *app.plan_fetched_at < kPlanFetchSpacing) return;
  app.plan_fetched_at = now;
  (void)start_planner_thread([url = std::move(*url)] { plan_fetch_thread(url); });
}

void apply_plan_read(App& app, PlanRead read) {
  const CivilTime now = app.host->local_now();
  if (read) {
    app.plan = std::move(*read);
    app.plan_failure.reset();
    app.plan_read_at = now;
    app.plan_failures.end();
    return;
  }
  // Yesterday's plan is no plan for today, current or not.
  const bool same_day = app.plan_read_at && app.plan_read_at->year == now.year &&
                        app.plan_read_at->month == now.month && app.plan_read_at->day == now.day;
  // The calendar date counts, not the age. A plan read at 09:00 survives a failure at 17:00, but
  // one read at 23:50 is dropped by a failure at 00:05.
  if (!same_day) {
    app.plan.reset();
    app.plan_read_at.reset();
  }
  app.plan_failure = read.error();
  if (app.plan_failures.starts(read.error()))
    append_log_line(plan_failure_log_line(read.error(), planner_base(app.config.planner_url).value_or("")));
}

void refuse_block_done(App& app, const std::string& key, const BlockDoneFailure& failure) {
  app.block_notice = App::TodayNotice{block_done_failure_text(failure), key};
  // The plan may have been replaced since the mark was sent, so the block is looked up by key and
  // may be gone; the notice is set either way.
  if (PlanBlock* block = find_block(app, key)) block->done = false;
  if (app.block_done_failures.starts(failure))
    append_log_line(block_done_log_line(failure, planner_base(app.config.planner_url).value_or("")));
}

void plan_fetch_thread(const std::string& url) { post_ui_event(UiEvent::Plan{fetch_plan(url, http_request)}); }

void plan_block_done_thread(const std::string& url, const std::string& block_key) {
  // The key is read in the worker's body, so neither that lookup nor the request has to run on the
  // interface thread.
  auto error = send_block_done(url, planner_key(), http_request);
  post_ui_event(UiEvent::BlockDone{block_key, std::move(error)});
}

void mark_plan_block_done_later(App& app, uint64_t index) {
  if (!app.plan || index >= app.plan->size()) return;
  // The key is kept, not the index, because a fetch during the grace may put another block at that
  // position. A block without a key cannot be marked.
  const std::string key = (*app.plan)[index].key;
  if (key.empty()) return;
  // This must come before the new mark is stored: it kills the grace timer and empties
  // pending_block_key, which would otherwise undo the lines below.
  send_pending_plan_block_done(app);
  app.block_notice.reset();
  app.pending_block_key = key;
  app.host->arm_timer(kPlanGraceTimer, kPlanGraceMs);
  refresh_island(app);
}

void send_pending_plan_block_done(App& app) {
  app.host->kill_timer(kPlanGraceTimer);
  if (!app.pending_block_key) return;
  // The key is taken out before anything is sent, so a second call finds nothing waiting and the
  // mark goes out once.
  const std::string key = std::move(*app.pending_block_key);
  app.pending_block_key.reset();
  // The block shows as done before the planner has answered; refuse_block_done opens it again on
  // failure.
  if (PlanBlock* block = find_block(app, key)) block->done = true;
  const std::string url = block_done_url(planner_base(app.config.planner_url).value_or(""), key);
  // Nothing will answer for a mark whose thread did not start, so it must
  // not stay shown as done.
  if (!start_planner_thread([url, key] { plan_block_done_thread(url, key); }))
    refuse_block_done(app, key, {BlockDoneFailure::NotSent});
  refresh_island(app);
}

void toggle_today_task(App& app, uint64_t index) {
  app.block_notice.reset();  // a new press; a failure before it is old news
  if (app.today && today_toggle_task(*app.today, index) == NoteChange::Failed)
    app.block_notice = App::TodayNotice{std::string(kNoteNotSaved), std::nullopt, index};
  refresh_island(app);
}

void focus_on_today_task(App& app, uint64_t index) {
  // With three tasks, indexes 0 to 2 start the timer and 3 does nothing.
  if (!app.today || index >= app.today->tasks.size()) return;
  start_focus_timer(app, app.today->tasks[index].text, app.config.focus_minutes);
}

}  // namespace velka
