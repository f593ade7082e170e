#pragma once
// What a view shows until its own painter exists: its title, centred.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

void paint_placeholder_view(Canvas& c, std::string_view title, const RectF& box);

}  // namespace velka
