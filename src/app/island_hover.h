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

// A dropped island opens on hover only once the pointer has left it, and
// then as soon as the pointer rests on it again. Two things Wine does not
// say are looked for by the island itself on timer 15, from a drop that
// leaves the pointer on the island:
// - the leave, every kHoverBlockLookMs: Wine looks for it once a hover time
//   and says nothing of a pointer that went off and came back between two
//   looks, which held the hover back until another leave. Seen off the
//   island's hover shapes, the pointer counts as gone, as if the leave had
//   come.
// - the way back, every kPointerBackLookMs: Wine hears of the pointer only
//   over its own windows and posts no move for a pointer that comes back to
//   the point where it last heard of it. That is the point the island was
//   let go at, on the island where it rests (a float sits centred on it),
//   so a pointer brought back there brought no hover. Seen on the island
//   again with no move heard, the pointer gets the hover asked for as that
//   move would have.
// A pointer beside where the island came to rest holds nothing back, and
// brings a move when it comes onto it.
// `hold_hover_after_drop` runs once the dropped island is laid out where it
// rests, `watch_after_drop` on timer 15.
void hold_hover_after_drop(App& app);
void watch_after_drop(App& app);

// The click-away watch runs exactly while the island is open.
void update_click_away_hook(App& app);

inline constexpr auto kReopenPause = std::chrono::milliseconds(500);
inline constexpr uint32_t kHoverBlockLookMs = 100;
// Slower: the pointer may stay away for long, and a way back to anywhere
// but that one point brings a move of its own.
inline constexpr uint32_t kPointerBackLookMs = 250;

}  // namespace velka
