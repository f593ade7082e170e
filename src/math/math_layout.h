#pragma once
// Display formulas as two-dimensional math: a flat list of positioned drawing
// items with the box's width and its extents above and below the baseline.
// Coordinates are in font-size units; the origin is the left end of the
// baseline and y grows downward. Glyph widths come from the typesetter, an
// italic glyph's with the ink its slant carries out of its advance; glyph
// heights are fixed fractions of the size, so no font tables are read.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gfx/text_layout.h"
#include "math/math_node.h"

namespace velka {

// Text whose baseline starts at (x, y): "Cambria Math" (italic when asked)
// or, with ui_font, the interface font, never italic.
struct MathGlyph {
  std::string text;
  float x = 0, y = 0, size = 0;
  bool italic = false;
  bool ui_font = false;
};

struct MathLine {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, thickness = 0;
};

// A radical sign: left edge x, overbar at top running to right, lowest point
// at bottom, mid the height its short left stroke starts from.
struct MathRadical {
  float x = 0, top = 0, bottom = 0, mid = 0, right = 0, thickness = 0;
};

// The outline of a rounded rectangle.
struct MathFrame {
  float x = 0, y = 0, w = 0, h = 0, radius = 0, stroke = 0;
};

struct MathDisc {
  float cx = 0, cy = 0, r = 0;
};

using MathItem = std::variant<MathGlyph, MathLine, MathRadical, MathFrame, MathDisc>;

struct MathBox {
  std::vector<MathItem> items;
  float width = 0;
  float ascent = 0;
  float descent = 0;
  // Set when the box begins or ends with an italic glyph: how far that
  // glyph's ink reaches out of its advance, which the width includes, so
  // that the gap to an upright neighbour starts at the ink.
  std::optional<float> italic_before, italic_after;

  // Adds (dx, dy) to every coordinate of every item.
  void move(float dx, float dy);
};

struct MathLayoutContext {
  Typesetter& typesetter;
  float base_size;  // the font size of the formula as a whole
};

MathBox layout_math(const MathLayoutContext& ctx, const MathNode& node, float size);

}  // namespace velka
