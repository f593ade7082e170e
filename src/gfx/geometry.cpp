#include "gfx/geometry.h"

#include <algorithm>
#include <numbers>
#include <utility>

namespace velka {

Matrix Matrix::rotation_turns(float turns, Point about) {
  const float t = turns * 2.0f * std::numbers::pi_v<float>;
  const float c = std::cos(t), s = std::sin(t);
  return {c, s, -s, c, about.x - about.x * c + about.y * s, about.y - about.x * s - about.y * c};
}

Matrix Matrix::inverted() const {
  const float det = m11 * m22 - m12 * m21;
  if (!(std::fabs(det) > 1e-12f)) return {};
  const float i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
  return {i11, i12, i21, i22, -(dx * i11 + dy * i21), -(dx * i12 + dy * i22)};
}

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
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  if (arc.large_arc == arc.clockwise) coef = -coef;
  const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
  const double cx = cp * cxp - sp * cyp + (from.x + to.x) / 2.0;
  const double cy = sp * cxp + cp * cyp + (from.y + to.y) / 2.0;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
  double dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
  if (arc.clockwise && dt < 0) dt += 2 * std::numbers::pi;
  if (!arc.clockwise && dt > 0) dt -= 2 * std::numbers::pi;
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9)));
  const double step = dt / n;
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
