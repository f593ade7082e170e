#pragma once
// Sample Apps painted through the panel dispatcher for the snapshot tool:
// Home, the shelf on each tab and the clipboard tab, each on the island's
// dark pill at the size the view would have.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// state: "" (nothing going on) or "busy" (asks, a warning, sessions, media,
// focus, the report, a plan block and a digest entry).
void paint_home_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "claude", "today", "clipboard" or "settings".
void paint_shelf_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "" (text, link, code and image items, one pinned), "empty" or
// "nomatch" (a search that finds nothing).
void paint_clipboard_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
