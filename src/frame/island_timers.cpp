#include "frame/island_timers.h"

#include "app/clipboard_history.h"
#include "frame/island_frame.h"
#include "app/island_hover.h"
#include "frame/watch_window.h"
#include "app/island_modes.h"
#include "app/mood_calls.h"
#include "app/model_timers.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "comp/layers.h"

namespace velka {

namespace {

constexpr uint32_t kDialOpenDelayMs = 160;

// The dial has stopped: the panel under its start opens, unless it is the
// one shown already.
void open_panel_under_dial(App& app) {
  if (app.dial_geometry.top == 2 || !app.dial_rotation || app.dial_items.empty()) return;
  const auto n = static_cast<int64_t>(app.dial_items.size());
  const int64_t index = ((-static_cast<int64_t>(*app.dial_rotation)) % n + n) % n;
  const PanelItem item = app.dial_items[static_cast<size_t>(index)];
  const PanelItem shown = choose_island_view(app).kind;
  const bool same = item.kind == shown.kind && (item.kind != PanelKind::Session || item.index == shown.index);
  if (!same) open_panel_command(app, item.kind, item.index);
}

}  // namespace

void on_island_timer(App& app, unsigned id) {
  if (is_model_timer(id)) return run_model_timer(app, id);
  switch (id) {
    case kFadeTimer:
      app.host->kill_timer(kFadeTimer);
      if (app.scene) (void)comp_sweep_retired(*app.scene);
      for (WatchBubble& b : app.watch_bubbles)
        if (b.scene) (void)comp_sweep_retired(*b.scene);
      break;
    case kRegionTimer:
      app.host->kill_timer(kRegionTimer);
      set_island_hit_region(app, true);
      break;
    case kClockTimer:
      if (app.mode == IslandMode::Urgent && !find_shown_urgent_item(app))
        on_transient_timeout(app);
      else
        refresh_island(app);
      break;
    case kLyricTimer:
      app.host->kill_timer(kLyricTimer);
      refresh_island(app);
      break;
    case kDialOpenTimer:
      app.host->kill_timer(kDialOpenTimer);
      open_panel_under_dial(app);
      break;
    case kDialSpinTimer:
      app.host->kill_timer(kDialSpinTimer);
      app.dial_spin.reset();
      app.host->arm_timer(kDialOpenTimer, kDialOpenDelayMs);
      break;
    case kCentreRepaintTimer:
      refresh_island(app);
      break;
    case kHoverOpenTimer:
      app.host->kill_timer(kHoverOpenTimer);
      if (app.hovering) open_island_on_hover(app);
      break;
    case kPasteTimer:
      send_paste_keystrokes(app);
      break;
    case kMoodStepTimer:
      app.host->kill_timer(kMoodStepTimer);
      supervise_mood_playlist(app);
      break;
    case kWatchStepTimer:
      layout_watch_windows(app);  // an open card shows its session live
      break;
    default:
      // 14 (plan grace) belongs to a part that arms it itself.
      break;
  }
}

bool on_island_timer(AppCell& cell, unsigned id) {
  if (id < kFadeTimer || id > kMoodStepTimer) return false;
  auto app = cell.try_borrow();
  if (!app) return false;
  on_island_timer(*app, id);
  return true;
}

}  // namespace velka
