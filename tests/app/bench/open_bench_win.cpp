// The transitions of the real island under Wine: the App built as at
// start-up over a layered window placed on a 1920 x 1079 work area as the
// program places it (the window covers only what each frame draws), the
// sliver drawn, then Home opened and closed, the settings and clipboard
// panels opened and quick chat grown out of the sliver; then a second App
// docked at the corner, its disc's dial opened, left open and collapsed
// (1.5 s of each: the ring and the dial turn for ever). Each transition's
// frames presented through Direct2D, read back and UpdateLayeredWindow on
// the real clock, one frame after the other as fast as they come, as the
// frame timer would. Prints per transition its frames, the pictures that
// reached the window (and how many came from kept rasters), wall and CPU
// milliseconds a frame, and the window's size as presented. Not a test;
// run it with wine from the Windows tree on a display (pass a number to
// repeat the Home open and close that many times, then "cold" to leave out
// the device warm-up the program does soon after start; with
// VELKA_BENCH_EACH_FRAME set it also prints each frame's milliseconds).

#include <windows.h>

#include "bench/bench_windows_win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "shell/build_app_win.h"
#include "app/island_modes.h"
#include "app/placement.h"
#include "frame/island_frame.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "comp/window_target_win.h"
#include "gfx/warm_up_win.h"
#include "settings/config.h"

using namespace velka;

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// With VELKA_BENCH_STEP_MS set, the compositor's clock moves that much
// before each frame, as a display would show them, however long the frames
// take to draw: the same frames, and the same rasters, on a busy machine.
double step_ms() {
  const char* v = std::getenv("VELKA_BENCH_STEP_MS");
  return v ? std::atof(v) : 0.0;
}
double stepped_now = 0;
void step_clock(App& app) {
  if (step_ms() <= 0) return;
  if (stepped_now == 0) stepped_now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  app.scene->compositor->set_clock([] { return stepped_now; });
}

double cpu_ms() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto ms = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}

void print_window(const char* when, HWND island) {
  RECT r{};
  GetWindowRect(island, &r);
  std::printf("  window %s: %ld x %ld at %ld,%ld\n", when, r.right - r.left, r.bottom - r.top, r.left, r.top);
}

