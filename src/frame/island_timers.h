#pragma once
// The island window's numbered timers 2 to 17 (app/island_host.h names
// them): one table of what each step does when it fires. Steps that must
// run once kill their own timer first; the clock (5), the centre repaint
// (13) and the watch step (16) run on until their owners change them.

#include "app/app_cell.h"

namespace velka {

// Runs timer `id`'s step on the App in the cell; false when the App is
// missing or in use (the timer, not killed, fires again) or the id has no
// step in the table.
bool on_island_timer(AppCell& cell, unsigned id);
void on_island_timer(App& app, unsigned id);

}  // namespace velka
