#pragma once
// A recording host and a describing function for the island's scenario
// tests: each step is checked against "key=value" facts of the App.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/island_host.h"
#include "app/placement.h"
#include "comp/picture.h"
#include "frame/island_frame.h"
#include "frame/watch_window.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "base/file_io.h"
#include "sound/player.h"
#include "support/support.h"

namespace velka::test {

class RecordingHost final : public IslandHost {
 public:
  void arm_timer(unsigned id, uint32_t ms) override {
    armed[id] = ms;
    armed_at[id] = mono;
  }
  void kill_timer(unsigned id) override { armed.erase(id); }
  // Frames are drawn as the window draws them (`update_island_frame`), and
  // what each asked for beside its scene is kept.
  CompResult draw_island(App& app, IslandScene& scene) override {
    IslandFrameLayout laid = lay_out_island_frame(app, scene);
    frame_effects = laid.effects;
    perform_frame_effects(app, laid.effects);
    return laid.result;
  }
  bool play_sound(std::string_view alias) override {
    sounds.emplace_back(alias);
    return sound_works;
  }
  Instant now() const override { return mono; }
  int64_t unix_millis() const override { return unix_ms; }
  CivilTime local_now() const override { return local; }
  bool animations_enabled() const override { return animations; }
  bool battery_saver() const override { return saver; }
  void arm_coalescable_timer(unsigned id, uint32_t ms, uint32_t tolerance_ms) override {
    armed[id] = ms;
    armed_at[id] = mono;
    tolerance[id] = tolerance_ms;
  }
  void place_input_window(int32_t, int32_t, const InputRegionPlan& plan) override { input_window = plan; }
  void set_hover_tips(const std::vector<HoverTip>& shown) override { tips = shown; }
  std::optional<ScreenPoint> cursor_position() const override { return cursor; }
  void set_click_away_hook(bool on) override { click_away = on; }
  WindowHandle foreground_window() const override { return foreground; }
  void take_keyboard() override {
    foreground = input_window_handle;
    keyboard_taken = true;
  }
  void give_keyboard_back(WindowHandle back_to) override {
    keyboard_taken = false;
    if (back_to && foreground == input_window_handle) foreground = back_to;
  }
  void set_typing(bool on) override { typing = on; }
  ClipboardWrite put_on_clipboard(const ClipItem& item) override {
    if (!clipboard_opens) return {};
    ++clipboard_sequence;
    if (!clipboard_takes) return {false, clipboard_sequence};
    clipboard.push_back(item);
    return {true, clipboard_sequence};
  }
  void send_paste_keys() override { ++paste_keys; }
  // The dial's clicks go into the player's own schedule, as they would on
  // Windows, without a sound thread.
  void schedule_clicks(Instant now, std::vector<ScheduledClick> clicks) override {
    replace_future_clicks(sound, now, std::move(clicks));
    ++click_calls;
  }
  void keep_sound_open() override { ++kept_open; }
  std::string monitor_name(MonitorHandle) const override { return monitor; }
  // No windows: a bubble is made as the window host makes it, without its
  // window (the scene draws on the recording canvas), when `bubbles_open`.
  bool make_watch_bubble(const App& app, const std::string& key, WatchBubble& made) override;
  void shrink_watch_card(WatchBubble& b) override { shrunk.push_back(b.key); }
  void layout_watch_windows(App& app) override {
    ++watch_layouts;
    velka::layout_watch_windows(app);
  }
  // Every target is recorded; with `open_fails` set, nothing opens one.
  ActionShell action_shell() const override {
    return ActionShell{[this](const std::string& target) {
                         opened.push_back(target);
                         return open_fails;
                       },
                       {}};
  }

  void advance(std::chrono::milliseconds ms) {
    mono += ms;
    unix_ms += ms.count();
  }

