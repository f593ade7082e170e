#include "md/markdown_layout.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "math/math_parser.h"
#include "math/math_symbols.h"
#include "math/unicode_class.h"

namespace velka {
namespace {

constexpr TextStyle kBody = text_style(13);
constexpr uint8_t kWeight500 = 1;
constexpr uint8_t kWeight600 = 2;

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

float layout_height(const TextLayout& layout) {
  std::optional<TextMetrics> m = layout.metrics();
  return m ? m->height : 0;
}

struct PlacedChar {
  char32_t cp = 0;
  uint32_t pos = 0;  // in UTF-16 code units of the layout's text
};

std::vector<PlacedChar> placed_chars(std::string_view text, uint32_t start) {
  std::vector<PlacedChar> out;
  uint32_t pos = start;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = next_code_point(text, i);
    out.push_back({cp, pos});
    pos += cp >= 0x10000 ? 2 : 1;
  }
  return out;
}

bool is_latin_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How far a slanted letter's ink reaches out of its advance: before its
// start (a tail to the left) and past its end (its top to the right).
struct Lean {
  float before = 0, after = 0;
};
Lean lean_of(Typesetter& ts, char32_t letter, TextStyle slanted) {
  std::string text;
  append_utf8(text, letter);
  const TextInk ink = ts.measure_text_ink(text, slanted);
  return {std::max(-ink.left, 0.0f), std::max(ink.right - ink.width, 0.0f)};
}

TextStyle slanted_of(TextStyle upright) {
  return text_style(upright.size(), upright.family(), upright.weight_step(), true);
}

// Sets italic on every run of ASCII letters of a formula's text, so Latin
// variables slant while digits, operators and Greek stay upright.
void slant_latin_letters(TextLayout& layout, const std::vector<PlacedChar>& chars) {
  uint32_t run_start = 0, run_length = 0;
  auto close_run = [&] {
    if (run_length) layout.set_italic({run_start, run_length}, true);
    run_length = 0;
  };
  for (const PlacedChar& c : chars) {
    if (is_latin_letter(c.cp)) {
      if (!run_length) run_start = c.pos;
      ++run_length;
    } else {
      close_run();
    }
  }
  close_run();
}

// A formula's text spaces its operators as "x + y". A slanted letter's ink
// leans out of its advance, its top into the space before the operator, so
// that gap looks narrower than the one after it. That space is given the
// width that makes the two gaps, from ink to ink, alike; the space after the
// operator and everything without a slanted letter before an operator keep
// their widths (a leading minus has no space; letters side by side keep
// their advances).
// The ink of one character of a formula, slanted when it is a Latin letter.
TextInk ink_in_formula(Typesetter& ts, char32_t c, TextStyle upright) {
  std::string text;
  append_utf8(text, c);
  return ts.measure_text_ink(text, is_latin_letter(c) ? slanted_of(upright) : upright);
}

// When chars[i] is the space before an operator (" + "), gives it the width
// that makes the gaps either side of the operator alike from ink to ink.
// `past` is how far the ink before the space reaches into it (a slanted
// letter's top), or less than nothing where empty room stands before it (a
// raised script's own margin).
void even_space_before_operator(Typesetter& ts, TextLayout& layout, const std::vector<PlacedChar>& chars, size_t i,
                                TextStyle upright, float past) {
  const size_t n = chars.size();
  auto is_space = [&](size_t k) { return k < n && chars[k].cp == U' '; };
  if (!is_space(i) || i + 1 >= n) return;
  const char32_t op = chars[i + 1].cp;
  if (op == U' ' || is_alphanumeric(op)) return;
  if (i + 2 < n && !is_space(i + 2)) return;
  const float space = ts.measure_text(" ", upright);
  float width = space + past;
  if (i + 3 < n && !is_space(i + 3)) {
    // Ink to ink: the gap after runs from the operator's ink over the
    // space to the next character's ink.
    const TextInk o = ink_in_formula(ts, op, upright), next = ink_in_formula(ts, chars[i + 3].cp, upright);
    const float after = (o.width - o.right) + space + next.left;
    width = after + past - o.left;
  }
  if (std::abs(width - space) > 0.01f) layout.set_blank({chars[i].pos, 1}, std::max(width, 0.0f));
}

// A formula's text spaces its operators as "x + y". A slanted letter's ink
// leans out of its advance, its top into the space before the operator, so
// that gap looks narrower than the one after it. That space is given the
// width that makes the two gaps, from ink to ink, alike; the space after the
// operator and everything without a slanted letter before an operator keep
// their widths (a leading minus has no space; letters side by side keep
// their advances).
void even_gaps_after_slanted_letters(Typesetter& ts, TextLayout& layout, const std::vector<PlacedChar>& chars,
                                     TextStyle upright) {
  for (size_t i = 1; i < chars.size(); ++i) {
    if (!is_latin_letter(chars[i - 1].cp)) continue;
    const TextInk letter = ink_in_formula(ts, chars[i - 1].cp, upright);
    even_space_before_operator(ts, layout, chars, i, upright, letter.right - letter.width);
  }
}

// A formula's powers come as superscript characters ('x²', 'xⁿ⁺¹'), which
// fonts draw small and against their base. Each run of them is set as the
// display layout sets a superscript: the characters they stand for at the
// script size, raised over the base, clear of its slanted ink by a little;
// the characters stay in the text as blank room that wide.
void raise_superscripts(Typesetter& ts, TextLayout& layout, const std::vector<PlacedChar>& chars, TextStyle math,
                        std::vector<InlineScript>& out) {
  const float s = math.size();
  const MathLayoutContext ctx{ts, s};
  const float ss = 0.7f * s;
  // The base is an ordinary glyph: 0.72 of the size above the baseline.
  const float rise = std::max(0.42f * s, 0.72f * s - 0.3f * ss);
  const TextStyle slanted = slanted_of(math);
  size_t i = 0;
  while (i < chars.size()) {
    if (!from_superscript_char(chars[i].cp)) {
      ++i;
      continue;
    }
    const size_t first = i;
    std::string plain;
    for (; i < chars.size(); ++i) {
      std::optional<char32_t> c = from_superscript_char(chars[i].cp);
      if (!c) break;
      append_utf8(plain, *c);
    }
    float lead = 0.04f * s;
    if (first > 0 && is_latin_letter(chars[first - 1].cp)) lead += lean_of(ts, chars[first - 1].cp, slanted).after;
    InlineScript script;
    script.box = layout_math(ctx, parse_math(plain), ss);
    const uint32_t end = i < chars.size() ? chars[i].pos : chars[i - 1].pos + 1;
    script.range = {chars[first].pos, end - chars[first].pos};
    if (!layout.set_blank(script.range, lead + script.box.width + 0.04f * s)) continue;
    // The script ends in a margin of its own and its last character's side
    // bearing, both empty room before a space that follows: the space before
    // an operator ("b² − 4ac") takes them in, so the operator stands evenly.
    const char32_t last = from_superscript_char(chars[i - 1].cp).value_or(U' ');
    const TextInk ink = ink_in_formula(ts, last, text_style(ss, math.family(), math.weight_step()));
    even_space_before_operator(ts, layout, chars, i, math, -(0.04f * s + ink.width - ink.right));
    // Placed once the layout is whole: x and baseline hold the offsets.
    script.x = lead;
    script.baseline = -rise;
    out.push_back(std::move(script));
  }
}

// Moves each script from its offsets to its place in the laid-out text.
void place_scripts(const TextLayout& layout, std::vector<InlineScript>& scripts) {
  const std::vector<LineMetrics> lines = layout.line_metrics();
  std::erase_if(scripts, [&](InlineScript& script) {
    const std::vector<RectF> rects = layout.hit_test_range(script.range);
    if (rects.empty()) return true;
    uint32_t end = 0;
    float baseline = 0;
    for (const LineMetrics& line : lines) {
      baseline = line.baseline;
      end += line.length;
      if (script.range.start < end) break;
    }
    script.x += rects.front().x;
    script.baseline += rects.front().y + baseline;
    return false;
  });
}

// The style a run's own text is drawn in.
TextStyle run_style(const MarkdownRun& run, TextStyle base) {
  const uint8_t weight = run.bold ? kWeight600 : base.weight_step();
  if (run.code) return text_style(base.size() - 1, FontFamily::CascadiaMono, weight);
  if (run.math) return text_style(base.size() + 1, FontFamily::CambriaMath, weight);
  return text_style(base.size(), base.family(), weight);
}

// A formula stands in its sentence as a word does, with the sentence's
// spaces either side of it. A slanted letter at its edge leans its ink into
// such a space ('4ac says': the top of the c into the space before 'says'),
// so the space is widened by that ink and the words keep a whole space
// between them, from ink to ink. A space under a line (struck or linked
// text) keeps its width, as the line runs over glyphs only.
void keep_spaces_around_formulas(Typesetter& ts, TextLayout& layout, const MarkdownRuns& runs, TextStyle base) {
  std::vector<uint32_t> starts;
  uint32_t pos = 0;
  for (const MarkdownRun& run : runs) {
    starts.push_back(pos);
    pos += static_cast<uint32_t>(utf16_length(run.text));
  }
  // The extra width of each space, by its position.
  std::vector<std::pair<uint32_t, float>> widened;
  auto widen = [&](const MarkdownRun& beside, uint32_t at, float by) {
    if (!(by > 0) || beside.strike || beside.link) return;
    for (auto& [p, w] : widened)
      if (p == at) {
        w += by;
        return;
      }
    widened.push_back({at, by});
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    const MarkdownRun& run = runs[r];
    if (!run.math || run.strike || run.text.empty()) continue;
    const std::u32string chars = to_scalars(run.text);
    const TextStyle slanted = slanted_of(run_style(run, base));
    if (r > 0 && runs[r - 1].text.ends_with(' ') && is_latin_letter(chars.front()))
      widen(runs[r - 1], starts[r] - 1, lean_of(ts, chars.front(), slanted).before);
    if (r + 1 < runs.size() && runs[r + 1].text.starts_with(' ') && is_latin_letter(chars.back()))
      widen(runs[r + 1], starts[r + 1], lean_of(ts, chars.back(), slanted).after);
  }
  for (const auto& [at, by] : widened) {
    // The space is its run's: the paragraph's, bold or not, or a code span's.
    size_t r = 0;
    while (r + 1 < runs.size() && starts[r + 1] <= at) ++r;
    layout.set_blank({at, 1}, ts.measure_text(" ", run_style(runs[r], base)) + by);
  }
}

MathNode split_at_top_level_commas(MathNode tree) {
  if (tree.kind != MathNode::Kind::Row) return tree;
  std::vector<MathNode> lines;
  std::vector<MathNode> current;
  auto end_line = [&] {
    if (!current.empty()) lines.push_back(MathNode::row(std::move(current)));
    current.clear();
  };
  for (MathNode& item : tree.items) {
    if (item.kind == MathNode::Kind::Space) continue;
    if (item.kind == MathNode::Kind::Symbol && item.text == "," && item.math_class == MathClass::Punctuation) {
      end_line();
      continue;
    }
    current.push_back(std::move(item));
  }
  end_line();
  if (lines.size() >= 2) return MathNode::matrix(std::move(lines));
  if (lines.size() == 1) return std::move(lines.front());
  return MathNode::row();
}

MathBox layout_display_math(Typesetter& ts, std::string_view source) {
  constexpr float kSize = 16;
  MathNode tree = parse_math(source);
  MathLayoutContext ctx{ts, kSize};
  MathBox box = layout_math(ctx, tree, kSize);
  if (box.width <= kMarkdownColumnWidth) return box;
  tree = split_at_top_level_commas(std::move(tree));
  box = layout_math(ctx, tree, kSize);
  if (box.width <= kMarkdownColumnWidth) return box;
  float size = std::max(kMarkdownColumnWidth * kSize / box.width, 10.0f);
  MathLayoutContext small{ts, size};
  return layout_math(small, tree, size);
}

std::optional<MarkdownTextLayout> build_text_layout(Typesetter& ts, const MarkdownRuns& runs, TextStyle base,
                                                    float max_width, bool in_sentence);

std::optional<LaidOutBlock> text_block(Typesetter& ts, const MarkdownRuns& runs, TextStyle style, float text_x,
                                       float gap) {
  auto built = build_markdown_text_layout(ts, runs, style, kMarkdownColumnWidth - text_x);
  if (!built) return std::nullopt;
  LaidOutBlock b;
  b.kind = LaidOutBlock::Kind::Text;
  b.height = layout_height(*built->layout);
  b.gap = gap;
  b.text_x = text_x;
  // Links keep their colour whatever colour the painter draws the text in.
  for (const LinkRange& link : built->links)
    built->layout->set_colour({link.start, link.length}, Rgba{0.392f, 0.824f, 1, 1});
  b.layout = std::move(built->layout);
  b.links = std::move(built->links);
  b.scripts = std::move(built->scripts);
  for (InlineScript& script : b.scripts) script.x += text_x;
  return b;
}

std::optional<LaidOutBlock> table_block(Typesetter& ts, const MarkdownBlock& block) {
  size_t columns = 1;
  for (const auto& row : block.rows) columns = std::max(columns, row.size());
  std::vector<float> widths(columns, 0);
  for (size_t r = 0; r < block.rows.size(); ++r) {
    TextStyle style = text_style(13, FontFamily::SegoeUi, r == 0 ? kWeight500 : 0);
    for (size_t c = 0; c < block.rows[r].size(); ++c) {
      std::string plain;
      for (const MarkdownRun& run : block.rows[r][c]) plain += run.text;
      float measure = 16;
      if (auto layout = ts.make_text_layout(plain, style, TextAlign::Leading, 4096, 200, false)) {
        if (auto m = (*layout)->metrics()) measure += m->width_including_trailing_whitespace;
      }
      widths[c] = std::max(widths[c], measure);
    }
  }
  float sum = 0;
  for (float w : widths) sum += w;
  if (sum > kMarkdownColumnWidth)
    for (float& w : widths) w *= kMarkdownColumnWidth / sum;

  LaidOutBlock b;
  b.kind = LaidOutBlock::Kind::Table;
  b.gap = 10;
  const MarkdownRuns empty;
  for (size_t r = 0; r < block.rows.size(); ++r) {
    TextStyle style = text_style(13, FontFamily::SegoeUi, r == 0 ? kWeight500 : 0);
    std::vector<TextLayoutPtr> row;
    float tallest = 0;
    for (size_t c = 0; c < columns; ++c) {
      const MarkdownRuns& runs = c < block.rows[r].size() ? block.rows[r][c] : empty;
      auto built = build_text_layout(ts, runs, style, widths[c] - 16, false);
      if (!built) return std::nullopt;
      tallest = std::max(tallest, layout_height(*built->layout));
      row.push_back(std::move(built->layout));
    }
    b.cells.push_back(std::move(row));
    b.row_heights.push_back(tallest + 10);
    b.height += tallest + 10;
  }
  b.column_widths = std::move(widths);
  return b;
}

}  // namespace

