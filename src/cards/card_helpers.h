#pragma once
// What every card design shares: the seeded hash, text fitting, paper grain,
// dashes, spaced text, barcodes, initials and the small path and two-line
// text helpers. Cards are designed on 408 x 184 units; the helpers take
// every length in canvas units and scale nothing themselves.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.h"
#include "cards/card_data.h"
#include "gfx/canvas.h"
#include "gfx/shapes.h"

namespace velka {

inline constexpr float kCardDesignWidth = 408;
inline constexpr float kCardDesignHeight = 184;
// The smallest size a card's status sentence shrinks to before it takes a
// second line; the cards' smallest labels are about this size.
inline constexpr float kCardSentenceFloor = 8;

// A seed and an index to a value in [0, 1) in steps of 1/65536; the one
// hash behind every per-card and per-cover variation.
inline float card_hash_mix(uint32_t a, uint32_t b) { return hash_unit(a, b); }

// Colour mixes of the card and cover designs.
// a + (b - a) t on all four components.
constexpr Rgba mix(const Rgba& a, const Rgba& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Every component c becomes c + (1 - c) t.
constexpr Rgba lighten(const Rgba& v, float t) {
  return {v.r + (1 - v.r) * t, v.g + (1 - v.g) * t, v.b + (1 - v.b) * t, v.a + (1 - v.a) * t};
}
// Toward opaque black, k of the colour kept.
constexpr Rgba darken(const Rgba& v, float k) { return {k * v.r, k * v.g, k * v.b, 1 - k * (1 - v.a)}; }
constexpr float luminance(const Rgba& v) { return 0.2126f * v.r + 0.7152f * v.g + 0.0722f * v.b; }

// White and black at an alpha.
constexpr Rgba white(float a) { return {1, 1, 1, a}; }
constexpr Rgba black(float a) { return {0, 0, 0, a}; }
// Red, green and blue times f; the alpha kept.
constexpr Rgba scaled(const Rgba& c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
// The colour a fraction f of the way to opaque black.
constexpr Rgba toward_black(const Rgba& c, float f) { return darken(c, 1 - f); }

// The faces the card designs set their text in.
constexpr TextStyle bahn(float size, uint8_t step = 0, bool italic = false) {
  return text_style(size, FontFamily::Bahnschrift, step, italic);
}
constexpr TextStyle segoe(float size, uint8_t step = 0) { return text_style(size, FontFamily::SegoeUi, step); }
constexpr TextStyle mono(float size, uint8_t step = 0) { return text_style(size, FontFamily::CascadiaMono, step); }
constexpr TextStyle ink_free(float size) { return text_style(size, FontFamily::InkFree); }
constexpr TextStyle georgia_italic(float size) { return text_style(size, FontFamily::Georgia, 0, true); }

// A line with round caps.
void round_line(Canvas& canvas, Point from, Point to, const Rgba& colour, float width);
// Lines of one colour and width with round caps, from ends[2i] to
// ends[2i + 1], stroked as one path of a figure each: a device that strokes
// each call on its own (Wine's software Direct2D) pays per call, not per
// line. Lines that cross are drawn once where they cross.
void round_lines(Canvas& canvas, std::span<const Point> ends, const Rgba& colour, float width);
// An open polyline through the points (nothing for fewer than two), round
// unless another stroke style is given.
void stroke_polyline(Canvas& canvas, std::span<const Point> points, const Rgba& colour, float width,
                     const StrokeStyle* style = &round_stroke());
// The rectangle filled with a linear gradient from `from` to `to`.
void fill_gradient(Canvas& canvas, const RectF& rect, Point from, Point to, std::initializer_list<GradientStop> stops);

// The text upper-cased with the full case mapping (one character may
// become several).
std::string card_upper(std::string_view text);

// The moment `later_seconds` after made_at, on the wall clock of made_at's
// own offset. Sums beyond the calendar's range stop at its ends instead of
// wrapping, so a corrupt time still gives a date.
CivilTime card_local_time(const CardTime& made_at, int64_t later_seconds = 0);

// The rectangle's rounded shape filled with a linear gradient from `from`
// to `to`: a layer masked by the shape over a plain gradient fill.
void fill_rounded_rect_gradient(Canvas& canvas, const RectF& rect, float radius, Point from, Point to,
                                std::span<const GradientStop> stops);

// The number of characters (Unicode scalar values) of UTF-8 text.
size_t char_count(std::string_view text);
// The first n characters of the text (all of it when it has fewer).
std::string_view first_chars(std::string_view text, size_t n);

// The text when it has at most n characters; else its first n - 1 and "…",
// n characters in all. With n = 0 the result is empty: a room for no
// characters shows none.
std::string truncate_with_ellipsis(std::string_view text, size_t n);

// Shortens a text that does not fit: the longest "…" form that fits, cut
// back to the last word boundary among the kept characters (only when that
// boundary lies in their second half, when `boundary_in_second_half` is
// set), with trailing white space and , . ; : - · dropped before the "…".
std::string shorten_at_word_boundary(std::string_view text, const std::function<bool(std::string_view)>& fits,
                                     bool boundary_in_second_half);

// The rounded rectangle in the paper colour with about one short dark
// speck per 260 square units over it, placed by the seed.
void draw_paper_grain(Canvas& canvas, const RectF& rect, float radius, const Rgba& paper, uint32_t seed);
// The number of specks draw_paper_grain puts on a rectangle.
uint32_t paper_grain_count(float w, float h);
// trunc(w h / area_per_speck): 0 for a negative (or not a number) product,
// at most 4,294,967,295.
uint32_t specks_for_area(float w, float h, float area_per_speck);

// The most steps a loop from `from` to `to` can take when each step is at
// least `step` long, with one to spare for rounding; 0 when any of them is
// not a finite number or the step is not positive. The painters' loops
// count against it besides their own test, so that a loop over a rectangle
// far out (where adding a step no longer changes a float) or not a number
// ends all the same. At most about a million.
uint32_t card_step_bound(float from, float to, float step);

// Dashes from (x0, y0) toward (x1, y1), the last cut at the end point.
void draw_dashed_line(Canvas& canvas, Point from, Point to, float dash, float gap, const Rgba& colour, float width);

// One line of text with `spacing` after every character, its middle at
// y + size / 2 and its left at x; returns its width with the spacing after
// the last character (0 when it cannot be laid out).
// The two lines a status splits into: at its " · ", else at the space
// nearest its middle character, else at that character.
std::pair<std::string, std::string> split_status(std::string_view text);

// A status sentence set in spaced letters (`spacing` after each character),
// smaller rather than cut: on one line at the first size, from the style's
// down to the floor by halves, at which it is no wider than `room`; else on
// the two lines of split_status at the first size at which both fit (at the
// floor when none does, `fits` false).
struct SpacedSentence {
  std::vector<std::string> lines;
  TextStyle style;
  float width = 0;  // the widest line, its spacing included
  bool fits = true;
};
SpacedSentence fit_spaced_sentence(Typesetter& typesetter, std::string_view text, TextStyle style, float spacing,
                                   float room, float floor = kCardSentenceFloor);

float draw_spaced_text(Canvas& canvas, std::string_view text, float x, float y, TextStyle style, const Rgba& colour,
                       float spacing);

// Full-height bars 0.8, 1.6 or 2.4 wide with gaps of 0.8 or 1.7 across the
// rectangle, chosen by the seed.
void draw_barcode(Canvas& canvas, const RectF& rect, uint32_t seed, const Rgba& colour);

// The upper-cased first letter or digit of each word, at most four
// characters; "MX" when the text has none.
std::string name_initials(std::string_view text);

// The name and the singer of song i; empty past the end of the list.
std::string_view card_song_name(const CardData& d, size_t i);
std::string_view card_song_singer(const CardData& d, size_t i);

// The songs' singers without repeats (compared byte for byte), in the
// order first seen; views into the songs.
std::vector<std::string_view> distinct_artists(std::span<const CardSong> songs);

// The number of lines the text wraps to in a box of that width (words
// broken when they must), or -1 when it cannot be laid out.
int64_t text_line_count(Typesetter& typesetter, float width, std::string_view text, TextStyle style);

// The width of each character of the text measured alone, one per
// character (0 for one that cannot be measured).
std::vector<float> measure_card_chars(Typesetter& typesetter, std::string_view text, TextStyle style);

// "a", "an", "the", "of", "on", "at", "in" and "to", in any ASCII case.
bool is_card_stop_word(std::string_view word);

// The words without stop words, lazily; an empty word is kept.
template <std::ranges::viewable_range Words>
auto skip_card_stop_words(Words&& words) {
  return std::views::filter(std::forward<Words>(words),
                            [](std::string_view w) { return w.empty() || !is_card_stop_word(w); });
}

// The ASCII consonants of the word after its first character, in order.
std::string consonants_after_first(std::string_view word);

// Consecutive runs of at most `per_figure` points (runs share no point; a
// run of one point makes no figure) as one path, stroked at `width` with
// the default stroke or filled.
void draw_polyline(Canvas& canvas, std::span<const Point> points, size_t per_figure, bool closed, const Rgba& colour,
                   bool stroked, float width);

// At most two lines of text in a box `width` wide with lines `line_height`
// apart, the baseline of the last line at `baseline_y` (a text that wraps
// grows upward); what does not fit in two lines ends in "…". With a shadow,
// the text is drawn first one unit right and down in 45 % black.
void draw_tight_text(Canvas& canvas, std::string_view text, float x, float width, float baseline_y, TextStyle style,
                     float line_height, const Rgba& colour, bool shadow);

// A layer clipped to the card's rounded outline (corner radius 18 in
// canvas units, whatever the card's scale), popped when it goes.
class CardClip {
 public:
  CardClip(Canvas& canvas, const RectF& rect, float radius = 18);
  ~CardClip();
  CardClip(const CardClip&) = delete;
  CardClip& operator=(const CardClip&) = delete;

 private:
  Canvas& canvas_;
};

// Draws under a rotation by `turns` about a point, composed with the
// canvas's transform; the transform comes back when it goes.
class Turned {
 public:
  Turned(Canvas& canvas, float turns, Point about) : saved_(canvas) {
    canvas.set_transform(Matrix::rotation_turns(turns, about) * saved_.saved());
  }

 private:
  SavedTransform saved_;
};

}  // namespace velka
