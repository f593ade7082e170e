#include "md/markdown_layout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "math/unicode_class.h"
#include "md/markdown_paint.h"
#include "support/slanted_text.h"

// Laid out with the fixed typesetter: a character advances half its size and
// a line is 1.25 x its size high.

namespace velka {
namespace {

const FixedTextLayout& fixed(const TextLayoutPtr& p) { return dynamic_cast<const FixedTextLayout&>(*p); }

std::vector<const TextRangeProperty*> props_of(const FixedTextLayout& l, TextRangeProperty::Kind kind) {
  std::vector<const TextRangeProperty*> out;
  for (const TextRangeProperty& p : l.range_properties())
    if (p.kind == kind) out.push_back(&p);
  return out;
}

TEST(MarkdownLayout, BlockKindsFontsAndGaps) {
  FixedTypesetter ts;
  auto blocks = layout_markdown(ts, "## Two\n\n# One later\n\ntext\n\n- item\n> quote\n\n---\n");
  ASSERT_EQ(blocks.size(), 6u);
  const struct {
    LaidOutBlock::Kind kind;
    float size;
    int weight_step;
    float text_x;
    float width;
    float gap;
  } want[] = {
      {LaidOutBlock::Kind::Text, 15.5f, 2, 0, 468, 6}, {LaidOutBlock::Kind::Text, 17, 2, 0, 468, 6},
      {LaidOutBlock::Kind::Text, 13, 0, 0, 468, 8},    {LaidOutBlock::Kind::Text, 13, 0, 14, 454, 5},
      {LaidOutBlock::Kind::Text, 13, 0, 14, 454, 8},   {LaidOutBlock::Kind::Rule, 0, 0, 0, 0, 8},
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    const LaidOutBlock& b = blocks[i];
    EXPECT_EQ(b.kind, want[i].kind) << i;
    EXPECT_FLOAT_EQ(b.gap, want[i].gap) << i;
    if (b.kind != LaidOutBlock::Kind::Text) continue;
    const FixedTextLayout& l = fixed(b.layout);
    EXPECT_FLOAT_EQ(l.style().size(), want[i].size) << i;
    EXPECT_EQ(l.style().weight_step(), want[i].weight_step) << i;
    EXPECT_FLOAT_EQ(b.text_x, want[i].text_x) << i;
    EXPECT_FLOAT_EQ(l.box_width(), want[i].width) << i;
    EXPECT_TRUE(l.wraps());
    EXPECT_FLOAT_EQ(b.height, 1.25f * want[i].size) << i;
  }
  EXPECT_EQ(blocks[3].marker, "•");
  EXPECT_FALSE(blocks[3].bar);
  EXPECT_TRUE(blocks[4].bar);
  EXPECT_FLOAT_EQ(blocks[5].height, 9);
}

TEST(MarkdownLayout, OnlyALeadingLevelOneHeadingIsDropped) {
  FixedTypesetter ts;
  EXPECT_EQ(layout_markdown(ts, "# Title\ntext").size(), 1u);
  EXPECT_EQ(layout_markdown(ts, "text\n# Title").size(), 2u);
  EXPECT_EQ(layout_markdown(ts, "## Title\ntext").size(), 2u);
  EXPECT_TRUE(layout_markdown(ts, "").empty());
}

TEST(MarkdownLayout, ListIndentAndMarkers) {
  FixedTypesetter ts;
  const struct {
    const char* text;
    float text_x;
  } cases[] = {{"    3. x", 52}, {"    - x", 46}, {"- x", 14}, {"1. x", 20}};
  for (const auto& c : cases) {
    auto blocks = layout_markdown(ts, c.text);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FLOAT_EQ(blocks[0].text_x, c.text_x) << c.text;
    EXPECT_FLOAT_EQ(fixed(blocks[0].layout).box_width(), 468 - c.text_x) << c.text;
  }
}

TEST(MarkdownLayout, RunStylesOnUtf16Ranges) {
  FixedTypesetter ts;
  // The emoji takes two UTF-16 units, so every later range starts one further.
  auto blocks = layout_markdown(ts,
                                "😀 **b** *i* `c` ~~s~~ $x+1$ [l](https://a.example) [m](mailto:a@b) "
                                "[u](HTTPS://b.example)");
  ASSERT_EQ(blocks.size(), 1u);
  const LaidOutBlock& b = blocks[0];
  const FixedTextLayout& l = fixed(b.layout);
  EXPECT_EQ(l.text(), "😀 b i c s x + 1 l m u");
  using P = TextRangeProperty::Kind;
  auto weights = props_of(l, P::Weight);
  ASSERT_EQ(weights.size(), 1u);
  EXPECT_EQ(weights[0]->range.start, 3u);
  EXPECT_FLOAT_EQ(weights[0]->value, 600);
  auto families = props_of(l, P::Family);
  ASSERT_EQ(families.size(), 2u);
  EXPECT_EQ(families[0]->range.start, 7u);
  EXPECT_FLOAT_EQ(families[0]->value, static_cast<float>(FontFamily::CascadiaMono));
  EXPECT_EQ(families[1]->range.start, 11u);
  EXPECT_EQ(families[1]->range.length, 5u);
  EXPECT_FLOAT_EQ(families[1]->value, static_cast<float>(FontFamily::CambriaMath));
  auto sizes = props_of(l, P::Size);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_FLOAT_EQ(sizes[0]->value, 12);
  EXPECT_FLOAT_EQ(sizes[1]->value, 14);
  // Italic: the *i* run, then only the letter x of the formula.
  auto italics = props_of(l, P::Italic);
  ASSERT_EQ(italics.size(), 2u);
  EXPECT_EQ(italics[0]->range.start, 5u);
  EXPECT_EQ(italics[1]->range.start, 11u);
  EXPECT_EQ(italics[1]->range.length, 1u);
  EXPECT_EQ(props_of(l, P::Strikethrough).size(), 1u);
  EXPECT_EQ(props_of(l, P::Underline).size(), 3u);  // every link is underlined
  // Only http and https links can be clicked, whatever the scheme's case.
  ASSERT_EQ(b.links.size(), 2u);
  EXPECT_EQ(b.links[0].start, 17u);
  EXPECT_EQ(b.links[0].length, 1u);
  EXPECT_EQ(b.links[0].url, "https://a.example");
  EXPECT_EQ(b.links[1].url, "HTTPS://b.example");
}

// Inline formulas on the fixed metrics, with letters whose ink leans out of
// their advances (lean_of): the gap before an operator, from ink to ink, is
// the gap after it, and the space after the operator keeps its advance (7 at
// the formula's size 14).
TEST(MarkdownLayout, InlineOperatorGapsStartAtTheSlantedInk) {
  SlantedTypesetter ts;
  const struct {
    const char* formula;
    const char* shown;
    size_t blanks;  // spaces given another width
    float margin;   // empty room before the space before the operator, of the size
  } rows[] = {
      {"bx+c", "bx + c", 1, 0},   {"x=y", "x = y", 1, 0},  {"f+g", "f + g", 1, 0},
      {"2a-b", "2a − b", 1, 0},   {"-x", "−x", 0, 0},      // a leading minus keeps its spacing
      {"b^2-4ac", "b² − 4ac", 1, 0.04f},                   // the raised 2 ends in a margin of its own
      {"2+y", "2 + y", 0, 0},                              // no slanted letter before the operator
      {"a\\quad b", "a b", 0, 0},                          // no operator between the letters
  };
  for (const auto& row : rows) {
    auto blocks = layout_markdown(ts, std::string("so $") + row.formula + "$ ok");
    ASSERT_EQ(blocks.size(), 1u) << row.formula;
    const FixedTextLayout& l = fixed(blocks[0].layout);
    const std::string shown = row.shown;
    EXPECT_EQ(l.text(), "so " + shown + " ok") << row.formula;
    const std::u32string chars = to_scalars(shown);
    size_t space_blanks = 0;
    for (const TextRangeProperty* p : props_of(l, TextRangeProperty::Kind::Blank))
      space_blanks += p->range.start >= 3 && chars[p->range.start - 3] == U' ';
    EXPECT_EQ(space_blanks, row.blanks) << row.formula;
    auto x_of = [&](size_t k) { return l.caret_rect(static_cast<uint32_t>(3 + k), false)->x; };
    auto lean = [&](size_t k) {
      return chars[k] < 0x80 && std::isalpha(static_cast<int>(chars[k]))
                 ? lean_of(std::string(1, static_cast<char>(chars[k])))
                 : Lean{};
    };
    for (size_t k = 2; k + 2 < chars.size(); ++k) {
      if (chars[k - 1] != U' ' || chars[k + 1] != U' ') continue;
      const float before = x_of(k) - (x_of(k - 1) + lean(k - 2).after * 14) + row.margin * 14;
      const float after = x_of(k + 2) - lean(k + 2).before * 14 - x_of(k + 1);
      EXPECT_NEAR(after, 7 - lean(k + 2).before * 14, 1e-3) << row.formula << ": the space after the operator";
      if (row.blanks) {
        EXPECT_NEAR(before, after, 1e-3) << row.formula << ": the gaps around the operator";
      }
    }
  }

  // A struck formula keeps its spaces; the text and the positions after a
  // widened space stay those of the characters shown.
  EXPECT_TRUE(props_of(fixed(layout_markdown(ts, "~~$x+y$~~")[0].layout), TextRangeProperty::Kind::Blank).empty());
  auto linked = layout_markdown(ts, "$x+y$ [l](https://a.example)");
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(fixed(linked[0].layout).text(), "x + y l");
  ASSERT_EQ(linked[0].links.size(), 1u);
  EXPECT_EQ(linked[0].links[0].start, 6u);
  auto rects = linked[0].layout->hit_test_range({6, 1});
  ASSERT_EQ(rects.size(), 1u);
  // Four characters of the formula at 7, the space after x widened by the
  // lean of x and narrowed by that of y, then a space of the paragraph at
  // 6.5 widened by the lean of y past its advance.
  EXPECT_NEAR(rects[0].x, 4 * 7 + 7 + (0.15f - 0.06f) * 14 + 6.5f + 0.14f * 14, 1e-3);
}

constexpr Rgba kQuoteText{0.596f, 0.596f, 0.616f, 1};

// A power in an inline formula is set as the display layout sets a
// superscript: at 0.7 of the formula's size, raised by
// max(0.42 s, 0.72 s - 0.3 x that size), 0.04 s clear of its base's ink,
// with 0.04 s after it, over blank room of that width in the text. At body
// size 13 the formula's s is 14: script size 9.8, raised 7.14.
TEST(MarkdownLayout, InlinePowersAreSetAsDisplayScripts) {
  SlantedTypesetter ts;
  const struct {
    const char* formula;
    const char* shown;
    float base_end;                                     // where the base's advance ends
    float lead;                                         // from there to the script
    std::vector<std::pair<const char*, float>> glyphs;  // the script's, x from its start
    float width;                                        // the script's box
  } rows[] = {
      {"x^2", "x²", 26.5f, 0.56f + 0.15f * 14, {{"2", 0}}, 4.9f},  // clear of the slanted x's ink
      {"2^{10}", "2¹⁰", 26.5f, 0.56f, {{"10", 0}}, 9.8f},          // an upright base
      {"b^2-4ac", "b² − 4ac", 26.5f, 0.56f + 0.09f * 14, {{"2", 0}}, 4.9f},
      {"x^{-1}", "x⁻¹", 26.5f, 0.56f + 0.15f * 14, {{"−", 0}, {"1", 4.9f}}, 9.8f},  // a sign, not an operator
      // Its operator spaced at script level, its letter slanted.
      {"x^{n+1}", "xⁿ⁺¹", 26.5f, 0.56f + 0.15f * 14,
       {{"n", 0}, {"+", 4.9f + 0.08f * 9.8f + 1.176f}, {"1", 4.9f + 0.08f * 9.8f + 1.176f + 4.9f + 1.176f}},
       4.9f + 0.08f * 9.8f + 1.176f + 4.9f + 1.176f + 4.9f},
      {"\\sum_{i=1}^n", "∑ᵢ₌₁ⁿ", 19.5f + 7 + 3 * 7, 0.56f, {{"n", 0}}, 4.9f + 0.08f * 9.8f},
  };
  for (const auto& row : rows) {
    auto blocks = layout_markdown(ts, std::string("so $") + row.formula + "$ ok");
    ASSERT_EQ(blocks.size(), 1u) << row.formula;
    const LaidOutBlock& b = blocks[0];
    EXPECT_EQ(fixed(b.layout).text(), std::string("so ") + row.shown + " ok") << row.formula;
    ASSERT_EQ(b.scripts.size(), 1u) << row.formula;
    const InlineScript& script = b.scripts[0];
    EXPECT_NEAR(script.x, row.base_end + row.lead, 1e-3) << row.formula;
    EXPECT_NEAR(script.baseline, 14 - 7.14f, 1e-3) << row.formula;
    EXPECT_NEAR(script.box.width, row.width, 1e-3) << row.formula;
    ASSERT_EQ(script.box.items.size(), row.glyphs.size()) << row.formula;
    for (size_t k = 0; k < row.glyphs.size(); ++k) {
      const MathGlyph& g = std::get<MathGlyph>(script.box.items[k]);
      EXPECT_EQ(g.text, row.glyphs[k].first) << row.formula;
      EXPECT_NEAR(g.x, row.glyphs[k].second, 1e-3) << row.formula << " " << g.text;
      EXPECT_FLOAT_EQ(g.size, 9.8f) << row.formula;
    }
    // The superscript characters keep their place as blank room: the text
    // after them starts 0.04 s after the script.
    const uint32_t after = script.range.start + script.range.length;
    EXPECT_NEAR(b.layout->caret_rect(after, false)->x, script.x + row.width + 0.56f, 1e-3) << row.formula;
  }

  // No script: a power that has no superscript characters stays as it is
  // spelled, and so does a struck formula.
  for (const char* text : {"$e^{i\\pi}$", "~~$x^2$~~", "x² in plain text"}) {
    auto blocks = layout_markdown(ts, text);
    ASSERT_EQ(blocks.size(), 1u) << text;
    EXPECT_TRUE(blocks[0].scripts.empty()) << text;
  }

  // On the line it wrapped to, in a list item's indent, and in table cells
  // (the header's marked to be drawn bright).
  std::string long_line;
  for (int i = 0; i < 15; ++i) long_line += "aaaa ";
  auto wrapped = layout_markdown(ts, long_line + "$x^2$");
  ASSERT_EQ(wrapped[0].scripts.size(), 1u);
  const auto base = wrapped[0].layout->caret_rect(75, false);
  ASSERT_GT(base->y, 0);
  EXPECT_NEAR(wrapped[0].scripts[0].x, base->x + 7 + 0.56f + 2.1f, 1e-3);
  EXPECT_NEAR(wrapped[0].scripts[0].baseline, base->y + 14 - 7.14f, 1e-3);

  auto item = layout_markdown(ts, "- $x^2$");
  ASSERT_EQ(item[0].scripts.size(), 1u);
  EXPECT_NEAR(item[0].scripts[0].x, 14 + 7 + 2.66f, 1e-3);

  // A table's columns are as wide as their cells' characters measure, so a
  // cell keeps its superscript characters (and its width) as they are.
  auto table = layout_markdown(ts, "| $x^2$ | b |\n|-|-|\n| c | $y^2$ |");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_TRUE(table[0].scripts.empty());
  EXPECT_TRUE(props_of(fixed(table[0].cells[0][0]), TextRangeProperty::Kind::Blank).empty());

  // The painter draws them where they were placed, in the text's colour
  // (a quote's in its muted grey).
  for (const auto& [text, colour] : {std::pair{"so $x^2$", Rgba{1, 0, 0, 1}}, {"> so $x^2$", kQuoteText}}) {
    auto laid = layout_markdown(ts, text);
    ASSERT_EQ(laid.size(), 1u);
    RecordingCanvas canvas;
    paint_markdown_block(canvas, laid[0], 100, Rgba{1, 0, 0, 1});
    std::vector<const DrawOp*> twos;
    for (const DrawOp* op : canvas.ops_of(DrawOp::Kind::DrawText))
      if (op->text == "2") twos.push_back(op);
    ASSERT_EQ(twos.size(), 1u) << text;
    EXPECT_NEAR(twos[0]->text_box.x, 26 + laid[0].scripts[0].x, 1e-3) << text;
    EXPECT_FLOAT_EQ(twos[0]->style.size(), 9.8f) << text;
    EXPECT_EQ(twos[0]->style.family(), FontFamily::CambriaMath) << text;
    EXPECT_EQ(twos[0]->brush.colour, colour) << text;
  }
}

// A formula stands in its sentence as a word: the spaces either side of it
// stay whole from ink to ink, widened by the ink a slanted letter at its
// edge leans into them.
TEST(MarkdownLayout, TheSpacesAroundAFormulaStayWhole) {
  SlantedTypesetter ts;
  const struct {
    const char* text;
    std::vector<std::pair<uint32_t, float>> spaces;  // position and width of each space shown
  } rows[] = {
      {"so $x$ ok", {{2, 6.5f}, {4, 6.5f + 0.15f * 14}}},
      {"so $f$ ok", {{2, 6.5f + 0.05f * 14}, {4, 6.5f + 0.3f * 14}}},
      {"the $b^2 - 4ac$ says", {{3, 6.5f}, {12, 6.5f + 0.1f * 14}}},
      {"so $2$ ok", {{2, 6.5f}, {4, 6.5f}}},                                  // nothing leans
      {"so $x$, ok", {{2, 6.5f}, {5, 6.5f}}},                                 // no space beside it
      {"so $x$ $y$ ok", {{2, 6.5f}, {4, 6.5f + (0.15f + 0.06f) * 14}, {6, 6.5f + 0.14f * 14}}},
      {"so ~~$x$ ok~~", {{2, 6.5f}, {4, 6.5f}}},                              // the line runs on
      {"so `c` $x$ ok", {{2, 6.5f}, {4, 6.5f}, {6, 6.5f + 0.15f * 14}}},
  };
  for (const auto& row : rows) {
    auto blocks = layout_markdown(ts, row.text);
    ASSERT_EQ(blocks.size(), 1u) << row.text;
    const TextLayout& l = *blocks[0].layout;
    for (const auto& [at, width] : row.spaces) {
      const float x0 = l.caret_rect(at, false)->x, x1 = l.caret_rect(at + 1, false)->x;
      EXPECT_NEAR(x1 - x0, width, 1e-3) << row.text << " at " << at;
    }
  }
}

TEST(MarkdownLayout, ClickableSchemes) {
  const struct {
    const char* url;
    bool clickable;
  } cases[] = {{"http://a", true},      {"https://a", true},   {"HtTpS://a", true}, {"javascript:alert(1)", false},
               {"file:///c:/x", false}, {"mailto:a@b", false}, {"https:", false},   {"", false},
               {" https://a", false},   {"httpx://a", false}};
  for (const auto& c : cases) EXPECT_EQ(is_clickable_url(c.url), c.clickable) << c.url;
}

TEST(MarkdownLayout, CodeBlocks) {
  FixedTypesetter ts;
  auto blocks = layout_markdown(ts, "```\nint x;\n```");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].kind, LaidOutBlock::Kind::Code);
  EXPECT_FLOAT_EQ(blocks[0].height, 1.25f * 12.5f + 20);
  EXPECT_FLOAT_EQ(blocks[0].gap, 10);
  const FixedTextLayout& l = fixed(blocks[0].layout);
  EXPECT_EQ(l.style().family(), FontFamily::CascadiaMono);
  EXPECT_FLOAT_EQ(l.box_width(), 444);
  EXPECT_TRUE(l.range_properties().empty());
}

