#pragma once

#include <string_view>

#include "app/app.h"
#include "comp/comp_error.h"

namespace velka {

// Ends every change of the App: lays out and paints the island.
void refresh_island(App& app);

// A composition step whose failure is logged as "{step} failed: {error}"
// and passed over.
void log_comp_step(std::string_view step, const CompResult& result);

}  // namespace velka
