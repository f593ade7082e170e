// The helpers that read the local time zone, with a fixed TZ and instants on
// both sides of a daylight-saving change (Berlin moved to summer time at
// 01:00 UTC on 29 March 2026).

#include <gtest/gtest.h>

#include "daytext/daytext.h"
#include "support/support.h"

namespace velka {
namespace {

Rfc3339 at(const char* text) {
  auto r = parse_rfc3339(text);
  EXPECT_TRUE(r) << text;
  return r.value_or(Rfc3339{});
}

CivilTime local_day(int y, int m, int d) { return local_time(*local_to_unix(y, m, d, 12, 0, 0)); }

TEST(DayTextZone, LocalClockTimesAcrossTheChange) {
  test::ScopedEnv tz("TZ", "Europe/Berlin");
  EXPECT_EQ(format_local_hm(at("2026-03-29T00:30:00Z")), "01:30");
  EXPECT_EQ(format_local_hm(at("2026-03-29T01:30:00Z")), "03:30");
  EXPECT_EQ(format_local_hm(at("2026-03-29T03:30:00+02:00")), "03:30");
  Digest d;
  d.from = "2026-03-29T00:45:00Z";
  d.to = "2026-03-29T01:15:00Z";
  EXPECT_EQ(format_time_range(d), "01:45\xE2\x80\x93" "03:15");
  d.to = "";
  EXPECT_EQ(format_time_range(d), "");
  d.to = "2026-03-29 01:15";  // no offset: not RFC 3339
  EXPECT_EQ(format_time_range(d), "");
}

TEST(DayTextZone, DayLabelsUseTheLocalDate) {
  test::ScopedEnv tz("TZ", "Europe/Berlin");
  CivilTime ref = local_day(2026, 3, 8);
  struct Case {
    const char* text;
    const char* label;
  } cases[] = {
      {"2026-03-07T23:30:00Z", "Today"},  // already 8 March in Berlin
      {"2026-03-07T22:59:59Z", "Yesterday"},
      {"2026-03-06T12:00:00Z", "6 Mar"},
      {"2026-03-09T08:00:00+01:00", "9 Mar"},  // the next day has no label of its own
      {"2025-12-31T12:00:00Z", "31 Dec 2025"},
      {"2026-12-31T23:30:00Z", "1 Jan 2027"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_day_label(c.text, ref), c.label) << c.text;
  EXPECT_FALSE(relative_day_label("2026-03-07", ref));
  EXPECT_FALSE(relative_day_label("", ref));
  // Yesterday across the change of the clocks.
  EXPECT_EQ(relative_day_label("2026-03-28T22:30:00Z", local_day(2026, 3, 29)), "Yesterday");
  EXPECT_EQ(relative_day_label("2026-03-29T22:30:00Z", local_day(2026, 3, 29)), "30 Mar");
  // Yesterday across a year boundary.
  EXPECT_EQ(relative_day_label("2025-12-31T10:00:00Z", local_day(2026, 1, 1)), "Yesterday");
}

TEST(DayTextZone, TodayIsTheLocalDate) {
  test::ScopedEnv tz("TZ", "Asia/Tokyo");
  int64_t late_utc = parse_rfc3339("2026-03-07T20:00:00Z")->unix_seconds;  // 8 March, 05:00 in Tokyo
  EXPECT_TRUE(is_local_today("2026-03-08", late_utc));
  EXPECT_FALSE(is_local_today("2026-03-07", late_utc));
  EXPECT_FALSE(is_local_today("2026-3-8", late_utc));
  EXPECT_TRUE(is_local_today(format_time("%Y-%m-%d", local_time(now_unix_seconds()))));
}

TEST(DayTextZone, DueListTakesTheReferencesLocalDay) {
  test::ScopedEnv tz("TZ", "Pacific/Auckland");
  Report report;
  report.date = "2026-03-08";
  TestPrep undated;
  undated.subject = "Art";
  report.sections.test_prep = {undated};
  // 7 March 20:00 UTC is already 8 March in Auckland.
  CivilTime ref = local_time(parse_rfc3339("2026-03-07T20:00:00Z")->unix_seconds);
  EXPECT_EQ(school_items_due_from(report, ref).size(), 1u);
}

}  // namespace
}  // namespace velka
