#pragma once
// The Mood view for the snapshot tool, in each state of a request, on the
// island's pill with the parts the composition adds (the cover under the
// card, the controls' card and their pill, tracks and thumbs).

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// state: "" (idle), "typing", "thinking", "brief", "searching", "failed",
// "ready", "playing", "scrolled", "nothing-sent".
void paint_mood_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
