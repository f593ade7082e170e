#pragma once
// The mouse wheel over the island: spins the corner dial like a physical
// wheel, scrolls the open view, moves the model picker or switches shelf tabs.

#include <cstdint>

#include "app/app.h"

namespace velka {

// `delta` is WM_MOUSEWHEEL's signed amount (120 a notch, negative toward the
// user); `at` is the pointer as an island point.
void on_island_wheel(App& app, int32_t delta, PointF at);

// The dial turned to another selection (or went away) under a spin that has
// not stopped yet: the spin, its end (timer 12) and its clicks due after
// `now` are dropped. Without a spin nothing happens.
void dial_tick_feedback(App& app, Instant now);

// Timer 12: the spin has stopped; the panel under the dial's start opens
// 160 ms later (timer 11, `on_dial_open_timer`), unless it is the one shown
// already.
void on_dial_spin_timer(App& app);
void on_dial_open_timer(App& app);

}  // namespace velka
