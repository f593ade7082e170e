/*
 * Draws one title, centred in the box it is given, and offers nothing to click.
 */
#include "panels/placeholder_view.h"

#include "gfx/text.h"
#include "panels/widgets.h"

namespace velka {

void paint_placeholder_view(Canvas& c, std::string_view title, const RectF& box) {
  draw_text_box(c, title, box, text_style(15, FontFamily::SegoeUi, 2), palette::kSecondary, TextAlign::Centre);
}

}  // namespace velka
