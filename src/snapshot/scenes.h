#pragma once
// Composition scenes the snapshot tool renders at a moment of their
// animations (`--time SECONDS` after the scene was set up).

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

void set_snapshot_time(double seconds);
double snapshot_time();

// The island opening from the sliver into a panel: the pill springs open
// with its shadows and rim, the panel layer pops in, clipped by the pill.
// States: "" (opening), "slide" (the next panel sliding in over the first).
void paint_scene_pill(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
