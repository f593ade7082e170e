// Counting in a fixed time zone (the C library's TZ rules, so native only).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>

#include "claude/usage/usage_lines.h"
#include "claude/usage/usage_scan.h"
#include "support/support.h"
#include "usage_test_lines.h"

namespace {
// How often this process has read the local zone: the C library reads it in
// tzset (with TZ unset, a status call on /etc/localtime each time).
std::atomic<int> zone_reads{0};
}  // namespace

extern "C" void tzset() noexcept {
  ++zone_reads;
  static const auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "tzset"));
  real();
}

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

// ---- a scan over many logs ----

namespace fs = std::filesystem;

struct Line {
  int64_t unix_seconds;
  uint64_t input;
};

// Lines every seven minutes from `from` for `hours` hours, dealt in turn to
// `logs` logs, so that each log's instants jump across quarter hours.
std::vector<Line> every_seven_minutes(std::string_view from, int hours) {
  std::vector<Line> out;
  const int64_t start = instant(from);
  for (int64_t t = start, n = 1; t < start + hours * 3600; t += 420, ++n) out.push_back({t, static_cast<uint64_t>(n)});
  return out;
}

void write_logs(const fs::path& projects, const std::vector<Line>& lines, int logs) {
  for (size_t i = 0; i < lines.size(); ++i) {
    fs::path log = projects / ("p" + std::to_string(i % logs)) / "s.jsonl";
    fs::create_directories(log.parent_path());
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << assistant("m" + std::to_string(i), "r" + std::to_string(i), format_rfc3339_utc(lines[i].unix_seconds),
                     "claude-sonnet-4-5", usage_json(lines[i].input, 1));
  }
}

Index first_pass(const fs::path& projects) {
  UsageScanHooks hooks{[] { return int64_t{0}; }, [] { return UsageDate{2025, 1, 1}; }, [](const Index&) {}};
  UsageScan scan(projects, Index{}, nullptr, hooks);
  scan.first_pass();
  return scan.index();
}

// The days the lines make when each is placed on its own by local_time, in
// the order the scan reads the logs.
std::map<std::string, Day> placed_one_by_one(const fs::path& projects, const std::vector<Line>& lines, int logs) {
  std::vector<fs::path> order;
  collect_usage_logs(projects, order);
  Index index;
  for (const fs::path& log : order) {
    const int which = std::stoi(log.parent_path().filename().string().substr(1));
    for (size_t i = which; i < lines.size(); i += logs) {
      const int64_t t = lines[i].unix_seconds;
      add_usage_to_day(index, local_day(t), local_hour(t), "claude-sonnet-4-5", Tokens{lines[i].input, 1, 0, 0, 0},
                       true);
    }
  }
  return index.days;
}

// Around each change of offset (an hour each way, half an hour at Lord Howe,
// one inside a quarter hour) and across local midnights, the scan puts every
// line on the day and hour local_time gives it alone.
TEST(UsageZone, AScanPlacesEveryLineAsLocalTimeDoesAcrossOffsetChanges) {
  struct Case {
    const char* zone;
    const char* from;  // twelve hours of lines from here
  };
  const Case cases[] = {
      {"America/New_York", "2025-03-09T01:00:00Z"},     // 02:00 EST becomes 03:00 EDT at 07:00 UTC
      {"America/New_York", "2025-11-02T00:00:00Z"},     // 01:00 to 02:00 EDT twice, from 05:00 UTC
      {"Europe/Berlin", "2025-03-29T19:00:00Z"},        // 01:00 UTC
      {"Europe/Berlin", "2025-10-25T19:00:00Z"},        // 01:00 UTC
      {"Australia/Lord_Howe", "2025-04-05T09:00:00Z"},  // 02:00 +11 becomes 01:30 +10:30 at 15:00 UTC
      {"Australia/Lord_Howe", "2025-10-04T09:00:00Z"},  // 02:00 +10:30 becomes 02:30 +11 at 15:30 UTC
      {"Asia/Kolkata", "2025-03-08T12:00:00Z"},         // +05:30 all year, midnight at 18:30 UTC
      {"XST-5:07XDT,M3.2.0/2,M11.1.0/2", "2025-03-08T15:00:00Z"},
  };
  for (const Case& c : cases) {
    Zone zone(c.zone);
    test::TempDir dir;
    const fs::path projects = dir.path() / "projects";
    const std::vector<Line> lines = every_seven_minutes(c.from, 12);
    write_logs(projects, lines, 3);
    const Index scanned = first_pass(projects);
    EXPECT_EQ(scanned.days, placed_one_by_one(projects, lines, 3)) << c.zone << " from " << c.from;
  }
}

// A scan reads the zone once for all its logs and lines, however many
// quarter hours they span; a later pass reads it again, so a change of zone
// between passes is followed.
TEST(UsageZone, AScanReadsTheLocalZoneOncePerPass) {
  const test::ScopedEnv unset("TZ", std::nullopt);
  test::TempDir dir;
  const fs::path one = dir.path() / "one";
  const fs::path many = dir.path() / "many";
  write_logs(one, every_seven_minutes("2025-03-07T00:00:00Z", 1), 1);
  write_logs(many, every_seven_minutes("2025-03-07T00:00:00Z", 72), 5);

  const int before_one = zone_reads;
  first_pass(one);
  const int reads_for_one = zone_reads - before_one;
  const int before_many = zone_reads;
  first_pass(many);
  const int reads_for_many = zone_reads - before_many;
  EXPECT_GE(reads_for_one, 1);
  EXPECT_EQ(reads_for_many, reads_for_one) << "three days of lines in five logs";

  // Midnight in Tokyo is 15:00 UTC: the hour from 23:30 UTC lies on one day there.
  const fs::path later = dir.path() / "later";
  write_logs(later, every_seven_minutes("2025-03-08T23:30:00Z", 1), 1);
  const test::ScopedEnv tokyo("TZ", "Asia/Tokyo");
  const Index index = first_pass(later);
  ASSERT_EQ(index.days.size(), 1u);
  EXPECT_EQ(index.days.begin()->first, "2025-03-09");
}

}  // namespace
}  // namespace velka::usage
