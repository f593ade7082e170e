#pragma once
// The shelf: the wide panel with its four tabs (Claude usage, Today,
// Clipboard, Settings). The frame draws the tab's title and subtitle and
// hands the body box to the tab's painter.

#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"
#include "panels/panel_now.h"

namespace velka {

Painted paint_shelf(Canvas& c, const App& app, ShelfTab tab, float W, float H, const PanelNow& now);

// The one-line subtitle beside the tab's title.
std::string shelf_subtitle(const App& app, ShelfTab tab, const PanelNow& now);

// A clipboard item's first line that is not blank, trimmed ("" when none).
std::string_view clip_first_line(std::string_view text);

// The clipboard tab's rows in the body box (the panel is W wide, H high).
std::vector<HitRegion> paint_clipboard_tab(Canvas& c, const App& app, float W, float H, const PanelNow& now);

}  // namespace velka
