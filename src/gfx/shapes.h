#pragma once
// Stroked shapes and colour operations shared by painters. Angles are
// fractions of a turn clockwise from twelve o'clock: the point at fraction f
// on a circle of radius r about c is (c.x + r sin 2 pi f, c.y - r cos 2 pi f).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "gfx/canvas.h"

namespace velka {

Point point_on_circle(Point centre, float radius, float turns);

// The arc clockwise from start to end with the round stroke; a span of 0.999
// turns or more is a whole circle.
void draw_arc(Canvas& canvas, Point centre, float radius, float width, float start, float end, const Rgba& colour);

// A line 1.2 wide with the round stroke.
void draw_line(Canvas& canvas, Point a, Point b, const Rgba& colour);

// The whole track, then the progress (limited to 0..1, its end rounded to a
// quarter pixel along the ring) over it: nothing at 0.001 or less, an arc
// from 0 below 0.999, the whole circle from there.
void draw_progress_ring(Canvas& canvas, Point centre, float radius, float width, float progress, const Rgba& track,
                        const Rgba& arc);

// The image scaled to cover the rounded rectangle, centred in it.
void draw_image_rounded(Canvas& canvas, const ImageRef& image, const RectF& rect, float radius);
// The image-to-canvas transform draw_image_rounded uses.
Matrix cover_transform(uint32_t image_width, uint32_t image_height, const RectF& rect);

// Ten rays of width 0.24 L about the centre: even rays reach L, odd 0.78 L.
void draw_burst(Canvas& canvas, Point centre, float length, const Rgba& colour);

// A colour for the composition layer: alpha in bits 0..7, red 8..15, green
// 16..23, blue 24..31; each channel x 255, limited to 0..255, truncated.
uint32_t argb_from_rgba(const Rgba& c);

// One hue bin of a cover image's accent histogram: its weight and the
// weighted sums of red, green and blue. 24 bins of 15 degrees, circular.
struct AccentBin {
  float w = 0, r = 0, g = 0, b = 0;
};
using AccentHistogram = std::array<AccentBin, 24>;

// Where the accent-colour iteration stands: the candidate bins in the
// caller's order, the next one to look at and how many colours may still be
// produced.
struct AccentCursor {
  std::span<const uint8_t> candidates;
  size_t next = 0;
  int remaining = 0;
};

// The next accent colour, or none when no more may be produced or the
// candidates are used up. Bins whose smoothed weight is under 0.2 x the
// reference are skipped; the mean colour's saturation is raised to at least
// 0.55 and its value to at least 0.88.
std::optional<Rgba> next_accent_colour(const AccentHistogram& bins, AccentCursor& cursor, float reference_weight);

// The hash behind the spark rays and per-card variations, in [0, 1).
float hash_unit(uint32_t seed, uint32_t salt);

// The colour ring's spark layer: 24 short rays about the centre of a square
// layer of side `side`, coloured by the palette's sectors.
void paint_ring_sparks(Canvas& canvas, float side, std::span<const Rgba> palette);

}  // namespace velka
