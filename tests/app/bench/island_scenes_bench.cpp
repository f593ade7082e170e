// The island's frame clock in fixed scenes: the App on the recording host,
// its timers fired at their times on a simulated clock, every frame drawn
// as the window draws it (natively on the recording canvas; under Wine
// through Direct2D, a read-back and the layered window placed on its work
// area, as the program places it). Prints, per scene, frames drawn per
// second, new pictures per second (frames that changed pixels; under Wine
// those that reached the window, and how many of them came from kept
// rasters), CPU seconds per second, CPU milliseconds per frame drawn and,
// natively, the mean damaged area per frame. Not a test; run it from a
// Release tree (under Wine on a display for the Direct2D figures). A scene
// name (or part of one) after the seconds runs only the scenes it names.

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "app/apply_events.h"
#include "app/focus_timer.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "comp/scene_frame.h"
#include "support/island_fixture.h"
#ifdef _WIN32
#include <windows.h>

#include "shell/build_app_win.h"
#include "bench/bench_windows_win.h"
#include "comp/window_target_win.h"
#include "settings/config.h"
#endif

using namespace velka;

namespace {

double cpu_now() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto secs = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
  return secs(kernel) + secs(user);
#else
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

struct Bench {
  App* app = nullptr;
  std::shared_ptr<test::RecordingHost> host = std::make_shared<test::RecordingHost>();
  SceneFrames frames;
  RecordingCanvas canvas;
  float width = 1920, height = 1079;

  RectF draw() {
#ifdef _WIN32
    (void)comp_present(*app->scene);
    return app->scene->window_target ? RectF{0, 0, 1, 1} : RectF{};  // the damage is the window target's own
#else
    const RectF area = frames.prepare(*app->scene, width, height);
    canvas.reset();
    frames.draw(canvas, area);
    return area;
#endif
  }
  test::FrameCount run(double seconds) {
    return test::run_island_timers(*app, *host, seconds, [this] { return draw(); });
  }
  std::string only;  // a part of the names of the scenes to run; all when empty
  bool wanted(std::string_view scene) const { return only.empty() || scene.find(only) != std::string_view::npos; }
  uint64_t pictures() const {
#ifdef _WIN32
    return app->scene->window_target ? app->scene->window_target->counts.shown : 0;
#else
    return 0;
#endif
  }
  uint64_t from_rasters() const {
#ifdef _WIN32
    return app->scene->window_target ? app->scene->window_target->counts.from_rasters : 0;
#else
    return 0;
#endif
  }
  // Runs for `seconds` and prints the figures; `each` (when given) runs
  // every `step` seconds first, as events arriving.
  void measure(const char* scene, double seconds, const std::function<void()>& each = {}, double step = 0) {
    const double cpu0 = cpu_now();
    const uint64_t shown0 = pictures(), rasters0 = from_rasters();
    test::FrameCount total;
    if (each) {
      for (double t = 0; t < seconds; t += step) {
        each();
        const auto n = run(step);
        total.drawn += n.drawn;
        total.empty += n.empty;
        total.damaged += n.damaged;
      }
    } else {
      total = run(seconds);
    }
    const double cpu = cpu_now() - cpu0;
    const double per_frame = total.drawn ? 1000 * cpu / total.drawn : 0.0;
#ifdef _WIN32
    const double shown = static_cast<double>(pictures() - shown0);
    const double rasters = static_cast<double>(from_rasters() - rasters0);
    std::printf("%-46s %6.1f frames/s %6.1f pictures/s (%5.1f from rasters) %6.3f CPU s/s %7.2f ms/frame\n", scene,
                total.drawn / seconds, shown / seconds, rasters / seconds, cpu / seconds, per_frame);
#else
    (void)shown0;
    (void)rasters0;
    std::printf("%-46s %6.1f frames/s %6.1f pictures/s %6.3f CPU s/s %7.2f ms/frame %9.0f px damaged a frame\n",
                scene, total.drawn / seconds, (total.drawn - total.empty) / seconds, cpu / seconds, per_frame,
                total.drawn ? total.damaged / total.drawn : 0.0);
#endif
    std::fflush(stdout);
  }
};

}  // namespace

