/*
 * Turns arcs, rings, rays and covers into canvas calls, and does the colour arithmetic that goes
 * with them. Nothing is remembered between calls: the accent search keeps its place in the
 * caller's cursor, and the sparks get their scatter from a hash, so the same side and palette give
 * the same picture.
 */
#include "gfx/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velka {

namespace {
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
}

Point point_on_circle(Point centre, float radius, float turns) {
  return {centre.x + radius * std::sin(kTau * turns), centre.y - radius * std::cos(kTau * turns)};
}

void draw_arc(Canvas& canvas, Point centre, float radius, float width, float start, float end, const Rgba& colour) {
  const float span = end - start;
  // A whole turn starts and ends at one point, from which arc_to could not tell a full circle from
  // nothing.
  if (span >= 0.999f) {
    canvas.draw_ellipse(centre, radius, radius, colour, width);
    return;
  }
  Path path;
  path.begin(point_on_circle(centre, radius, start), false);
  // The same ends, radius and direction fit a short and a long arc. The last flag picks the long
  // one past half a turn: 0.25 to 0.8 spans 0.55.
  path.arc_to(point_on_circle(centre, radius, end), radius, radius, true, span > 0.5f);
  path.end(false);
  canvas.draw_geometry(Geometry::from_path(std::move(path)), colour, width, &round_stroke());
}

void draw_line(Canvas& canvas, Point a, Point b, const Rgba& colour) {
  canvas.draw_line(a, b, colour, 1.2f, &round_stroke());
}

void draw_progress_ring(Canvas& canvas, Point centre, float radius, float width, float progress, const Rgba& track,
                        const Rgba& arc) {
  canvas.draw_ellipse(centre, radius, radius, track, width);
  // std::clamp lets NaN through, and NaN would fail both tests below and draw a full ring.
  float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  // The arc's end moves in steps of a quarter pixel along the ring, so a
  // countdown's ring is drawn again when its pixels show it moved, not at
  // every second for hundredths of a pixel.
  const float steps = std::ceil(4 * kTau * std::max(radius, 1.0f));
  // At radius 26 there are 654 steps, so 0.3 becomes 196 / 654, about 0.2997. The radius counts as
  // at least 1, which keeps the divisor above 0.
  p = std::round(p * steps) / steps;
  if (p <= 0.001f) return;
  if (p < 0.999f)
    draw_arc(canvas, centre, radius, width, 0.0f, p, arc);
  else
    canvas.draw_ellipse(centre, radius, radius, arc, width);
}

Matrix cover_transform(uint32_t image_width, uint32_t image_height, const RectF& rect) {
  const float iw = static_cast<float>(image_width), ih = static_cast<float>(image_height);
  float sx = rect.w / iw, sy = rect.h / ih;
  // The larger scale covers both sides: 96 x 48 in a 64 x 64 box takes 4/3 and overhangs by 32
  // left and right. A zero image width gives no finite sx, which leaves sy alone.
  float s = std::isfinite(sx) ? std::max(sx, sy) : sy;
  return {s, 0, 0, s, rect.x + (rect.w - s * iw) / 2.0f, rect.y + (rect.h - s * ih) / 2.0f};
}

// Dividing the byte count down to whole rows avoids the overflow that width x height x 4 could
// meet.
void draw_image_rounded(Canvas& canvas, const ImageRef& image, const RectF& rect, float radius) {
  // A cover with no pixels, or fewer bytes than its size says, is left out.
  if (image.width == 0 || image.height == 0 || image.bgra.size() / 4 / image.width < image.height) return;
  canvas.fill_geometry_with_image(Geometry::rounded_rect(rect, radius, radius), image,
                                  cover_transform(image.width, image.height, rect));
}

void draw_burst(Canvas& canvas, Point centre, float length, const Rgba& colour) {
  for (int i = 0; i < 10; ++i) {
    float a = static_cast<float>(i) * kTau / 10.0f + 0.12f;
    float outer = (i % 2 == 0) ? length : 0.78f * length;
    float inner = 0.18f * length;
    Point p0{centre.x + inner * std::cos(a), centre.y + inner * std::sin(a)};
    Point p1{centre.x + outer * std::cos(a), centre.y + outer * std::sin(a)};
    canvas.draw_line(p0, p1, colour, 0.24f * length, &round_stroke());
  }
}

uint32_t argb_from_rgba(const Rgba& c) {
  auto byte = [](float v) -> uint32_t {
    float x = v * 255.0f;
    if (!(x > 0.0f)) return 0;  // negative or NaN
    // More than 255 would spill into the next channel's bits once shifted.
    if (x >= 255.0f) return 255;
    return static_cast<uint32_t>(x);
  };
  return byte(c.a) | (byte(c.r) << 8) | (byte(c.g) << 16) | (byte(c.b) << 24);
}

