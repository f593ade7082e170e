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

// A dropped island opens on hover only once the pointer has left it. Wine
// looks for the leave once a hover time and says nothing of a pointer that
// went off and came back between two looks, which held the next hover back
// until another leave. So while the block holds, the island looks for the
// pointer itself every kHoverBlockLookMs (timer 15): seen off the island's
// hover shapes, it counts as gone, as if the leave had come.
void watch_hover_block(App& app);

// The click-away watch runs exactly while the island is open.
void update_click_away_hook(App& app);

inline constexpr auto kReopenPause = std::chrono::milliseconds(500);
inline constexpr uint32_t kHoverBlockLookMs = 100;

}  // namespace velka
