#pragma once
// Free-form outlines for path geometries: figures of lines and cubic Bezier
// curves in panel units, turned into a path in pixels (optionally with y
// flipped) whenever a geometry asks. GeometrySource is what a composition
// path is made from; on Windows the path is drawn by the Direct2D canvas
// (gfx/d2d_canvas_win.cpp) as an ID2D1PathGeometry like every other path.

#include <cstdint>
#include <memory>
#include <vector>

#include "comp/compositor.h"

namespace velka {

struct GeometrySource {
  struct Segment {
    uint8_t kind = 0;  // 0 line, 1 cubic Bezier
    Point p1;          // a line's end, or a curve's first control point
    Point p2;          // a curve's second control point
    Point p3;          // a curve's end
  };
  struct Figure {
    std::vector<Segment> segments;
    Point start;
    bool closed = false;  // closed: filled and closed back to its start; open: a stroke only
  };

  std::vector<Figure> figures;
  float scale = 1;  // every coordinate times this
  bool flip_y = false;  // y negated before scaling
};

// The figures as one winding path, every point scaled (and flipped).
Path build_path_geometry(const std::vector<GeometrySource::Figure>& figures, float scale, bool flip_y);

// A composition path over the figures.
std::shared_ptr<const CompositionPath> comp_path_from_geometry(float scale, bool flip_y,
                                                               std::vector<GeometrySource::Figure> figures);

}  // namespace velka
