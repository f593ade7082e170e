#pragma once
// Counting the assistant lines of Claude Code's project logs into the usage
// index: which lines count, how the repeated lines of one streamed message
// are counted once, and what the tokens cost.

#include <cstdint>
#include <string_view>

#include "base/time.h"
#include "claude/usage/usage_index.h"

namespace velka::usage {

// Lines longer than this are passed over unparsed.
inline constexpr size_t kMaxUsageLineBytes = 262144;
// The index keeps this many days, the newest.
inline constexpr size_t kMaxUsageDays = 400;

// Dollars per million tokens; cache rates derive from the input price.
struct ModelPrice {
  double input = 0;
  double output = 0;
};
ModelPrice usage_price_for_model(std::string_view model);

// The dollar cost of the counters at that price.
double usage_cost(const Tokens& tokens, ModelPrice price);

// Counts the complete lines of `text` (each ending in a line feed; a text
// that does not end in one is taken up to its end) into the days, and
// updates the log's FileState under `log_key` (creating it when missing; its
// offset is left for the caller). True when anything was added to a day.
// Invalid UTF-8 inside a line is read as U+FFFD. Each line counts on its
// local day and hour in `zone`; a scan reads the zone once for all its logs.
bool parse_usage_lines(Index& index, const std::string& log_key, std::string_view text,
                       const LocalZone& zone = LocalZone());

// Adds one message's counters (or the growth of a repeated one) and their
// cost to a day; `new_message` also counts it as a message.
void add_usage_to_day(Index& index, const std::string& day, uint32_t hour, std::string_view model, const Tokens& tokens,
                      bool new_message);

// Drops the oldest days beyond kMaxUsageDays.
void trim_usage_days(Index& index);

}  // namespace velka::usage
