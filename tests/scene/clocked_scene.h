#pragma once
// A composition scene on a clock the test moves.

#include <gtest/gtest.h>

#include "scene/island_scene.h"
#include "scene/shape_slots.h"
#include "gfx/fixed_text.h"

namespace velka {

class ClockedScene : public testing::Test {
 protected:
  // The scene at `scale` pixels per unit, its clock at `start` seconds.
  void make(float scale, double start) {
    now = start;
    auto made = comp_init(std::make_shared<FixedTypesetter>(), scale);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    scene = std::move(*made);
    scene.compositor->set_clock([this] { return now; });
    // As every island and watch window frame does before anything under the
    // pill shows: a pill of no size clips away all that layer_root holds.
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 640, 520}, 0, {}, 0).has_value());
  }
  void at(double t) {
    now = t;
    scene.compositor->tick();
  }

  double now = 0;
  IslandScene scene;
};

}  // namespace velka
