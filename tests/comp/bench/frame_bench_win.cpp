// Frame costs of the island's scene under Wine through Direct2D and
// UpdateLayeredWindow: one whole frame, and frames of a spring moving the
// pill, each drawn, read back and presented into a layered window.
// Not a test; run it with wine from the Windows tree.

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "bench/frame_scene.h"
#include "comp/window_target_win.h"
#include "scene/island_scene.h"

using namespace velka;

int main() {
  auto gfx = create_gfx();
  if (!gfx) return std::printf("no Direct2D: %s\n", gfx.error().text().c_str()), 1;
  auto shared = std::make_shared<Gfx>(std::move(*gfx));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Velka.Bench";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                wc.lpszClassName, L"bench", WS_POPUP, 100, 100, 640, 520, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ShowWindow(window, SW_SHOWNA);
  const RECT area{100, 100, 740, 620};  // the frames size the window to what they draw
  double now = 0;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

  const int n = 20;
  double whole = 0;
  for (int i = 0; i < n; ++i) {
    IslandScene scene = bench::make_bench_scene(comp_scene_typesetter(shared), now);
    (void)comp_attach_window(scene, window, shared);
    comp_place_window(scene, area);
    auto t0 = clock::now();
    (void)comp_present(scene);
    whole += ms(clock::now() - t0);
  }
  std::printf("whole frame 640x520 (Direct2D, read back, UpdateLayeredWindow): %.2f ms\n", whole / n);

  IslandScene scene = bench::make_bench_scene(comp_scene_typesetter(shared), now);
  (void)comp_attach_window(scene, window, shared);
  comp_place_window(scene, area);
  (void)comp_present(scene);
  auto t0 = clock::now();
  for (int i = 0; i < n; ++i) (void)comp_present(scene);
  std::printf("idle frame (nothing changed): %.3f ms\n", ms(clock::now() - t0) / n);
  bench::start_move(scene);
  t0 = clock::now();
  for (int i = 0; i < 60; ++i) {
    now += 0.016;
    (void)comp_present(scene);
  }
  std::printf("spring frames: %.2f ms each\n", ms(clock::now() - t0) / 60);
  DestroyWindow(window);
  return 0;
}
