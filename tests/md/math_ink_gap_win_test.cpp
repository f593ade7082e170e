// The gaps around a formula's operators as drawn: each row is laid out with
// the real DirectWrite typesetter, painted through the Direct2D device and
// its ink measured column by column.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "gfx/dwrite_text_win.h"
#include "math/math_layout.h"
#include "math/math_parser.h"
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

}  // namespace
}  // namespace velka
