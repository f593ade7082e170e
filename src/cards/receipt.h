#pragma once
// The receipt card: the playlist as a till receipt from a record shop. A
// header column on the left (receipt number, register line, title, vibe and
// status) lies straight on whatever the panel drew; a strip of thermal
// paper on the right, turned slightly and taped on, carries the printed
// receipt in a monospace font. Every length scales by k = height / 184.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// Columns: East Asian wide characters take two, everything else one.
int column_width(char32_t c);
size_t text_columns(std::string_view text);
// The text when it fits n columns, else its longest prefix that leaves a
// column for "…", trailing white space dropped, then "…".
std::string truncate_to_columns(std::string_view text, size_t n);
// left, spaces, right: exactly n columns when both fit, the right text
// whole and at least one space between.
std::string pad_two_columns(std::string_view left, std::string_view right, size_t n);

// A fitted text and its laid-out height.
struct FittedText {
  TextLayoutPtr layout;
  float height = 0;
};
// The text wrapped in the width, kept when it takes at most max_lines and
// is no wider than the width (plus half a unit).
std::optional<FittedText> try_layout_within_lines(Typesetter& typesetter, std::string_view text, TextStyle style,
                                                  float width, uint32_t max_lines);
// The whole text, else (when allowed) the longest "…" form found by halving
// the kept length.
std::optional<FittedText> fit_text_with_ellipsis(Typesetter& typesetter, std::string_view text, TextStyle style,
                                                 float width, uint32_t max_lines, bool ellipsis);
// Narrows a wrapped layout in 12k steps, by less than 40 % of the width,
// while the text keeps its line count.
FittedText balance_layout_lines(Typesetter& typesetter, std::string_view text, TextStyle style, float width, float k,
                                FittedText fitted);

// Where the receipt's parts lie for a card rect.
struct ReceiptGeometry {
  float k = 1;
  RectF paper;  // runs off the card's top, right and bottom
  RectF panel;  // the header column
  float tilt = 0;       // turns
  float fold_y = 0;
  float tape_turns = 0;
  float print_left = 0;
  float cwid = 0;  // one monospace column
  size_t cols = 12;
  float text_width = 0;
};
ReceiptGeometry receipt_geometry(Typesetter& typesetter, const RectF& rect, uint32_t seed);

enum class ReceiptState : uint8_t { Failed, Playing, OnHold, NothingChosen };
ReceiptState receipt_state(const CardData& data);
std::string_view receipt_stamp_text(ReceiptState state);
// The stamp's colour: the darkened status colour for a failed card or one
// with a chosen song whose status colour is vivid, else the darkened
// first palette colour.
Rgba receipt_stamp_colour(const CardData& data);

// The five-row window of songs around the chosen one.
struct ReceiptWindow {
  size_t first = 0, shown = 0, above = 0, below = 0;
};
ReceiptWindow receipt_window(size_t song_count, std::optional<uint64_t> chosen);
// "07 TITLE ..... SINGER", exactly cols columns while a dot remains.
std::string receipt_song_row(size_t index, std::string_view name, std::string_view singer, size_t cols);
// "RAINY DAY": the caption's first clause's first three words, upper-cased.
std::string receipt_street(std::string_view caption, size_t cols);

// The header column's fitted texts, kept per thread for the last four
// cards: fitting them costs many layouts.
struct ReceiptHeader {
  std::optional<FittedText> title, vibe, status;
  bool show_icon = true;
};
const ReceiptHeader& receipt_header(Typesetter& typesetter, float width, float height, float k,
                                    std::string_view title, std::string_view vibe, std::string_view status);
// How many headers the cache holds and how many were fitted (for tests).
size_t receipt_header_cache_size();
uint64_t receipt_header_fits();
void clear_receipt_header_cache();

void draw_receipt_prelude(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
