#pragma once

#include <windows.h>

#include <memory>

#include "app/island_host.h"

namespace velka {

// Timers on the island window (SetTimer, no timer procedure), notification
// sounds by their system alias, the system clocks and settings; the input
// window is moved and shaped over the island's hover shapes.
std::shared_ptr<IslandHost> make_window_host(HWND island, HWND input);

}  // namespace velka
