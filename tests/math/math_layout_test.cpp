/*
 * Checks where formula layout puts glyphs, lines and other marks, and how big the resulting box
 * is. Sources go through parse_math and layout_math with a test typesetter of known metrics, so
 * expected positions are sums worked out by hand, and small helpers pull glyphs and lines back out
 * of the box. lay works with plain advances, lay_slanted with italic letters that lean out of
 * theirs. y grows downwards from the baseline, so what is raised has a negative y.
 */
#include "math/math_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/fixed_text.h"
#include "math/math_parser.h"
#include "math/unicode_class.h"
#include "support/slanted_text.h"

// The fixed typesetter gives every character an advance of half its size, so
// a glyph of n characters at size z is 0.5 n z wide.

namespace velka {
namespace {

// size is the size to lay out at and base the full text size; a size below base, such as 11.2 with
// 16, gives script-level spacing. One static typesetter serves all calls.
MathBox lay(const char* source, float size = 16, float base = 16) {
  static FixedTypesetter ts;
  MathLayoutContext ctx{ts, base};
  return layout_math(ctx, parse_math(source), size);
}

std::vector<MathGlyph> glyphs(const MathBox& b) {
  std::vector<MathGlyph> out;
  for (const MathItem& it : b.items)
    if (auto g = std::get_if<MathGlyph>(&it)) out.push_back(*g);
  return out;
}

// Points into b.items, so the box must outlive the result; with a temporary box it can be read
// only within the same full expression. The first match in item order wins, and null means that no
// glyph has exactly this text.
const MathGlyph* glyph(const MathBox& b, const char* text) {
  for (const MathItem& it : b.items)
    if (auto g = std::get_if<MathGlyph>(&it); g && g->text == text) return g;
  return nullptr;
}

std::vector<MathLine> lines(const MathBox& b) {
  std::vector<MathLine> out;
  for (const MathItem& it : b.items)
    if (auto l = std::get_if<MathLine>(&it)) out.push_back(*l);
  return out;
}

TEST(MathLayout, GlyphFontsAndExtents) {
  MathBox x = lay("x");
  ASSERT_EQ(x.items.size(), 1u);
  const MathGlyph& g = std::get<MathGlyph>(x.items[0]);
  EXPECT_EQ(g.text, "x");
  EXPECT_FLOAT_EQ(g.size, 16);
  EXPECT_TRUE(g.italic);
  EXPECT_FALSE(g.ui_font);
  EXPECT_FLOAT_EQ(x.width, 8);
  EXPECT_FLOAT_EQ(x.ascent, 11.52f);
  EXPECT_FLOAT_EQ(x.descent, 3.52f);

  // Italic falls to single letters such as é and α, while digits, signs and the capital Γ stay
  // upright. Words and \mathbf text take the interface font.
  const struct {
    const char* source;
    const char* text;
    bool italic;
    bool ui;
  } cases[] = {
      {"2", "2", false, false},         {"3.5", "3.5", false, false},      {"\\text{if}", "if", false, true},
      {"\\sin", "sin", false, true},    {"\\alpha", "α", true, false},     {"\\Gamma", "Γ", false, false},
      {"\\partial", "∂", false, false}, {"\\infty", "∞", false, false},    {"+", "+", false, false},
      {"é", "é", true, false},          {"\\mathbf{x}", "x", false, true},
  };
  for (const auto& c : cases) {
    MathBox b = lay(c.source);
    const MathGlyph* gl = glyph(b, c.text);
    ASSERT_TRUE(gl) << c.source;
    EXPECT_EQ(gl->italic, c.italic) << c.source;
    EXPECT_EQ(gl->ui_font, c.ui) << c.source;
  }
}

TEST(MathLayout, RowSpacingByClass) {
  // At 16 the gap is 3.52 (0.22 of the size) on each side of a binary operator, 4.48 (0.28) around
  // a relation and 2.72 (0.17) after a comma. So in "a+b" the plus is at 8 + 3.52 = 11.52 and b at
  // 11.52 + 8 + 3.52 = 23.04. At 11.2 the binary gap shrinks to 0.12 of the size, 1.344, but the
  // relation keeps 0.28, 3.136.
  const struct {
    const char* source;
    float size;
    std::vector<float> xs;  // glyph x positions in order
  } cases[] = {
      {"a+b", 16, {0, 11.52f, 23.04f}},
      {"a=b", 16, {0, 12.48f, 24.96f}},
      {"a,b", 16, {0, 8, 18.72f}},
      // A minus with no operand before it is a sign, set against what follows.
      {"-a", 16, {0, 8}},
      {"x=-b", 16, {0, 12.48f, 24.96f, 32.96f}},
      {"a-b", 16, {0, 11.52f, 23.04f}},
      {"(-b)", 16, {0, 8, 16, 24}},
      {"a,-b", 16, {0, 8, 18.72f, 26.72f}},
      {"--b", 16, {0, 11.52f, 23.04f}},
      {"\\sum -x", 16, {0, 12, 20}},
      {"\\sum_i -x", 16, {0, 3.2f, 12, 20}},
      {"x^{=-b}", 16, {0, 8.64f, 17.376f, 22.976f}},
      {"a+b", 11.2f, {0, 5.6f + 1.344f, 2 * (5.6f + 1.344f)}},  // script level
      {"a=b", 11.2f, {0, 5.6f + 3.136f, 2 * (5.6f + 3.136f)}},
  };
  for (const auto& c : cases) {
    MathBox b = lay(c.source, c.size);
    auto gs = glyphs(b);
    ASSERT_EQ(gs.size(), c.xs.size()) << c.source;
    for (size_t i = 0; i < gs.size(); ++i) EXPECT_NEAR(gs[i].x, c.xs[i], 1e-4) << c.source << " #" << i;
  }
}

TEST(MathLayout, ScriptsAndLimits) {
  // A superscript's binary operator is spaced at script level.
  MathBox sup = lay("x^{a+b}");
  const MathGlyph* plus = glyph(sup, "+");
  ASSERT_TRUE(plus);
  EXPECT_FLOAT_EQ(plus->size, 11.2f);
  EXPECT_NEAR(glyph(sup, "a")->x, 8.64f, 1e-4);
  EXPECT_NEAR(plus->x, 8.64f + 5.6f + 1.344f, 1e-4);
  EXPECT_NEAR(plus->y, -8.16f, 1e-4);  // raised by base ascent - 0.3 x script size

  // Limits above and below at display level.
  MathBox sum = lay("\\sum_{i=1}^{n}");
  const MathGlyph* op = glyph(sum, "∑");
  ASSERT_TRUE(op);
  EXPECT_FLOAT_EQ(op->size, 24);
  // The lower limit i=1 is the widest part: three script glyphs of 5.6 and two relation gaps of
  // 3.136 make 23.072. The operator, 12 wide at size 24, and n are centred in that width.
  float w = 3 * 5.6f + 2 * 3.136f;
  EXPECT_NEAR(sum.width, w, 1e-4);
  EXPECT_NEAR(op->x, (w - 12) / 2, 1e-4);
  EXPECT_NEAR(glyph(sum, "n")->x, (w - 5.6f) / 2, 1e-4);
  // Each limit clears the operator by 1.6. 22.8 and 8.4 are the operator's extents above and below
  // the baseline, 0.95 and 0.35 of 24; 2.464 is the descent of n and 8.064 the ascent of i, 0.22
  // and 0.72 of 11.2.
  EXPECT_NEAR(glyph(sum, "n")->y, -(1.6f + 22.8f + 2.464f), 1e-4);
  EXPECT_NEAR(glyph(sum, "i")->x, 0, 1e-4);
  EXPECT_NEAR(glyph(sum, "i")->y, 1.6f + 8.4f + 8.064f, 1e-4);

  // The same inside a superscript: not enlarged, limits to the right.
  MathBox inner = lay("x^{\\sum_{i}^{n}}");
  const MathGlyph* small = glyph(inner, "∑");
  ASSERT_TRUE(small);
  EXPECT_FLOAT_EQ(small->size, 11.2f);
  EXPECT_GT(glyph(inner, "i")->x, small->x + 5);

  // An integral keeps its scripts at the right, enlarged.
  MathBox integral = lay("\\int_0^1");
  EXPECT_FLOAT_EQ(glyph(integral, "∫")->size, 24);
  EXPECT_NEAR(glyph(integral, "1")->x, 12.64f, 1e-4);
  EXPECT_NEAR(glyph(integral, "0")->x, 12, 1e-4);

  // A limit word stays at size, in the interface font, with its limit centred below.
  MathBox lim = lay("\\lim_{x\\to 0}");
  const MathGlyph* word = glyph(lim, "lim");
  ASSERT_TRUE(word);
  EXPECT_FLOAT_EQ(word->size, 16);
  EXPECT_TRUE(word->ui_font);
  EXPECT_NEAR(lim.width, 24, 1e-4);
  EXPECT_NEAR(glyph(lim, "x")->x, (24 - (3 * 5.6f + 2 * 3.136f)) / 2, 1e-4);
  EXPECT_GT(glyph(lim, "x")->y, 0);
}

TEST(MathLayout, FractionsRootsFramesDelimiters) {
  MathBox frac = lay("\\frac{1}{2}");
  EXPECT_FLOAT_EQ(glyph(frac, "1")->size, 16);
  EXPECT_NEAR(frac.width, 8 + 3.84f, 1e-4);
  ASSERT_EQ(lines(frac).size(), 1u);
  EXPECT_NEAR(lines(frac)[0].y0, -4.16f, 1e-4);
  EXPECT_FLOAT_EQ(lines(frac)[0].thickness, 1);
  MathBox scripted = lay("x^{\\frac{1}{2}}");
  // 8 is half the base size; 0.7 × 11.2 would be 7.84.
  EXPECT_FLOAT_EQ(glyph(scripted, "1")->size, 8);  // script size of the script level

  EXPECT_NEAR(lay("\\sqrt{x}").width, 8 + 0.74f * 16, 1e-4);
  EXPECT_NEAR(lay("\\boxed{x}").width, 8 + 0.6f * 16, 1e-4);
  MathBox root = lay("\\sqrt{x}");
  ASSERT_TRUE(std::holds_alternative<MathRadical>(root.items[0]));
  EXPECT_NEAR(glyph(root, "x")->x, 9.92f, 1e-4);

  MathBox del = lay("\\left( \\frac{a}{b} \\right)");
  // The fraction's full height, 35.2. Each part is 15.04 tall (0.94 × 16) and sits 2.56 from the
  // bar, which is 4.16 above the baseline: 4.16 + 2.56 = 6.72 goes above and 2.56 - 4.16 = -1.6
  // below.
  float h = (15.04f + 6.72f) + (15.04f - 1.6f);
  const MathGlyph* open = glyph(del, "(");
  ASSERT_TRUE(open);
  EXPECT_NEAR(open->size, h / 0.95f, 1e-3);
  EXPECT_NEAR(del.ascent, 21.76f + 0.8f, 1e-4);
  MathBox plain = lay("\\left( x \\right)");
  // x alone would ask for 15.04 / 0.95 = 15.83, so the lower bound of 16 applies.
  EXPECT_FLOAT_EQ(glyph(plain, "(")->size, 16);  // never below the size
}

TEST(MathLayout, MatricesAndAccents) {
  MathBox m = lay("\\begin{matrix} a \\\\ bb \\end{matrix}");
  EXPECT_NEAR(m.width, 16, 1e-4);
  auto gs = glyphs(m);
  ASSERT_EQ(gs.size(), 3u);
  EXPECT_NEAR(gs[0].x, 4, 1e-4);  // the narrow row is centred in the widest
  // Two rows of 15.04 with 4.8 between them make 34.88, centred 4.16 above the baseline, which
  // puts the top at 21.6. The first row's baseline is 11.52 below that: -21.6 + 11.52 = -10.08.
  float total = 2 * 15.04f + 4.8f;
  EXPECT_NEAR(m.ascent, total / 2 + 4.16f, 1e-4);
  EXPECT_NEAR(gs[0].y, -4.16f - total / 2 + 11.52f, 1e-4);

  MathBox bar = lay("\\overline{abc}");
  ASSERT_EQ(lines(bar).size(), 1u);
  EXPECT_NEAR(lines(bar)[0].x0, 0.64f, 1e-4);
  EXPECT_NEAR(lines(bar)[0].x1, 24 - 0.32f, 1e-4);

  MathBox hat = lay("\\widehat{abc}");
  auto hl = lines(hat);
  ASSERT_EQ(hl.size(), 2u);
  EXPECT_NEAR(hl[1].x1 - hl[0].x0, 0.56f * 16, 1e-4);  // narrow, centred
  EXPECT_NEAR(hl[0].x1, 12, 1e-4);

  MathBox arrow = lay("\\overrightarrow{AB}");
  auto al = lines(arrow);
  ASSERT_EQ(al.size(), 3u);
  EXPECT_LE(al[0].x1 - al[0].x0, 0.56f * 16 + 1e-4);

  MathBox dots = lay("\\ddot{x}");
  int discs = 0;
  for (const MathItem& it : dots.items) discs += std::holds_alternative<MathDisc>(it);
  EXPECT_EQ(discs, 2);
  EXPECT_EQ(lines(lay("\\tilde{x}")).size(), 3u);
}

MathBox lay_slanted(const char* source) {
  static SlantedTypesetter ts;
  MathLayoutContext ctx{ts, 16};
  return layout_math(ctx, parse_math(source), 16);
}

// Where a glyph's ink lies across the row.
std::pair<float, float> ink_of(const MathGlyph& g) {
  // Ink reaches past the advance by the letter's lean on either side, scaled by the size; upright
  // glyphs have none. Scalars are counted, not bytes, so a two-byte letter is still one advance.
  float advance = 0.5f * g.size * static_cast<float>(to_scalars(g.text).size());
  Lean lean = g.italic ? lean_of(g.text) : Lean{};
  return {g.x - lean.before * g.size, g.x + advance + lean.after * g.size};
}

TEST(MathLayout, ItalicInkKeepsTheGapsAroundOperators) {
  const struct {
    const char* source;
    float gap;  // the row's gap on each side of its operator
  } rows[] = {{"bx+c", 3.52f}, {"x=y", 4.48f}, {"f+g", 3.52f}, {"2a-b", 3.52f}, {"b^2-4ac", 3.52f}, {"y=f", 4.48f}};
  for (const auto& row : rows) {
    MathBox box = lay_slanted(row.source);
    auto gs = glyphs(box);
    auto op = std::find_if(gs.begin(), gs.end(),
                           [](const MathGlyph& g) { return g.text == "+" || g.text == "=" || g.text == "−"; });
    ASSERT_NE(op, gs.end()) << row.source;
    auto [op_left, op_right] = ink_of(*op);
    // Nearest ink on each side, measured from the operator's own ink. The 1e-4 lets a glyph that
    // just touches it count as being on that side.
    float before = 1e9f, after = 1e9f;
    for (const MathGlyph& g : gs) {
      if (&g == &*op) continue;
      auto [left, right] = ink_of(g);
      if (right <= op_left + 1e-4f) before = std::min(before, op_left - right);
      if (left >= op_right - 1e-4f) after = std::min(after, left - op_right);
    }
    EXPECT_GE(before, row.gap - 1e-4f) << row.source << ": ink inside the gap before " << op->text;
    EXPECT_GE(after, row.gap - 1e-4f) << row.source << ": ink inside the gap after " << op->text;
    EXPECT_LE(std::abs(before - after), 1) << row.source << ": " << before << " before, " << after << " after";
  }
}

TEST(MathLayout, ItalicInkAndWhatLeansAlike) {
  // The box takes in the ink on both sides.
  MathBox f = lay_slanted("f");
  // f leans 0.05 × 16 = 0.8 to the left and 0.3 × 16 = 4.8 to the right, so its origin moves to
  // 0.8 to keep the ink inside the box.
  EXPECT_NEAR(f.width, 0.8f + 8 + 4.8f, 1e-4);
  EXPECT_NEAR(glyph(f, "f")->x, 0.8f, 1e-4);
  EXPECT_NEAR(lay_slanted("2").width, 8, 1e-4);  // upright: its advance

  // Letters side by side lean alike and keep their advances.
  EXPECT_NEAR(glyph(lay_slanted("bx"), "x")->x, 8, 1e-4);
  EXPECT_NEAR(glyph(lay_slanted("xy"), "y")->x, 8, 1e-4);
  EXPECT_NEAR(glyph(lay_slanted("ax^2"), "x")->x, 8, 1e-4);

  // A superscript clears the slanted top; a subscript stays at the advance.
  MathBox both = lay_slanted("x_i^2");
  EXPECT_NEAR(glyph(both, "2")->x, 8 + 2.4f + 0.64f, 1e-4);
  EXPECT_NEAR(glyph(both, "i")->x, 8, 1e-4);
  // f starts at 0.8 and ends its advance at 8.8; i is 5.6 wide and leans 0.896 further. Then come
  // the script clearance of 0.64 and the binary gap of 3.52, which puts the plus at 19.456.
  EXPECT_NEAR(glyph(lay_slanted("f_i+1"), "+")->x, 8.8f + (5.6f + 0.896f) + 0.64f + 3.52f, 1e-4);

  // A leading minus is a sign: what follows sits against it, its ink
  // taken in.
  EXPECT_NEAR(glyph(lay_slanted("-b"), "b")->x, 8, 1e-4);
  EXPECT_NEAR(glyph(lay_slanted("-y"), "y")->x, 8 + 0.96f, 1e-4);

  // A fraction is as wide as its widest ink and centres it.
  MathBox frac = lay_slanted("\\frac{f}{2}");
  // The 13.6 of ink in f sets the width, 17.44. f starts after half of the 3.84 plus its 0.8 of
  // left lean, and the 2 is centred at 4.72.
  EXPECT_NEAR(frac.width, 13.6f + 3.84f, 1e-4);
  EXPECT_NEAR(glyph(frac, "f")->x, 1.92f + 0.8f, 1e-4);
  EXPECT_NEAR(glyph(frac, "2")->x, (17.44f - 8) / 2, 1e-4);
}

TEST(MathLayout, EmptyRowGivesAnEmptyBox) {
  // A row without items gets no minimum height: its extents are exactly 0.
  MathBox b = lay("");
  EXPECT_TRUE(b.items.empty());
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.ascent, 0);
  EXPECT_EQ(b.descent, 0);
}

TEST(MathLayout, MovingShiftsEveryCoordinate) {
  // One formula that yields a frame, a radical, a disc and a glyph, so each branch below is
  // reached. It is laid out twice because move changes the box in place.
  MathBox b = lay("\\boxed{\\sqrt{\\dot{x}}}");
  MathBox moved = lay("\\boxed{\\sqrt{\\dot{x}}}");
  moved.move(10, -5);
  ASSERT_EQ(b.items.size(), moved.items.size());
  for (size_t i = 0; i < b.items.size(); ++i) {
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          const T& m = std::get<T>(moved.items[i]);
          if constexpr (std::is_same_v<T, MathFrame>) {
            EXPECT_FLOAT_EQ(m.x, a.x + 10);
            EXPECT_FLOAT_EQ(m.y, a.y - 5);
            EXPECT_FLOAT_EQ(m.w, a.w);
          } else if constexpr (std::is_same_v<T, MathRadical>) {
            EXPECT_FLOAT_EQ(m.right, a.right + 10);
            EXPECT_FLOAT_EQ(m.mid, a.mid - 5);
            EXPECT_FLOAT_EQ(m.bottom, a.bottom - 5);
          } else if constexpr (std::is_same_v<T, MathDisc>) {
            EXPECT_FLOAT_EQ(m.cx, a.cx + 10);
            EXPECT_FLOAT_EQ(m.cy, a.cy - 5);
          } else if constexpr (std::is_same_v<T, MathGlyph>) {
            EXPECT_FLOAT_EQ(m.x, a.x + 10);
            EXPECT_FLOAT_EQ(m.y, a.y - 5);
          }
        },
        b.items[i]);
  }
}

}  // namespace
}  // namespace velka
