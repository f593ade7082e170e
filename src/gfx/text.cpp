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
