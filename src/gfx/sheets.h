#pragma once
// Review sheets of the drawing layer: every icon, and the shapes, fills and
// text styles, laid out for a person to look at in a snapshot.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// The twenty icons at three sizes with their names. State "light" draws
// them dark on a light ground.
void paint_icon_sheet(Canvas& canvas, float width, float height, std::string_view state);

// Arcs, rings, bursts, covers, glows, polygons, gradients, vignettes, layers,
// sparks and the text styles of the font table.
void paint_shapes_sheet(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
