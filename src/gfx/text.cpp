#include "gfx/text.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"

namespace velka {

namespace {

float sentence_floor(TextStyle style, float floor) {
  if (floor > 0) return std::min(floor, style.size());
  return std::min(style.size(), std::max(9.0f, 0.75f * style.size()));
}


// The wrapped layout, centred in the height from the line's top to the
// bottom, and where it goes.
struct Wrapped {
  TextLayoutPtr layout;
  float top = 0;
  float height = 0;
  float width = 0;  // of its widest line: past the box where a word longer than the line stays whole
};

std::optional<Wrapped> wrapped_sentence(Typesetter& ts, std::string_view text, const RectF& line, float bottom,
                                        TextStyle style, TextAlign align) {
  auto layout = ts.make_text_layout(text, style, align, line.w, std::max(bottom - line.y, line.h), true);
  if (!layout) return std::nullopt;
  const auto m = (*layout)->metrics();
  if (!m) return std::nullopt;
  const float top = line.y + (std::max(bottom - line.y, line.h) - m->height) / 2;
  return Wrapped{std::move(*layout), top, m->height, m->width};
}

}  // namespace

// How many half-unit steps lie between the size and the floor (none for a
// size that is not a number or a floor not under it).
int sentence_steps(float size, float floor) {
  if (!(size > floor) || !std::isfinite(size) || !std::isfinite(floor)) return 0;
  return static_cast<int>(std::min(std::ceil((size - floor) / 0.5f), 400.0f));
}

SentenceFit fit_sentence(Typesetter& ts, std::string_view text, const RectF& line, float bottom, TextStyle style,
                         float floor) {
  const float least = sentence_floor(style, floor);
  // A hair of room, so a line that measures exactly the box is not trimmed.
  constexpr float kSlack = 0.01f;
  const int steps = sentence_steps(style.size(), least);
  for (int i = 0;; ++i) {
    const TextStyle at = style.with_size(i < steps ? style.size() - 0.5f * static_cast<float>(i) : least);
    if (ts.measure_text(text, at) <= line.w) return {at, false, true};
    if (auto w = wrapped_sentence(ts, text, line, bottom, at, TextAlign::Leading))
      if (w->height <= std::max(bottom - line.y, line.h) + kSlack && w->width <= line.w + kSlack)
        return {at, true, true};
    if (i >= steps) return {at, true, false};
  }
}

float draw_sentence(Canvas& canvas, std::string_view text, const RectF& line, float bottom, TextStyle style,
                    const Rgba& colour, TextAlign align, float floor) {
  return draw_fitted_sentence(canvas, text, line, bottom, fit_sentence(canvas, text, line, bottom, style, floor),
                              colour, align);
}

float draw_fitted_sentence(Canvas& canvas, std::string_view text, const RectF& line, float bottom,
                           const SentenceFit& fit, const Rgba& colour, TextAlign align) {
  if (!fit.wrap) return draw_text_box(canvas, text, line, fit.style, colour, align);
  auto w = wrapped_sentence(canvas, text, line, bottom, fit.style, align);
  if (!w) return 0;
  canvas.draw_text_layout({line.x, w->top}, *w->layout, colour);
  const auto m = w->layout->metrics();
  return m ? m->width : 0;
}

float draw_text_box(Canvas& canvas, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour,
                    TextAlign align) {
  auto layout = canvas.make_text_layout(text, style, align, box.w, box.h, false);
  if (!layout) return 0;
  canvas.draw_text_layout({box.x, box.y}, **layout, colour);
  auto m = (*layout)->metrics();
  return m ? m->width : 0;
}

float draw_text_by_character(Canvas& canvas, std::string_view text, const RectF& box, TextStyle style,
                             const Rgba& colour, TextAlign align) {
  auto line = canvas.make_text_layout(text, style, align, box.w, box.h, false);
  if (!line) return 0;
  uint32_t unit = 0;  // UTF-16 code units, as the layout counts them
  for (size_t i = 0; i < text.size();) {
    const size_t begin = i;
    const char32_t c = next_code_point(text, i);
    const uint32_t units = c > 0xFFFF ? 2 : 1;
    const std::vector<RectF> at = (*line)->hit_test_range({unit, units});
    unit += units;
    if (at.empty() || c == ' ') continue;
    // A little room past its advance, so that the character is never cut
    // to an ellipsis.
    auto one = canvas.make_text_layout(text.substr(begin, i - begin), style, TextAlign::Leading, at.front().w + 2,
                                       box.h, false);
    if (one) canvas.draw_text_layout({box.x + at.front().x, box.y}, **one, colour);
  }
  auto m = (*line)->metrics();
  return m ? m->width : 0;
}

void draw_text_baseline(Canvas& canvas, std::string_view text, float x, float baseline_y, TextStyle style,
                        const Rgba& colour) {
  // A top-aligned (wrapping) paragraph, so the first line's top is the
  // layout's top.
  auto layout = canvas.make_text_layout(text, style, TextAlign::Leading, 10000, 10000, true);
  if (!layout) return;
  auto lines = (*layout)->line_metrics();
  float baseline = lines.empty() ? 0.0f : lines.front().baseline;
  canvas.draw_text_layout({x, baseline_y - baseline}, **layout, colour);
}

void draw_glyph(Canvas& canvas, char32_t code_point, Point centre, float s, const Rgba& colour) {
  std::string text;
  append_utf8(text, code_point);
  draw_text_box(canvas, text, {centre.x - s, centre.y - s, 2 * s, 2 * s}, text_style(s, FontFamily::FluentIcons),
                colour, TextAlign::Centre);
}

}  // namespace velka
