#include "gfx/text.h"

#include "base/utf.h"

namespace velka {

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
