#pragma once
// The clocks a panel paint reads, taken once per paint so that every row of
// one paint agrees on "now"; tests pass their own.

#include <cstdint>
#include <memory>

#include "island/island_types.h"
#include "base/time.h"

namespace velka {

struct App;

struct PanelNow {
  int64_t unix_seconds = 0;  // UTC
  int64_t unix_millis = 0;
  Instant mono{};            // the steady clock, for focus sessions and media
  CivilTime local;           // the local wall clock at unix_seconds
};

// The App's clocks (its island host's).
PanelNow panel_now(const App& app);

class IslandHost;
// A host whose clocks stand still at the given instant (local time from the
// zone in force), with no timers or sounds: for pictures and tests that
// must not change from run to run.
std::shared_ptr<IslandHost> still_clock_host(int64_t unix_seconds, Instant mono, bool battery_saver = false);

}  // namespace velka
