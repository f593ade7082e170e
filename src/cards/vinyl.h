#pragma once
// The vinyl card: a turntable seen from above, a record pulled half out of
// its sleeve on the right, the tonearm showing the play state and the shown
// side's track list on the left. The dispatcher's prelude works out the
// geometry, the side, the fitted titles and the groove bands; the painter
// draws from them and the card data alone.

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bounded_cache.h"
#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// Positions in canvas units for the card rect; k = rect height / 184.
struct VinylLayout {
  RectF sleeve;       // the record sleeve, a square at the right
  RectF list;         // the track-list column at the left
  RectF footer;       // the status line along the bottom
  Point pivot;        // the tonearm's pivot
  Point knob;         // the speed knob's centre
  float k = 1;
  Point centre;       // the record's centre, 50k left of the sleeve
  float disc_radius = 70;
  float label_radius = 35;
  float outer_groove = 67.5f;
  float inner_groove = 41.5f;
  float arm_length = 90;
};
VinylLayout vinyl_layout(const RectF& rect);

// Side A holds the first ceil(n / 2) songs, side B the rest; side B shows
// only while its song is the playing one.
struct VinylSide {
  char32_t letter = U'A';
  size_t half = 0;  // the side-A count
  size_t start = 0, end = 0;
};
VinylSide vinyl_side(size_t song_count, std::optional<uint64_t> playing_index);

// The sleeve title and the label text fitted to their room, with what the
// label's arc text needs. Built once per (title, scale) and shared.
struct VinylTitleFit {
  std::string sleeve_title;
  float sleeve_size = 23;
  std::string label_text;
  float label_size = 9.5f;
  std::vector<float> label_advances;    // Georgia 700 at the label size, one per character
  std::vector<float> imprint_advances;  // "VELKA RECORDS", Bahnschrift 600 at 9
};
std::shared_ptr<const VinylTitleFit> fit_vinyl_titles(Typesetter& typesetter, std::string_view title, float k);

// The last sixteen fits of this thread, oldest first, by title and the exact
// scale. Text measurements belong to the drawing device: clear it when the
// device is rebuilt (clear_card_caches, draw_card.h).
struct VinylFitKey {
  std::string title;
  uint32_t k_bits = 0;
  VinylFitKey(std::string_view t, float k) : title(t), k_bits(std::bit_cast<uint32_t>(k)) {}
  bool operator==(const VinylFitKey&) const = default;
};
using VinylFitCache = BoundedCache<VinylFitKey, std::shared_ptr<const VinylTitleFit>, 16>;
VinylFitCache& vinyl_fit_cache();

// The fit for the title, from this thread's cache or made and kept there.
std::shared_ptr<const VinylTitleFit> cached_vinyl_titles(Typesetter& typesetter, std::string_view title, float k);

// The groove bands of the side's songs from the outer groove inward: one
// radius more than songs, song j of the side between radii j and j + 1,
// each band's width weighted by the title hash.
std::vector<float> vinyl_groove_radii(const VinylLayout& layout, uint32_t seed, size_t start, size_t end);

// The sleeve's catalogue number: the title's initials and a four-digit
// number from the title hash, "MX-0042".
std::string vinyl_catalogue_number(const CardData& data);

// What the painter draws from, filled by the prelude for one paint.
struct VinylCardArgs {
  Canvas& canvas;
  const RectF& rect;
  const VinylLayout& layout;
  const CardData& data;
  const VinylTitleFit& fit;
  const std::vector<float>& radii;
  std::optional<size_t> playing_row;  // the playing song's place on the shown side
  std::optional<float> needle;        // the needle's radius while that song is on the side
  VinylSide side;
};

// The prelude: layout, side, fitted titles, grooves and needle, then the
// card inside the card clip.
void draw_vinyl_prelude(Canvas& canvas, const RectF& rect, const CardData& data);
void draw_vinyl_card(const VinylCardArgs& args);

// Where the stylus sits: on the record at the needle radius (where the arm's
// circle about the pivot meets it), else on the rest.
Point vinyl_stylus_point(const VinylLayout& layout, std::optional<float> needle);

// The track-list rows: at most six entries of song indices (the side marker
// as none), the playing row taking two slots.
std::vector<std::optional<size_t>> vinyl_track_window(size_t song_count, const VinylSide& side,
                                                      std::optional<size_t> playing_on_side);

// The sleeve's artists line: the first one or two singers upper-cased and
// "+N" for the rest, shortened when too wide.
std::string vinyl_artists_line(Typesetter& typesetter, std::span<const CardSong> songs, float width);

// "℗ 07 MAR 2025": the made-at date in its own offset.
std::string vinyl_date_text(const CardTime& made_at);

// The caption quote of the request label, fitted to two lines of the list
// column: its text and font size.
std::pair<std::string, float> vinyl_caption_quote(Typesetter& typesetter, std::string_view label, float width);

}  // namespace velka
