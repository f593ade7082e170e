#pragma once
// The cassette card: a smoked cassette on the left whose reels carry as
// much tape as the chosen song's place on its side implies, its label with
// counter, level meter and status ribbon, and the folded J-card on the
// right with both sides' track lists and counter readings. The playlist has
// no song lengths, so each song gets one from the title hash and the tape
// (C-60, C-90 or C-120), the counters and the reels follow from those.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/card_data.h"
#include "cards/card_helpers.h"
#include "gfx/canvas.h"

namespace velka {

struct CassetteTape {
  std::vector<float> song_seconds;  // 165 to 305 s each
  size_t side_a_count = 0;          // ceil(n / 2); side B holds the rest
  uint32_t cassette_minutes = 60;   // each side holds half of it
};
CassetteTape cassette_tape(const CardData& data);

// Where a point of the 408 x 184 design lands in the card rect: positions
// and box sizes scale by sx and sy, radii, widths and fonts by k.
struct CassettePlacement {
  float x = 0, y = 0, sx = 1, sy = 1, k = 1;
  Point at(float dx, float dy) const { return {x + dx * sx, y + dy * sy}; }
  RectF box(float dx, float dy, float w, float h) const { return {x + dx * sx, y + dy * sy, w * sx, h * sy}; }
};
CassettePlacement cassette_placement(const RectF& rect);

// The chosen song, only an index below the song count.
std::optional<size_t> cassette_chosen(const CardData& data);
// The share of the side's tape past the head with the chosen song half
// played, 0 to 1.
float cassette_side_progress(const CassetteTape& tape, std::optional<size_t> chosen);
// The supply and take-up packs: their areas grow linearly with the tape
// they hold, from the bare hub (12) to the full reel (36).
std::array<float, 2> cassette_reel_radii(float progress);
// The hub of reel 0 (supply) or 1 (take-up) in turns.
float cassette_hub_turns(uint32_t seed, int reel, float progress);

// The counter (000 to 999 over one side) at the start of song i.
std::string cassette_counter_reading(const CassetteTape& tape, size_t song);
// A side's running time, "23:05".
std::string cassette_side_total(const CassetteTape& tape, bool side_b);

// The J-card's rows: songs in order with the side break (none) before the
// first song of side B when there is one.
using CassetteRow = std::optional<size_t>;
std::vector<CassetteRow> cassette_rows(const CassetteTape& tape);
// The first row shown: two rows of context above the chosen song, backed up
// so that eight lines are filled, never the side break.
size_t cassette_first_row(std::span<const CassetteRow> rows, std::optional<size_t> chosen);
// The rows that fit the list's eight lines (the chosen song takes two) and
// their tops.
struct CassetteShownRow {
  CassetteRow row;
  float y = 0;
};
std::vector<CassetteShownRow> cassette_shown_rows(std::span<const CassetteRow> rows, size_t first,
                                                  std::optional<size_t> chosen);

// "12 SONGS · 7 ARTISTS · 47′", or "12 SONGS · 47 MIN" when that is too wide.
std::string cassette_totals_text(Typesetter& typesetter, std::span<const CardSong> songs, const CassetteTape& tape,
                                 float k);
// The request label on one line, else split at the last space that fits.
std::vector<std::string> cassette_label_lines(Typesetter& typesetter, std::string_view label, float k);
// The ribbon's upper-cased status in Bahnschrift 10k with 0.8k spacing,
// at most 186k wide: smaller, or on two lines, rather than cut.
SpacedSentence cassette_ribbon_text(Typesetter& typesetter, std::string_view status, float k);

struct CassetteCardArgs {
  Canvas& canvas;
  const CassettePlacement& place;
  const CardData& data;
  const std::array<float, 2>& reel_radii;
  const CassetteTape& tape;
  bool on_side_b = false;
  std::optional<size_t> chosen;
  Rgba palette_dark;
  float side_progress = 0;
};

// The prelude: tape, progress, reels and the clip inset by 2k, then the card.
void draw_cassette_prelude(Canvas& canvas, const RectF& rect, const CardData& data);
void draw_cassette_card(const CassetteCardArgs& args);

}  // namespace velka
