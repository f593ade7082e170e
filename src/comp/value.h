#pragma once
// The values composition properties hold: a scalar, a two-, three- or
// four-component vector (a colour is four: r, g, b, a, straight alpha).
// Arithmetic is component-wise; a scalar combines with every width.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "gfx/rgba.h"

namespace velka {

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

struct Value {
  uint8_t width = 1;  // 1 scalar, 2 Vector2, 3 Vector3, 4 Vector4 or colour
  std::array<float, 4> v{};

  constexpr Value() = default;
  constexpr Value(float s) : width(1), v{s, 0, 0, 0} {}  // NOLINT: scalars read naturally
  constexpr Value(Vec2 p) : width(2), v{p.x, p.y, 0, 0} {}  // NOLINT
  constexpr Value(Vec3 p) : width(3), v{p.x, p.y, p.z, 0} {}  // NOLINT
  constexpr Value(const Rgba& c) : width(4), v{c.r, c.g, c.b, c.a} {}  // NOLINT

  constexpr float scalar() const { return v[0]; }
  constexpr Vec2 vec2() const { return {v[0], v[1]}; }
  constexpr Vec3 vec3() const { return {v[0], v[1], v[2]}; }
  constexpr Rgba rgba() const { return {v[0], v[1], v[2], v[3]}; }

  bool finite() const {
    for (int i = 0; i < width; ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  }
  friend bool operator==(const Value& a, const Value& b) {
    if (a.width != b.width) return false;
    for (int i = 0; i < a.width; ++i)
      if (a.v[i] != b.v[i]) return false;
    return true;
  }
};

// "Scalar", "Vector2", "Vector3", "Vector4".
const char* value_type_name(uint8_t width);

// a + (b - a) * t, component-wise (widths must agree).
Value lerp_value(const Value& a, const Value& b, float t);

}  // namespace velka
