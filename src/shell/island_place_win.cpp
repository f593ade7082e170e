/*
 * Keeps the island's windows in step with their monitor and with full-screen programs. Display and
 * foreground messages handled in island_window_proc lead here with the App already borrowed, and
 * all state lives in that App.
 */
#include "shell/island_place_win.h"

#include <windows.h>

#include "app/notices.h"
#include "app/placement.h"
#include "frame/island_frame.h"
#include "comp/window_target_win.h"
#include "app/refresh.h"
#include "dock/fullscreen.h"
#include "dock/monitor_win.h"

namespace velka {

void place_island_on_monitor(App& app) {
  auto placement = read_monitor_placement(static_cast<HMONITOR>(app.monitor));
  if (!placement) {
    // A monitor that can't be read is replaced by the primary one for good, then tried once more;
    // if that fails too, nothing moves.
    set_monitor(app, primary_monitor());
    placement = read_monitor_placement(static_cast<HMONITOR>(app.monitor));
  }
  if (!placement) return;
  // The island's pixels map onto the work area; its window covers only what
  // each frame draws there, and the frames move and size it.
  SetWindowPos(static_cast<HWND>(app.island_hwnd), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  // RECT takes edges, not sizes: left 1920 and width 1280 give right 3200.
  if (app.scene)
    comp_place_window(*app.scene, RECT{placement->left, placement->top, placement->left + placement->width,
                                       placement->top + placement->height});
  take_work_area(app, {placement->left, placement->top, placement->width, placement->height, placement->scale});
}

void update_fullscreen_visibility(App& app) {
  const bool full = decide_fullscreen(read_foreground_facts(static_cast<HWND>(app.input_hwnd)));
  if (!set_fullscreen_hidden(app, full)) return;
  // SW_SHOWNA shows the windows without activating them, so the program in front keeps the
  // keyboard.
  const int show = full ? SW_HIDE : SW_SHOWNA;
  ShowWindow(static_cast<HWND>(app.island_hwnd), show);
  ShowWindow(static_cast<HWND>(app.input_hwnd), show);
  if (!show_pending_when_idle(app)) refresh_island(app);
}

}  // namespace velka
