#pragma once
// What the island's model needs of the world around it: the island window's
// numbered timers, the system notification sounds, the clocks and the frame.
// The window arms real timers; tests record what was asked and set the clocks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "island/island_types.h"
#include "base/time.h"
#include "comp/comp_error.h"
#include "digest/records.h"
#include "dock/input_region.h"
#include "sound/synth.h"

namespace velka {

struct App;
struct IslandScene;
struct WatchBubble;

// Every timer of the island window by number, each named once: here, but
// for the frame clock (40), which is the compositor's kFrameTimer
// (comp/scene_frame.h). The steps of 2 to 17 are the one table of
// frame/island_timers.cpp; 99 and 990 to 993 the window runs itself, as
// they need the window or must not wait for the App.
enum IslandTimer : unsigned {
  kFadeTimer = 2,
  kRegionTimer = 3,
  kNoticeTimer = 4,       // the turn notice and the focus-end flag expire
  kClockTimer = 5,
  kChatRepaintTimer = 6,  // a streamed answer repaints at most this often
  kFocusTimer = 7,        // the focus session's deadline
  kPasteTimer = 8,
  kLyricTimer = 9,
  kTransientTimer = 10,   // a transient note collapses
  kDialOpenTimer = 11,
  kDialSpinTimer = 12,
  kCentreRepaintTimer = 13,
  kPlanGraceTimer = 14,
  kHoverOpenTimer = 15,
  kWatchStepTimer = 16,
  kMoodStepTimer = 17,
  kDrainRetryTimer = 99,     // the App was in use: the worker events are drained again
  kHotkeyRetryTimer = 990,   // hotkeys another program held are tried again
  kDeviceWarmUpTimer = 991,  // once, soon after start: the device draws its warm-up picture
  kReleaseUnusedTimer = 992, // a while after the frames stop, the device lets go what they held
  kHeldPressTimer = 993,     // presses a nested loop took while the App was in use are handed on
};

inline constexpr uint32_t kNoticeMs = 3500;
inline constexpr uint32_t kFocusEndNoticeMs = 6000;
inline constexpr uint32_t kChatRepaintMs = 40;

inline constexpr std::string_view kSoundDefault = "Notification.Default";
inline constexpr std::string_view kSoundReminder = "Notification.Reminder";

struct ScreenPoint {
  int32_t x = 0, y = 0;
};

// Why the shell's "open" verb opened nothing, in the user's words ("no
// program is set to open .md files"); none when something opened it.
using OpenFailure = std::optional<std::string>;

// What the user reads when nothing opened a file, folder or link: that it
// could not be opened, why, and where it is (the whole path or address).
std::string open_failure_sentence(std::string_view target, std::string_view why);

// Where panel actions hand an address or a file to the system: the shell's
// "open" verb in the island, a recorder in tests, nothing without a window.
struct ActionShell {
  std::function<OpenFailure(const std::string&)> open;
  // Starts fetching a class file into Downloads (a fetch table entry and a
  // "velka-fetch" thread in the island).
  std::function<void(const std::string& digest_url, const digest::FileKey& key)> fetch;
};

class IslandHost {
 public:
  virtual ~IslandHost() = default;
  // Arming an armed timer replaces its interval.
  virtual void arm_timer(unsigned id, uint32_t ms) = 0;
  virtual void kill_timer(unsigned id) = 0;
  // A timer the system may fire up to `tolerance_ms` late, so that it wakes
  // together with others; hosts without such timers arm a plain one.
  virtual void arm_coalescable_timer(unsigned id, uint32_t ms, uint32_t tolerance_ms) {
    (void)tolerance_ms;
    arm_timer(id, ms);
  }
  // Moves and shapes the input window over the island's hover shapes; the
  // window's origin is the island window's (screen pixels). No window: nothing.
  virtual void place_input_window(int32_t origin_x, int32_t origin_y, const InputRegionPlan& plan) {
    (void)origin_x, (void)origin_y, (void)plan;
  }
  // The names to show while the pointer rests on their rectangles, in
  // pixels of the input window; each call replaces the last list.
  virtual void set_hover_tips(const std::vector<HoverTip>& tips) { (void)tips; }
  // Asks the system to tell the input window of the pointer's leave and of
  // its rest there for `hover_ms`; false when the request did not take.
  virtual bool track_pointer(uint32_t hover_ms) {
    (void)hover_ms;
    return true;
  }
  // The pointer on the screen in pixels; none when it cannot be read.
  virtual std::optional<ScreenPoint> cursor_position() const { return std::nullopt; }
  // While on, a press anywhere on the screen is reported to the island
  // window (WM_APP+4) so that a click elsewhere closes the open island.
  virtual void set_click_away_hook(bool on) { (void)on; }
  // A monitor's device name ("\\.\DISPLAY2"); empty for the primary one and
  // when it cannot be read.
  virtual std::string monitor_name(MonitorHandle monitor) const {
    (void)monitor;
    return {};
  }

