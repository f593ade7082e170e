/*
 * Folds compound drawing values into the running hash field by field, through the small methods of
 * the header. The order of the fields is part of the result, so changing it changes the hashes. A
 * geometry recurses into its children.
 */
#include "comp/hash.h"

namespace velka {

Hasher& Hasher::path(const Path& p) {
  u(static_cast<uint64_t>(p.fill_mode)).u(p.figures.size());
  for (const PathFigure& fig : p.figures) {
    point(fig.start).u(fig.filled).u(fig.closed).u(fig.segments.size());
    for (const PathSegment& s : fig.segments) {
      u(static_cast<uint64_t>(s.kind)).point(s.to).point(s.c1).point(s.c2).f(s.rx).f(s.ry).f(s.rotation_deg);
      u(s.clockwise).u(s.large_arc);
    }
  }
  return *this;
}

Hasher& Hasher::geometry(const Geometry& g) {
  u(static_cast<uint64_t>(g.kind)).rect(g.rect).f(g.rx).f(g.ry);
  // Only a path geometry folds its path, so one left over in another kind does not change the
  // hash.
  if (g.kind == Geometry::Kind::Path) path(g.path);
  u(static_cast<uint64_t>(g.fill_mode)).u(static_cast<uint64_t>(g.combine)).u(g.children.size());
  for (const Geometry& c : g.children) geometry(c);
  return *this;
}

Hasher& Hasher::brush(const Brush& b) {
  u(static_cast<uint64_t>(b.kind)).colour(b.colour).f(b.opacity);
  // Two solid brushes that differ only in their gradient fields hash alike.
  if (b.kind != Brush::Kind::Solid) {
    point(b.start).point(b.end).point(b.centre).point(b.origin_offset).f(b.rx).f(b.ry).u(b.stops.size());
    for (const GradientStop& s : b.stops) f(s.position).colour(s.colour);
  }
  return *this;
}

Hasher& Hasher::stroke(const StrokeStyle& st) {
  u(static_cast<uint64_t>(st.start_cap)).u(static_cast<uint64_t>(st.end_cap)).u(static_cast<uint64_t>(st.dash_cap));
  u(static_cast<uint64_t>(st.line_join)).f(st.miter_limit).u(static_cast<uint64_t>(st.dash_style)).f(st.dash_offset);
  for (float d : st.dashes) f(d);
  return *this;
}

}  // namespace velka
