#pragma once
// A colour as four floats from 0 to 1, straight (not premultiplied) alpha.

#include <cstdint>

namespace velka {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr Rgba times_alpha(float k) const { return {r, g, b, a * k}; }
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// An 8-bit colour of the shared palette (each byte divided by 255).
constexpr Rgba rgb8(int r, int g, int b, float a = 1.0f) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}

}  // namespace velka