// The idle scenes are measured for argv[1] seconds (20 by default); argv[2],
// when given, picks the scenes whose names hold it.
int main(int argc, char** argv) {
  const double idle = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20;
#ifdef _WIN32
  const velka::bench::BenchWindows windows = velka::bench::make_bench_windows(1920, 1079);
  HWND island = windows.island, input = windows.input;
  auto made = build_app(island, input, config_default());
  if (!made) return std::printf("no App: %s\n", made.error().c_str()), 1;
  App& app = **made;
  // As the program places it: the window covers only what each frame draws.
  comp_place_window(*app.scene, RECT{0, 0, 1920, 1079});
#else
  test::TempDir notes;
  App owned;
  App& app = owned;
  owned.config.today_dir = path_to_utf8(notes.path());
  auto scene = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
  if (!scene) return std::printf("no scene\n"), 1;
  owned.scene = std::move(*scene);
#endif
  Bench b;
  b.app = &app;
  if (argc > 2) b.only = argv[2];
  app.host = b.host;
  app.scene->compositor->set_clock(
      [h = b.host.get()] { return std::chrono::duration<double>(h->mono.time_since_epoch()).count(); });
  app.scene->compositor->set_change_hook([h = b.host.get(), c = app.scene->compositor.get()] {
    h->arm_timer(kFrameTimer, comp_change_delay_ms(*c));
  });
  app.mood_threads.play = [](QqPlayJob) { return true; };  // nothing plays here
  take_work_area(app, {0, 0, 1920, 1079, 1.0f});

  auto start = [&](Dock dock) {
    collapse_island(app);
    app.dock = dock;
    refresh_island(app);
    b.run(3);  // entrances settle
  };
  const Dock top = Dock::edge(Dock::Kind::Top, 0.5f);
  if (b.wanted("idle top sliver")) {
    start(top);
    b.measure("idle top sliver", idle);
  }
  if (b.wanted("idle corner disc with its ring")) {
    start(Dock::at_corner(0));
    b.measure("idle corner disc with its ring", idle);
  }
  if (b.wanted("corner disc after its dial opened and closed")) {
    start(Dock::at_corner(0));
    expand_island(app);
    b.run(3);
    collapse_island(app);
    b.run(3);
    b.measure("corner disc after its dial opened and closed", idle);
  }
  if (b.wanted("the corner dial left open")) {
    start(Dock::at_corner(0));
    expand_island(app);
    b.run(3);  // the dial has grown; the pointer is away and nothing turns it
    b.measure("the corner dial left open", idle);
    collapse_island(app);
    b.run(3);
  }
  if (b.wanted("the sliver after it was dragged to the top")) {
    start(top);
    b.measure("the sliver after it was dragged to the top", idle);
  }
  if (b.wanted("the Mood view with a ready playlist")) {
    start(top);
    Playlist p;
    p.title = "Night Bus";
    p.vibe = "late-night drive";
    p.design = CoverDesign::Stars;
    for (const char* title : {"Plastic Love", "Stay With Me", "Ride on Time"})
      p.songs.push_back(PlaylistSong{title, "Someone", "it glows", title, "Someone", 1});
    app.mood.value = MoodState::Ready{p};
    open_mood_view(app);
    b.run(3);  // the card and its songs have come in; the cover drifts on
    b.measure("the Mood view with a ready playlist", idle);
    app.mood.value = MoodState::Idle{};
  }
  if (b.wanted("Home with a focus countdown")) {
    start(top);
    start_focus_timer(app, "essay", 25);
    expand_island(app);
    b.run(3);
    b.measure("Home with a focus countdown", idle);
    app.focus.reset();
  }

  if (b.wanted("beat levels at 60 events a second (sliver)")) {
    app.media.has_session = app.media.playing = true;
    app.config.beat = true;
    start(top);
    float level = 0;
    b.measure("beat levels at 60 events a second (sliver)", idle / 2, [&] {
      level = level > 0.8f ? 0.1f : level + 0.13f;
      BandLevels l;
      l.bands.fill(level);
      (void)apply_ui_event(app, UiEvent{UiEvent::Beat{l}});
    }, 1.0 / 60);
    app.media.has_session = app.media.playing = false;
    app.config.beat = false;
  }

  // The transitions, each measured over its first second.
  struct Transition {
    const char* name;
    std::function<void()> before;  // where it starts from (settled)
    std::function<void()> act;
  };
  const std::vector<Transition> transitions = {
      {"the Home open transition (1 s)", [] {}, [&] { expand_island(app); }},
      {"the Home close transition (1 s)", [&] { expand_island(app); }, [&] { collapse_island(app); }},
      {"the Settings open transition (1 s)", [&] { expand_island(app); }, [&] { set_island_mode(app, 3); }},
      {"the Clipboard open transition (1 s)", [&] { expand_island(app); }, [&] { set_island_mode(app, 2); }},
      {"quick chat growing out of the sliver (1 s)", [] {}, [&] { open_quick_chat(app); }},
  };
  for (const Transition& t : transitions) {
    if (!b.wanted(t.name)) continue;
    start(top);
    t.before();
    b.run(3);
    t.act();
    b.measure(t.name, 1);
    leave_input_mode(app);
    b.run(3);
  }

  auto ask = [&](bool pointer_on_panel) {
    start(top);
    app.mode = IslandMode::Chat;
    app.input_mode = InputMode::QuickChat;
    app.chat_turn = 1;
    app.chat_streaming = true;
    app.chat_history = {{"How do tides work?", ""}};
    refresh_island(app);
    b.run(1);
    // The pointer rests on the panel it typed the question into: the panel
    // keeps the height it showed Stop at and the answer runs on inside it.
    app.hovering = pointer_on_panel;
    refresh_island(app);
  };
  if (b.wanted("a chat answer streaming (40 deltas a second)")) {
    ask(false);
    int piece = 0;
    b.measure("a chat answer streaming (40 deltas a second)", 5, [&] {
      const std::string text = "The moon's pull raises the sea on the side that faces it, part " +
                               std::to_string(++piece) + ". ";
      (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, text}}});
    }, 0.025);
  }
  // A word at a time, as a fast model sends a long answer, for 20 s: the
  // panel grows to the work area's height and then scrolls; with the pointer
  // on it, it stays where Stop was and scrolls from the first line.
  for (const bool held : {false, true}) {
    const char* name = held ? "a chat answer word by word, pointer on it (20 s)" : "a chat answer word by word (20 s)";
    if (!b.wanted(name)) continue;
    ask(held);
    static const char* const words[] = {"The",  "moon's", "pull",  "raises", "the",   "sea",   "on",
                                        "the",  "side",   "that",  "faces",  "it,",   "and",   "the",
                                        "earth's", "turn", "carries", "each", "shore", "through", "two",
                                        "bulges", "a", "day."};
    size_t n = 0;
    b.measure(name, 20, [&] {
      const std::string text = std::string(words[n++ % std::size(words)]) + " ";
      (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, text}}});
    }, 0.025);
    app.hovering = false;
  }
  return 0;
}
