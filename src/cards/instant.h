#pragma once
// The instant-photo card: a still life on a dark wooden desk seen from
// above. A film pack with the caption and the track list written on it, a
// loose photo, a front photo whose picture window is left open (whatever
// the panel drew under the card shows through it), a pencil, a paper note
// with the vibe and the energy, and strips of embossed label tape with the
// status line. Every length scales by k = height / 184.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// A photo or the film pack: centre, size and turn (clockwise turns).
struct InstantPhoto {
  Point centre;
  float w = 132, h = 164;
  float turns = 0;
  // A point given in the photo's own unturned frame, about its centre.
  Point at(Point local) const;
};

struct InstantLayout {
  float k = 1;
  InstantPhoto front, pack, loose;
  RectF note;  // before its turn
  float note_turns = 0;
  Point coffee_ring, ink_blot;
  // The front photo's picture window in its own frame: corners about the
  // centre, and the same four turned onto the card.
  RectF window_local;
  std::vector<Point> window;
};
InstantLayout instant_layout(const RectF& rect, uint32_t seed);

enum class InstantState : uint8_t { Failed, NoSong, Playing, Paused };
InstantState instant_state(const CardData& data);

// One tilted line of status label tape.
struct InstantLabelLine {
  std::string text;
  TextStyle style;
  float spacing = 0;
  float x = 0, y = 0;
  float turns = 0;
};
// The status upper-cased on one line, else split in two (at " · ", else at
// the space nearest the middle, else at the middle), each fitted to the room
// left of the film pack; in three when two cannot hold it whole even at
// the smallest size.
std::vector<InstantLabelLine> instant_label_lines(Typesetter& typesetter, const RectF& rect,
                                                  const InstantLayout& layout, std::string_view status);

// A one-line layout with `spacing` after each character (over the text's
// whole UTF-16 length), its width without the last spacing and its first
// baseline; without a layout the width is the largest float.
struct SpacedText {
  TextLayoutPtr layout;
  float width = 0;
  float baseline = 0;
};
SpacedText layout_spaced_text(Typesetter& typesetter, std::string_view text, TextStyle style, float spacing);
// The text, or its longest "…" form, whose spaced width plus the reserve
// fits the width.
std::string fit_spaced_text_to_width(Typesetter& typesetter, float reserve, TextStyle style, float spacing,
                                     std::string_view text, float width);
// Wrapped handwriting in Ink Free at the first size that fits the box, else
// the smallest size with the text shortened.
TextLayoutPtr fit_handwriting(Typesetter& typesetter, std::string_view text, std::span<const float> sizes, float width,
                              float height, uint32_t max_lines, TextAlign align);
// The 21 points of a wood-grain line across the card.
struct GrainLine {
  float knot_x = 0, knot_w = 1, base_y = 0, offset = 0, sign = 1, amplitude = 0, k = 1, frequency = 0, phase = 0,
        left = 0, width = 0;
};
std::vector<Point> draw_instant_film_grain(const GrainLine& line);
// "A, B, C & 2 more", or none when it does not fit the width.
std::optional<std::string> polaroid_joined_line(Typesetter& typesetter, const std::vector<std::string_view>& names,
                                                size_t n, TextStyle style, float width);

void draw_polaroid_card(Canvas& canvas, const RectF& rect, const InstantLayout& layout, const CardData& data,
                        const std::vector<InstantLabelLine>& labels);
// The prelude: fits the status, cuts the front photo's window out of the
// card, draws the scene and finishes the window.
void draw_instant_prelude(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
