// The markdown and math layouts over the real DirectWrite typesetter: sizes
// come from real fonts, so the checks are relations, not fixed numbers.

#include <gtest/gtest.h>

#include "gfx/dwrite_text_win.h"
#include "gfx/gfx_win.h"
#include "math/math_layout.h"
#include "math/math_parser.h"
#include "md/markdown_layout.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(MarkdownLayoutDirectWrite, LaysOutALongAnswer) {
  auto gfx = create_gfx();
  ASSERT_TRUE(gfx) << gfx.error().text();
  DwriteTypesetter ts(*gfx);
  std::string text = test::read_file(test::data_path("md/long_answer.md"));
  auto blocks = layout_markdown(ts, text);
  ASSERT_GT(blocks.size(), 50u);
  size_t links = 0;
  for (const LaidOutBlock& b : blocks) {
    EXPECT_GT(b.height, 0);
    if (b.kind == LaidOutBlock::Kind::Text) {
      ASSERT_TRUE(b.layout);
      for (const LinkRange& link : b.links) {
        ++links;
        auto rects = b.layout->hit_test_range({link.start, link.length});
        ASSERT_FALSE(rects.empty());
        EXPECT_GT(rects[0].w, 0);
      }
    }
    if (b.kind == LaidOutBlock::Kind::Math) {
      EXPECT_LE(b.formula.width, kMarkdownColumnWidth + 0.5f);
    }
  }
  EXPECT_GT(links, 0u);
}

TEST(MarkdownLayoutDirectWrite, WrappingAndFormulaWidths) {
  auto gfx = create_gfx();
  ASSERT_TRUE(gfx) << gfx.error().text();
  DwriteTypesetter ts(*gfx);
  // A long paragraph wraps inside the column: taller than one line.
  std::string para;
  for (int i = 0; i < 40; ++i) para += "word ";
  auto one = layout_markdown(ts, "short");
  auto many = layout_markdown(ts, para);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(many.size(), 1u);
  EXPECT_GT(many[0].height, 2 * one[0].height);

  // Glyph widths are measured: a root is 0.74 em wider than its body.
  MathLayoutContext ctx{ts, 16};
  MathBox x = layout_math(ctx, parse_math("x"), 16);
  MathBox root = layout_math(ctx, parse_math("\\sqrt{x}"), 16);
  EXPECT_GT(x.width, 2);
  EXPECT_NEAR(root.width - x.width, 0.74f * 16, 0.01f);
}

}  // namespace
}  // namespace velka
