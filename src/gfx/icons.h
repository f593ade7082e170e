#pragma once
// Twenty line icons, one per kind of tool activity, drawn from constant point
// tables so they stay sharp at any size. Icon units: a point (u, v) of an
// icon drawn about (x, y) at size s lies at (x + u s, y + v s); an icon spans
// about 1.8 s.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/tool_kind.h"
#include "gfx/canvas.h"

namespace velka {

using IconKind = ToolKind;
inline constexpr int kIconKindCount = kToolKindCount;

// What every stroked part of one icon needs: the stroke width is the larger
// of 0.17 s and 1.1; each part is drawn first as a halo (alpha x 0.22, 2.6
// times as wide), then as the line.
struct IconContext {
  Canvas& canvas;
  Rgba colour;
  Point centre;
  float size = 0;
  float width = 0;
};

float icon_stroke_width(float size);
IconContext icon_context(Canvas& canvas, Point centre, float size, const Rgba& colour);

void draw_icon(Canvas& canvas, IconKind kind, Point centre, float size, const Rgba& colour);

// Strokes the segments between consecutive points (icon units), halo first.
void draw_icon_polyline(const IconContext& ctx, std::span<const Point> points);
void draw_icon_rounded_rect(const IconContext& ctx, Point corner0, Point corner1, float radius);
void draw_icon_circle(const IconContext& ctx, Point centre, float radius);

}  // namespace velka
