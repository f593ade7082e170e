// The open transition of the real island under Wine: the App built as at
// start-up over a layered window on the work area, the sliver drawn, then
// Home opened and closed and the settings and clipboard panels opened, each
// transition's frames presented through Direct2D, read back and
// UpdateLayeredWindow on the real clock, one frame after the other as fast
// as they come, as the frame timer would. Prints the frames' costs, the
// window's size as presented. Not a test;
// run it with wine from the Windows tree on a display (pass a number to
// repeat the Home open and close that many times, then "fit" to fit the
// window to what is drawn).

#include <windows.h>

#include "bench/bench_windows_win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/build_app_win.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "comp/window_target_win.h"
#include "settings/config.h"

using namespace velka;

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void print_window(const char* when, HWND island) {
  RECT r{};
  GetWindowRect(island, &r);
  std::printf("  window %s: %ld x %ld at %ld,%ld\n", when, r.right - r.left, r.bottom - r.top, r.left, r.top);
}

// Every frame of what animates now, back to back.
void run_transition(const char* name, App& app, HWND island) {
  double total = 0, worst = 0;
  int frames = 0;
  const auto start = Clock::now();
  while (app.scene->compositor->animating() && frames < 400) {
    auto t0 = Clock::now();
    (void)comp_present(*app.scene);
    const double took = ms(Clock::now() - t0);
    total += took;
    worst = std::max(worst, took);
    ++frames;
  }
  (void)comp_present(*app.scene);  // the final values
  const double span = ms(Clock::now() - start);
  std::printf("%s: %d frames in %.0f ms, %.1f ms each on average (%.1f frames a second), %.1f ms the slowest\n", name,
              frames, span, frames ? total / frames : 0.0, frames && span > 0 ? frames * 1000.0 / span : 0.0, worst);
  print_window("after it", island);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const velka::bench::BenchWindows windows = velka::bench::make_bench_windows(640, 520);
  HWND island = windows.island, input = windows.input;
  auto made = build_app(island, input, config_default());
  if (!made) return std::printf("no App: %s\n", made.error().c_str()), 1;
  App& app = **made;
  // "fit": the window covers only what each frame draws (on the work area).
  if (argc > 2 && std::string_view(argv[2]) == "fit") {
    RECT work{};
    GetWindowRect(island, &work);
    comp_place_window(*app.scene, work);
  }

  auto t0 = Clock::now();
  (void)comp_present(*app.scene);
  std::printf("first whole frame of the work area (%.0f x %.0f units): %.1f ms\n", app.work_width, app.work_height,
              ms(Clock::now() - t0));
  print_window("at start", island);

  for (int round = 0; round < rounds; ++round) {
    t0 = Clock::now();
    expand_island(app);
    std::printf("the frame update that opens Home (layout, paint into the scene): %.1f ms\n", ms(Clock::now() - t0));
    run_transition("open transition", app, island);
    collapse_island(app);
    run_transition("close transition", app, island);
  }
  for (uint8_t tab : {uint8_t{3}, uint8_t{2}}) {
    set_island_mode(app, tab);
    run_transition(tab == 3 ? "settings open" : "clipboard open", app, island);
  }
  collapse_island(app);
  run_transition("close transition", app, island);
  DestroyWindow(input);
  DestroyWindow(island);
  return 0;
}
