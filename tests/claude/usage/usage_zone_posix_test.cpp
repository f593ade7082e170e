// Counting in a fixed time zone (the C library's TZ rules, so native only).

#include <gtest/gtest.h>

#include <ctime>

#include "claude/usage/usage_lines.h"
#include "support/support.h"
#include "usage_test_lines.h"

namespace velka::usage {
namespace {

using namespace test_lines;

class Zone {
 public:
  explicit Zone(const char* tz) : env_("TZ", tz) { tzset(); }
  ~Zone() { tzset(); }

 private:
  test::ScopedEnv env_;
};

struct Placed {
  std::string day;
  uint32_t hour;
};

Placed place(const char* timestamp) {
  Index index;
  parse_usage_lines(index, "/log", assistant("", "r", timestamp, "claude-haiku-4-5", usage_json(1, 1)));
  EXPECT_EQ(index.days.size(), 1u) << timestamp;
  if (index.days.empty()) return {};
  const FileState& f = index.files.at("/log");
  return {f.last_day, f.last_hour};
}

TEST(UsageZone, LinesAreCountedOnTheMachinesLocalDayAndHour) {
  struct Case {
    const char* zone;
    const char* timestamp;
    const char* day;
    uint32_t hour;
  };
  const Case cases[] = {
      {"Asia/Tokyo", "2025-03-07T20:00:00.000Z", "2025-03-08", 5},
      {"America/New_York", "2025-03-08T02:00:00+09:00", "2025-03-07", 12},
      {"America/New_York", "2025-03-07T04:59:59.999Z", "2025-03-06", 23},
      {"America/New_York", "2025-03-07T05:00:00.000Z", "2025-03-07", 0},
      // Across the spring change (02:00 EST becomes 03:00 EDT at 07:00 UTC).
      {"America/New_York", "2025-03-09T06:59:59Z", "2025-03-09", 1},
      {"America/New_York", "2025-03-09T07:00:00Z", "2025-03-09", 3},
      // A zone whose change falls inside a quarter hour.
      {"XST-5:07XDT,M3.2.0/2,M11.1.0/2", "2025-03-08T20:52:59Z", "2025-03-09", 1},
      {"XST-5:07XDT,M3.2.0/2,M11.1.0/2", "2025-03-08T20:53:00Z", "2025-03-09", 3},
      {"UTC", "2025-12-31T23:59:59.5+00:00", "2025-12-31", 23},
  };
  for (const Case& c : cases) {
    Zone zone(c.zone);
    Placed p = place(c.timestamp);
    EXPECT_EQ(p.day, c.day) << c.zone << " " << c.timestamp;
    EXPECT_EQ(p.hour, c.hour) << c.zone << " " << c.timestamp;
  }
}

TEST(UsageZone, OneBatchAcrossAnOffsetChangeIsPlacedLineByLine) {
  Zone zone("XST-5:07XDT,M3.2.0/2,M11.1.0/2");
  Index index;
  std::string text;
  // The change falls at 20:53 UTC; both lines lie in the quarter hour from 20:45.
  text += assistant("", "a", "2025-03-08T20:46:00Z", "claude-haiku-4-5", usage_json(1, 0));
  text += assistant("", "b", "2025-03-08T20:58:00Z", "claude-haiku-4-5", usage_json(1, 0));
  parse_usage_lines(index, "/log", text);
  const Day& d = index.days.at("2025-03-09");
  EXPECT_GT(d.hours_cost[1], 0.0);
  EXPECT_GT(d.hours_cost[3], 0.0);
}

TEST(UsageZone, MessageSpanningMidnightCountsWhollyOnItsFirstDay) {
  Zone zone("Europe/Berlin");  // UTC+1 in March
  Index index;
  parse_usage_lines(index, "/log",
                    assistant("m", "r", "2025-03-07T22:59:58.000Z", "claude-sonnet-4-5", usage_json(10, 5)) +
                        assistant("m", "r", "2025-03-07T23:00:03.000Z", "claude-sonnet-4-5", usage_json(10, 40)));
  ASSERT_EQ(index.days.size(), 1u);
  const Day& d = index.days.at("2025-03-07");
  EXPECT_EQ(d.tokens.output, 40u);
  EXPECT_DOUBLE_EQ(d.hours_cost[23], d.cost);
}

}  // namespace
}  // namespace velka::usage
