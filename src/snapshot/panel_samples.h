#pragma once
// Sample Apps painted through the panel dispatcher for the snapshot tool:
// Home, the shelf on each tab and the clipboard tab, each on the island's
// dark pill at the size the view would have.

#include <string_view>

#include "app/app.h"
#include "gfx/canvas.h"

namespace velka {

// Draws the view on the island's pill at its own size, with a margin of 10
// around it.
void paint_sample_view(Canvas& c, App& app, const IslandView& view);

// state: "" (nothing going on) or "busy" (asks, a warning, sessions, media,
// focus, the report, a plan block and a digest entry).
void paint_home_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "claude", "today", "clipboard" or "settings".
void paint_shelf_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "" (text, link, code and image items, one pinned), "empty" or
// "nomatch" (a search that finds nothing).
void paint_clipboard_sample(Canvas& canvas, float width, float height, std::string_view state);

// The shelf's corner-ring settings tab. state: "" (the default rules with a
// saved set), "custom" (rules no preset or set has: "Custom" and "+ Save"),
// "asking", "failed", "undo" (an answer applied), "drag" (rule 0 lifted
// 80 units down) or "naming" (typing a set's name).
void paint_centre_settings_sample(Canvas& canvas, float width, float height, std::string_view state);
// The rule editor. state: "limit" (showing now), "claude" (three options,
// showing), "done" (one option), "off", "behind" (applies, an earlier rule
// wins) or "otherwise".
void paint_rule_editor_sample(Canvas& canvas, float width, float height, std::string_view state);
// "Sound, motion & more". state: "" (every default) or "changed".
void paint_tuning_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
