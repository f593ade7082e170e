#include "shell/island_host_win.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <atomic>
#include <cmath>
#include <string>

#include "shell/clipboard_win.h"
#include "shell/panel_shell_win.h"
#include "shell/watch_window_win.h"
#include "base/utf.h"
#include "dock/monitor_win.h"
#include "frame/island_frame.h"
#include "frame/watch_window.h"
#include "sound/player.h"

namespace velka {

namespace {

// The common controls, loaded with the first name shown on hover rather
// than linked: a linked library is loaded (and under Wine registers all its
// window classes) before the island's first frame, though no name shows
// until there are sessions' chips to name. False where they cannot be
// loaded.
bool load_common_controls() {
  using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  static const bool loaded = [] {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    const auto init = controls ? reinterpret_cast<InitControls>(
                                     reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")))
                               : nullptr;
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    return init && init(&classes);
  }();
  return loaded;
}

std::atomic<HWND> g_click_target{nullptr};

// Runs on the interface thread inside its message loop; only posts, and
// never swallows the press.
LRESULT CALLBACK report_press(int code, WPARAM message, LPARAM data) {
  if (code >= 0 && (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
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
    if (!SetCoalescableTimer(island_, id, ms, nullptr, tolerance_ms)) SetTimer(island_, id, ms, nullptr);
  }
  void place_input_window(int32_t origin_x, int32_t origin_y, const InputRegionPlan& plan) override {
    if (input_) apply_input_region(input_, origin_x, origin_y, plan);
  }
  // A tooltip control over the input window: the system shows a tool's
  // name once the pointer rests on its rectangle and hides it as it leaves.
  void set_hover_tips(const std::vector<HoverTip>& tips) override {
    if (!input_ || tips == tips_) return;
    if (!tooltip_ && tips.empty()) return;
    if (!tooltip_) {
      if (!load_common_controls()) return;  // no names on hover
      // Always: the island is never the active window.
      tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, input_, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
      if (!tooltip_) return;  // no names on hover; the next change tries again
    }
    // The smaller record every version of the control takes.
    auto tool = [&](size_t i) {
      TOOLINFOW t{};
      t.cbSize = TTTOOLINFOW_V2_SIZE;
      t.hwnd = input_;
      t.uId = i;
      return t;
    };
    for (size_t i = 0; i < tips_.size(); ++i) {
      TOOLINFOW t = tool(i);
      SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&t));
    }
    tips_.clear();
    for (const HoverTip& tip : tips) {
      TOOLINFOW t = tool(tips_.size());
      t.uFlags = TTF_SUBCLASS;
      t.rect = {static_cast<LONG>(std::lround(tip.rect.x)), static_cast<LONG>(std::lround(tip.rect.y)),
                static_cast<LONG>(std::lround(tip.rect.right())), static_cast<LONG>(std::lround(tip.rect.bottom()))};
      std::wstring text = utf8_to_wide(tip.text);
      t.lpszText = text.data();  // the control keeps its own copy
      if (!SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&t))) break;
      tips_.push_back(tip);
    }
  }

  bool track_pointer(uint32_t hover_ms) override {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = input_;
    track.dwHoverTime = hover_ms;
    TrackMouseEvent(&track);
    // Asked while the pointer is off the window (a press held past the
    // pill's edge, a drag, the move a drop sends), tracking cannot start:
    // Windows then posts the leave at once, Wine tracks nothing and says
    // nothing. What the system holds tells which.
    TRACKMOUSEEVENT armed{};
    armed.cbSize = sizeof armed;
    armed.dwFlags = TME_QUERY;
    return TrackMouseEvent(&armed) && armed.hwndTrack == input_ && (armed.dwFlags & TME_LEAVE);
  }
  std::optional<ScreenPoint> cursor_position() const override {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{p.x, p.y};
  }
  void set_click_away_hook(bool on) override {
    if (on && !mouse_hook_) {
      // A failure leaves the watch off; the next frame tries again.
      mouse_hook_ = SetWindowsHookExW(WH_MOUSE_LL, report_press, GetModuleHandleW(nullptr), 0);
      g_click_target.store(island_);
    } else if (!on && mouse_hook_) {
      UnhookWindowsHookEx(mouse_hook_);
      mouse_hook_ = nullptr;
    }
  }

