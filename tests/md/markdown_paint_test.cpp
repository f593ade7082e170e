#include "md/markdown_paint.h"

#include <gtest/gtest.h>

#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "md/markdown_layout.h"

namespace velka {
namespace {

// The root sign: a tick up to the middle line, down to the bottom, up to
// the top, along the top, all in proportion to the sign's height.
TEST(MarkdownPaint, RadicalStrokes) {
  LaidOutBlock block;
  block.kind = LaidOutBlock::Kind::Math;
  block.formula.width = 68;
  block.formula.ascent = 10;
  block.formula.items.push_back(MathRadical{2, -10, 10, 0, 70, 1.2f});  // h = 20
  RecordingCanvas canvas;
  paint_markdown_block(canvas, block, 100, Rgba{1, 1, 1, 1});
  ASSERT_EQ(canvas.ops().size(), 1u);
  const DrawOp& op = canvas.ops()[0];
  EXPECT_EQ(op.kind, DrawOp::Kind::DrawGeometry);
  EXPECT_FLOAT_EQ(op.stroke_width, 1.2f);
  ASSERT_EQ(op.shape.path.figures.size(), 1u);
  const PathFigure& f = op.shape.path.figures[0];
  EXPECT_FALSE(f.closed);
  // Origin: x0 = 26 + (468 - 68) / 2 = 226, baseline y0 = 100 + 4 + 10 = 114.
  float L = 228, R = 296, T = 104, B = 124, M = 114, h = 20;
  EXPECT_FLOAT_EQ(f.start.x, L + 0.02f * (R - L));
  EXPECT_FLOAT_EQ(f.start.y, M + 0.05f * h);
  std::vector<Point> want{{L + 0.12f * h, M}, {L + 0.3f * h, B}, {L + 0.5f * h, T}, {R, T}};
  ASSERT_EQ(f.segments.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(f.segments[i].kind, PathSegment::Kind::Line);
    EXPECT_FLOAT_EQ(f.segments[i].to.x, want[i].x) << i;
    EXPECT_FLOAT_EQ(f.segments[i].to.y, want[i].y) << i;
  }
}

TEST(MarkdownPaint, TableCellsWithoutSizesAreNotDrawn) {
  FixedTypesetter ts;
  auto blocks = layout_markdown(ts, "| a | b |\n|-|-|\n| 1 | 2 |");
  ASSERT_EQ(blocks.size(), 1u);
  LaidOutBlock t = std::move(blocks[0]);
  t.column_widths.pop_back();  // the second column has no width
  t.row_heights.pop_back();    // the second row has no height
  RecordingCanvas canvas;
  paint_markdown_block(canvas, t, 0, Rgba{1, 1, 1, 1});
  EXPECT_TRUE(canvas.find_text("a"));
  EXPECT_FALSE(canvas.find_text("b"));
  EXPECT_FALSE(canvas.find_text("1"));
  size_t lines = 0;
  for (const DrawOp& op : canvas.ops()) lines += op.kind == DrawOp::Kind::DrawLine;
  EXPECT_EQ(lines, 1u);  // the header's line only
}

TEST(MarkdownPaint, ALinkKeepsAtMostEightBoxes) {
  FixedTypesetter ts;
  std::string words;
  for (int i = 0; i < 200; ++i) words += "word ";
  auto blocks = layout_markdown(ts, "[" + words + "](https://x.example)");
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_GT(blocks[0].layout->hit_test_range({blocks[0].links[0].start, blocks[0].links[0].length}).size(), 8u);
  RecordingCanvas canvas;
  auto hits = paint_markdown_block(canvas, blocks[0], 0, Rgba{1, 1, 1, 1});
  EXPECT_EQ(hits.size(), 8u);
  for (const auto& hit : hits) EXPECT_EQ(hit.url, "https://x.example");
}

}  // namespace
}  // namespace velka
