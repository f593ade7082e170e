#pragma once
// What the panels read of the App through the island model's own rules
// (status dots, the dock being dragged to, the clipboard filter, the
// materials job). Each is one small function here so the painters and the
// size table ask one place.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "gfx/rgba.h"

namespace velka {

// The collapsed island's status-dot colours, in display order.
std::vector<Rgba> status_dot_colours(const App& app);

// The dock the sliver takes its shape from.
Dock sliver_dock(const App& app);

// Whether a class-materials search is running.
bool materials_searching(const App& app);

// The subject of the running materials search and the whole seconds since
// it started.
std::string materials_search_subject(const App& app);
uint64_t materials_search_seconds(const App& app, Instant now);

// Whether Windows' battery saver is on (false when it cannot be read).
bool battery_saver_on(const App& app);

// Whether the user is dragging the island.
bool island_drag_under_way(const App& app);

// The clipboard search text: the input line while the clipboard search
// input is on, else empty.
std::string_view clipboard_search_text(const App& app);

}  // namespace velka