  // Text input: the island takes the keyboard without ever activating the
  // island window itself.
  // The window that has the foreground now (none when unknown).
  virtual WindowHandle foreground_window() const { return nullptr; }
  // The input window becomes activatable, comes to the foreground (through
  // thread-input attachment when refused) and takes the keyboard focus.
  virtual void take_keyboard() {}
  // The input window stops taking activation; when it still has the
  // foreground, `back_to` (when known) gets it back and the input window
  // lets go of the display's keyboard focus.
  virtual void give_keyboard_back(WindowHandle back_to) { (void)back_to; }
  // Power throttling off while the user types, on again afterwards.
  virtual void set_typing(bool typing) { (void)typing; }

  // The clipboard. `written`: the clipboard took the entry; `sequence`: the
  // clipboard's sequence number right after closing it, also after a failed
  // write (none when the clipboard could not be opened).
  struct ClipboardWrite {
    bool written = false;
    std::optional<uint32_t> sequence;
  };
  virtual ClipboardWrite put_on_clipboard(const ClipItem& item) {
    (void)item;
    return {};
  }
  // Ctrl+V to the window that has the keyboard focus.
  virtual void send_paste_keys() {}
  // A system sound alias, played without waiting and never the default
  // sound in its place; false when it could not be played.
  virtual bool play_sound(std::string_view alias) = 0;
  // The dial's clicks: every click due after `now` is dropped and `clicks`
  // take their place; an empty list only cancels. Hosts without a sound
  // output ignore both calls.
  virtual void schedule_clicks(Instant now, std::vector<ScheduledClick> clicks) { (void)now, (void)clicks; }
  // The sound output stays open half a second more, silent, so that the
  // next click starts on time.
  virtual void keep_sound_open() {}
  virtual Instant now() const = 0;
  virtual int64_t unix_millis() const = 0;  // UTC; 0 before 1970
  virtual CivilTime local_now() const = 0;
  // Windows' client-area animations setting (on when it cannot be read).
  virtual bool animations_enabled() const = 0;
  // Battery saver on (false when the power status cannot be read).
  virtual bool battery_saver() const = 0;
  // Running on battery: the power line reported offline (false when the
  // status cannot be read).
  virtual bool on_battery() const { return false; }

  // Lays out and paints one frame of the island on `scene`, taken out of the
  // App for the call. The model never draws itself: the host hands the work
  // to the frame, and a host without a window (the quiet one) draws nothing.
  virtual CompResult draw_island(App& app, IslandScene& scene) {
    (void)app, (void)scene;
    return {};
  }

  // The watch windows (app/watch_bubble.h): only a host with windows has
  // them. Others make no bubble and have no window to fit or present.
  // Makes the bubble of session `key` (its window on the screen, its scene,
  // its place clear of the other bubbles) into `made`; false when it could
  // not be made (the failure is logged).
  virtual bool make_watch_bubble(const App& app, const std::string& key, WatchBubble& made) {
    (void)app, (void)key, (void)made;
    return false;
  }
  // An open card starts shrinking back into its bubble.
  virtual void shrink_watch_card(WatchBubble& b) { (void)b; }
  // An open card's window takes the card's height (units).
  virtual CompResult fit_watch_card_window(WatchBubble& b, float height) {
    (void)b, (void)height;
    return {};
  }
  // A frame is scheduled for the bubble's scene.
  virtual void schedule_watch_frame(WatchBubble& b) { (void)b; }
  // Lays the bubbles out and paints them, as draw_island does the island:
  // the host hands the work to the frame.
  virtual void layout_watch_windows(App& app) { (void)app; }

  // Where panel actions send addresses and files.
  virtual ActionShell action_shell() const { return {}; }

  int64_t unix_seconds() const { return unix_millis() / 1000; }
};

// The local civil time of a UTC instant in milliseconds, nanoseconds kept.
CivilTime local_civil_time(int64_t unix_millis);

// The real clocks, and no timers or sounds: what the model runs with before
// a window exists.
std::shared_ptr<IslandHost> make_quiet_host();

}  // namespace velka
