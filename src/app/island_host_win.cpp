/*
 * Implements the island's host on Win32: timers, sounds, clocks, power status and the pointer.
 * Timers have no procedure, so they arrive as WM_TIMER messages at the island window. While the
 * click-away hook is on, report_press turns each button press on the screen into a WM_APP+4
 * message to that same window, so both are handled in its message loop.
 */
#include "app/island_host_win.h"

#include <mmsystem.h>

#include <atomic>
#include <string>

#include "base/utf.h"
#include "dock/monitor_win.h"

namespace velka {

namespace {

// A hook procedure is handed no pointer of its own, so the window to post to is kept here.
std::atomic<HWND> g_click_target{nullptr};

// Runs on the interface thread inside its message loop; only posts, and
// never swallows the press.
LRESULT CALLBACK report_press(int code, WPARAM message, LPARAM data) {
  // Windows requires a negative code to be passed on without being handled.
  if (code >= 0 && (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    // The message carries the window under the press, which tells the receiver where it landed.
    // Posting returns at once; a low-level hook holds up the mouse input while it runs.
    PostMessageW(g_click_target.load(), WM_APP + 4, reinterpret_cast<WPARAM>(WindowFromPoint(event->pt)), 0);
  }
  return CallNextHookEx(nullptr, code, message, data);
}

class WindowHost final : public IslandHost {
 public:
  WindowHost(HWND island, HWND input) : island_(island), input_(input) {}

  void arm_timer(unsigned id, uint32_t ms) override { SetTimer(island_, id, ms, nullptr); }
  void kill_timer(unsigned id) override { KillTimer(island_, id); }
  void arm_coalescable_timer(unsigned id, uint32_t ms, uint32_t tolerance_ms) override {
    // If the coalescable timer can't be set, a plain one keeps the step from being lost.
    if (!SetCoalescableTimer(island_, id, ms, nullptr, tolerance_ms)) SetTimer(island_, id, ms, nullptr);
  }
  void place_input_window(int32_t origin_x, int32_t origin_y, const InputRegionPlan& plan) override {
    if (input_) apply_input_region(input_, origin_x, origin_y, plan);
  }
  std::optional<ScreenPoint> cursor_position() const override {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{p.x, p.y};
  }
  void set_click_away_hook(bool on) override {
    // Acts only on a change, so a caller may repeat the current state. Windows calls the hook on
    // the thread that installed it, which must therefore run a message loop.
    if (on && !mouse_hook_) {
      // A failure leaves the watch off; the next frame tries again.
      mouse_hook_ = SetWindowsHookExW(WH_MOUSE_LL, report_press, GetModuleHandleW(nullptr), 0);
      g_click_target.store(island_);
    } else if (!on && mouse_hook_) {
      UnhookWindowsHookEx(mouse_hook_);
      mouse_hook_ = nullptr;
    }
  }

  bool play_sound(std::string_view alias) override {
    std::wstring name = utf8_to_wide(alias);
    return PlaySoundW(name.c_str(), nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT) != FALSE;
  }

  Instant now() const override { return std::chrono::steady_clock::now(); }
  // The floor keeps local_civil_time from getting a negative remainder.
  int64_t unix_millis() const override { return std::max<int64_t>(now_unix_millis(), 0); }
  CivilTime local_now() const override { return local_civil_time(unix_millis()); }

  bool animations_enabled() const override {
    // Starts as on, which is what stays if the call fails.
    BOOL on = TRUE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0);
    return on != FALSE;
  }

  bool battery_saver() const override {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return false;
    // The fourth byte is the system status flag (battery saver) in newer
    // headers; mingw-w64 still calls it Reserved1.
    return status.Reserved1 == 1;
  }

  bool on_battery() const override {
    SYSTEM_POWER_STATUS status{};
    // An unknown power line is reported as 255 and so counts as not on battery.
    return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
  }

 private:
  HWND island_;
  HWND input_;
  // Non-null while the hook is installed; null after a failed install, so the next call with `on`
  // tries again.
  HHOOK mouse_hook_ = nullptr;
};

}  // namespace

std::shared_ptr<IslandHost> make_window_host(HWND island, HWND input) {
  return std::make_shared<WindowHost>(island, input);
}

}  // namespace velka
