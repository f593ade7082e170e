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
  } rows[] = {
      {"bx+c", "bx + c", 1},   {"x=y", "x = y", 1},        {"f+g", "f + g", 1},
      {"2a-b", "2a − b", 1},   {"b^2-4ac", "b² − 4ac", 0}, {"-x", "−x", 0},  // a leading minus keeps its spacing
      {"2+y", "2 + y", 0},                                                   // no slanted letter before the operator
      {"a\\quad b", "a b", 0},                                               // no operator between the letters
  };
  for (const auto& row : rows) {
    auto blocks = layout_markdown(ts, std::string("so $") + row.formula + "$ ok");
    ASSERT_EQ(blocks.size(), 1u) << row.formula;
    const FixedTextLayout& l = fixed(blocks[0].layout);
    const std::string shown = row.shown;
    EXPECT_EQ(l.text(), "so " + shown + " ok") << row.formula;
    EXPECT_EQ(props_of(l, TextRangeProperty::Kind::Blank).size(), row.blanks) << row.formula;
    const std::u32string chars = to_scalars(shown);
    auto x_of = [&](size_t k) { return l.caret_rect(static_cast<uint32_t>(3 + k), false)->x; };
    auto lean = [&](size_t k) {
      return chars[k] < 0x80 && std::isalpha(static_cast<int>(chars[k]))
                 ? lean_of(std::string(1, static_cast<char>(chars[k])))
                 : Lean{};
    };
    for (size_t k = 2; k + 2 < chars.size(); ++k) {
      if (chars[k - 1] != U' ' || chars[k + 1] != U' ') continue;
      const float before = x_of(k) - (x_of(k - 1) + lean(k - 2).after * 14);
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
  // lean of x and narrowed by that of y, then a space of the paragraph at 6.5.
  EXPECT_NEAR(rects[0].x, 4 * 7 + 7 + (0.15f - 0.06f) * 14 + 6.5f, 1e-3);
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
