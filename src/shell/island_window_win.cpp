#include "shell/island_window_win.h"

#include <shellapi.h>
#include <wtsapi32.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/island_frame.h"
#include "app/apply_events.h"
#include "shell/clipboard_win.h"
#include "app/hotkeys.h"
#include "shell/hotkeys_win.h"
#include "app/island_hover.h"
#include "app/island_input.h"
#include "app/island_modes.h"
#include "shell/island_place_win.h"
#include "frame/island_timers.h"
#include "app/island_wheel.h"
#include "app/panel_actions.h"
#include "app/placement.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "shell/tray_win.h"
#include "shell/ui_events_win.h"
#include "frame/watch_window.h"
#include "comp/window_target_win.h"
#include "appfiles/log.h"
#include "gfx/warm_up_win.h"
#include "digest/poller.h"
#include "dock/pointer.h"

namespace velka {

namespace {
std::atomic<HWND> g_island{nullptr};
std::atomic<UINT> g_taskbar_created{0};

constexpr UINT kForegroundChanged = WM_APP + 3;
constexpr UINT kPressSomewhere = WM_APP + 4;
constexpr UINT kWinSpace = WM_APP + 6;
constexpr WPARAM kFullscreenAppNotice = 2;  // ABN_FULLSCREENAPP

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
  if (auto shown = comp_on_frame_timer(window, *app->scene); !shown)
    append_log_line("render failed: " + shown.error().message);
  if (!app->scene->compositor->animating()) SetTimer(window, kReleaseUnusedTimer, kReleaseUnusedMs, nullptr);
}

POINT cursor_now() {
  POINT p{0, 0};
  GetCursorPos(&p);  // a failure leaves 0, 0
  return p;
}

PointF island_point_of(const App& app, POINT screen) {
  return island_point(screen.x, screen.y, app.window_origin_x, app.window_origin_y, app.scale);
}

// A point of the input window's client area as an island point.
PointF client_island_point(const App& app, LPARAM lparam) {
  const auto x = static_cast<int32_t>(static_cast<short>(LOWORD(lparam)));
  const auto y = static_cast<int32_t>(static_cast<short>(HIWORD(lparam)));
  return {static_cast<float>(x + app.frame.input_offset_x) / app.scale, static_cast<float>(y + app.frame.input_offset_y) / app.scale};
}

bool cursor_over_link(const App& app) {
  POINT p{};
  if (!GetCursorPos(&p)) return false;
  const HitRegion* hit = hit_test(app.frame.hit_regions, island_point_of(app, p));
  return hit && hit->action.kind == PanelAction::Kind::OpenLink;
}

ScreenPoint screen_point(POINT p) { return {p.x, p.y}; }

// The press is where the button went down: by the time a busy thread takes
// it, a hand that drags has the pointer well on its way, off the island.
void on_press(App& app, POINT cursor) {
  SetCapture(static_cast<HWND>(app.input_hwnd));
  if (!press_island(app, screen_point(cursor))) ReleaseCapture();
}

void on_press_moved(App& app, POINT cursor) {
  if (!move_island_press(app, screen_point(cursor))) return;
  SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  HMONITOR under = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
  if (under && under != static_cast<HMONITOR>(app.monitor)) {
    set_monitor(app, under);
    place_island_on_monitor(app);
  }
  drag_island_to(app, island_point_of(app, cursor));
}

void on_release(App& app, LPARAM lparam) {
  // The press is the model's until it ends: a capture change that the
  // release brings about finds the App in use and ends nothing.
  ReleaseCapture();
  release_island_press(app, client_island_point(app, lparam));
}

// A press, a release or the capture taken by another window, dispatched by
// a nested loop (a shell verb's, a COM call's, a modal one's) while a
// handler further up had the App in use. Each is kept, in order, for when
// the App comes back, so a drag or a click is not lost without a trace.
struct HeldPress {
  UINT message = 0;
  POINT cursor{};     // where the message says the pointer was
  LPARAM lparam = 0;  // the release's client point
};

std::vector<HeldPress>& held_presses() {
  static std::vector<HeldPress> held;
  return held;
}

// More than a hand makes in any nested loop; past it the log says so.
constexpr size_t kHeldPressLimit = 64;

bool pressed_or_released(UINT message) { return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP; }

// A capture change that ends a press: another program's or a loop's own
// window took it. Ours moving it, or the release letting it go, ends
// nothing.
bool capture_taken_away(HWND window, UINT message, LPARAM lparam) {
  if (message != WM_CAPTURECHANGED) return false;
  const HWND taker = reinterpret_cast<HWND>(lparam);
  return taker && GetClassLongPtrW(taker, GCW_ATOM) != GetClassLongPtrW(window, GCW_ATOM);
}

void hold_press(HWND window, UINT message, LPARAM lparam) {
  std::vector<HeldPress>& held = held_presses();
  if (held.size() >= kHeldPressLimit) {
    if (held.size() == kHeldPressLimit) {
      append_log_line("input: a press came while the island was busy and was dropped, as " +
                      std::to_string(kHeldPressLimit) + " were waiting already");
      held.push_back({});  // marks the loss as told; never handed on
    }
    return;
  }
  held.push_back({message, message_cursor(), lparam});
  SetTimer(window, kHeldPressTimer, kFrameIntervalMs, nullptr);
}

bool primary_button_down() {
  const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (GetAsyncKeyState(button) & 0x8000) != 0;
}

// Hands what was held to the model in the order it came. A release goes to
// where it happened through the press's moves, which the loop took too, so
// a drag ends where it was dropped instead of as a click there. A press
// whose release went elsewhere (the loop's window had the capture) ends
// without a click once the button is found up.
void hand_on_held_presses(App& app, HWND window) {
  KillTimer(window, kHeldPressTimer);
  std::vector<HeldPress> held = std::exchange(held_presses(), {});
  if (held.empty()) return;
  if (held.size() > kHeldPressLimit) held.resize(kHeldPressLimit);
  for (const HeldPress& p : held) {
    switch (p.message) {
      case WM_LBUTTONDOWN: on_press(app, p.cursor); break;
      case WM_LBUTTONUP:
        if (app.drag) on_press_moved(app, p.cursor);
        on_release(app, p.lparam);
        break;
      case WM_CAPTURECHANGED: lose_island_press(app); break;
      default: break;
    }
  }
  if (held.back().message == WM_LBUTTONDOWN && app.drag && !primary_button_down()) {
    ReleaseCapture();
    lose_island_press(app);
  }
}

// Keys and characters of the text input; keys the editor does not take go
// on to the default procedure.
std::optional<LRESULT> on_key(App& app, WPARAM key) {
  if (app.input_mode == InputMode::Off) return std::nullopt;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (press_island_key(app, static_cast<uint32_t>(key), ctrl, shift)) return 0;
  return std::nullopt;
}

LRESULT on_char(App& app, WPARAM unit) {
  if (app.input_mode == InputMode::Off) return 0;  // swallowed outside text input
  on_text_input_char(app, static_cast<char16_t>(unit));
  return 0;
}

void on_session_change(App& app, WPARAM code) {
  if (code == WTS_SESSION_LOCK) lock_session(app);
  else if (code == WTS_SESSION_UNLOCK) unlock_session(app);
}

// Every message that needs the App, with the App in use; none passes the
// message on to the default procedure.
std::optional<LRESULT> handle_with_app(App& app, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      if (window != static_cast<HWND>(app.island_hwnd)) return 0;  // one placement for both windows
      place_island_on_monitor(app);
      refresh_island(app);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT && cursor_over_link(app)) {
        if (HCURSOR hand = LoadCursorW(nullptr, IDC_HAND)) SetCursor(hand);
        return TRUE;
      }
      return std::nullopt;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) return std::nullopt;
      drop_input_on_deactivate(app);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return on_key(app, wparam);
    case WM_CHAR: return on_char(app, wparam);
    case WM_MOUSEMOVE:
      (void)pointer_over_island(app);
      if (app.drag) on_press_moved(app, cursor_now());
      return 0;
    case WM_LBUTTONDOWN: on_press(app, message_cursor()); return 0;
    case WM_LBUTTONUP: on_release(app, lparam); return 0;
    case WM_CAPTURECHANGED: lose_island_press(app); return 0;
    case WM_MOUSEWHEEL: {
      const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      on_island_wheel(app, GET_WHEEL_DELTA_WPARAM(wparam), island_point_of(app, at));
      return 0;
    }
    case WM_POWERBROADCAST: refresh_island(app); return 0;
    case WM_MOUSEHOVER: open_island_on_hover(app); return 0;
    case WM_MOUSELEAVE: pointer_left_island(app); return 0;
    case WM_WTSSESSION_CHANGE: on_session_change(app, wparam); return 0;
    case kForegroundChanged: update_fullscreen_visibility(app); return 0;
    case kPressSomewhere: press_elsewhere(app, reinterpret_cast<WindowHandle>(wparam)); return 0;
    case kAppBarMessage:
      if (wparam != kFullscreenAppNotice) return std::nullopt;
      update_fullscreen_visibility(app);
      return 0;
    case kWinSpace: toggle_quick_chat(app); return 0;
    case WM_HOTKEY: on_hotkey(app, wparam); return 0;
    case WM_CLIPBOARDUPDATE:
      if (window != static_cast<HWND>(app.island_hwnd)) return std::nullopt;
      capture_clipboard_update(app);
      return 0;
    default: return std::nullopt;
  }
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
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // a click never activates either window
    case WM_TIMER:
      if (wparam == kFrameTimer) {
        on_frame_timer(window);
        return 0;
      }
      if (wparam == kDeviceWarmUpTimer) {
        KillTimer(window, kDeviceWarmUpTimer);
        auto app = app_cell().try_borrow();
        if (!app) SetTimer(window, kDeviceWarmUpTimer, kFrameIntervalMs, nullptr);  // in use: a moment later
        else if (app->gfx)
          if (auto warmed = warm_up_device(*app->gfx); !warmed)
            append_log_line("device warm-up failed: " + warmed.error().text());
        return 0;
      }
      if (wparam == kReleaseUnusedTimer) {
        KillTimer(window, kReleaseUnusedTimer);
        if (auto app = app_cell().try_borrow(); app && app->scene && !app->scene->compositor->animating())
          comp_release_unused(*app->scene);
        return 0;
      }
      if (wparam == kHeldPressTimer) {
        auto app = app_cell().try_borrow();
        if (!app) return 0;  // still in use: the timer comes again
        hand_on_held_presses(*app, window);
        return 0;
      }
      if (wparam == kHotkeyRetryTimer) {
        // The settings as they are now; a file that does not read was logged at start.
        register_hotkeys(window, read_config().config);
        return 0;
      }
      if (on_island_timer(app_cell(), static_cast<unsigned>(wparam))) return 0;
      break;
    case kTrayCallbackMessage:
      on_tray_callback(window, lparam);
      return 0;
    case WM_POWERBROADCAST:
      // The digest wakes even while the App is in use.
      if (wparam == PBT_APMRESUMEAUTOMATIC) digest::wake_digest_thread();
      break;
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
  // A press or its end that comes while the App is in use waits for it,
  // and so does one that comes after such a one, to keep their order.
  const bool press_end = pressed_or_released(message) || capture_taken_away(window, message, lparam);
  if (press_end && app_cell().has_app() && (app_cell().lent() || !held_presses().empty())) {
    hold_press(window, message, lparam);
    if (auto app = app_cell().try_borrow()) hand_on_held_presses(*app, window);
    return 0;
  }
  {
    // A busy or absent App is never waited for: any other message takes its
    // default handling.
    auto app = app_cell().try_borrow();
    if (app)
      if (auto result = handle_with_app(*app, window, message, wparam, lparam)) return *result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace velka
