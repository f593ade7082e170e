#pragma once
// The 28 cover designs; the byte is the playlist's stored "design" choice.

#include <cstdint>

namespace velka {

enum class CoverDesign : uint8_t {
  Aurora = 0,
  Rain = 1,
  Waves = 2,
  Sunset = 3,
  Neon = 4,
  Vinyl = 5,
  Stars = 6,
  Bokeh = 7,
  Synthwave = 8,
  Petals = 9,
  Dunes = 10,
  Embers = 11,
  Moon = 12,
  Fog = 13,
  Confetti = 14,
  Stripes = 15,
  Orbit = 16,
  Ripple = 17,
  Peaks = 18,
  Equalizer = 19,
  Prism = 20,
  Halftone = 21,
  Bloom = 22,
  City = 23,
  Cassette = 24,
  Lava = 25,
  Snow = 26,
  Brush = 27,
};
inline constexpr int kCoverDesignCount = 28;

}  // namespace velka
