/*
 * Carries figures of lines and cubic curves into one path, each point through the same scale and
 * optional flip. The composition path receives the finished points, so it keeps no tie to the
 * figures.
 */
#include "comp/geometry_source.h"

namespace velka {

Path build_path_geometry(const std::vector<GeometrySource::Figure>& figures, float scale, bool flip_y) {
  // With scale 2 and the flip on, (3, 4) becomes (6, -8).
  auto at = [&](Point p) { return Point{p.x * scale, (flip_y ? -p.y : p.y) * scale}; };
  Path path;
  path.fill_mode = FillMode::Winding;
  for (const GeometrySource::Figure& f : figures) {
    path.begin(at(f.start), f.closed);
    for (const GeometrySource::Segment& s : f.segments) {
      if (s.kind == 1) path.bezier_to(at(s.p1), at(s.p2), at(s.p3));
      else path.line_to(at(s.p1));
    }
    path.end(f.closed);
  }
  return path;
}

std::shared_ptr<const CompositionPath> comp_path_from_geometry(float scale, bool flip_y,
                                                               std::vector<GeometrySource::Figure> figures) {
  // The figures are moved into source here, so the path below has to be built from source and not
  // from the parameter.
  auto source = std::make_shared<GeometrySource>(GeometrySource{std::move(figures), scale, flip_y});
  auto path = std::make_shared<CompositionPath>();
  path->path = build_path_geometry(source->figures, source->scale, source->flip_y);
  return path;
}

}  // namespace velka
