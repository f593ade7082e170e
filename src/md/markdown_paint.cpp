/*
 * Turns blocks that were measured beforehand into canvas calls, adding the column's left edge and
 * the caller's y to offsets stored in each block. One switch on the block's kind picks the
 * drawing, and formulas go through the same painter whether they stand alone or are scripts raised
 * inside a sentence. The paddings used here mirror those the layout added to heights and widths,
 * so the two must change together. It keeps no state between calls: link rectangles go back to the
 * caller.
 */
#include "md/markdown_paint.h"

#include <algorithm>

#include "gfx/text.h"

namespace velka {
namespace {

constexpr Rgba kMuted{0.596f, 0.596f, 0.616f, 1};
constexpr Rgba kBar{0.388f, 0.388f, 0.4f, 1};
constexpr Rgba kRule{0.220f, 0.220f, 0.227f, 1};
constexpr Rgba kCodeFill{0.110f, 0.110f, 0.118f, 1};
constexpr Rgba kBright{0.961f, 0.961f, 0.969f, 1};
constexpr float kColumnRight = kMarkdownColumnLeft + kMarkdownColumnWidth;
constexpr size_t kLinkRectsShown = 8;  // a link wrapped over more lines keeps its first eight

// The root sign as four strokes, in proportion to the sign's height h: a
// short tick rising to the middle line, the long stroke down to the bottom,
// up to the top, and the bar over the radicand.
void paint_radical(Canvas& canvas, const MathRadical& r, float x, float y, const Brush& brush) {
  // The stored offsets are relative to the formula's baseline. With a sign 20 high, the long
  // stroke meets the bottom 6 right of the left edge and the top at 10.
  float left = x + r.x, right = x + r.right;
  float top = y + r.top, bottom = y + r.bottom, mid = y + r.mid;
  float h = bottom - top;
  Path path;
  path.begin({left + 0.02f * (right - left), mid + 0.05f * h}, false)
      .line_to({left + 0.12f * h, mid})
      .line_to({left + 0.3f * h, bottom})
      .line_to({left + 0.5f * h, top})
      .line_to({right, top})
      .end(false);
  canvas.draw_geometry(Geometry::from_path(std::move(path)), brush, r.thickness, &round_stroke());
}

}  // namespace

void paint_math_box(Canvas& canvas, const MathBox& box, float x, float baseline, const Rgba& colour) {
  Brush brush(colour);
  for (const MathItem& item : box.items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, MathGlyph>) {
            TextStyle style =
                it.ui_font ? text_style(it.size) : text_style(it.size, FontFamily::CambriaMath, 0, it.italic);
            draw_text_baseline(canvas, it.text, x + it.x, baseline + it.y, style, colour);
          } else if constexpr (std::is_same_v<T, MathLine>) {
            canvas.draw_line({x + it.x0, baseline + it.y0}, {x + it.x1, baseline + it.y1}, brush, it.thickness,
                             &round_stroke());
          } else if constexpr (std::is_same_v<T, MathRadical>) {
            paint_radical(canvas, it, x, baseline, brush);
          } else if constexpr (std::is_same_v<T, MathFrame>) {
            canvas.draw_rounded_rect({x + it.x, baseline + it.y, it.w, it.h}, it.radius, it.radius, brush, it.stroke);
          } else {
            // The last branch takes whatever item type is left, so a new type without cx, cy and r
            // fails to compile here until it gets its own branch.
            canvas.fill_ellipse({x + it.cx, baseline + it.cy}, it.r, it.r, brush);
          }
        },
        item);
  }
}

