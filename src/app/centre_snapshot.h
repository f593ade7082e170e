#pragma once
// The plain facts the ring's centre rules test, condensed from the App
// anew for every evaluation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace velka {

struct CentreSnapshot {
  std::optional<uint64_t> focus_left;          // whole seconds
  std::optional<uint64_t> claude_working;      // whole seconds of the chosen session's turn
  std::optional<uint64_t> next_block_minutes;  // rounded up
  std::optional<float> limit_percent;          // the five-hour limit
  uint64_t live_sessions = 0;
  uint32_t day = 1;  // local day of the month
  bool answering = false;
  bool unread_answer = false;
  bool teams = false;
  bool done = false;
  bool music_playing = false;
  bool cover = false;
  friend bool operator==(const CentreSnapshot&, const CentreSnapshot&) = default;
};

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
