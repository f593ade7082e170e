#pragma once
// The island's windows on the screen: placed over their monitor's work
// area, hidden while a full-screen program runs.

#include "app/app.h"
#include "dock/pointer.h"

namespace velka {

// Sizes the island window to the work area of the App's monitor (the
// primary monitor when it is gone) and takes its scale.
void place_island_on_monitor(App& app);

// Hides both windows while the user is in a full-screen program, a
// presentation or a window covering a whole monitor, and shows them again
// when that ends.
void update_fullscreen_visibility(App& app);

}  // namespace velka