bool is_clickable_url(std::string_view url) {
  return starts_with_ascii_ci(url, "http://") || starts_with_ascii_ci(url, "https://");
}

namespace {

// in_sentence: the text is as wide as its layout makes it, so its formulas'
// powers can be set as scripts and the spaces beside them widened. A table
// cell is not: its column is as wide as its characters measure, and it keeps
// those widths.
std::optional<MarkdownTextLayout> build_text_layout(Typesetter& ts, const MarkdownRuns& runs, TextStyle base,
                                                    float max_width, bool in_sentence) {
  std::string text;
  for (const MarkdownRun& run : runs) text += run.text;
  auto made = ts.make_text_layout(text, base, TextAlign::Leading, std::max(max_width, 10.0f), 100000, true);
  if (!made) return std::nullopt;
  MarkdownTextLayout out;
  out.layout = std::move(*made);
  TextLayout& layout = *out.layout;
  uint32_t pos = 0;
  for (const MarkdownRun& run : runs) {
    uint32_t length = static_cast<uint32_t>(utf16_length(run.text));
    TextRange range{pos, length};
    if (length) {
      // A property the engine refuses is skipped; the layout stays usable.
      if (run.bold) layout.set_weight(range, 600);
      if (run.italic) layout.set_italic(range, true);
      if (run.code) {
        layout.set_family(range, FontFamily::CascadiaMono);
        layout.set_size(range, base.size() - 1);
      }
      if (run.math) {
        layout.set_family(range, FontFamily::CambriaMath);
        layout.set_size(range, base.size() + 1);
        const std::vector<PlacedChar> chars = placed_chars(run.text, pos);
        slant_latin_letters(layout, chars);
        // A struck formula keeps its spaces and its superscript characters:
        // the line runs through text only.
        if (!run.strike) {
          const TextStyle math = run_style(run, base);
          even_gaps_after_slanted_letters(ts, layout, chars, math);
          if (in_sentence) raise_superscripts(ts, layout, chars, math, out.scripts);
        }
      }
      if (run.strike) layout.set_strikethrough(range, true);
      if (run.link) layout.set_underline(range, true);
    }
    if (run.link && run.url && is_clickable_url(*run.url)) out.links.push_back({pos, length, *run.url});
    pos += length;
  }
  if (in_sentence) {
    keep_spaces_around_formulas(ts, layout, runs, base);
    place_scripts(layout, out.scripts);
  }
  return out;
}

}  // namespace

