#pragma once
// One timed focus session at a time. While it runs the island stays
// collapsed and shows it as a dot; its end plays a sound and shows the Done
// dot for six seconds.

#include <chrono>
#include <cstdint>
#include <string>

#include "app/app.h"

namespace velka {

// The time left, never below zero, from the monotonic start.
std::chrono::milliseconds focus_time_left(const FocusTimer& focus, Instant now);

void start_focus_timer(App& app, std::string label, uint32_t minutes);
void add_five_focus_minutes(App& app);
void stop_focus_timer(App& app);
// Timer 7: arms itself again while time is left (at least 200 ms), else ends
// the session.
void on_focus_timer(App& app);

}  // namespace velka
