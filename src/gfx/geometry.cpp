/*
 * Builds shapes as plain values and answers questions about them without a graphics backend. Path
 * calls append to the last figure begun, and the Geometry factories wrap rectangles, ellipses,
 * paths or child geometries under a kind that later code switches on. Arcs are stored as given and
 * become Bezier curves only in arc_to_beziers(), which geometry_bounds() uses for its estimate.
 * Those bounds in turn let nested_combination() replace a boolean operation when one shape
 * provably lies within the other.
 */
#include "gfx/geometry.h"

#include <algorithm>
#include <numbers>
#include <utility>

namespace velka {

// Points are row vectors, x' = x m11 + y m21 + dx, and the translation keeps `about` fixed. A
// quarter turn about (10, 0) has dx = 10 and dy = -10, which maps (10, 0) to itself.
Matrix Matrix::rotation_turns(float turns, Point about) {
  const float t = turns * 2.0f * std::numbers::pi_v<float>;
  const float c = std::cos(t), s = std::sin(t);
  return {c, s, -s, c, about.x - about.x * c + about.y * s, about.y - about.x * s - about.y * c};
}

// A determinant near zero, or NaN, gives a default matrix instead of a division that blows up, so
// callers cannot tell that case from the result alone.
Matrix Matrix::inverted() const {
  const float det = m11 * m22 - m12 * m21;
  if (!(std::fabs(det) > 1e-12f)) return {};
  const float i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
  return {i11, i12, i21, i22, -(dx * i11 + dy * i21), -(dx * i12 + dy * i22)};
}

// Follows the endpoint form of arcs known from SVG: equal ends draw nothing, and a zero or
// non-finite radius gives a straight line.
std::vector<PathSegment> arc_to_beziers(Point from, const PathSegment& arc) {
  std::vector<PathSegment> out;
  const Point to = arc.to;
  if (from == to) return out;
  double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) {
    out.push_back(PathSegment{PathSegment::Kind::Line, to, {}, {}});
    return out;
  }
  // The endpoint-to-centre conversion of an elliptical arc.
  const double phi = arc.rotation_deg * std::numbers::pi / 180.0;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double dx2 = (from.x - to.x) / 2.0, dy2 = (from.y - to.y) / 2.0;
  const double x1 = cp * dx2 + sp * dy2, y1 = -sp * dx2 + cp * dy2;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // Radii too small to span the ends grow in proportion until they just do. From (0, 0) to (10, 0)
  // with radii 2, lambda is 6.25, so both become 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  // Two ellipses pass through both ends; the flags pick the centre through this sign.
  if (arc.large_arc == arc.clockwise) coef = -coef;
  const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
  const double cx = cp * cxp - sp * cyp + (from.x + to.x) / 2.0;
  const double cy = sp * cxp + cp * cyp + (from.y + to.y) / 2.0;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
  double dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
  // atan2 gives the sweep within half a turn either way, so a full turn is added or taken to match
  // the direction: -90 degrees clockwise becomes 270.
  if (arc.clockwise && dt < 0) dt += 2 * std::numbers::pi;
  if (!arc.clockwise && dt > 0) dt -= 2 * std::numbers::pi;
  // One curve spans at most a quarter turn. The small allowance stops rounding from cutting a half
  // circle into three pieces instead of two.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9)));
  const double step = dt / n;
  // The handle length for a cubic that follows a circular arc, about 0.5523 for a quarter turn. It
  // has the sign of step, so handles point along the direction of travel.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double t) {
    return Point{static_cast<float>(cx + rx * std::cos(t) * cp - ry * std::sin(t) * sp),
                 static_cast<float>(cy + rx * std::cos(t) * sp + ry * std::sin(t) * cp)};
  };
  auto deriv = [&](double t) {
    return std::pair<double, double>{-rx * std::sin(t) * cp - ry * std::cos(t) * sp,
                                     -rx * std::sin(t) * sp + ry * std::cos(t) * cp};
  };
  for (int i = 0; i < n; ++i) {
    const double a = t1 + i * step, b = a + step;
    // The last piece ends on `to` itself, so rounding leaves no gap before the next segment.
    const Point pa = at(a), pb = i == n - 1 ? to : at(b);
    const auto da = deriv(a), db = deriv(b);
    PathSegment s;
    s.kind = PathSegment::Kind::Bezier;
    s.c1 = {static_cast<float>(pa.x + k * da.first), static_cast<float>(pa.y + k * da.second)};
    const Point pb_exact = at(b);
    s.c2 = {static_cast<float>(pb_exact.x - k * db.first), static_cast<float>(pb_exact.y - k * db.second)};
    s.to = pb;
    out.push_back(s);
  }
  return out;
}

