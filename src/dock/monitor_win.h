#pragma once
// The Windows side of placing the island: monitors, their work areas and
// scales, the facts behind the full-screen decision, and the input window's
// place and region.

#include <windows.h>

#include <optional>
#include <string>

#include "dock/fullscreen.h"
#include "dock/input_region.h"

namespace velka {

struct MonitorPlacement {
  int32_t left = 0, top = 0;
  int32_t width = 0, height = 0;  // the work area, one pixel short at the bottom
  float scale = 1;                // effective DPI / 96; 1 when the query fails
};

// The work area and scale of a monitor; none when the monitor is gone.
std::optional<MonitorPlacement> read_monitor_placement(HMONITOR monitor);

// The monitor holding the point (0, 0).
HMONITOR primary_monitor();

// The monitor's device name ("\\.\DISPLAY1"); empty when it cannot be read.
std::string monitor_device_name(HMONITOR monitor);

// The first monitor, in the system's order, whose device name is `name`
// byte for byte; the primary monitor for an empty or unknown name.
HMONITOR find_monitor_named(const std::string& name);

// Everything the full-screen decision looks at, read now.
ForegroundFacts read_foreground_facts(HWND input_window);

// Moves and shapes the input window; failures leave it as it was.
void apply_input_region(HWND input_window, int32_t origin_x, int32_t origin_y, const InputRegionPlan& plan);

}  // namespace velka
