/*
 * Works out the ring's colour stops, moving the media dot's colour away from the others while a
 * cover is held. dial_colour_stops collects the colours of the non-media dots and hands them to
 * apart_colour, which tries candidates in order of preference. A candidate is scored by its
 * smallest OKLab distance to those colours, so a single close neighbour is enough to reject it. No
 * state is kept between calls.
 */
#include "centre/dial_colours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velka {

namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Infinity for an empty list; apart_colour returns before that can matter.
double nearest(const Rgba& candidate, std::span<const Rgba> others) {
  double best = std::numeric_limits<double>::infinity();
  for (const Rgba& o : others) best = std::min(best, oklab_distance(candidate, o));
  return best;
}

// Goes through HSV: pure red turned by 30 has chroma 1 and x 0.5, giving (1, 0.5, 0). Alpha is
// carried over unchanged.
Rgba hue_turned(const Rgba& c, double offset) {
  const double r = c.r, g = c.g, b = c.b;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double chroma = mx - mn;
  double hue = 0;
  if (chroma > 0) {
    if (mx == r)
      hue = 60 * std::fmod((g - b) / chroma, 6.0);
    else if (mx == g)
      hue = 60 * ((b - r) / chroma + 2);
    else
      hue = 60 * ((r - g) / chroma + 4);
  }
  // The floors on value and saturation give greys and dark colours a hue that can be seen to turn.
  // Grey 0.5 has no chroma, so it becomes value 0.88 and saturation 0.55 before the turn.
  const double value = std::max(mx, 0.88);
  const double saturation = std::max(mx > 0 ? chroma / mx : 0.55, 0.55);
  const double c2 = saturation * value, m = value - c2;
  double h = std::fmod(hue + offset, 360.0);
  // fmod keeps the sign of its argument, and a negative angle would pick the wrong sector below.
  if (h < 0) h += 360;
  const double x = c2 * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
  double rr = 0, gg = 0, bb = 0;
  switch (static_cast<int>(h / 60) % 6) {
    case 0: rr = c2, gg = x; break;
    case 1: rr = x, gg = c2; break;
    case 2: gg = c2, bb = x; break;
    case 3: gg = x, bb = c2; break;
    case 4: rr = x, bb = c2; break;
    default: rr = c2, bb = x; break;
  }
  return Rgba{static_cast<float>(rr + m), static_cast<float>(gg + m), static_cast<float>(bb + m), c.a};
}

Rgba apart_colour(const Rgba& own, std::span<const Rgba> others, std::span<const Rgba> accents) {
  if (others.empty()) return own;
  if (nearest(own, others) >= kDialColourDistance) return own;
  for (const Rgba& accent : accents)
    if (nearest(accent, others) >= kDialColourDistance) return accent;
  static constexpr double kOffsets[] = {30, -30, 60, -60, 90, -90, 120, -120, 150, -150, 180};
  Rgba best = own;
  // Below any real distance, so the first turned colour replaces own as the fallback.
  double best_distance = -1;
  for (double offset : kOffsets) {
    const Rgba candidate = hue_turned(own, offset);
    const double d = nearest(candidate, others);
    if (d >= kDialColourDistance) return candidate;
    if (d >= best_distance) {  // a later offset wins a tie
      best_distance = d;
      best = candidate;
    }
  }
  return best;
}

}  // namespace

std::array<double, 3> oklab_from_srgb(const Rgba& colour) {
  const double r = linear(colour.r), g = linear(colour.g), b = linear(colour.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double oklab_distance(const Rgba& a, const Rgba& b) {
  const auto x = oklab_from_srgb(a), y = oklab_from_srgb(b);
  return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

std::vector<Rgba> dial_colour_stops(std::span<const DialDot> dots, bool has_cover, std::span<const Rgba> accents) {
  // all_of is true for an empty range, so having no dots ends here too.
  if (std::all_of(dots.begin(), dots.end(), [](const DialDot& d) { return d.idle; })) return {kDialIdleColour};
  std::vector<Rgba> others;
  // The media dot is left out because its distance to itself would be 0. Idle dots do count.
  for (const DialDot& d : dots)
    if (!d.media) others.push_back(d.colour);
  std::vector<Rgba> out;
  out.reserve(dots.size());
  for (const DialDot& d : dots)
    out.push_back(d.media && has_cover ? apart_colour(d.colour, others, accents) : d.colour);
  return out;
}

}  // namespace velka
