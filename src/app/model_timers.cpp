/*
 * Runs the model's steps for island timers. The AppCell overload filters the id and borrows the
 * App, then hands over to the switch, which carries out the step.
 */
#include "app/model_timers.h"

#include "app/focus_timer.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/today_app.h"

namespace velka {

// This list must match the cases of run_model_timer: an id missing here is turned away before its
// case is reached.
bool is_model_timer(unsigned id) {
  return id == kNoticeTimer || id == kChatRepaintTimer || id == kFocusTimer || id == kTransientTimer ||
         id == kPlanGraceTimer;
}

void run_model_timer(App& app, unsigned id) {
  switch (id) {
    case kNoticeTimer:
      on_notice_timer(app);
      break;
    case kChatRepaintTimer:
      app.host->kill_timer(kChatRepaintTimer);
      app.chat_repaint_armed = false;
      refresh_island(app);
      break;
    case kFocusTimer:
      on_focus_timer(app);
      break;
    case kTransientTimer:
      on_transient_timer(app);
      break;
    case kPlanGraceTimer:
      send_pending_plan_block_done(app);
      break;
    default:
      break;
  }
}

bool run_model_timer(AppCell& cell, unsigned id) {
  if (!is_model_timer(id)) return false;
  auto app = cell.try_borrow();
  if (!app) return false;
  run_model_timer(*app, id);
  return true;
}

}  // namespace velka
