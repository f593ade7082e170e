#pragma once
// Brushes and stroke styles as plain values; backends make their native
// objects from them per call.

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/rgba.h"

namespace velka {

// A position from 0 to 1 and its colour (straight alpha).
struct GradientStop {
  float position = 0;
  Rgba colour;
  friend constexpr bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct Brush {
  enum class Kind : uint8_t { Solid, Linear, Radial };
  Kind kind = Kind::Solid;
  Rgba colour;                      // Solid
  Point start, end;                 // Linear
  Point centre, origin_offset;      // Radial
  float rx = 0, ry = 0;             // Radial
  std::vector<GradientStop> stops;  // Linear, Radial
  float opacity = 1;

  Brush() = default;
  Brush(const Rgba& c) : colour(c) {}  // NOLINT: a colour is the common brush

  static Brush solid(const Rgba& c) { return Brush(c); }
  static Brush linear(Point from, Point to, std::vector<GradientStop> stops);
  static Brush radial(Point centre, float rx, float ry, std::vector<GradientStop> stops, Point origin_offset = {});
};

enum class CapStyle : uint8_t { Flat, Square, Round, Triangle };
enum class LineJoin : uint8_t { Miter, Bevel, Round, MiterOrBevel };
enum class DashStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };

struct StrokeStyle {
  CapStyle start_cap = CapStyle::Flat;
  CapStyle end_cap = CapStyle::Flat;
  CapStyle dash_cap = CapStyle::Flat;
  LineJoin line_join = LineJoin::Miter;
  float miter_limit = 10;
  DashStyle dash_style = DashStyle::Solid;
  float dash_offset = 0;
  std::vector<float> dashes;  // Custom: lengths in stroke widths

  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// The program's shared stroke: round caps and round joins, solid.
const StrokeStyle& round_stroke();

// Premultiplied blue, green, red, alpha bytes, rows back to back.
struct ImageRef {
  std::span<const uint8_t> bgra;
  uint32_t width = 0, height = 0;
};

}  // namespace velka
