#pragma once
// A laid-out sample answer for the snapshot tool: every kind of block, a
// link, inline and display math, on the quick-chat panel's dark ground.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

void paint_markdown_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
