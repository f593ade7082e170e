#pragma once
// The film card: the playlist as a movie poster wrapped around a strip of
// film. A studio line with the credits, the title, a rating plate that
// follows the energy, a strip whose frames are the songs (a leader with a
// countdown, one frame per song, an end frame), a projector beam onto the
// chosen song's frame, and the status and STARRING lines at the bottom.
// Lengths scale by k = rect height / 184; text sizes do not. The strip's
// repeated geometry is kept per thread in film_geometry_cache.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_cache.h"
#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// The strip's bands, from the card rect.
struct FilmBands {
  RectF top_edge;         // the film edge above the upper hole row
  RectF bottom_edge;      // below the lower hole row
  RectF frame_band;       // where the frames lie
  RectF soundtrack_band;  // between the frames and the lower hole row
  float strip_top = 0, strip_bottom = 0;
  float top_holes_y = 0, bottom_holes_y = 0;
  float pitch = 0;  // w / 37: frames are 8 or 12 pitches wide
};
FilmBands film_bands(const RectF& card);

enum class FilmFrameKind : uint8_t { Leader = 0, Song = 1, End = 2 };

struct FilmFrame {
  FilmFrameKind kind = FilmFrameKind::Leader;
  size_t index = 0;  // the song, for Song frames
  RectF rect;
};

struct FilmRow {
  bool has_current = false;  // a song is chosen and lies in the list
  size_t current = 0;
  std::vector<FilmFrame> frames;  // the visible ones, in row order
  bool current_visible = false;
  RectF highlight;  // the current frame inset by 3 left and right
  float origin = 0;  // where the leader starts: the holes' phase
};
// The leader, the songs and the end, the current song 12 pitches wide and
// 7 pitches from the card's left edge (else the leader, at x + 10); only
// the frames that reach into the card, so the work is bounded by the
// card's width whatever the song count.
FilmRow layout_film_rows(float x, float w, const FilmBands& bands, const CardData& data);

// The play-state glyph of the poster's status line.
char32_t film_status_glyph(const CardData& data);

struct FilmRating {
  std::string_view code, tagline;
};
FilmRating film_rating(std::optional<uint8_t> energy);
// The energy dots lit from the left: the level held to 1..5, none unrated.
int film_lit_dots(std::optional<uint8_t> energy);

// The credits after the studio name: the scene count, the request label in
// capitals and the tagline, dropping the tagline and then characters until
// its width (with 1.2 per character) fits the room; none when nothing does.
std::optional<std::string> film_credits_line(Typesetter& typesetter, std::string_view label, size_t song_count,
                                             std::string_view tagline, float room);
// "STARRING A · B · C & 2 MORE" for the first m of the artists, when it
// fits the limit (its width plus 0.8 per character).
std::optional<std::string> film_starring_line(std::span<const std::string_view> artists, size_t m,
                                              Typesetter& typesetter, float limit);
// The line shown: up to three names, fewer until it fits, else "{} STARS".
std::optional<std::string> film_starring_text(std::span<const std::string_view> artists, Typesetter& typesetter,
                                              float limit);
// 24 down to 17, the first at which the title fits the width.
float film_title_size(Typesetter& typesetter, std::string_view title, float width);

// 0.84 to 1.0 by the energy level, 0.92 without one: the soundtrack's swing.
float film_level_factor(std::optional<uint8_t> energy);
// 3 to 8, the leader's countdown number.
int film_countdown_number(uint32_t seed);
// "SCENE 07": at least two digits.
std::string film_scene_label(size_t index);

// The title card over the current frame (or song 0's, coming soon).
enum class FilmTitleCard : int8_t { None = -1, NowShowing = 0, Intermission = 1, StandBy = 2, ComingSoon = 3 };
FilmTitleCard film_title_card(const FilmRow& row, bool failed, bool playing);
std::string_view film_title_card_text(FilmTitleCard kind);

// The latent print along the top edge, in order.
std::vector<std::string> film_edge_texts(const CardData& data);
// Where each edge text goes: texts keep clear of the title card's gap
// [gap_left, gap_right], jumping past it when there is room; the print
// stops at the card's right edge.
struct FilmEdgePrint {
  size_t text = 0;
  float x = 0;
};
std::vector<FilmEdgePrint> film_edge_print(std::span<const float> widths, float start, float card_left,
                                           float card_right, std::optional<std::pair<float, float>> gap,
                                           float title_card_right);

// The songs whose frames carry splices: song 0 and the second.
std::pair<size_t, size_t> film_splice_songs(const FilmRow& row, uint32_t seed);

// The sprocket holes for the strip from x to x + w, two per pitch (upper
// first), one pitch beyond each end.
std::vector<RectF> film_sprocket_hole_rects(float x, float w, float top_holes_y, float bottom_holes_y, float pitch,
                                            float phase);

// The strip's geometries of this thread, keyed by what they were built
// from (floats by their bits); the oldest of 24 goes first.
using FilmGeometryCache = BoundedCache<std::vector<uint32_t>, std::vector<Geometry>, 24>;
FilmGeometryCache& film_geometry_cache();

// The holes as a group of rounded rects, the shadow lines above them and
// the light lines below, from the cache when built before.
std::vector<Geometry> build_sprocket_hole_rects(float x, float w, float top_holes_y, float bottom_holes_y,
                                                float pitch, float phase);
// The soundtrack slots of the other songs and of the current one.
std::vector<Geometry> build_soundtrack_paths(const FilmRow& row, const CardData& data, float level,
                                             const RectF& card, float half_height, float centre);

// The elliptical glow: the colour, 0.6 of its alpha halfway, clear at the rim.
void draw_radial_glow(Canvas& canvas, Point centre, float rx, float ry, const Rgba& colour);
void draw_film_sprocket_holes(Canvas& canvas, const RectF& card, const FilmBands& bands, float phase);
void draw_film_strip(Canvas& canvas, const RectF& card, const FilmBands& bands, const FilmRow& row,
                     const CardData& data);
void draw_film_card(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
