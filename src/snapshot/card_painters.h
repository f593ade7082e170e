#pragma once
// Snapshot painters of the playlist cards and covers.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// The 28 cover designs side by side; the state's text is added to every
// title, so another state shows other seeds and phases.
void paint_cover_sheet(Canvas& canvas, float width, float height, std::string_view state);

// One card over its cover as the Mood view shows it: "style:state", the
// style a number or a name ("vinyl", "radio", ...), the state one of
// "idle", "starting", "playing", "paused", "last", "failed", "cjk", "one",
// "many" (31 songs), "empty" (no songs), "energy".
void paint_card_snapshot(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