std::optional<MarkdownTextLayout> build_markdown_text_layout(Typesetter& ts, const MarkdownRuns& runs, TextStyle base,
                                                             float max_width) {
  return build_text_layout(ts, runs, base, max_width, true);
}

std::optional<LaidOutBlock> layout_markdown_block(Typesetter& ts, const MarkdownBlock& block) {
  using K = MarkdownBlock::Kind;
  switch (block.kind) {
    case K::Paragraph: return text_block(ts, block.runs, kBody, 0, 8);
    case K::Heading: {
      float size = block.level == 1 ? 17.0f : block.level == 2 ? 15.5f : 14.0f;
      return text_block(ts, block.runs, text_style(size, FontFamily::SegoeUi, kWeight600), 0, 6);
    }
    case K::ListItem: {
      float text_x = static_cast<float>(block.indent) * 16 + (block.marker == "•" ? 14 : 20);
      auto b = text_block(ts, block.runs, kBody, text_x, 5);
      if (b) b->marker = block.marker;
      return b;
    }
    case K::Quote: {
      auto b = text_block(ts, block.runs, kBody, 14, 8);
      if (b) b->bar = true;
      return b;
    }
    case K::Code: {
      auto made = ts.make_text_layout(block.text, text_style(12.5f, FontFamily::CascadiaMono), TextAlign::Leading, 444,
                                      100000, true);
      if (!made) return std::nullopt;
      LaidOutBlock b;
      b.kind = LaidOutBlock::Kind::Code;
      b.height = layout_height(**made) + 20;
      b.gap = 10;
      b.layout = std::move(*made);
      return b;
    }
    case K::Math: {
      LaidOutBlock b;
      b.kind = LaidOutBlock::Kind::Math;
      b.formula = layout_display_math(ts, block.source);
      b.height = b.formula.ascent + b.formula.descent + 8;
      b.gap = 8;
      return b;
    }
    case K::Rule: {
      LaidOutBlock b;
      b.kind = LaidOutBlock::Kind::Rule;
      b.height = 9;
      b.gap = 8;
      return b;
    }
    case K::Table: return table_block(ts, block);
  }
  return std::nullopt;
}

std::vector<LaidOutBlock> layout_markdown(Typesetter& ts, std::string_view text) {
  std::vector<MarkdownBlock> blocks = parse_markdown_blocks(text);
  std::vector<LaidOutBlock> out;
  out.reserve(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i == 0 && blocks[i].kind == MarkdownBlock::Kind::Heading && blocks[i].level == 1) continue;
    if (auto b = layout_markdown_block(ts, blocks[i])) out.push_back(std::move(*b));
  }
  return out;
}

}  // namespace velka