// The fixed metrics make n Latin letters 8 n px wide at size 16.
TEST(MarkdownLayout, WideDisplayMathSplitsOrShrinks) {
  FixedTypesetter ts;
  auto one = [&](const std::string& source) {
    auto blocks = layout_markdown(ts, "$$" + source + "$$");
    EXPECT_EQ(blocks.size(), 1u);
    return std::move(blocks.at(0));
  };
  LaidOutBlock narrow = one("abc");
  EXPECT_FLOAT_EQ(narrow.formula.width, 24);
  EXPECT_FLOAT_EQ(narrow.height, 11.52f + 3.52f + 8);

  LaidOutBlock wide = one(std::string(78, 'a'));  // 624 px
  EXPECT_FLOAT_EQ(std::get<MathGlyph>(wide.formula.items[0]).size, 12);
  EXPECT_NEAR(wide.formula.width, 468, 1e-3);

  LaidOutBlock widest = one(std::string(117, 'a'));  // 936 px
  EXPECT_FLOAT_EQ(std::get<MathGlyph>(widest.formula.items[0]).size, 10);
  EXPECT_GT(widest.formula.width, 468);

  // Parts separated by top-level commas are stacked, one per line, without
  // the commas or the spaces.
  std::string parts;
  for (int i = 0; i < 5; ++i) parts += (i ? ",\\quad " : "") + std::string(20, 'b');
  LaidOutBlock stacked = one(parts);
  EXPECT_FLOAT_EQ(stacked.formula.width, 160);
  std::set<float> baselines;
  for (const MathItem& it : stacked.formula.items) {
    const MathGlyph& g = std::get<MathGlyph>(it);
    EXPECT_NE(g.text, ",");
    EXPECT_FLOAT_EQ(g.size, 16);
    baselines.insert(g.y);
  }
  EXPECT_EQ(baselines.size(), 5u);
}

