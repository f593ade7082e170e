#pragma once
// The Claude usage tab's figures: money and token counts, day counts, the
// 5-hour pace forecast and the heat map's levels.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "claude/state/claude_state.h"

namespace velka {

// "$7.25" below 100 dollars, else whole dollars with thousands commas
// ("$1,234").
std::string format_usage_money(double dollars);
// "999 tokens", "12.3K tokens", "4.0M tokens", "2.50B tokens".
std::string format_token_count(uint64_t count);
// "–" for 0, "1 day", "{} days"; `open` adds "+" after the number.
std::string format_day_count(uint32_t days, bool open = false);

// The moment (Unix seconds) the 5-hour limit is reached at the pace of the
// samples of the last 45 minutes: a least-squares line through them, when
// they span at least 300 s and rise. None when no forecast can be made.
std::optional<int64_t> pace_limit_moment(const std::deque<PaceSample>& samples, int64_t now);

// The status line under the limits and whether it is the amber forecast.
struct UsageStatus {
  std::string text;
  bool forecast = false;
};
UsageStatus usage_status_line(const ClaudeState& state, int64_t now);

// The heat map's level cut points over the non-zero token counts.
struct HeatQuantiles {
  uint64_t q1 = 0, q2 = 0, q3 = 0;
};
HeatQuantiles heat_quantiles(const std::vector<usage::UsageDay>& days);
// -1 for a day without tokens, else 0 to 3.
int heat_level(uint64_t tokens, const HeatQuantiles& q);

// The key a heat-map day is selected by (YYYYMMDD, never 0).
uint32_t usage_day_key(const usage::UsageDate& date);

}  // namespace velka
