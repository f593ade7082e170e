#pragma once
// The magazine card: the playlist as the cover of a music monthly, with a
// masthead, issue block, a banner with the request, the title as the cover
// story, track bars, artist names with teasers, a barcode plate and a price
// burst that tells the play position. Drawn straight in the rect's units
// over whatever lies beneath the card; every variation comes from the title
// hash.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bounded_cache.h"
#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

std::string_view magazine_masthead(uint32_t seed);
uint32_t magazine_issue(uint32_t seed);  // 10 to 99
uint32_t magazine_price(uint32_t seed);  // 12, 15, 18, 20 or 25
uint32_t magazine_volume(uint32_t seed);  // 1 to 9
std::pair<std::string_view, std::string_view> magazine_tagline(uint32_t seed);
std::string_view magazine_teaser(uint32_t seed, uint32_t name);
// Radians, negative: the burst leans back by 8 to 11.4 degrees.
float magazine_burst_angle(uint32_t seed);
// "9 123456 12345".
std::string magazine_barcode_digits(uint32_t seed);

// The spine: "NAME  ·  ISSUE 042  ·  MARCH 2025", or the short form when
// that is wider than 140.
std::string magazine_spine_text(Typesetter& typesetter, const CardData& data);
// "UNTIL 21 MAR": two weeks after the playlist was made, on this machine's
// clock; a time past the calendar's range shows its end rather than
// failing.
std::string magazine_until_text(const CardTime& made_at);
// The status without a trailing " · N of M" position.
std::string_view magazine_status_text(std::string_view status);
// The status text's colour: the status colour itself for a failed card, else
// white.
Rgba magazine_status_colour(const CardData& data);
// The dark or white ink that reads on the colour.
Rgba magazine_ink(const Rgba& c);

// The track bars: one per song, thinned to groups of songs when more would
// not fit the strip apart.
struct MagazineBar {
  RectF rect;
  enum class State : uint8_t { Ahead, Played, Current } state = State::Ahead;
};
std::vector<MagazineBar> magazine_bars(float left, float top, size_t song_count, std::optional<uint64_t> song_index);
inline constexpr size_t kMagazineMaxBars = 128;

// The names column: the playing singer first, then the first distinct
// artists, two at most; and the line after them.
std::vector<std::string> magazine_names(const CardData& data);
std::string magazine_more_line(size_t song_count, size_t artists, size_t names_shown);

// The cover story's fitted texts for one (title, caption) pair.
struct CoverLines {
  std::string headline;
  std::string deck;
  float headline_size = 28;
  uint32_t headline_lines = 1;
  uint32_t deck_lines = 1;
  float deck_width = 194;
};
CoverLines fit_magazine_coverlines(Typesetter& typesetter, std::string_view title, std::string_view caption);
// The prefix up to break i, its trailing separators dropped, and "…".
std::string find_title_break(std::string_view text, const std::vector<size_t>& breaks, size_t i);
// White-space offsets, else every character boundary after the first.
std::vector<size_t> coverline_breaks(std::string_view text);

// The headline's last word (the last third of a single word, two UTF-16
// units at least) in UTF-16 units; empty for a shortened headline.
TextRange magazine_accent_range(std::string_view headline);

// The last sixteen fits of this thread, oldest first.
struct CoverLineKey {
  std::string title, caption;
  bool operator==(const CoverLineKey&) const = default;
};
using CoverLineCache = BoundedCache<CoverLineKey, CoverLines, 16>;
CoverLineCache& coverline_cache();

void draw_magazine_card(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
