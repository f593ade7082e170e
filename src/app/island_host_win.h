#pragma once

#include <windows.h>

#include <memory>

#include "app/island_host.h"

namespace velka {

// Timers on the island window (SetTimer, no timer procedure), notification
// sounds by their system alias, the system clocks and settings.
std::shared_ptr<IslandHost> make_window_host(HWND island);

}  // namespace velka
