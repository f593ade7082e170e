/*
 * Paints glows, polygons, gradients, rotated ellipses and vignettes, each through a single fill
 * call on the canvas. The gradient fills pass their stops through make_gradient_stops first and
 * draw nothing if it returns none.
 */
#include "gfx/fills.h"

namespace velka {

std::optional<std::vector<GradientStop>> make_gradient_stops(std::span<const GradientStop> stops) {
  if (stops.size() < 2) return std::nullopt;
  return std::vector<GradientStop>(stops.begin(), stops.end());
}

void fill_radial_glow(Canvas& canvas, Point centre, float radius, const Rgba& colour) {
  const GradientStop stops[] = {{0.0f, colour}, {0.45f, colour.times_alpha(0.45f)}, {1.0f, colour.with_alpha(0)}};
  auto list = make_gradient_stops(stops);
  if (!list) return;
  // Brush and ellipse share centre and radius, so the transparent last stop falls exactly on the
  // edge and leaves no rim.
  canvas.fill_ellipse(centre, radius, radius, Brush::radial(centre, radius, radius, std::move(*list)));
}

void fill_polygon(Canvas& canvas, std::span<const Point> points, const Rgba& colour) {
  if (points.size() < 3) return;
  canvas.fill_geometry(Geometry::from_path(polygon_path({points.begin(), points.end()})), colour);
}

void fill_rect_gradient(Canvas& canvas, const RectF& rect, Point from, Point to, std::span<const GradientStop> stops) {
  auto list = make_gradient_stops(stops);
  if (!list) return;
  canvas.fill_rect(rect, Brush::linear(from, to, std::move(*list)));
}

void fill_rotated_ellipse(Canvas& canvas, Point centre, float rx, float ry, float turns, const Rgba& colour) {
  SavedTransform saved(canvas);
  canvas.set_transform(Matrix::rotation_turns(turns, centre) * saved.saved());
  canvas.fill_ellipse(centre, rx, ry, colour);
}

void fill_vignette(Canvas& canvas, const RectF& rect, float alpha) {
  const GradientStop stops[] = {{0.0f, {0, 0, 0, 0}}, {0.6f, {0, 0, 0, 0}}, {1.0f, {0, 0, 0, alpha}}};
  auto list = make_gradient_stops(stops);
  if (!list) return;
  // Slightly right of and above the middle: a 100 by 100 rect at the origin gives centre (55, 45)
  // and radii 72 and 115, clear up to 0.6 of them.
  const Point centre{rect.x + 0.55f * rect.w, rect.y + 0.45f * rect.h};
  canvas.fill_rect(rect, Brush::radial(centre, 0.72f * rect.w, 1.15f * rect.h, std::move(*list)));
}

}  // namespace velka
