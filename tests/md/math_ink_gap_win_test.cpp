// The gaps around a formula's operators as drawn: each row is laid out with
// the real DirectWrite typesetter, painted through the Direct2D device and
// its ink measured column by column, as a display formula and inline in an
// answer's paragraph.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "gfx/dwrite_text_win.h"
#include "math/math_layout.h"
#include "math/math_parser.h"
#include "math/math_text.h"
#include "math/unicode_class.h"
#include "md/markdown_layout.h"
#include "md/markdown_paint.h"
#include "support/gfx_suite_win.h"

namespace velka {
namespace {

class MathInkGaps : public GfxSuite {};

bool is_operator(const std::string& text) { return text == "+" || text == "=" || text == "−"; }

struct Gaps {
  std::string op;
  int before = 0, after = 0;  // empty pixel columns between the operator's ink and its neighbours'
};

// A column is ink where any of its pixels is covered by at least a quarter.
std::vector<bool> ink_columns(const Pixels& px) {
  std::vector<bool> ink(px.width, false);
  for (uint32_t x = 0; x < px.width; ++x)
    for (uint32_t y = 0; y < px.height && !ink[x]; ++y)
      ink[x] = px.at(static_cast<int>(x), static_cast<int>(y)).a >= 64;
  return ink;
}

// The empty columns either side of the run of ink around column `middle`.
std::optional<Gaps> gaps_around(const std::vector<bool>& ink, int middle, const std::string& op) {
  const int w = static_cast<int>(ink.size());
  if (middle <= 0 || middle >= w || !ink[middle]) return std::nullopt;
  int a = middle, b = middle;
  while (a > 0 && ink[a - 1]) --a;
  while (b + 1 < w && ink[b + 1]) ++b;
  int l = a - 1, r = b + 1;
  while (l >= 0 && !ink[l]) --l;
  while (r < w && !ink[r]) ++r;
  if (l < 0 || r >= w) return std::nullopt;
  return Gaps{op, a - l - 1, r - b - 1};
}

// A display formula, drawn as the answer draws its glyphs.
std::vector<Gaps> display_gaps(Gfx& gfx, DwriteTypesetter& ts, const char* source, float size) {
  MathLayoutContext ctx{ts, size};
  MathBox box = layout_math(ctx, parse_math(source), size);
  const float left = 20, baseline = std::ceil(box.ascent) + 10;
  const auto w = static_cast<uint32_t>(box.width + 2 * left), h = static_cast<uint32_t>(baseline + box.descent + 10);
  auto px = render_pixels(gfx, w, h, [&](Canvas& c) { paint_math_box(c, box, left, baseline, Rgba{1, 1, 1, 1}); });
  EXPECT_TRUE(px.has_value()) << px.error().text();
  if (!px) return {};
  std::vector<bool> ink = ink_columns(*px);
  std::vector<Gaps> out;
  for (const MathItem& item : box.items) {
    const MathGlyph* g = std::get_if<MathGlyph>(&item);
    if (!g || !is_operator(g->text)) continue;
    // The operator's ink is the run of inked columns around its middle.
    float advance = ts.measure_text(g->text, text_style(g->size, FontFamily::CambriaMath));
    auto gaps = gaps_around(ink, static_cast<int>(left + g->x + advance / 2), g->text);
    EXPECT_TRUE(gaps) << source << ": no ink at " << g->text << " or on both sides of it";
    if (gaps) out.push_back(*gaps);
  }
  return out;
}

const char* const kRows[] = {"bx+c", "x=y", "f+g", "2a-b", "b^2-4ac"};

void expect_even(const char* row, const std::vector<Gaps>& gaps) {
  ASSERT_EQ(gaps.size(), 1u) << row;
  const Gaps& g = gaps[0];
  EXPECT_LE(std::abs(g.before - g.after), 1)
      << row << ": " << g.before << " px before " << g.op << ", " << g.after << " px after";
  EXPECT_GE(std::min(g.before, g.after), 3) << row << ": the ink crowds " << g.op;
}

// A slanted letter's ink reaches past its advance; the gap before an
// operator is measured from that ink, so it looks as wide as the gap after.
TEST_F(MathInkGaps, DisplayOperatorsHaveEvenInkGapsOnBothSides) {
  DwriteTypesetter ts(*gfx_);
  for (const char* row : kRows) expect_even(row, display_gaps(*gfx_, ts, row, 16));
}

// The ink around each operator of an inline formula in a one-line answer
// paragraph "so {formula} ok", drawn as the chat draws its answer; a leading
// operator is measured to what follows it (`after`) only.
std::vector<Gaps> inline_gaps(Gfx& gfx, const std::string& formula) {
  const std::string shown = render_math_as_text(parse_math(formula));
  const std::string para = "so $" + formula + "$ ok";
  std::vector<float> middles;
  std::vector<std::string> ops;
  auto px = render_pixels(gfx, 520, 40, [&](Canvas& c) {
    auto blocks = layout_markdown(c, para);
    ASSERT_EQ(blocks.size(), 1u);
    const LaidOutBlock& b = blocks[0];
    ASSERT_EQ(b.layout->line_metrics().size(), 1u);
    paint_markdown_block(c, b, 10, Rgba{1, 1, 1, 1});
    uint32_t pos = 3;  // "so "
    for (char32_t ch : to_scalars(shown)) {
      std::string text;
      append_utf8(text, ch);
      if (is_operator(text)) {
        auto r = b.layout->hit_test_range({pos, 1});
        ASSERT_EQ(r.size(), 1u);
        middles.push_back(kMarkdownColumnLeft + b.text_x + r[0].x + r[0].w / 2);
        ops.push_back(text);
      }
      pos += ch >= 0x10000 ? 2 : 1;
    }
  });
  EXPECT_TRUE(px.has_value()) << px.error().text();
  if (!px) return {};
  const std::vector<bool> ink = ink_columns(*px);
  std::vector<Gaps> out;
  for (size_t i = 0; i < ops.size(); ++i) {
    auto gaps = gaps_around(ink, static_cast<int>(middles[i]), ops[i]);
    EXPECT_TRUE(gaps) << formula << ": no ink at " << ops[i] << " or on both sides of it";
    if (gaps) out.push_back(*gaps);
  }
  return out;
}

// How close a minus stands to its operand with no space widened: "(−x" as
// one text in the formula's font, x slanted (the bracket gives the minus ink
// to its left to measure from).
int plain_minus_x_gap(Gfx& gfx) {
  const TextStyle math = text_style(14, FontFamily::CambriaMath);
  float middle = 0;
  auto px = render_pixels(gfx, 80, 40, [&](Canvas& c) {
    auto layout = c.make_text_layout("(−x", math, TextAlign::Leading, 60, 30, false);
    ASSERT_TRUE(layout.has_value());
    (*layout)->set_italic({2, 1}, true);
    c.draw_text_layout({10, 5}, **layout, Rgba{1, 1, 1, 1});
    middle = 10 + c.measure_text("(", math) + c.measure_text("−", math) / 2;
  });
  EXPECT_TRUE(px.has_value()) << px.error().text();
  if (!px) return -1;
  auto gaps = gaps_around(ink_columns(*px), static_cast<int>(middle), "−");
  return gaps ? gaps->after : -1;
}

// Inline, at the answer's size (13, the formula one larger): a slanted
// letter's ink reaches into the space before the operator; that space is
// widened by it, so the gaps on both sides look alike. A leading minus keeps
// its spacing.
TEST_F(MathInkGaps, InlineOperatorsHaveEvenInkGapsOnBothSides) {
  for (const char* row : kRows) expect_even(row, inline_gaps(*gfx_, row));
  auto lead = inline_gaps(*gfx_, "-x");
  ASSERT_EQ(lead.size(), 1u);
  const int plain = plain_minus_x_gap(*gfx_);
  EXPECT_LE(std::abs(lead[0].after - plain), 1)
      << "-x: " << lead[0].after << " px after the minus, " << plain << " px in the plain text";
}

}  // namespace
}  // namespace velka
