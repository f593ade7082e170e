#pragma once
// The composition state of one window. The island draws nothing yet, so the
// scene holds only the values the rest of the program sets on it.

#include <cstdint>

namespace velka {

struct IslandScene {
  float scale = 1.0f;         // DPI / 96
  float motion_scale = 1.0f;  // every animation duration is multiplied by it
  bool instant = false;       // animations off: they finish in 1 ms
  uint32_t transition_kind = 0;
  float transition_direction = 1.0f;
};

// The scene of a window at the given display scale.
IslandScene comp_init(float scale);

}  // namespace velka
