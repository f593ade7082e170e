#pragma once
// The island window lets every click through; a small input window sits over
// the parts of the island that react to the pointer, shaped to them, so that
// the pointer falls through to the desktop everywhere else. This plans that
// window's place and region in pixels; the Windows side only applies it.

#include <cstdint>
#include <optional>
#include <vector>

#include "island/island_types.h"

namespace velka {

struct RegionPiece {
  enum class Kind : uint8_t { Rect, RoundRect, Ring };
  Kind kind = Kind::Rect;
  // Rect and RoundRect: the corners (right and bottom exclusive); RoundRect's
  // corner ellipse is `ellipse` wide and high.
  int32_t left = 0, top = 0, right = 0, bottom = 0, ellipse = 0;
  // Ring: the outer and inner circles' squares, as left, top and diameter.
  int32_t outer_left = 0, outer_top = 0, outer_d = 0;
  int32_t inner_left = 0, inner_top = 0, inner_d = 0;
};

struct InputRegionPlan {
  int32_t x = 0, y = 0;  // from the island window's origin, in pixels
  int32_t w = 1, h = 1;
  std::vector<RegionPiece> pieces;  // joined by union, in order
};

// `dial` is the dial's round hot area: x, y its centre, w the inner and h the
// outer radius. With `exact` false the one rectangle `bounds` is the shape
// (used while the island changes size). Nothing to shape gives no plan: the
// input window stays as it is.
std::optional<InputRegionPlan> plan_input_region(const std::vector<HotRect>& hot_rects, const FlaggedRect& dial,
                                                 RectF bounds, float scale, bool exact);

}  // namespace velka