std::optional<Rgba> next_accent_colour(const AccentHistogram& bins, AccentCursor& cursor, float reference_weight) {
  if (cursor.remaining <= 0) return std::nullopt;
  // Counted before the search, so a call that finds no colour uses one up too.
  --cursor.remaining;
  while (cursor.next < cursor.candidates.size()) {
    const size_t i = cursor.candidates[cursor.next++];
    if (i >= bins.size()) continue;  // not a bin: skipped rather than read past the table
    // Neighbours wrap round: bin 0 looks at 23 and 1. Adding 23 rather than subtracting 1 keeps
    // the unsigned index from going under 0.
    const float smoothed = bins[i].w + 0.5f * bins[(i + 23) % 24].w + 0.5f * bins[(i + 1) % 24].w;
    if (smoothed < 0.2f * reference_weight) continue;
    const AccentBin& bin = bins[i];
    if (!(bin.w > 0)) continue;  // no pixels: no mean colour to take
    const float r = bin.r / bin.w, g = bin.g / bin.w, b = bin.b / bin.w;
    const float v = std::max({r, g, b});
    const float delta = v - std::min({r, g, b});
    float hue = 0, sat = v > 0 ? delta / v : 0;
    if (delta > 0) {
      if (v == r) {
        hue = 60.0f * std::fmod((g - b) / delta, 6.0f);
        if (hue < 0) hue += 360.0f;
      } else if (v == g) {
        hue = 60.0f * ((b - r) / delta + 2.0f);
      } else {
        hue = 60.0f * ((r - g) / delta + 4.0f);
      }
    }
    // A mean of (0.4, 0.3, 0.2) has hue 30, saturation 0.5 and value 0.4; with both raised it
    // becomes (0.88, 0.638, 0.396).
    sat = std::max(sat, 0.55f);
    const float val = std::max(v, 0.88f);
    const float chroma = sat * val;
    const float x = chroma * (1.0f - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1.0f));
    const float m = val - chroma;
    float rr = 0, gg = 0, bb = 0;
    // A tiny negative hue plus 360 can round to 360 itself; the remainder sends it to sector 0.
    switch (static_cast<int>(hue / 60.0f) % 6) {
      case 0: rr = chroma, gg = x; break;
      case 1: rr = x, gg = chroma; break;
      case 2: gg = chroma, bb = x; break;
      case 3: gg = x, bb = chroma; break;
      case 4: rr = x, bb = chroma; break;
      default: rr = chroma, bb = x; break;
    }
    return Rgba{rr + m, gg + m, bb + m, 1.0f};
  }
  return std::nullopt;
}

float hash_unit(uint32_t seed, uint32_t salt) {
  uint32_t h = (seed * 0x85EBCA77u) ^ (salt * 0x9E3779B1u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // Sixteen bits over 65536 are exact in a float and stop at 65535 / 65536, so 1 is never reached.
  return static_cast<float>(h & 0xFFFFu) / 65536.0f;
}

void paint_ring_sparks(Canvas& canvas, float side, std::span<const Rgba> palette) {
  const Point centre{side / 2, side / 2};
  const size_t n = std::max<size_t>(palette.size(), 1);
  // At side 64 the inner ends lie 23.12 to 26.12 from the centre, the outer 24.62 to 29.12. Under
  // a side of about 47 the longest rays can pass the layer's edge.
  const float inner_base = 2.0f + 0.33f * side;
  const float outer_base = 3.5f + 0.33f * side;
  for (uint32_t i = 0; i < 24; ++i) {
    // Each ray is shifted inside its own 1/24 turn, so the rays keep their order.
    const float a = (hash_unit(12, i) + static_cast<float>(i)) / 24.0f * kTau;
    float frac = a / kTau;
    frac -= std::floor(frac);
    Rgba colour = palette.empty() ? Rgba{1.0f, 0.6235f, 0.0392f, 1.0f}
                                  : palette[static_cast<size_t>(frac * static_cast<float>(n)) % n];
    const float lag = 0.12f + 0.2f * hash_unit(15, i);
    const float out_ext = 4.5f * hash_unit(14, i);
    const float in_ext = 3.0f * hash_unit(13, i);
    colour.a *= 0.2f + 0.45f * hash_unit(16, i);
    const float width = 0.7f + 0.6f * hash_unit(17, i);
    // Angles in radians here, clockwise from twelve o'clock.
    Point p0 = point_on_circle(centre, inner_base + in_ext, a / kTau);
    Point p1 = point_on_circle(centre, outer_base + out_ext, (a - lag) / kTau);
    canvas.draw_line(p0, p1, colour, width, &round_stroke());
  }
}

}  // namespace velka