Path& Path::begin(Point start, bool filled) {
  figures.push_back(PathFigure{start, filled, false, {}});
  return *this;
}

// Without a figure from begin() the point is dropped, as in the other segment calls.
Path& Path::line_to(Point p) {
  if (!figures.empty()) figures.back().segments.push_back(PathSegment{PathSegment::Kind::Line, p, {}, {}});
  return *this;
}

Path& Path::lines_to(const std::vector<Point>& pts) {
  for (Point p : pts) line_to(p);
  return *this;
}

Path& Path::arc_to(Point end_point, float rx, float ry, bool clockwise, bool large_arc, float rotation_deg) {
  if (!figures.empty()) {
    PathSegment s;
    s.kind = PathSegment::Kind::Arc;
    s.to = end_point;
    s.rx = rx;
    s.ry = ry;
    s.rotation_deg = rotation_deg;
    s.clockwise = clockwise;
    s.large_arc = large_arc;
    figures.back().segments.push_back(s);
  }
  return *this;
}

Path& Path::bezier_to(Point c1, Point c2, Point end_point) {
  if (!figures.empty()) figures.back().segments.push_back(PathSegment{PathSegment::Kind::Bezier, end_point, c1, c2});
  return *this;
}

// Sets only the closed flag; further segments still join this figure until begin() starts another.
Path& Path::end(bool closed) {
  if (!figures.empty()) figures.back().closed = closed;
  return *this;
}

Path polygon_path(const std::vector<Point>& pts) {
  Path p;
  if (pts.empty()) return p;
  p.begin(pts.front(), true);
  for (size_t i = 1; i < pts.size(); ++i) p.line_to(pts[i]);
  p.end(true);
  return p;
}

Path polyline_path(const std::vector<Point>& pts) {
  Path p;
  if (pts.empty()) return p;
  p.begin(pts.front(), false);
  for (size_t i = 1; i < pts.size(); ++i) p.line_to(pts[i]);
  p.end(false);
  return p;
}

Geometry Geometry::rectangle(const RectF& r) {
  Geometry g;
  g.kind = Kind::Rect;
  g.rect = r;
  return g;
}

Geometry Geometry::rounded_rect(const RectF& r, float rx, float ry) {
  Geometry g;
  g.kind = Kind::RoundedRect;
  g.rect = r;
  g.rx = rx;
  g.ry = ry;
  return g;
}

// rect is the bounding box, so geometry_bounds() can return it as it is, and the centre is found
// again as rect's corner plus the radii.
Geometry Geometry::ellipse(Point centre, float rx, float ry) {
  Geometry g;
  g.kind = Kind::Ellipse;
  g.rect = {centre.x - rx, centre.y - ry, 2 * rx, 2 * ry};
  g.rx = rx;
  g.ry = ry;
  return g;
}

Geometry Geometry::from_path(Path p) {
  Geometry g;
  g.kind = Kind::Path;
  g.fill_mode = p.fill_mode;
  g.path = std::move(p);
  return g;
}

