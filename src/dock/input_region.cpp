/*
 * Turns the hot rectangles and the dial's ring into a pixel box and the pieces inside it. A first
 * pass joins all shapes into one bounding box in interface units; a second writes each piece
 * relative to that box's corner, since a window region is measured from its window's own origin.
 */
#include "dock/input_region.h"

#include <cmath>
#include <limits>

#include "dock/dock_geometry.h"

namespace velka {

namespace {

struct Box {
  // Starts inside out, so that any number added replaces the starting value.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // fmin and fmax pass over NaN operands.
  void add(float x, float y, float w, float h) {
    x0 = std::fmin(x0, x), y0 = std::fmin(y0, y);
    x1 = std::fmax(x1, x + w), y1 = std::fmax(y1, y + h);
  }
};

int32_t window_extent(int32_t v) { return v < 2 ? 1 : v; }

}  // namespace

std::optional<InputRegionPlan> plan_input_region(const std::vector<HotRect>& hot_rects, const FlaggedRect& dial,
                                                 RectF bounds, float scale, bool exact) {
  // With `exact` false the ring is left out too, and the single bounds shape means a plan is
  // always made.
  std::vector<HotRect> shapes = exact ? hot_rects : std::vector<HotRect>{HotRect{bounds, 0}};
  bool ring = exact && dial.shown != 0;
  if (shapes.empty() && !ring) return std::nullopt;

  const float cx = dial.rect.x, cy = dial.rect.y, inner = dial.rect.w, outer = dial.rect.h;
  Box box;
  for (const auto& s : shapes) box.add(s.rect.x, s.rect.y, s.rect.w, s.rect.h);
  if (ring) box.add(cx - outer, cy - outer, 2 * outer, 2 * outer);
  auto px = [scale](float v) { return round_to_i32(static_cast<double>(v) * scale); };

  InputRegionPlan plan;
  plan.x = px(box.x0);
  plan.y = px(box.y0);
  plan.w = window_extent(px(box.x1 - box.x0));
  plan.h = window_extent(px(box.y1 - box.y0));
  // At scale 1.5, a lone shape from x 10 to 30 gives a plan at x 15, 30 wide, with a piece from 0
  // to 30, or to 31 when rounded.
  for (const auto& s : shapes) {
    RegionPiece p;
    p.left = px(s.rect.x - box.x0);
    p.top = px(s.rect.y - box.y0);
    p.right = px(s.rect.x + s.rect.w - box.x0);
    p.bottom = px(s.rect.y + s.rect.h - box.y0);
    if (s.radius > 0) {
      // Rounded regions leave out their right and bottom edges.
      p.kind = RegionPiece::Kind::RoundRect;
      p.right += 1, p.bottom += 1;
      // The ellipse is measured across, hence the doubling: radius 4 at scale 1.5 gives 12 pixels.
      p.ellipse = px(2 * s.radius);
    }
    plan.pieces.push_back(p);
  }
  if (ring) {
    RegionPiece p;
    p.kind = RegionPiece::Kind::Ring;
    p.outer_left = px(cx - outer - box.x0), p.outer_top = px(cy - outer - box.y0), p.outer_d = px(2 * outer);
    p.inner_left = px(cx - inner - box.x0), p.inner_top = px(cy - inner - box.y0), p.inner_d = px(2 * inner);
    plan.pieces.push_back(p);
  }
  return plan;
}

}  // namespace velka
