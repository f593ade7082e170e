#pragma once
// The 5-hour and weekly plan limits: applied from the bridge's usage events,
// kept with a short history of 5-hour percentages, and saved in limits.json
// so they show again after a restart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude/bridge/bridge_event.h"
#include "claude/state/claude_state.h"
#include "json/json.h"

namespace velka {

inline constexpr int64_t kPaceWindowSeconds = 7200;

// An empty list changes nothing and writes nothing.
void apply_rate_limits(ClaudeState& state, const std::vector<RateLimit>& limits);

// An RFC 3339 date-time with an offset, or a number of seconds (or of
// milliseconds, above 10^12) since 1970; seconds since 1970 in UTC.
std::optional<int64_t> parse_limit_reset_time(std::string_view text);

void write_rate_limit_percent(json::Writer& w, float percent);
std::string write_rate_limits_json(const std::vector<RateLimit>& limits);

// limits.json's text: the whole list when it reads, as every state file of
// records is read (json/record_file.h); else, with `lost` set, every limit
// of it that reads whole where the file's limits stand.
std::vector<RateLimit> read_saved_rate_limits(std::optional<std::string_view> text, bool* lost);

// At start-up: the saved limits that have not yet reset are applied again
// (the file read as every state file is, appfiles/state_file.h).
void load_saved_rate_limits(ClaudeState& state);

}  // namespace velka
