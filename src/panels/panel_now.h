#pragma once
// The clocks a panel paint reads, taken once per paint so that every row of
// one paint agrees on "now"; tests pass their own.

#include <cstdint>

#include "app/island_types.h"
#include "base/time.h"

namespace velka {

struct App;

struct PanelNow {
  int64_t unix_seconds = 0;  // UTC
  Instant mono{};            // the steady clock, for focus sessions and media
  CivilTime local;           // the local wall clock at unix_seconds
};

PanelNow panel_now(const App& app);
// The same instant given in Unix seconds (the local clock derived from it).
PanelNow panel_now_at(int64_t unix_seconds, Instant mono);

}  // namespace velka
