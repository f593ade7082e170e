#pragma once
// The plain facts the ring's centre rules test, condensed from the App
// anew for every evaluation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace velka {

// The record itself is the centre module's (centre/rules.h).
CentreSnapshot build_centre_snapshot(const App& app);

// Minutes until the nearest plan block of today that is not done and has
// not started at the local time of day (seconds since midnight, nanos).
std::optional<uint64_t> next_block_minutes(const std::vector<PlanBlock>& plan, uint32_t seconds_of_day,
                                           uint32_t nanos);

// "%H:%M" as seconds since midnight.
std::optional<uint32_t> parse_block_start(std::string_view text);

// The facts at the resolution the centre shows them (minutes, whole
// percent): when this changes, a collapsed island's ring centre is stale.
std::string centre_snapshot_key(const CentreSnapshot& snapshot);

}  // namespace velka
