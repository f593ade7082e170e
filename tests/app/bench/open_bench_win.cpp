// The open transition of the real island under Wine: the App built as at
// start-up over a layered window the size of the work area, the sliver
// drawn, then Home opened and every frame of its springs presented through
// Direct2D, read back and UpdateLayeredWindow on the real clock, one frame
// after the other as fast as they come, as the frame timer would. Prints
// the frames' costs. Not a test; run it with wine from the Windows tree on
// a display.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/build_app_win.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "comp/window_target_win.h"
#include "config/config.h"

using namespace velka;

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Velka.Bench";
  RegisterClassW(&wc);
  const DWORD ex = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
  HWND island = CreateWindowExW(ex, wc.lpszClassName, L"bench", WS_POPUP, 0, 0, 640, 520, nullptr, nullptr,
                                wc.hInstance, nullptr);
  HWND input = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"bench input", WS_POPUP, 0,
                               0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(island, SW_SHOWNA);
  auto made = build_app(island, input, config_default());
  if (!made) return std::printf("no App: %s\n", made.error().c_str()), 1;
  App& app = **made;

  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  auto t0 = clock::now();
  (void)comp_present(*app.scene);
  std::printf("first whole frame of the work area (%.0f x %.0f units): %.1f ms\n", app.work_width, app.work_height,
              ms(clock::now() - t0));

  t0 = clock::now();
  expand_island(app);
  std::printf("the frame update that opens Home (layout, paint into the scene): %.1f ms\n", ms(clock::now() - t0));
  double total = 0, worst = 0;
  int frames = 0;
  const auto open_start = clock::now();
  while (app.scene->compositor->animating() && frames < 400) {
    t0 = clock::now();
    (void)comp_present(*app.scene);
    const double took = ms(clock::now() - t0);
    total += took;
    worst = std::max(worst, took);
    ++frames;
  }
  std::printf("open transition: %d frames in %.0f ms, %.1f ms each on average, %.1f ms the slowest\n", frames,
              ms(clock::now() - open_start), frames ? total / frames : 0.0, worst);
  DestroyWindow(input);
  DestroyWindow(island);
  return 0;
}
