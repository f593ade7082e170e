#pragma once
// Points, rectangles, affine transforms and shape descriptions. A Geometry is
// a plain value: the Direct2D backend turns it into a Direct2D geometry when
// it is drawn, the recording backend keeps it for tests to read.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace velka {

struct Point {
  float x = 0, y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A rectangle as painters write it: left, top, width, height.
struct RectF {
  float x = 0, y = 0, w = 0, h = 0;

  constexpr float right() const { return x + w; }
  constexpr float bottom() const { return y + h; }
  constexpr bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  constexpr RectF inflated(float d) const { return {x - d, y - d, w + 2 * d, h + 2 * d}; }
  friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// An affine transform in the row-vector form Direct2D uses:
// (x, y) -> (x m11 + y m21 + dx, x m12 + y m22 + dy).
struct Matrix {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  static constexpr Matrix identity() { return {}; }
  static constexpr Matrix translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static constexpr Matrix scale(float sx, float sy, Point about = {}) {
    return {sx, 0, 0, sy, about.x - sx * about.x, about.y - sy * about.y};
  }
  // A rotation by an angle in turns (clockwise on the screen, y down) about a point.
  static Matrix rotation_turns(float turns, Point about = {});

  constexpr Point apply(Point p) const { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }
  // This transform first, then `then`.
  constexpr Matrix operator*(const Matrix& then) const {
    return {m11 * then.m11 + m12 * then.m21,         m11 * then.m12 + m12 * then.m22,
            m21 * then.m11 + m22 * then.m21,         m21 * then.m12 + m22 * then.m22,
            dx * then.m11 + dy * then.m21 + then.dx, dx * then.m12 + dy * then.m22 + then.dy};
  }
  // The inverse, or identity when the transform collapses the plane.
  Matrix inverted() const;
  // Only scales up or down and moves, neither axis turned nor flipped: a
  // rectangle stays a rectangle with its edges where they map to.
  constexpr bool upright() const { return m12 == 0 && m21 == 0 && m11 > 0 && m22 > 0; }
  friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

enum class FillMode : uint8_t { Alternate, Winding };
enum class CombineMode : uint8_t { Union, Intersect, Xor, Exclude };

// One segment of a path figure.
struct PathSegment {
  enum class Kind : uint8_t { Line, Arc, Bezier };
  Kind kind = Kind::Line;
  Point to;
  Point c1, c2;            // Bezier control points
  float rx = 0, ry = 0;    // Arc radii
  float rotation_deg = 0;  // Arc rotation
  bool clockwise = true;   // Arc sweep
  bool large_arc = false;  // Arc size
};

struct PathFigure {
  Point start;
  bool filled = true;  // false: a hollow figure, only stroked
  bool closed = false;
  std::vector<PathSegment> segments;
};

// A path built figure by figure: begin, add segments, end.
class Path {
 public:
  Path& begin(Point start, bool filled = true);
  Path& line_to(Point p);
  Path& lines_to(const std::vector<Point>& pts);
  Path& arc_to(Point end, float rx, float ry, bool clockwise = true, bool large_arc = false, float rotation_deg = 0);
  Path& bezier_to(Point c1, Point c2, Point end);
  Path& end(bool closed);

  FillMode fill_mode = FillMode::Alternate;
  std::vector<PathFigure> figures;
};

// The arc segment from `from` as cubic Bezier segments (a line when a radius
// is 0, nothing when the ends coincide), at most a quarter turn each; the
// last ends exactly at the arc's end.
std::vector<PathSegment> arc_to_beziers(Point from, const PathSegment& arc);

struct Geometry;
// The geometry as one path of closed figures (a group's children together
// under the group's fill mode), or none for a combination, which needs
// boolean operations on the outlines.
std::optional<Path> geometry_as_path(const Geometry& g);

// A rectangle that holds the geometry (the hull of a path's points and
// control points, arcs widened by their radii).
RectF geometry_bounds(const Geometry& g);

// The combination as a plain group when one shape lies inside the other,
// which is how painters combine (a window cut out of a card): Exclude gives
// the outer shape with the inner one as a hole, Intersect the inner shape.
// None when the outlines may cross.
std::optional<Geometry> nested_combination(const Geometry& combined);

// A closed polygon or an open polyline through the points.
Path polygon_path(const std::vector<Point>& pts);
Path polyline_path(const std::vector<Point>& pts);

struct Geometry {
  enum class Kind : uint8_t { Rect, RoundedRect, Ellipse, Path, Group, Combined };
  Kind kind = Kind::Rect;
  RectF rect;            // Rect, RoundedRect; Ellipse: the bounding box
  float rx = 0, ry = 0;  // RoundedRect corner radii, Ellipse radii
  Path path;
  FillMode fill_mode = FillMode::Alternate;  // Group
  CombineMode combine = CombineMode::Union;  // Combined: children[0] with children[1]
  std::vector<Geometry> children;

  static Geometry rectangle(const RectF& r);
  static Geometry rounded_rect(const RectF& r, float rx, float ry);
  static Geometry ellipse(Point centre, float rx, float ry);
  static Geometry from_path(Path p);
  static Geometry group(FillMode mode, std::vector<Geometry> parts);
  static Geometry combined(Geometry a, Geometry b, CombineMode mode);
};

// The overlap of two rectangles; none (all zero) when they do not overlap.
inline RectF intersect_rect(const RectF& a, const RectF& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
  if (!(x1 > x0) || !(y1 > y0)) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The rectangle that holds `r` once transformed.
inline RectF transformed_bounds(const RectF& r, const Matrix& m) {
  float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
  for (Point p : {Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.x, r.bottom()}, Point{r.right(), r.bottom()}}) {
    const Point q = m.apply(p);
    lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  }
  return {lx, ly, hx - lx, hy - ly};
}

}  // namespace velka