TEST(MarkdownLayout, Tables) {
  FixedTypesetter ts;
  auto blocks = layout_markdown(ts, "| h | head |\n|---|---|\n| 1 |\n| a | b | ccc |");
  ASSERT_EQ(blocks.size(), 1u);
  const LaidOutBlock& t = blocks[0];
  EXPECT_EQ(t.kind, LaidOutBlock::Kind::Table);
  ASSERT_EQ(t.column_widths.size(), 3u);
  EXPECT_FLOAT_EQ(t.column_widths[0], 6.5f + 16);
  EXPECT_FLOAT_EQ(t.column_widths[1], 26 + 16);
  EXPECT_FLOAT_EQ(t.column_widths[2], 19.5f + 16);  // sized by the later row alone
  ASSERT_EQ(t.cells.size(), 3u);
  for (const auto& row : t.cells) EXPECT_EQ(row.size(), 3u);  // short rows get empty cells
  EXPECT_EQ(fixed(t.cells[0][0]).style().weight_step(), 1);
  EXPECT_EQ(fixed(t.cells[1][0]).style().weight_step(), 0);
  EXPECT_FLOAT_EQ(fixed(t.cells[0][1]).box_width(), 26);
  ASSERT_EQ(t.row_heights.size(), 3u);
  EXPECT_FLOAT_EQ(t.row_heights[0], 16.25f + 10);
  EXPECT_FLOAT_EQ(t.height, 3 * (16.25f + 10));
  EXPECT_FLOAT_EQ(t.gap, 10);

  // Natural widths beyond the column are scaled down in proportion.
  std::string wide = "| " + std::string(100, 'x') + " | " + std::string(50, 'y') + " |\n|-|-|";
  auto scaled = layout_markdown(ts, wide);
  ASSERT_EQ(scaled.size(), 1u);
  float a = 650 + 16, b = 325 + 16;
  EXPECT_NEAR(scaled[0].column_widths[0], a * 468 / (a + b), 1e-3);
  EXPECT_NEAR(scaled[0].column_widths[1], b * 468 / (a + b), 1e-3);
}

