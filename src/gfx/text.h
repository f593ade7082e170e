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
