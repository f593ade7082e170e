#pragma once
// Draws laid-out markdown in the panels' text column (x 26, 468 wide).

#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "md/markdown_layout.h"

namespace velka {

inline constexpr float kMarkdownColumnLeft = 26;

// A clickable rectangle of a link and where it leads.
struct LinkHit {
  RectF rect;
  std::string url;
};

// Draws one block with its top at y and returns its links' rectangles, each
// grown by 2 px on every side. The caller stacks blocks by height plus gap.
std::vector<LinkHit> paint_markdown_block(Canvas& canvas, const LaidOutBlock& block, float y, const Rgba& colour);

// Draws a formula's items with its baseline's left end at (x, baseline).
void paint_math_box(Canvas& canvas, const MathBox& box, float x, float baseline, const Rgba& colour);

}  // namespace velka
