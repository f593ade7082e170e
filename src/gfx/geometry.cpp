#include "gfx/geometry.h"

#include <numbers>

namespace velka {

Matrix Matrix::rotation_turns(float turns, Point about) {
  const float t = turns * 2.0f * std::numbers::pi_v<float>;
  const float c = std::cos(t), s = std::sin(t);
  return {c, s, -s, c, about.x - about.x * c + about.y * s, about.y - about.x * s - about.y * c};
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
