#pragma once
// Parsed markdown laid out for the 468-px text column of the panels: text
// layouts with their fonts and decorations, code, display formulas and
// measured tables, each block with its height and the gap below it. Pure
// arithmetic over a typesetter, recomputed on every paint.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/text_layout.h"
#include "math/math_layout.h"
#include "md/markdown.h"

namespace velka {

inline constexpr float kMarkdownColumnWidth = 468;

// A clickable link inside a text layout, in UTF-16 code units.
struct LinkRange {
  uint32_t start = 0;
  uint32_t length = 0;
  std::string url;
};

// The superscript of an inline formula, set as a display formula sets its
// own: smaller, raised and clear of its base, over the blank room its
// characters keep in the text. x is where the box starts and baseline that
// of its line, from the top left of the block.
struct InlineScript {
  TextRange range;  // its characters in the text's layout
  MathBox box;
  float x = 0, baseline = 0;
};

// One block ready to paint; `kind` says which fields are in use:
//   Text   layout, links, scripts, marker, text_x, bar (paragraphs, headings, quotes, list items)
//   Code   layout
//   Math   formula
//   Rule   -
//   Table  cells (rows of per-column layouts), column_widths, row_heights
struct LaidOutBlock {
  enum class Kind : uint8_t { Text = 0, Code, Math, Rule, Table };

  Kind kind = Kind::Text;
  float height = 0;
  float gap = 0;

  TextLayoutPtr layout;
  std::vector<LinkRange> links;
  std::vector<InlineScript> scripts;
  std::optional<std::string> marker;
  float text_x = 0;
  bool bar = false;

  MathBox formula;

  std::vector<std::vector<TextLayoutPtr>> cells;
  std::vector<float> column_widths;
  std::vector<float> row_heights;
};

struct MarkdownTextLayout {
  TextLayoutPtr layout;
  std::vector<LinkRange> links;
  std::vector<InlineScript> scripts;  // placed from the layout's top left
};

// The runs as one wrapping layout of at most max_width (at least 10), with
// each run's style set on its range; nothing when the layout cannot be made.
std::optional<MarkdownTextLayout> build_markdown_text_layout(Typesetter& ts, const MarkdownRuns& runs, TextStyle base,
                                                             float max_width);

// One block, or nothing when a text layout cannot be made.
std::optional<LaidOutBlock> layout_markdown_block(Typesetter& ts, const MarkdownBlock& block);

// Every block of the text; a leading level-1 heading is left out (the panels
// show their own title), and so is any block that cannot be laid out.
std::vector<LaidOutBlock> layout_markdown(Typesetter& ts, std::string_view text);

// True for an http or https URL (the scheme in any case): only those links
// can be clicked.
bool is_clickable_url(std::string_view url);

}  // namespace velka