Geometry Geometry::group(FillMode mode, std::vector<Geometry> parts) {
  Geometry g;
  g.kind = Kind::Group;
  g.fill_mode = mode;
  g.children = std::move(parts);
  return g;
}

Geometry Geometry::combined(Geometry a, Geometry b, CombineMode mode) {
  Geometry g;
  g.kind = Kind::Combined;
  g.combine = mode;
  g.children.push_back(std::move(a));
  g.children.push_back(std::move(b));
  return g;
}

}  // namespace velka

namespace velka {

namespace {

// Fails on a Combined geometry at any depth, possibly after adding some figures;
// geometry_as_path() then discards the path.
bool append_figures(const Geometry& g, Path& out) {
  const RectF& r = g.rect;
  switch (g.kind) {
    case Geometry::Kind::Rect:
      out.begin({r.x, r.y}).line_to({r.right(), r.y}).line_to({r.right(), r.bottom()}).line_to({r.x, r.bottom()});
      out.end(true);
      return true;
    case Geometry::Kind::RoundedRect: {
      // Limits the radii so that opposite corners cannot overlap: 15 and 15 on a 20 by 10
      // rectangle become 10 and 5. std::clamp requires that w and h are not negative.
      const float rx = std::clamp(g.rx, 0.0f, r.w / 2), ry = std::clamp(g.ry, 0.0f, r.h / 2);
      out.begin({r.x + rx, r.y});
      out.line_to({r.right() - rx, r.y}).arc_to({r.right(), r.y + ry}, rx, ry);
      out.line_to({r.right(), r.bottom() - ry}).arc_to({r.right() - rx, r.bottom()}, rx, ry);
      out.line_to({r.x + rx, r.bottom()}).arc_to({r.x, r.bottom() - ry}, rx, ry);
      out.line_to({r.x, r.y + ry}).arc_to({r.x + rx, r.y}, rx, ry);
      out.end(true);
      return true;
    }
    case Geometry::Kind::Ellipse: {
      const float cx = r.x + g.rx, cy = r.y + g.ry;
      out.begin({cx + g.rx, cy});
      // Two half arcs, because an arc whose ends coincide draws nothing.
      out.arc_to({cx - g.rx, cy}, g.rx, g.ry).arc_to({cx + g.rx, cy}, g.rx, g.ry);
      out.end(true);
      return true;
    }
    case Geometry::Kind::Path:
      for (const PathFigure& f : g.path.figures) out.figures.push_back(f);
      return true;
    case Geometry::Kind::Group:
      for (const Geometry& child : g.children)
        if (!append_figures(child, out)) return false;
      return true;
    case Geometry::Kind::Combined: return false;
  }
  return false;
}

}  // namespace

std::optional<Path> geometry_as_path(const Geometry& g) {
  Path out;
  out.fill_mode = g.kind == Geometry::Kind::Group || g.kind == Geometry::Kind::Path ? g.fill_mode : FillMode::Alternate;
  if (!append_figures(g, out)) return std::nullopt;
  return out;
}

}  // namespace velka

