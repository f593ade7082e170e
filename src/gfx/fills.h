#pragma once
// Filled shapes and gradients of the card designs and the mood cover. A
// positive rotation turns clockwise on the screen.

#include <optional>
#include <span>
#include <vector>

#include "gfx/canvas.h"

namespace velka {

// A stop list for a gradient brush (two or more stops in ascending
// position), or none when there are fewer than two. Backends interpolate in
// sRGB with straight alpha and clamp beyond the ends.
std::optional<std::vector<GradientStop>> make_gradient_stops(std::span<const GradientStop> stops);

// The circle of radius r filled with the colour fading out: full at the
// centre, 0.45 of its alpha at 45 per cent of the radius, clear at the rim.
void fill_radial_glow(Canvas& canvas, Point centre, float radius, const Rgba& colour);

// The closed polygon through the points (alternate fill); nothing for fewer
// than three points.
void fill_polygon(Canvas& canvas, std::span<const Point> points, const Rgba& colour);

// The rectangle filled with a linear gradient from `from` to `to`.
void fill_rect_gradient(Canvas& canvas, const RectF& rect, Point from, Point to, std::span<const GradientStop> stops);

// The ellipse rotated by `turns` about its centre; the canvas's transform is
// the same afterwards.
void fill_rotated_ellipse(Canvas& canvas, Point centre, float rx, float ry, float turns, const Rgba& colour);

// Darkens the rectangle towards its edges: clear inside 60 per cent of an
// ellipse about (x + 0.55 w, y + 0.45 h) with radii (0.72 w, 1.15 h), black
// at `alpha` at its rim and beyond.
void fill_vignette(Canvas& canvas, const RectF& rect, float alpha);

}  // namespace velka
