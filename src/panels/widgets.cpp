/*
 * Paints the small controls that panels share, straight onto the Canvas and with no state kept
 * between calls. Most are placed by a left edge or centre and a vertical centre line, and the
 * order of the drawing calls is the stacking order. The switch and the Focus button return the
 * rectangle they filled, and the text field returns its caret for the caller to place. Only the
 * text field reads the App.
 */
#include "panels/widgets.h"

#include <algorithm>
#include <cmath>

#include "app/text_input.h"
#include "base/fnv.h"
#include "base/utf.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kLightText{0.961f, 0.961f, 0.969f, 1};
constexpr Rgba kDimText{0.388f, 0.388f, 0.400f, 1};
constexpr Rgba kWidgetDarkFill{0.173f, 0.173f, 0.180f, 1};
constexpr Rgba kWidgetGreen{0.188f, 0.820f, 0.345f, 1};
constexpr Rgba kFocusBlue{0.392f, 0.824f, 1.0f, 1};

void disc(Canvas& c, Point centre, float r, const Rgba& colour) { c.fill_ellipse(centre, r, r, colour); }
void ring(Canvas& c, Point centre, float r, float width, const Rgba& colour) {
  c.draw_ellipse(centre, r, r, colour, width);
}

}  // namespace

float paint_pill_button(Canvas& c, const RectF& r, std::string_view text, const Rgba& fill, const Rgba& text_colour) {
  // A radius of half the height makes the ends full half circles at any size.
  c.fill_rounded_rect(r, r.h / 2, r.h / 2, fill);
  return draw_text_box(c, text, r, text_style(14, FontFamily::SegoeUi, 2), text_colour, TextAlign::Centre);
}

RectF paint_toggle_switch(Canvas& c, float x, float cy, bool on) {
  const RectF track{x, cy - 10, 34, 20};
  c.fill_rounded_rect(track, 10, 10, on ? kWidgetGreen : palette::kWhite.with_alpha(0.16f));
  // The knob's radius of 8 leaves 2 of track around it: off it spans 2 to 18 of the 34, on it
  // spans 16 to 32.
  disc(c, {on ? x + 24 : x + 10, cy}, 8, palette::kWhite.with_alpha(0.95f));
  return track;
}

void paint_check_circle(Canvas& c, float cx, float cy) {
  disc(c, {cx, cy}, 9, kWidgetGreen);
  draw_glyph(c, 0xE73E, {cx, cy}, 10, Rgba{0, 0, 0, 1});
}

void paint_tab_indicator(Canvas& c, const RectF& r, bool selected) {
  c.fill_rounded_rect(r, 14, 14, palette::kWhite.with_alpha(selected ? 0.92f : 0.08f));
}

// The hue comes from a hash of the code alone, so a subject keeps its colour wherever it is drawn.
// An empty code takes the fixed hue 61.
Rgba subject_badge_colour(std::string_view code) {
  const float hue = code.empty() ? 61.0f : static_cast<float>(fnv1a32(code) % 360);
  const float h = hue / 60;
  const int sector = static_cast<int>(h) % 6;
  const float chroma = 0.506f;
  // The second strongest channel, which rises and falls between sectors. Hue 90 is h = 1.5 in
  // sector 1, so t is half the chroma, 0.253.
  const float t = (1 - std::fabs(std::fmod(h, 2.0f) - 1)) * chroma;
  float r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = chroma, g = t; break;
    case 1: r = t, g = chroma; break;
    case 2: g = chroma, b = t; break;
    case 3: g = t, b = chroma; break;
    case 4: r = t, b = chroma; break;
    default: r = chroma, b = t; break;
  }
  // Lifting each channel by the same amount keeps them between 0.414 and 0.920, so no code gives a
  // very dark colour.
  return {r + 0.414f, g + 0.414f, b + 0.414f, 1};
}