std::vector<LinkHit> paint_markdown_block(Canvas& canvas, const LaidOutBlock& block, float y, const Rgba& colour) {
  std::vector<LinkHit> hits;
  switch (block.kind) {
    case LaidOutBlock::Kind::Text: {
      // Without a layout neither marker nor bar is drawn, and the result is empty.
      if (!block.layout) break;
      float left = kMarkdownColumnLeft + block.text_x;
      if (block.marker) {
        TextStyle style = text_style(13);
        float w = canvas.measure_text(*block.marker, style) + 1;
        // The box ends 6 before the text, so markers of different widths line up on their right
        // edge. At text_x 14 the text starts at 40, and a marker box 8 wide spans 26 to 34.
        draw_text_box(canvas, *block.marker, {left - 6 - w, y, w, 19}, style, kMuted, TextAlign::Trailing);
      }
      if (block.bar) {
        canvas.fill_rounded_rect({kMarkdownColumnLeft, y + 1, 3, std::max(block.height - 2, 0.0f)}, 1.5f, 1.5f,
                                 Brush(kBar));
      }
      canvas.draw_text_layout({left, y}, *block.layout, block.bar ? kMuted : colour);
      // A script's x already includes text_x, so it is added to the column's edge; adding it to
      // left would count the indent twice.
      for (const InlineScript& script : block.scripts)
        paint_math_box(canvas, script.box, kMarkdownColumnLeft + script.x, y + script.baseline,
                       block.bar ? kMuted : colour);
      for (const LinkRange& link : block.links) {
        auto rects = block.layout->hit_test_range({link.start, link.length});
        for (size_t i = 0; i < rects.size() && i < kLinkRectsShown; ++i) {
          const RectF& r = rects[i];
          // The width grows by 4 because the left edge moves out by 2: a rectangle at 10, 50 wide,
          // in text starting at 26 becomes 34 to 88.
          hits.push_back({{left + r.x - 2, y + r.y - 2, r.w + 4, r.h + 4}, link.url});
        }
      }
      break;
    }
    case LaidOutBlock::Kind::Code:
      canvas.fill_rounded_rect({kMarkdownColumnLeft, y, kMarkdownColumnWidth, block.height}, 12, 12, Brush(kCodeFill));
      // The text was wrapped at 444, which leaves 12 on either side of the 468 column.
      if (block.layout) canvas.draw_text_layout({kMarkdownColumnLeft + 12, y + 10}, *block.layout, kBright);
      break;
    case LaidOutBlock::Kind::Math: {
      const MathBox& f = block.formula;
      float x = kMarkdownColumnLeft;
      // A formula 300 wide starts at 26 + 84 = 110; one as wide as the column or wider starts at
      // its left edge.
      if (f.width < kMarkdownColumnWidth) x += (kMarkdownColumnWidth - f.width) / 2;
      paint_math_box(canvas, f, x, y + 4 + f.ascent, colour);
      break;
    }
    case LaidOutBlock::Kind::Rule:
      canvas.draw_line({kMarkdownColumnLeft, y + 4.5f}, {kColumnRight, y + 4.5f}, Brush(kRule), 1);
      break;
    case LaidOutBlock::Kind::Table: {
      float total = 0;
      for (float w : block.column_widths) total += w;
      float top = y;
      // Rows and cells the layout gave no height or width are not drawn.
      size_t rows = std::min(block.cells.size(), block.row_heights.size());
      for (size_t r = 0; r < rows; ++r) {
        float x = kMarkdownColumnLeft;
        for (size_t c = 0; c < block.cells[r].size() && c < block.column_widths.size(); ++c) {
          if (block.cells[r][c])
            canvas.draw_text_layout({x + 8, top + 5}, *block.cells[r][c], r == 0 ? kBright : colour);
          // The column's width is added even when a cell has no layout, so later cells stay in
          // their columns.
          x += block.column_widths[c];
        }
        float bottom = top + block.row_heights[r];
        if (r == 0)
          canvas.draw_line({kMarkdownColumnLeft, bottom}, {kMarkdownColumnLeft + total, bottom}, Brush(kBar), 1);
        else if (r + 1 < rows)
          canvas.draw_line({kMarkdownColumnLeft, bottom}, {kMarkdownColumnLeft + total, bottom}, Brush(kRule), 1);
        top = bottom;
      }
      break;
    }
  }
  return hits;
}

}  // namespace velka
