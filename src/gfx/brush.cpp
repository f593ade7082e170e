/*
 * Builds gradient brushes whose unset fields keep their defaults, and holds one shared round
 * stroke style.
 */
#include "gfx/brush.h"

namespace velka {

Brush Brush::linear(Point from, Point to, std::vector<GradientStop> stops) {
  Brush b;
  b.kind = Kind::Linear;
  b.start = from;
  b.end = to;
  b.stops = std::move(stops);
  return b;
}

Brush Brush::radial(Point centre, float rx, float ry, std::vector<GradientStop> stops, Point origin_offset) {
  Brush b;
  b.kind = Kind::Radial;
  b.centre = centre;
  b.rx = rx;
  b.ry = ry;
  b.origin_offset = origin_offset;
  b.stops = std::move(stops);
  return b;
}

const StrokeStyle& round_stroke() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const StrokeStyle style{
      CapStyle::Round, CapStyle::Round, CapStyle::Round, LineJoin::Round, 10.0f, DashStyle::Solid, 0.0f, {}};
  return style;
}

}  // namespace velka
