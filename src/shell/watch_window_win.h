#pragma once
// The watch windows' system side, which the window host (island_host_win.h)
// hands to the model and the frame's layout pass.

#include <string>

#include "app/app.h"
#include "comp/comp_error.h"

namespace velka {

// The bubble of session `key`: its window (class "Velka.Watch"), its scene
// and its place at the right edge, a quarter down, snapped clear of the
// other bubbles. False, logged, when the window or its scene fails.
bool make_watch_bubble_window(const App& app, const std::string& key, WatchBubble& b);
// An open card shrinks back into its bubble.
void shrink_watch_card(WatchBubble& b);
// An open card's window takes the card's height (units) in place.
CompResult watch_fit_card_window(WatchBubble& b, float height);
void watch_schedule_frame(WatchBubble& b);

}  // namespace velka
