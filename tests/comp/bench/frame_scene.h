#pragma once
// The scene the frame benchmarks draw: a 640 x 520 island with the pill
// and a panel layer of about fifty drawing operations, its text included.

#include <memory>

#include "scene/layers.h"
#include "comp/scene_frame.h"
#include "scene/shape_slots.h"

namespace velka::bench {

inline void paint_panel(void*, Canvas& c) {
  c.fill_rect({0, 0, 600, 480}, rgb8(28, 28, 30));
  for (int i = 0; i < 12; ++i) {
    const float y = 20 + 38.0f * static_cast<float>(i);
    c.fill_rounded_rect({20, y, 560, 30}, 10, 10, rgb8(44, 44, 46));
    c.fill_ellipse({40, y + 15}, 8, 8, rgb8(48, 209, 88));
    if (auto l = c.make_text_layout("Session row with a title long enough to be cut", text_style(13),
                                    TextAlign::Leading, 400, 30, false))
      c.draw_text_layout({60, y}, **l, rgb8(245, 245, 247));
    c.draw_line({470, y + 15}, {560, y + 15}, rgb8(191, 90, 242), 3, &round_stroke());
  }
}

// The island open on its panel, settled; the clock is `now`.
inline IslandScene make_bench_scene(std::shared_ptr<Typesetter> text, double& now) {
  IslandScene scene = std::move(*comp_init(std::move(text), 1.0f));
  scene.compositor->set_clock([&now] { return now; });
  scene.instant = true;
  (void)comp_set_rounded_rect(scene, std::nullopt, {20, 20, 600, 480}, 28, {}, 0);
  (void)comp_apply_colour(scene, {1, 1, 1, 0.42f});
  (void)comp_move_layer(scene, "Home", {20, 20, 600, 480}, {nullptr, paint_panel});
  scene.instant = false;
  return scene;
}

// Starts the pill (and the layer with it) springing 40 units right.
inline void start_move(IslandScene& scene) {
  scene.move_spring = {true, 0.42f, 0.72f};
  (void)comp_set_rounded_rect(scene, std::nullopt, {60, 20, 560, 480}, 28, {}, 0);
  (void)comp_move_layer(scene, "Home", {60, 20, 560, 480.2f}, {nullptr, paint_panel});
}

}  // namespace velka::bench
