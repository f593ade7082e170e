#pragma once
// Easing of a key frame: how progress between the previous key and this one
// maps to the share of the change.

#include <cstdint>

namespace velka {

struct Easing {
  enum class Kind : uint8_t { Linear, CubicBezier, Step };
  Kind kind = Kind::Linear;
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;  // CubicBezier control points
  int32_t steps = 1;                     // Step

  static constexpr Easing linear() { return {}; }
  static constexpr Easing cubic_bezier(float x1, float y1, float x2, float y2) {
    return {Kind::CubicBezier, x1, y1, x2, y2, 1};
  }
  // Holds the start value and jumps at the end of each step (one step: the
  // value jumps when the key is reached).
  static constexpr Easing step(int32_t count = 1) { return {Kind::Step, 0, 0, 1, 1, count}; }

  // t in 0..1 (limited to it) to the eased share.
  float apply(float t) const;
};

}  // namespace velka
