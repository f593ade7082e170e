#pragma once
// The setlist card: a view from above onto a stage floor with the
// playlist written out as a handwritten setlist taped to it. Planks, a
// spotlight in the first palette colour, dust, spike marks, a guitar cable
// and two picks; the sheet with its folds, stains, date, energy zigzag,
// title, caption and the numbered song list (played songs struck, the
// chosen one circled, an encore, pencil notes); the request on a torn note
// and the status on gaffer tape. Drawn in the rect's own units.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

struct SetlistCardArgs {
  const RectF& rect;
  Canvas& canvas;
  const CardData& data;
};

// One line of the list.
struct SetlistRow {
  enum class Kind : uint8_t { Song, PlayedRange, More, Encore };
  Kind kind = Kind::Song;
  size_t value = 0;  // the song index, the played count or the count left out
  friend bool operator==(const SetlistRow&, const SetlistRow&) = default;
};

// What follows a song on its line.
struct SongMark {
  enum class Kind : uint8_t { Plain, Note, Segue, Opener, Finale, Bolt };
  Kind kind = Kind::Plain;
  std::string_view note;  // Note's text
  friend bool operator==(const SongMark&, const SongMark&) = default;
};

// How many lines a column holds in the list's height (at least 2).
size_t setlist_rows_per_column(float list_height);
// The rows for the songs, fitted to two columns of rows_per_column: played
// songs folded into one line and songs before the encore cut to "… +M
// more" when the list is too long; at most 2 x rows_per_column rows.
std::vector<SetlistRow> setlist_rows(size_t song_count, std::optional<uint64_t> chosen, size_t rows_per_column);
// One mark per song; none for an empty list.
std::vector<SongMark> setlist_marks(const CardData& data);
// "~¾ hr", "~1 hr", "~1¼ hrs": 3.9 minutes a song in quarters of an hour.
std::string setlist_running_time(size_t song_count);
std::string setlist_summary(const CardData& data);
// The request note's torn paper is one line (28) or two (40) high.
float setlist_note_height(Typesetter& typesetter, std::string_view label, float note_width);

// The props and ink routines; angles in turns, clockwise.
void draw_tape_strip(Canvas& canvas, Point centre, float length, float width, float turns, const Rgba& colour,
                     uint32_t seed);
void draw_spike_mark(Canvas& canvas, Point centre, float turns, const Rgba& colour, uint32_t seed);
void draw_guitar_pick(Canvas& canvas, Point centre, float turns, const Rgba& colour,
                      std::optional<std::string_view> text);
// The text twice, 0.45 apart, on one line in the box; its width, at most
// the box's.
float draw_ink_text(Canvas& canvas, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour,
                    TextAlign align = TextAlign::Leading);
// A wrapping layout in the box whose overflow ends in "…".
TextLayoutPtr make_trimmed_layout(Typesetter& typesetter, std::string_view text, TextStyle style, float width,
                                  float height);

// The guitar cable's path for a card width, kept per thread.
const Geometry& setlist_cable(float card_width);
size_t setlist_cable_builds();  // paths built on this thread so far

void draw_setlist_songs(Canvas& canvas, const RectF& sheet, const CardData& data);
void draw_setlist_card(const SetlistCardArgs& args);

}  // namespace velka
