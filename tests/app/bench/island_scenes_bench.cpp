// The island's frame clock in fixed scenes: the App on the recording host,
// its timers fired at their times on a simulated clock, every frame drawn
// as the window draws it (natively on the recording canvas; under Wine
// through Direct2D, a read-back and the layered window). Prints, per scene,
// frames drawn per second, CPU seconds per second and the mean damaged area
// per frame. Not a test; run it from a Release tree (under Wine on a
// display for the Direct2D figures).

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/apply_events.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "comp/scene_frame.h"
#include "island_fixture.h"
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
  // Runs for `seconds` and prints the figures; `each` (when given) runs
  // every `step` seconds first, as events arriving.
  void measure(const char* scene, double seconds, const std::function<void()>& each = {}, double step = 0) {
    const double cpu0 = cpu_now();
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
#ifdef _WIN32
    std::printf("%-44s %6.1f frames/s  %6.3f CPU s/s\n", scene, total.drawn / seconds, cpu / seconds);
#else
    std::printf("%-44s %6.1f frames/s  %6.3f CPU s/s  %9.0f px damaged a frame\n", scene, total.drawn / seconds,
                cpu / seconds, total.drawn ? total.damaged / total.drawn : 0.0);
#endif
  }
};

}  // namespace

// The idle scenes are measured for argv[1] seconds (20 by default).
int main(int argc, char** argv) {
  const double idle = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20;
#ifdef _WIN32
  const velka::bench::BenchWindows windows = velka::bench::make_bench_windows(1920, 1079);
  HWND island = windows.island, input = windows.input;
  auto made = build_app(island, input, config_default());
  if (!made) return std::printf("no App: %s\n", made.error().c_str()), 1;
  App& app = **made;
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
  app.host = b.host;
  app.scene->compositor->set_clock(
      [h = b.host.get()] { return std::chrono::duration<double>(h->mono.time_since_epoch()).count(); });
  app.scene->compositor->set_change_hook([h = b.host.get(), c = app.scene->compositor.get()] {
    h->arm_timer(kSceneFrameTimer, comp_change_delay_ms(*c));
  });
  take_work_area(app, {0, 0, 1920, 1079, 1.0f});

  auto start = [&](Dock dock) {
    app.dock = dock;
    refresh_island(app);
    b.run(3);  // entrances settle
  };
  start(Dock::edge(Dock::Kind::Top, 0.5f));
  b.measure("idle top sliver", idle);
  start(Dock::at_corner(0));
  b.measure("idle corner disc with its ring", idle);
  expand_island(app);
  b.run(3);
  collapse_island(app);
  b.run(3);
  b.measure("corner disc after its dial opened and closed", idle);
  start(Dock::edge(Dock::Kind::Top, 0.5f));
  b.measure("the sliver after it was dragged to the top", idle);

  app.media.has_session = app.media.playing = true;
  app.config.beat = true;
  start(Dock::edge(Dock::Kind::Top, 0.5f));
  float level = 0;
  b.measure("beat levels at 60 events a second (sliver)", idle / 2, [&] {
    level = level > 0.8f ? 0.1f : level + 0.13f;
    BandLevels l;
    l.bands.fill(level);
    (void)apply_ui_event(app, UiEvent{UiEvent::Beat{l}});
  }, 1.0 / 60);
  app.media.has_session = app.media.playing = false;

  start(Dock::edge(Dock::Kind::Top, 0.5f));
  expand_island(app);
  b.measure("the Home open transition (1 s)", 1);
  collapse_island(app);
  b.run(3);

  app.mode = IslandMode::Chat;
  app.input_mode = InputMode::QuickChat;
  app.chat_turn = 1;
  app.chat_streaming = true;
  app.chat_history = {{"How do tides work?", ""}};
  refresh_island(app);
  b.run(1);
  int piece = 0;
  b.measure("a chat answer streaming (40 deltas a second)", 5, [&] {
    const std::string text = "The moon's pull raises the sea on the side that faces it, part " +
                             std::to_string(++piece) + ". ";
    (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, text}}});
  }, 0.025);
  return 0;
}
