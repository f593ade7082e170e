#pragma once
// What the Claude usage tab shows of the token counts: today hour by hour,
// a calendar of the recent weeks, the biggest day and the streaks of days
// with messages. Built from the index on the scan thread and handed whole to
// the interface thread, which keeps the last one it received.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "claude/usage/usage_index.h"

namespace velka::usage {

struct UsageDate {
  int32_t year = 1970;
  uint32_t month = 1;  // 1..12
  uint32_t day = 1;    // 1..31

  // Days since 1970-01-01 and back.
  int64_t serial() const;
  static UsageDate from_serial(int64_t days);
  // "%Y-%m-%d"; a text that is not such a date gives nothing.
  std::string text() const;
  static std::optional<UsageDate> parse(std::string_view text);

  auto operator<=>(const UsageDate&) const = default;
};

struct UsageDay {
  UsageDate date;
  uint64_t tokens = 0;  // all five counters
  double cost = 0;
  uint64_t messages = 0;
  bool operator==(const UsageDay&) const = default;
};

struct BiggestDay {
  UsageDate date;
  uint64_t tokens = 0;
  double cost = 0;
  bool operator==(const BiggestDay&) const = default;
};

struct UsageSummary {
  std::vector<double> today_hours = std::vector<double>(24, 0.0);  // cost per local hour
  std::vector<UsageDay> recent_days;                               // the Monday thirteen weeks back through today
  double today_cost = 0;
  uint64_t today_tokens = 0;
  uint64_t today_messages = 0;
  std::optional<BiggestDay> biggest_day;
  uint32_t streak = 0;
  uint32_t longest_streak = 0;
  // The current run starts on the oldest day the index knows, so it may
  // really be longer.
  bool streak_reaches_first_day = false;
  bool operator==(const UsageSummary&) const = default;
};

const Day* find_usage_day(const std::map<std::string, Day>& days, UsageDate date);

// For the current local date, and for a given one.
UsageSummary build_usage_summary(const Index& index);
UsageSummary build_usage_summary(const Index& index, UsageDate today);

// Today's local date.
UsageDate local_today();

}  // namespace velka::usage
