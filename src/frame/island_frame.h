#pragma once
// One frame of the island: the mode becomes a view, the view a size and a
// place inside the work area, and the scene follows: the pill, the panel
// layer, the chips, the window region, the hover shapes and the timers the
// view needs. Geometry is in units of the island window (the work area).

#include <string>
#include <string_view>

#include "app/app.h"
#include "app/placement.h"
#include "app/ui_events.h"
#include "comp/comp_error.h"

namespace velka {

// Runs one frame on the scene taken out of the App; the first composition
// failure ends it (what was set before stays).
CompResult update_island_frame(App& app, IslandScene& scene);

// The island window now covers `area` (the model's `set_work_area`). A
// change of scale of more than 0.001 rescales the scene (its painted layers
// fade out and are made anew) and makes the next frame lay everything out
// afresh.
void take_work_area(App& app, const WorkAreaPixels& area);

// Moves, sizes and shapes the input window: over `region_bounds` while the
// island changes size, over the hover shapes and the dial's hot circle when
// `exact`. With nothing to shape the input window stays as it is.
void set_island_hit_region(App& app, bool exact);

// "Home", "Shelf(Claude)", "SettingsItem(Rule 2)": the key of a view's layer.
std::string view_debug_text(const IslandView& view);
// The key of the panel layer that shows a view for a panel.
std::string panel_layer_key(const IslandView& view, PanelItem panel);
// "Claude", "Session(2)": the key of a panel kind's chip layer.
std::string panel_debug_text(PanelItem item);

// What the beat capture measures for this frame's view: mode 0 off (rate
// 1), 1 the peak meter for the collapsed beat dot or disc (8 a second on
// battery, else 12), 2 the spectrum for the media view (10, else 20).
struct BeatCapture {
  uint32_t mode = 0, rate = 1;
};
BeatCapture beat_capture_for(const App& app, const IslandView& view);

// Margin mode of the island's place: 0 the sliver, 1 an Alert of a
// background digest entry, 2 every other view.
int island_margin_mode(const App& app, const IslandView& view);

// The handlers the island window uses for every batch of worker events.
const UiEventHandlers& island_ui_event_handlers();

}  // namespace velka
