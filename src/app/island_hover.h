#pragma once
// Opening the collapsed island when the pointer rests on it, and the
// click-away watch that closes an open island when the user clicks
// anywhere else.

#include "app/app.h"

namespace velka {

// Resting the pointer on the collapsed island opens Home, unless the island
// collapsed less than 500 ms ago (then timer 15 tries again when those are
// over), a press is held, or a dropped island waits for the pointer to leave.
void open_island_on_hover(App& app);

// The click-away watch runs exactly while the island is open.
void update_click_away_hook(App& app);

inline constexpr auto kReopenPause = std::chrono::milliseconds(500);

}  // namespace velka
