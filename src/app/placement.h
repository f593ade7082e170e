#pragma once
// The island's monitor and dock as the App keeps them: taking a monitor's
// work area and scale, and docking the island where a drag dropped it.

#include <cstdint>
#include <string>

#include "app/app.h"

namespace velka {

// A monitor's work area in pixels (already one pixel short at the bottom)
// and its scale (DPI / 96).
struct WorkAreaPixels {
  int32_t left = 0, top = 0, width = 0, height = 0;
  float scale = 1;
};

// The island window now covers `area`: the App's origin, work size and
// scale follow. True when the scale changed by more than 0.001; the frame's
// `take_work_area` (frame/island_frame.h) then rescales the scene.
bool set_work_area(App& app, const WorkAreaPixels& area);

// The island's window moves to another monitor (its work area follows with
// `set_work_area`).
void set_monitor(App& app, MonitorHandle monitor);

// A full-screen window has the foreground (or no longer has it): the island
// hides while it does. True when that changed.
bool set_fullscreen_hidden(App& app, bool hidden);

// Docks the island where a drag ended (island units): the dock goes into the
// App, its settings copy and config.json with the monitor's name ("" for the
// primary monitor); the next pill move settles by the snap spring and the
// island does not open on hover until the pointer has left it.
void dock_island_at_point(App& app, float x, float y, const std::string& monitor_name);

}  // namespace velka
