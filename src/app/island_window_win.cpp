#include "app/island_window_win.h"

#include <shellapi.h>

#include <atomic>

#include "app/apply_events.h"
#include "app/model_timers.h"
#include "app/tray_win.h"
#include "app/ui_events_win.h"
#include "comp/window_target_win.h"

namespace velka {

namespace {
std::atomic<HWND> g_island{nullptr};
std::atomic<UINT> g_taskbar_created{0};

// The frame clock: draws what changed and keeps the timer only while
// something animates. An App in use is retried on the next frame.
void on_frame_timer(HWND window) {
  auto app = app_cell().try_borrow();
  if (!app) {
    SetTimer(window, kFrameTimer, kFrameIntervalMs, nullptr);
    return;
  }
  if (!app->scene) {
    KillTimer(window, kFrameTimer);
    return;
  }
  (void)comp_on_frame_timer(window, *app->scene);
}
}  // namespace

HWND island_window_handle() { return g_island.load(); }
void set_island_window_handle(HWND window) { g_island.store(window); }
UINT taskbar_created_message() { return g_taskbar_created.load(); }
void set_taskbar_created_message(UINT message) { g_taskbar_created.store(message); }

// noexcept: a fault inside a handler ends the process at once instead of
// unwinding into the system's message dispatch.
LRESULT CALLBACK island_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  bool routed = false;
  auto answer = route_ui_event_message(window, message, wparam, app_cell(), island_ui_event_handlers(), routed);
  if (routed) return answer ? *answer : DefWindowProcW(window, message, wparam, lparam);

  // The broadcast reaches every top-level window of this class, the 1x1
  // input window too; only the island owns the icon.
  UINT taskbar = taskbar_created_message();
  if (taskbar != 0 && message == taskbar) {
    if (window == island_window_handle()) add_tray_icon(window);
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (wparam == kFrameTimer) {
        on_frame_timer(window);
        return 0;
      }
      if (run_model_timer(app_cell(), static_cast<unsigned>(wparam))) return 0;
      break;
    case kTrayCallbackMessage:
      on_tray_callback(window, lparam);
      return 0;
    case WM_DESTROY:
      if (window == island_window_handle()) {
        remove_tray_icon(window);
        APPBARDATA bar{};
        bar.cbSize = sizeof bar;
        bar.hWnd = window;
        SHAppBarMessage(ABM_REMOVE, &bar);
        PostQuitMessage(0);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK watch_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // Watch windows are not made yet; the class exists so that they can be.
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace velka
