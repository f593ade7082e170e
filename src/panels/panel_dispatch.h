#pragma once
// The panel dispatcher: paints the island's current view and returns its
// click targets. The collapsed sliver is drawn here; every other view by
// its own painter (panels/views.h).

#include <span>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"
#include "panels/panel_now.h"

namespace velka {

// Draws the view in panel units, W x H, origin at the panel's top-left
// corner, and hands back its click targets and the caret of its text field
// (none shown where the view has no field or nobody types in it).
Painted paint_island_panel(Canvas& c, const App& app, const IslandView& view, float W, float H, const PanelNow& now);
Painted paint_island_panel(Canvas& c, const App& app, const IslandView& view, float W, float H);

// The sliver's dots in their slots; the last one at alpha 0.22 when dimmed
// (the frame then pulses it with the beat). A corner dock draws nothing:
// the corner dial shows the status there.
void paint_sliver_dots(Canvas& c, std::span<const Rgba> dots, Dock::Kind dock, bool dim_last, float W, float H);
bool sliver_last_dot_dimmed(const App& app);
// Whether the beat bars may run now: a session that plays, the "beat"
// setting on, the island neither hidden by a full-screen window nor on a
// locked session, battery saver off and no drag under way.
bool beat_bars_allowed(const App& app);

}  // namespace velka