  std::string monitor_name(MonitorHandle monitor) const override {
    const auto m = static_cast<HMONITOR>(monitor);
    return m == primary_monitor() ? std::string() : monitor_device_name(m);
  }

  WindowHandle foreground_window() const override { return GetForegroundWindow(); }

  void take_keyboard() override {
    if (!input_) return;
    SetWindowLongPtrW(input_, GWL_EXSTYLE, GetWindowLongPtrW(input_, GWL_EXSTYLE) & ~WS_EX_NOACTIVATE);
    if (!SetForegroundWindow(input_) || GetForegroundWindow() != input_) {
      // Windows refuses foreground changes to a program the user is not
      // using; sharing the foreground thread's input state gets past it.
      HWND foreground = GetForegroundWindow();
      const DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
      const DWORD self = GetCurrentThreadId();
      if (other != 0 && other != self && AttachThreadInput(self, other, TRUE)) {
        BringWindowToTop(input_);
        SetForegroundWindow(input_);
        AttachThreadInput(self, other, FALSE);
      }
    }
    SetFocus(input_);
  }

  void give_keyboard_back(WindowHandle back_to) override {
    if (!input_) return;
    SetWindowLongPtrW(input_, GWL_EXSTYLE, GetWindowLongPtrW(input_, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    if (GetForegroundWindow() != input_) return;
    if (back_to) SetForegroundWindow(static_cast<HWND>(back_to));
    // An X display under Wine keeps its keyboard focus on the input window
    // when the other program's claim carries the time of its last input,
    // older than the moment the island took the keys: that program is in
    // front again but the keys still come here. Hidden for a moment, the
    // input window lets the focus go; a press being dragged keeps it.
    if (IsWindowVisible(input_) && GetCapture() != input_) {
      ShowWindow(input_, SW_HIDE);
      ShowWindow(input_, SW_SHOWNA);
    }
  }

  void set_typing(bool typing) override {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED | 0x4 /* IGNORE_TIMER_RESOLUTION */;
    state.StateMask = typing ? 0 : state.ControlMask;
    SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
  }

  ClipboardWrite put_on_clipboard(const ClipItem& item) override { return write_clip_to_clipboard(island_, item); }
  void send_paste_keys() override { send_paste_keys_now(); }

  CompResult draw_island(App& app, IslandScene& scene) override { return update_island_frame(app, scene); }

  bool make_watch_bubble(const App& app, const std::string& key, WatchBubble& made) override {
    return make_watch_bubble_window(app, key, made);
  }
  void shrink_watch_card(WatchBubble& b) override { velka::shrink_watch_card(b); }
  CompResult fit_watch_card_window(WatchBubble& b, float height) override { return watch_fit_card_window(b, height); }
  void schedule_watch_frame(WatchBubble& b) override { watch_schedule_frame(b); }
  void layout_watch_windows(App& app) override { velka::layout_watch_windows(app); }
  ActionShell action_shell() const override { return system_shell(); }
  bool play_sound(std::string_view alias) override {
    std::wstring name = utf8_to_wide(alias);
    return PlaySoundW(name.c_str(), nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT) != FALSE;
  }
  void schedule_clicks(Instant now, std::vector<ScheduledClick> clicks) override {
    schedule_sound_clicks(now, std::move(clicks));
  }
  void keep_sound_open() override { keep_sound_output_open(); }

  Instant now() const override { return std::chrono::steady_clock::now(); }
  int64_t unix_millis() const override { return std::max<int64_t>(now_unix_millis(), 0); }
  CivilTime local_now() const override { return local_civil_time(unix_millis()); }

  bool animations_enabled() const override {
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
    return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
  }

 private:
  HWND island_;
  HWND input_;
  HHOOK mouse_hook_ = nullptr;
  HWND tooltip_ = nullptr;  // made at the first tip; it goes with the input window it belongs to
  std::vector<HoverTip> tips_;  // those the control holds, tool i the i-th
};

}  // namespace

std::shared_ptr<IslandHost> make_window_host(HWND island, HWND input) {
  return std::make_shared<WindowHost>(island, input);
}

}  // namespace velka
