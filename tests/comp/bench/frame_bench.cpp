// Frame costs of the island's scene on the recording canvas (native): one
// whole frame, an idle frame, and frames of a spring moving the pill.
// Not a test; run it from a Release tree built with -DVELKA_SANITIZE=OFF.

#include <chrono>
#include <cstdio>

#include "bench/frame_scene.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

using namespace velka;

int main() {
  double now = 0;
  IslandScene scene = bench::make_bench_scene(std::make_shared<FixedTypesetter>(), now);
  using clock = std::chrono::steady_clock;
  auto us = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  const int n = 2000;

  RecordingCanvas canvas;
  auto t0 = clock::now();
  for (int i = 0; i < n; ++i) {
    SceneFrames frames;
    canvas.reset();
    frames.draw(canvas, frames.prepare(scene, 640, 520));
  }
  std::printf("whole frame (tick, list, draw 640x520): %.1f us, %zu ops\n", us(clock::now() - t0) / n,
              canvas.ops().size());

  SceneFrames frames;
  frames.draw(canvas, frames.prepare(scene, 640, 520));
  t0 = clock::now();
  for (int i = 0; i < n; ++i) (void)frames.prepare(scene, 640, 520);
  std::printf("idle frame (tick, list, no damage): %.1f us\n", us(clock::now() - t0) / n);

  bench::start_move(scene);
  double area = 0;
  int moving = 0;
  t0 = clock::now();
  for (int i = 0; i < 60; ++i) {
    now += 0.016;
    canvas.reset();
    RectF d = frames.prepare(scene, 640, 520);
    area += d.w * d.h;
    frames.draw(canvas, d);
    ++moving;
  }
  std::printf("spring frames: %.1f us each, damage %.0f%% of the window on average\n",
              us(clock::now() - t0) / moving, 100 * area / moving / (640.0 * 520.0));
  return 0;
}