TEST(MarkdownPaint, DrawsEachKindInTheColumn) {
  FixedTypesetter ts;
  auto blocks = layout_markdown(ts,
                                "- see [docs](https://d.example) and [x](ftp://x)\n```\ncode\n```\n$$z$$\n---\n"
                                "> q\n| a | b |\n|-|-|\n| 1 | 2 |\n| 3 | 4 |");
  ASSERT_EQ(blocks.size(), 6u);
  RecordingCanvas canvas;
  float y = 100;
  std::vector<LinkHit> hits;
  for (const LaidOutBlock& b : blocks) {
    auto h = paint_markdown_block(canvas, b, y, Rgba{1, 1, 1, 1});
    hits.insert(hits.end(), h.begin(), h.end());
    y += b.height + b.gap;
  }
  EXPECT_EQ(canvas.open_depth(), 0);

  // The list item: marker box ending 6 px before the text at 26 + 14.
  const DrawOp* marker = canvas.find_text("•");
  ASSERT_TRUE(marker);
  EXPECT_FLOAT_EQ(marker->text_box.x + marker->text_box.w, 26 + 14 - 6);
  const DrawOp* item = canvas.find_text("see docs");
  ASSERT_TRUE(item);
  EXPECT_FLOAT_EQ(item->text_box.x, 40);
  EXPECT_FLOAT_EQ(item->text_box.y, 100);
  // Only the https link is clickable; its rectangle is grown by 2 px.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].url, "https://d.example");
  EXPECT_FLOAT_EQ(hits[0].rect.x, 40 + 4 * 6.5f - 2);
  EXPECT_FLOAT_EQ(hits[0].rect.y, 98);
  EXPECT_FLOAT_EQ(hits[0].rect.w, 4 * 6.5f + 4);

  // Code: its panel from the column's left edge, the text 12 px in.
  float code_top = 100 + blocks[0].height + blocks[0].gap;
  const DrawOp* code = canvas.find_text("code");
  ASSERT_TRUE(code);
  EXPECT_FLOAT_EQ(code->text_box.x, 38);
  EXPECT_FLOAT_EQ(code->text_box.y, code_top + 10);
  auto fills = canvas.ops_of(DrawOp::Kind::FillRoundedRect);
  ASSERT_FALSE(fills.empty());
  EXPECT_FLOAT_EQ(fills[0]->shape.rect.x, 26);
  EXPECT_FLOAT_EQ(fills[0]->shape.rect.w, 468);

  // The formula is centred in the column.
  const DrawOp* z = nullptr;
  for (const DrawOp* op : canvas.ops_of(DrawOp::Kind::DrawText))
    if (op->text == "z") z = op;
  ASSERT_TRUE(z);
  EXPECT_FLOAT_EQ(z->text_box.x, 26 + (468 - 8) / 2.0f);
  EXPECT_EQ(z->style.family(), FontFamily::CambriaMath);
  EXPECT_TRUE(z->style.italic());

  // Rule, header line and one line between body rows (none under the last).
  auto strokes = canvas.ops_of(DrawOp::Kind::DrawLine);
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_FLOAT_EQ(strokes[0]->p0.x, 26);
  EXPECT_FLOAT_EQ(strokes[0]->p1.x, 494);
  // The quote's bar.
  EXPECT_EQ(fills.size(), 2u);
  EXPECT_FLOAT_EQ(fills[1]->shape.rect.w, 3);
}

}  // namespace
}  // namespace velka