namespace velka {

// May be larger than the shape, since control points count and a Combined geometry takes the
// bounds of both children. A negative width marks an empty result, which callers must test for.
RectF geometry_bounds(const Geometry& g) {
  float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
  auto add = [&](Point p, float pad = 0) {
    lx = std::min(lx, p.x - pad), ly = std::min(ly, p.y - pad);
    hx = std::max(hx, p.x + pad), hy = std::max(hy, p.y + pad);
  };
  switch (g.kind) {
    case Geometry::Kind::Rect:
    case Geometry::Kind::RoundedRect:
    case Geometry::Kind::Ellipse: return g.rect;
    case Geometry::Kind::Path:
      for (const PathFigure& f : g.path.figures) {
        add(f.start);
        Point at = f.start;
        for (const PathSegment& s : f.segments) {
          add(s.to);
          if (s.kind == PathSegment::Kind::Bezier) add(s.c1), add(s.c2);
          // An arc lies inside the hull of the curves it is drawn as: a
          // short one (a comet's tail) holds little more than its ends.
          if (s.kind == PathSegment::Kind::Arc)
            for (const PathSegment& b : arc_to_beziers(at, s))
              if (b.kind == PathSegment::Kind::Bezier) add(b.c1), add(b.c2);
          // The next arc needs its start point. Joints between an arc's pieces need no adding, as
          // each lies midway between two control points already added.
          at = s.to;
        }
      }
      break;
    case Geometry::Kind::Group:
    case Geometry::Kind::Combined:
      for (const Geometry& c : g.children) {
        RectF b = geometry_bounds(c);
        if (b.w >= 0) add({b.x, b.y}), add({b.right(), b.bottom()});
      }
      break;
  }
  if (lx > hx) return {0, 0, -1, -1};
  return {lx, ly, hx - lx, hy - ly};
}

namespace {

// True when `inner` (its bounds) surely lies inside `outer`.
bool surely_inside(const Geometry& inner, const Geometry& outer) {
  // Compares inner's bounding box with a rectangle that fits inside outer. False therefore means
  // "not proven", not "outside".
  const RectF b = geometry_bounds(inner);
  if (b.w < 0) return false;
  RectF room;
  switch (outer.kind) {
    case Geometry::Kind::Rect: room = outer.rect; break;
    case Geometry::Kind::RoundedRect: {
      // Keep clear of the rounded corners.
      const float rx = std::clamp(outer.rx, 0.0f, outer.rect.w / 2), ry = std::clamp(outer.ry, 0.0f, outer.rect.h / 2);
      // A rounded corner cuts about 0.293 of its radius off the diagonal in each axis, so 0.3
      // clears it. A 100 by 100 square with radii 20 leaves 88 by 88.
      room = {outer.rect.x + 0.3f * rx, outer.rect.y + 0.3f * ry, outer.rect.w - 0.6f * rx, outer.rect.h - 0.6f * ry};
      break;
    }
    case Geometry::Kind::Ellipse: {
      // The largest rectangle inside an ellipse: half-sides r / sqrt 2.
      const float cx = outer.rect.x + outer.rx, cy = outer.rect.y + outer.ry;
      room = {cx - outer.rx * 0.7071f, cy - outer.ry * 0.7071f, outer.rx * 1.4142f, outer.ry * 1.4142f};
      break;
    }
    default: return false;
  }
  return b.x >= room.x && b.y >= room.y && b.right() <= room.right() && b.bottom() <= room.bottom();
}

}  // namespace

// Returns an equal shape that needs no boolean operation, or nothing when the bounds prove no
// nesting; disjoint shapes are not resolved either.
std::optional<Geometry> nested_combination(const Geometry& combined) {
  if (combined.kind != Geometry::Kind::Combined || combined.children.size() != 2) return std::nullopt;
  const Geometry& a = combined.children[0];
  const Geometry& b = combined.children[1];
  switch (combined.combine) {
    case CombineMode::Exclude:
      // With alternate fill, the area of b is covered twice and becomes a hole in a. The reverse
      // nesting is left unresolved, as b is then not inside a.
      if (surely_inside(b, a)) return Geometry::group(FillMode::Alternate, {a, b});
      break;
    case CombineMode::Intersect:
      if (surely_inside(b, a)) return b;
      if (surely_inside(a, b)) return a;
      break;
    case CombineMode::Union:
      if (surely_inside(b, a)) return a;
      if (surely_inside(a, b)) return b;
      break;
    case CombineMode::Xor:
      // The order does not matter here: whichever shape is inside becomes the hole.
      if (surely_inside(b, a) || surely_inside(a, b)) return Geometry::group(FillMode::Alternate, {a, b});
      break;
  }
  return std::nullopt;
}

}  // namespace velka
