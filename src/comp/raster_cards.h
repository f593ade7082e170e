#pragma once
// Cards: upright rectangles and rounded rectangles filled or outlined in
// one colour (the pill, its rim and shadows, a clip's mask). Whatever a
// card's size, its corners and edges look the same, so one small raster
// with its corners draws it at any size: the corners sampled as they are,
// the edges and the middle stretched. This is the geometry of such a card
// and of its small raster, and the sampling that draws a card from one.

#include <cstdint>
#include <optional>

#include "comp/display_list.h"
#include "comp/raster_frames.h"
#include "comp/raster_pixels.h"

namespace velka::raster {

// A rectangle or rounded rectangle filled or outlined in one colour,
// upright: whatever its size, its corners and edges look the same, so a
// raster of a small one with the same corners draws it at any size (the
// corners as they are, the edges and the middle stretched) while a card
// grows.
struct Card {
  uint64_t family = 0;                   // all that decides its look but its size and corners
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // window pixels
  Point radii;                           // window pixels
  float rim = 0;                         // an outline's width in window pixels
  float margin = 0;                      // whole pixels around it: antialiasing, the rim's outer half
};

// The card an item draws, or none when it draws no card (another kind of
// item or geometry, a brush other than one colour, a turn or skew, an
// outline scaled unevenly or dashed, sizes that are not finite).
std::optional<Card> card_of(const DisplayItem& d);

// The card's raster: the smallest card with these corners whose middle
// lines across are all alike, inside its margin.
struct CardRaster {
  float width = 0, height = 0;  // the card's, inside the margin
};
inline CardRaster card_raster(Point radii) {
  return {2 * std::ceil(radii.x) + 4, 2 * std::ceil(radii.y) + 4};
}

// Where a card's edges lie within their pixels (left, top, right, bottom):
// a card raster drawn with its edges there gives a card with the same
// fractions, at any size, pixel for pixel. Zero for the card rasters a
// growing card is stretched from.
struct CardPhase {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline CardPhase phase_of(const Card& card) {
  auto fraction = [](float v) { return v - std::floor(v); };
  return {fraction(card.x0), fraction(card.y0), fraction(card.x1), fraction(card.y1)};
}

// Calls `put(x, y, sample)` for each pixel of `r` that the card covers,
// sampled from the raster of a card with corners `kept` (window pixels
// per raster pixel scaled to match the card's corners).
template <class Put>
void sample_card(const PixelBlock& b, Point kept, float margin, const CardPhase& phase, const Card& card,
                 const IRect& r, Put&& put) {
  if (r.empty()) return;
  const CardRaster size = card_raster(kept);
  const float kx = card.radii.x > 0 ? kept.x / card.radii.x : 1, ky = card.radii.y > 0 ? kept.y / card.radii.y : 1;
  // Where a window pixel's centre lies across the raster: measured from
  // the nearer edge, past the corners every line across is the same. The
  // raster's card begins `f0` into its first pixel and ends `f1` into its
  // last.
  auto across = [margin](float p, float a0, float a1, float k, float side, float f0, float f1) {
    const float from0 = (p - a0) * k, from1 = (a1 - p) * k;
    const float drawn = side + f1 - f0;
    return (from0 <= from1 ? margin + f0 + std::min(from0, drawn / 2)
                           : margin + f0 + drawn - std::min(from1, drawn / 2)) -
           0.5f;
  };
  const auto n = static_cast<size_t>(r.x1 - r.x0);
  std::vector<float> us(n);
  for (size_t i = 0; i < n; ++i)
    us[i] = across(static_cast<float>(r.x0) + static_cast<float>(i) + 0.5f, card.x0, card.x1, kx, size.width, phase.x0,
                   phase.x1);
  // Rows between the corners are all alike: sampled once.
  const float middle = margin + phase.y0 + (size.height + phase.y1 - phase.y0) / 2 - 0.5f;
  std::vector<uint32_t> row(n), middle_row;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    const float v = across(static_cast<float>(y) + 0.5f, card.y0, card.y1, ky, size.height, phase.y0, phase.y1);
    const bool in_middle = v == middle;
    if (!(in_middle && !middle_row.empty())) {
      // Columns between the corners are all alike as well.
      for (size_t i = 0; i < n; ++i) row[i] = i > 0 && us[i] == us[i - 1] ? row[i - 1] : bilinear(b, us[i], v);
      if (in_middle) middle_row = row;
    }
    const std::vector<uint32_t>& samples = in_middle ? middle_row : row;
    for (size_t i = 0; i < n; ++i)
      if (samples[i]) put(r.x0 + static_cast<int32_t>(i), y, samples[i]);
  }
}

// The small raster of a card with corners `radii` (the corners, and past
// them lines across that are all alike) and the item that draws it. With
// a phase its edges lie that far into their pixels, in a raster a pixel
// wider and taller for it; without, on whole pixels.
struct CardJob {
  RasterFrames::Placement at;
  DisplayItem item;
};
CardJob card_job(const DisplayItem& drawn, const Card& card, Point radii, std::optional<CardPhase> phase);

}  // namespace velka::raster