// Every frame of what animates now, back to back, for at most `limit_ms`.
void run_transition(const char* name, App& app, HWND island, double limit_ms = 1e9) {
  double total = 0, worst = 0;
  int frames = 0;
  const WindowTarget::Counts before = app.scene->window_target->counts;
  const double cpu0 = cpu_ms();
  const auto start = Clock::now();
  // A blinking caret animates for ever: after 1.5 s, ten frames in a row
  // that show nothing new end the transition too.
  int unchanged = 0;
  std::vector<double> each;
  std::vector<WindowTarget::Counts> each_counts;
  // Stepped, the transition's time is the clock's.
  const double stepped_from = stepped_now;
  auto elapsed = [&] { return step_ms() > 0 ? (stepped_now - stepped_from) * 1000.0 : ms(Clock::now() - start); };
  while (app.scene->compositor->animating() && frames < 400 && elapsed() < limit_ms &&
         !(unchanged >= 10 && elapsed() > 1500)) {
    stepped_now += step_ms() / 1000.0;
    auto t0 = Clock::now();
    const WindowTarget::Counts was = app.scene->window_target->counts;
    const uint64_t shown = was.shown;
    (void)comp_present(*app.scene);
    unchanged = app.scene->window_target->counts.shown == shown ? unchanged + 1 : 0;
    const double took = ms(Clock::now() - t0);
    total += took;
    worst = std::max(worst, took);
    each.push_back(took);
    const WindowTarget::Counts& now = app.scene->window_target->counts;
    each_counts.push_back({now.shown - was.shown, now.from_rasters - was.from_rasters,
                           now.drawn_pixels - was.drawn_pixels, now.through_device - was.through_device,
                           now.from_kept_parts - was.from_kept_parts, now.raster_passes - was.raster_passes,
                           now.rasters_off_device - was.rasters_off_device});
    ++frames;
  }
  (void)comp_present(*app.scene);  // the final values
  const double span = ms(Clock::now() - start), cpu = cpu_ms() - cpu0;
  const WindowTarget::Counts& after = app.scene->window_target->counts;
  std::printf("%s: %d frames in %.0f ms, %.1f ms each on average (%.1f frames a second), %.1f ms the slowest; "
              "%llu pictures shown (%llu from kept rasters), %.1f ms of CPU a frame\n",
              name, frames, span, frames ? total / frames : 0.0, frames && span > 0 ? frames * 1000.0 / span : 0.0,
              worst, static_cast<unsigned long long>(after.shown - before.shown),
              static_cast<unsigned long long>(after.from_rasters - before.from_rasters), cpu / (frames + 1));
  std::printf("  %llu through the device, %llu passes for kept rasters (%llu rasters drawn without one), "
              "%.0f kilopixels drawn\n",
              static_cast<unsigned long long>(after.through_device - before.through_device),
              static_cast<unsigned long long>(after.raster_passes - before.raster_passes),
              static_cast<unsigned long long>(after.rasters_off_device - before.rasters_off_device),
              static_cast<double>(after.drawn_pixels - before.drawn_pixels) / 1000.0);
  if (std::getenv("VELKA_BENCH_EACH_FRAME")) {
    std::printf("  each frame (ms):");
    for (size_t i = 0; i < each.size(); ++i) {
      // A frame through the device is marked D, each pass for kept rasters
      // R, each raster drawn without one C; then the kilopixels drawn.
      const WindowTarget::Counts& c = each_counts[i];
      std::printf(" %.1f", each[i]);
      if (c.through_device) std::printf("D");
      for (uint64_t k = 0; k < c.raster_passes; ++k) std::printf("R");
      for (uint64_t k = 0; k < c.rasters_off_device; ++k) std::printf("C");
      std::printf("/%.0f", static_cast<double>(c.drawn_pixels) / 1000.0);
    }
    std::printf("\n");
  }
  print_window("after it", island);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const velka::bench::BenchWindows windows = velka::bench::make_bench_windows(640, 520);
  HWND island = windows.island, input = windows.input;
  auto made = build_app(island, input, config_default());
  if (!made) return std::printf("no App: %s\n", made.error().c_str()), 1;
  App& app = **made;
  step_clock(app);
  comp_place_window(*app.scene, RECT{0, 0, 1920, 1079});
  take_work_area(app, {0, 0, 1920, 1079, 1.0f});
  refresh_island(app);

  auto t0 = Clock::now();
  (void)comp_present(*app.scene);
  std::printf("first frame of the sliver: %.1f ms\n", ms(Clock::now() - t0));
  run_transition("the sliver's entrance", app, island);
  // As the program does soon after start; "cold" leaves it out, to see the
  // first Home without it.
  if (!(argc > 2 && std::string_view(argv[2]) == "cold")) {
    t0 = Clock::now();
    if (auto warmed = warm_up_device(*app.gfx); !warmed) std::printf("warm-up failed: %s\n", warmed.error().text().c_str());
    std::printf("the device warm-up: %.1f ms\n", ms(Clock::now() - t0));
    Sleep(3000);  // the device prepares its pipelines meanwhile, as the sliver rests
  }

  for (int round = 0; round < rounds; ++round) {
    t0 = Clock::now();
    expand_island(app);
    std::printf("the frame update that opens Home (layout, paint into the scene): %.1f ms\n", ms(Clock::now() - t0));
    run_transition("Home open", app, island);
    collapse_island(app);
    run_transition("Home close", app, island);
  }
  expand_island(app);
  run_transition("Home open", app, island);
  for (uint8_t tab : {uint8_t{3}, uint8_t{2}}) {
    set_island_mode(app, tab);
    run_transition(tab == 3 ? "Settings open" : "Clipboard open", app, island);
  }
  collapse_island(app);
  run_transition("close to the sliver", app, island);
  // What the island holds once its panels closed, and once it let go of
  // what it does not show, as it does a while after its frames stop.
  auto print_held = [&](const char* when) {
    const HeldPixels held = comp_held_pixels(*app.scene);
    std::printf("  held %s: window %.1f MiB, layers %.1f MiB, atlas %.1f MiB, kept rasters %.1f MiB\n", when,
                static_cast<double>(held.window) * 4 / 1048576, static_cast<double>(held.layers) * 4 / 1048576,
                static_cast<double>(held.atlas) * 4 / 1048576, static_cast<double>(held.rasters) * 4 / 1048576);
  };
  print_held("after the panels closed");
  comp_release_unused(*app.scene);
  print_held("once it let go");
  expand_island(app);
  run_transition("Home open once the island let go", app, island);
  collapse_island(app);
  run_transition("Home close", app, island);
  open_quick_chat(app);
  run_transition("quick chat growing out of the sliver", app, island);
  leave_input_mode(app);
  collapse_island(app);
  run_transition("quick chat closing", app, island);
  Config at_corner = config_default();
  at_corner.dock = Dock::at_corner(0);
  auto cornered = build_app(island, input, at_corner);
  if (!cornered) return std::printf("no App at the corner: %s\n", cornered.error().c_str()), 1;
  App& corner = **cornered;
  step_clock(corner);
  comp_place_window(*corner.scene, RECT{0, 0, 1920, 1079});
  take_work_area(corner, {0, 0, 1920, 1079, 1.0f});
  refresh_island(corner);
  run_transition("the corner disc's entrance", corner, island, 1500);
  expand_island(corner);
  run_transition("the dial opening", corner, island, 1500);
  run_transition("the dial left open", corner, island, 1500);
  collapse_island(corner);
  run_transition("the dial collapsing", corner, island, 1500);
  DestroyWindow(input);
  DestroyWindow(island);
  return 0;
}