  Instant mono = Instant{} + std::chrono::hours(1000);
  int64_t unix_ms = 1'780'000'000'000;  // 2026-05-28T20:26:40Z
  CivilTime local = utc_time(1'780'000'000);
  bool animations = true;
  bool saver = false;
  bool sound_works = true;
  std::vector<FrameEffect> frame_effects;  // the last frame's, in order
  std::map<unsigned, uint32_t> armed;
  std::map<unsigned, Instant> armed_at;  // when each was last armed
  std::map<unsigned, uint32_t> tolerance;  // coalescable timers
  std::optional<InputRegionPlan> input_window;
  std::vector<HoverTip> tips;  // the last frame's, in the input window's pixels
  std::optional<ScreenPoint> cursor;
  bool click_away = false;
  std::vector<std::string> sounds;
  // Text input: the window with the foreground, and the input window's.
  WindowHandle foreground = nullptr;
  WindowHandle input_window_handle = reinterpret_cast<WindowHandle>(0x10);
  bool keyboard_taken = false;
  bool typing = false;
  // The clipboard: what was written, in order, and its sequence number.
  std::vector<ClipItem> clipboard;
  uint32_t clipboard_sequence = 7;
  bool clipboard_opens = true;
  bool clipboard_takes = true;
  int paste_keys = 0;
  SoundWork sound;
  int click_calls = 0;
  int kept_open = 0;
  std::string monitor;  // the name of every monitor; "" the primary one
  bool bubbles_open = true;
  std::vector<std::string> made_bubbles;  // keys, in order
  std::vector<std::string> shrunk;        // keys of the cards told to shrink
  int watch_layouts = 0;
  // Addresses the panel actions handed to the system.
  mutable std::vector<std::string> opened;
  OpenFailure open_fails;
};

// A plan block with the fields the island's rules read.
inline PlanBlock plan_block(std::string key, std::string title, uint32_t minutes, std::optional<std::string> start,
                            bool done = false) {
  PlanBlock b;
  b.key = std::move(key);
  b.title = std::move(title);
  b.minutes = minutes;
  b.start = std::move(start);
  b.done = done;
  return b;
}

struct Island {
  Island() : host(std::make_shared<RecordingHost>()) {
    app.host = host;
    app.config.today_dir = path_to_utf8(notes.path());  // Today notes stay inside the test
  }
  TempDir notes;
  // What the island saves (settings, the log, dismissals) stays inside the
  // test too, and no test reads what an earlier one left in the profile.
  TempDir profile;
  ScopedEnv roaming{"APPDATA", path_to_utf8(profile.path() / "Roaming")};
  ScopedEnv local{"LOCALAPPDATA", path_to_utf8(profile.path() / "Local")};
  App app;
  std::shared_ptr<RecordingHost> host;
};

// An island on a 1920 x 1080 monitor at scale 1 (or a shorter one), with a
// scene on a clock the test holds still.
struct Screen : Island {
  explicit Screen(Dock dock = Dock::edge(Dock::Kind::Top, 0.5f), int32_t height = 1079) {
    auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock([this] { return clock; });
    app.dock = dock;
    take_work_area(app, {0, 0, 1920, height, 1.0f});
  }
  RectF rect() const { return app.frame.last_frame ? app.frame.last_frame->rect : RectF{}; }
  bool pill_moving() const { return app.scene->pill.geometry->any_animation(); }
  void settle() {
    clock += 10;
    app.scene->compositor->tick();
  }
  double clock = 100;
};

// Frames drawn while the island ran by itself.
struct FrameCount {
  int drawn = 0;
  int empty = 0;  // frames that changed no pixel
  double damaged = 0;  // pixels, summed over the frames
};

// Runs the island for `seconds` of the host's clock with nothing happening
// but its timers: each fires at its time (again every period until killed);
// the frame timer calls `draw` (which draws a frame and returns the area it
// drew) and is armed again as the window arms it.
FrameCount run_island_timers(App& app, RecordingHost& host, double seconds, const std::function<RectF()>& draw);

// What the live panel layer of the shown view drew, replayed into a
// recording canvas (empty when there is none).
RecordingCanvas panel_drawing(const App& app);

// The lines of the island's log (in its profile) whose message begins with
// the prefix, without their time stamps.
std::vector<std::string> log_lines(const Island& island, std::string_view prefix);

const char* mode_name(IslandMode mode);
const char* view_name(IslandView::Kind kind);
const char* panel_name(PanelKind kind);

// Facts of the App and the host as "key=value" words.
std::map<std::string, std::string> island_facts(const Island& island);

// One step of a scenario: what happens, then the facts it must leave (each
// "key=value", separated by spaces; keys not named are not checked). The
// sounds fact lists the sounds played during the step alone.
struct Step {
  std::string what;
  std::function<void(Island&)> run;
  std::string expect;
};

void run_scenario(Island& island, const std::vector<Step>& steps);

// Small records for the events.
ClaudeSession live_session(std::string id);
Digest digest_entry(std::string id, std::string at, std::string importance, std::string category = "");
Alert urgent_alert(std::string id, std::string expires_at = "");
Ask agent_ask(std::string id);

}  // namespace velka::test
