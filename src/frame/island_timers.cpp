/*
 * Turns a fired timer id into a call: both entry points look the id up in one constant table and
 * run the step found there on the App. One entry takes the App itself and ignores an unknown id,
 * the other borrows it from its cell and reports whether a step ran. The one-shot steps defined
 * here kill their timer before they work, so a timer that the work sets again under the same id is
 * not cancelled.
 */
#include "frame/island_timers.h"

#include <algorithm>
#include <iterator>

#include "app/apply_events.h"
#include "app/clipboard_history.h"
#include "app/focus_timer.h"
#include "app/island_hover.h"
#include "app/island_modes.h"
#include "app/island_wheel.h"
#include "app/mood_calls.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/today_app.h"
#include "scene/layers.h"
#include "frame/island_frame.h"
#include "frame/watch_window.h"

namespace velka {

namespace {

void sweep_retired(App& app) {
  app.host->kill_timer(kFadeTimer);
  if (app.scene) (void)comp_sweep_retired(*app.scene);
  // Each bubble has a scene of its own with its own retired layers, and the one fade timer serves
  // them all.
  for (WatchBubble& b : app.watch_bubbles)
    if (b.scene) (void)comp_sweep_retired(*b.scene);
}

void exact_region(App& app) {
  app.host->kill_timer(kRegionTimer);
  set_island_hit_region(app, true);
}

void tick_clock(App& app) {
  // An Urgent mode whose item can no longer be found ends here, on the tick, as if its time had
  // run out.
  if (app.mode == IslandMode::Urgent && !find_shown_urgent_item(app))
    on_transient_timeout(app);
  else
    refresh_island(app);
}

void next_lyric(App& app) {
  app.host->kill_timer(kLyricTimer);
  refresh_island(app);
}

void hover_again(App& app) {
  app.host->kill_timer(kHoverOpenTimer);
  // A pending drop watch goes before hovering; with neither, the timer is just stopped.
  if (app.drop_watch)
    watch_after_drop(app);
  else if (app.hovering)
    open_island_on_hover(app);
}

void mood_step(App& app) {
  app.host->kill_timer(kMoodStepTimer);
  supervise_mood_playlist(app);
}

struct TimerStep {
  unsigned id;
  void (*step)(App&);
};

// Every step, by timer.
constexpr TimerStep kTimerSteps[] = {
    {kFadeTimer, sweep_retired},
    {kRegionTimer, exact_region},
    {kNoticeTimer, on_notice_timer},  // the turn notice and the focus-end flag expire
    {kClockTimer, tick_clock},
    {kChatRepaintTimer, on_chat_repaint_timer},
    {kFocusTimer, on_focus_timer},
    {kPasteTimer, send_paste_keystrokes},
    {kLyricTimer, next_lyric},
    {kTransientTimer, on_transient_timer},
    {kDialOpenTimer, on_dial_open_timer},
    {kDialSpinTimer, on_dial_spin_timer},
    {kCentreRepaintTimer, refresh_island},
    {kPlanGraceTimer, send_pending_plan_block_done},
    {kHoverOpenTimer, hover_again},
    {kWatchStepTimer, layout_watch_windows},  // an open card shows its session live
    {kMoodStepTimer, mood_step},
};

const TimerStep* step_of(unsigned id) {
  const auto it = std::find_if(std::begin(kTimerSteps), std::end(kTimerSteps),
                               [id](const TimerStep& s) { return s.id == id; });
  return it == std::end(kTimerSteps) ? nullptr : it;
}

}  // namespace

void on_island_timer(App& app, unsigned id) {
  if (const TimerStep* s = step_of(id)) s->step(app);
}

bool on_island_timer(AppCell& cell, unsigned id) {
  const TimerStep* s = step_of(id);
  // An id without a step returns before the cell is borrowed.
  if (!s) return false;
  auto app = cell.try_borrow();
  if (!app) return false;
  s->step(*app);
  return true;
}

}  // namespace velka
