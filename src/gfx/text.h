#pragma once
// The program's text operations, over any canvas. Each lays the text out
// through the canvas's typesetter and draws it in one solid colour; a layout
// that cannot be made draws nothing.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// The layout's text on one line inside the box: aligned horizontally,
// centred vertically, cut with an ellipsis when too long. Returns the width
// of what is shown (trailing white space excluded); 0 when nothing could be
// laid out.
float draw_text_box(Canvas& canvas, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour,
                    TextAlign align = TextAlign::Leading);

// How a sentence of the program's own fits its box without being cut.
struct SentenceFit {
  TextStyle style;    // at the size it is drawn
  bool wrap = false;  // on more than one line
  bool fits = true;   // false: not even the smallest size fits, and it runs past the box
};

// A sentence the program writes (a hint, a status, an error that tells the
// user what to do) is never cut: it stays on one line in `line` when it fits
// there, else it wraps onto the lines that fit between the line's top and
// `bottom` (centred in that height; a word longer than the line that the
// layout leaves whole, running past the box, does not fit), else the same at a smaller
// size, half a unit at a time down to `floor` (0: three quarters of the
// size, never under 9). When even that does not fit, it is drawn wrapped at
// the floor, past the box rather than cut.
SentenceFit fit_sentence(Typesetter& ts, std::string_view text, const RectF& line, float bottom, TextStyle style,
                         float floor = 0);
// How many half-unit steps a sentence may shrink from its size to the floor
// (none for a size that is not a number or a floor not under it).
int sentence_steps(float size, float floor);

// Draws the sentence as fit_sentence places it; returns the width of its
// widest line.
float draw_sentence(Canvas& canvas, std::string_view text, const RectF& line, float bottom, TextStyle style,
                    const Rgba& colour, TextAlign align = TextAlign::Leading, float floor = 0);
// The same with the fit already found (for a caller that chose by it).
float draw_fitted_sentence(Canvas& canvas, std::string_view text, const RectF& line, float bottom,
                           const SentenceFit& fit, const Rgba& colour, TextAlign align = TextAlign::Leading);
// On one line's box alone: smaller, never onto a second line.
inline float draw_sentence(Canvas& canvas, std::string_view text, const RectF& line, TextStyle style,
                           const Rgba& colour, TextAlign align = TextAlign::Leading, float floor = 0) {
  return draw_sentence(canvas, text, line, line.y + line.h, style, colour, align, floor);
}

// The same line drawn a character at a time, each where the whole line's
// layout places it: a text whose characters change a few at a time (a
// countdown's digits) then changes only where they did, so the frame draws
// and keeps those characters' pixels, not the line's. For text without
// ligatures or joining (digits and separators); returns the line's width.
float draw_text_by_character(Canvas& canvas, std::string_view text, const RectF& box, TextStyle style,
                             const Rgba& colour, TextAlign align = TextAlign::Leading);

// One line whose left edge is at x and whose first baseline lies at
// baseline_y.
void draw_text_baseline(Canvas& canvas, std::string_view text, float x, float baseline_y, TextStyle style,
                        const Rgba& colour);

// One character of the icon font at font size s, centred in the square of
// side 2s about the centre.
void draw_glyph(Canvas& canvas, char32_t code_point, Point centre, float s, const Rgba& colour);

}  // namespace velka
