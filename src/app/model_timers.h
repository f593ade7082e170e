#pragma once
// The island timers whose steps belong to the island's model: 4 notice
// expiry, 6 chat repaint, 7 focus deadline, 10 transient expiry, 14 the
// plan block's done grace.

#include "app/app_cell.h"

namespace velka {

bool is_model_timer(unsigned id);
// Runs the step on the App in the cell; false when the App is missing or in
// use (the timer, not killed, fires again) or the id is not the model's.
bool run_model_timer(AppCell& cell, unsigned id);
void run_model_timer(App& app, unsigned id);

}  // namespace velka
