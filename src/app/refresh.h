#pragma once

#include "app/app.h"

namespace velka {

// Ends every change of the App: lays out and paints the island.
void refresh_island(App& app);

}  // namespace velka