float paint_subject_badge(Canvas& c, std::string_view code, float x, float cy) {
  const Rgba colour = subject_badge_colour(code);
  const RectF box{x, cy - 9, 26, 18};
  c.fill_rounded_rect(box, 6, 6, colour.with_alpha(0.22f));
  return draw_text_box(c, code, box, text_style(10.5f, FontFamily::SegoeUi, 2), colour, TextAlign::Centre);
}

RectF paint_focus_button(Canvas& c, float x, float w, float cy) {
  // Set against the right end of the span from x to x + w, so w is the width of the row and not of
  // the button.
  const RectF button{x + w - 70, cy - 12, 70, 24};
  c.fill_rounded_rect(button, 12, 12, kWidgetDarkFill);
  ring(c, {button.x + 16, cy}, 5, 1.6f, kFocusBlue);
  disc(c, {button.x + 16, cy}, 1.8f, kFocusBlue);
  draw_text_box(c, "Focus", {button.x + 25, button.y, 40, 24}, text_style(12), kLightText);
  return button;
}

TextCaret paint_text_field(Canvas& c, const App& app, const RectF& box, std::string_view placeholder) {
  const InputLine& line = app.input_text;
  const TextStyle style = text_style(13);
  if (!line.text.empty()) {
    if (line.select_all) {
      // Drawn before the text so that the text stays on top, and no wider than the box plus 2 at
      // each side.
      const float tw = std::min(c.measure_text(line.text, style), box.w);
      c.fill_rounded_rect({box.x - 2, box.y + 8, tw + 4, box.h - 16}, 4, 4, Rgba{0.039f, 0.518f, 1.0f, 0.45f});
    }
    draw_text_box(c, line.text, box, style, kLightText);
  } else {
    draw_text_box(c, placeholder, box, style, kDimText);
  }
  float f = 0;
  if (!line.text.empty()) {
    // Laid out 10000 wide without wrapping, so the caret's x is measured along one line. The caret
    // is turned into a UTF-16 index first, as the layout counts in those units.
    if (auto layout = c.make_text_layout(line.text, style, TextAlign::Leading, 10000, 40, false)) {
      if (auto caret = (*layout)->caret_rect(caret_to_utf16_index(line), false)) f = caret->x;
    }
  }
  // A NaN would pass through std::min into the caret's position, so anything not finite goes back
  // to the left edge.
  if (!std::isfinite(f)) f = 0;
  // A caret beyond the box is held at its right edge.
  return {true, box.x + std::min(f, box.w), box.y + 9, 1.5f, box.h - 18};
}

void paint_disc_icon(Canvas& c, float cx, float cy, float r, const Rgba& label) {
  // The parts are drawn for a radius of 12.5 and scaled from there: at r = 25 the grooves lie at
  // 22, 18 and 14.4. Line widths are not scaled.
  const float h = r / 12.5f;
  const Point centre{cx, cy};
  disc(c, centre, r, Rgba{0.094f, 0.094f, 0.106f, 1});
  ring(c, centre, 11 * h, 0.8f, palette::kWhite.with_alpha(0.10f));
  ring(c, centre, 9 * h, 0.8f, palette::kWhite.with_alpha(0.07f));
  ring(c, centre, 7.2f * h, 0.8f, palette::kWhite.with_alpha(0.10f));
  draw_arc(c, centre, 10 * h, 1.2f, 0.08f, 0.2f, palette::kWhite.with_alpha(0.35f));
  draw_arc(c, centre, 10 * h, 1.2f, 0.58f, 0.7f, palette::kWhite.with_alpha(0.2f));
  // The label covers the middle of the disc, then come the highlight and the dark hole, so this
  // order must stay.
  disc(c, centre, 5 * h, label);
  disc(c, {cx - 1.2f * h, cy - 1.2f * h}, 1.6f * h, palette::kWhite.with_alpha(0.5f));
  disc(c, centre, 1.2f * h, Rgba{0, 0, 0, 0.9f});
  ring(c, centre, r, 1, label.with_alpha(0.5f));
}

}  // namespace velka
