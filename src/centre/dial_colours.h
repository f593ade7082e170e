#pragma once
// The colours of the dial's ring segments, one per status dot, with the
// media colour kept visibly apart from the others (compared in OKLab).

#include <array>
#include <span>
#include <vector>

#include "gfx/rgba.h"

namespace velka {

// (L, a, b) of a straight sRGB colour; alpha plays no part.
std::array<double, 3> oklab_from_srgb(const Rgba& colour);
double oklab_distance(const Rgba& a, const Rgba& b);

inline constexpr double kDialColourDistance = 0.12;
inline constexpr Rgba kDialIdleColour{1.0f, 165.0f / 255.0f, 58.0f / 255.0f, 0.8f};

struct DialDot {
  Rgba colour;
  bool media = false;  // the media-playing dot
  bool idle = false;
};

// One colour per dot in order; the single idle colour when every dot is idle
// or there are none. While a cover is held the media dot takes the first of
// its own colour, the cover's accents and its hue turned by 30, -30, 60 ...
// 180 degrees that stands 0.12 apart from every other dot's colour.
std::vector<Rgba> dial_colour_stops(std::span<const DialDot> dots, bool has_cover,
                                    std::span<const Rgba> cover_accents);

}  // namespace velka
