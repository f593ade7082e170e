#pragma once
// The island's animated pieces for the snapshot tool, at `--time SECONDS`
// after they were set up.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// The colour ring round a corner disc. States: "" (no highlight),
// "highlight" (segment 2 set apart and pulsing), "none" (bursting away
// after 1 s).
void paint_scene_ring(Canvas& canvas, float width, float height, std::string_view state);
// The corner dial opening with its bubbles. States: the bubble count ("6").
void paint_scene_dial(Canvas& canvas, float width, float height, std::string_view state);
// The model picker pouring out of the panel. States: "" (opening), "close".
void paint_scene_drip(Canvas& canvas, float width, float height, std::string_view state);
// The beat field beside the cover. States: "" (at rest), "full", "music".
void paint_scene_beat(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
