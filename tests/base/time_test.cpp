/*
 * Checks the conversions between Unix seconds, calendar fields and text against literal results.
 * The instant 1772870709 runs through utc_time, format_time and the RFC 3339 pair, so a slip in
 * one shows as a disagreement with the others. The local zone differs from machine to machine, so
 * local time is checked by going there and back instead of against fixed text.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace velka {
namespace {

// Fills the fields by hand, so format_time is tested apart from utc_time. Weekday counts from
// Sunday as 0, so 6 is Saturday. Yearday counts from 0 too: 7 March 2026 is 31 + 28 + 6 = 65,
// which %j prints as 066.
CivilTime at(int y, int mo, int d, int h, int mi, int s, int weekday, int yearday = 0) {
  CivilTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s, t.weekday = weekday;
  t.yearday = yearday;
  return t;
}

TEST(TimeFormat, Patterns) {
  CivilTime t = at(2026, 3, 7, 8, 5, 9, 6, 65);
  struct Case {
    const char* pattern;
    const char* out;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%S", "2026-03-07 08:05:09"},
      {"%a %-d %b", "Sat 7 Mar"},
      {"%A %-d %B", "Saturday 7 March"},
      {"%H:%M", "08:05"},
      {"%-d %b %Y", "7 Mar 2026"},
      {"%-H:%M %p %I %-I", "8:05 AM 08 8"},
      {"%j %-j %y %e", "066 66 26  7"},
      {"100%% %q", "100% %q"},
      {"trailing %", "trailing %"},
  };
  // A minus drops the padding, %e pads with a space, and an unknown letter or a lone final percent
  // sign is copied through unchanged.
  for (const auto& c : cases) EXPECT_EQ(format_time(c.pattern, t), c.out) << c.pattern;
  EXPECT_EQ(format_time("%I %p", at(2026, 1, 1, 0, 0, 0, 4)), "12 AM");
  EXPECT_EQ(format_time("%I %p", at(2026, 1, 1, 12, 0, 0, 4)), "12 PM");
}

TEST(TimeCalendar, UtcAndCivilDays) {
  CivilTime t = utc_time(1772870709);  // 2026-03-07T08:05:09Z
  EXPECT_EQ(format_time("%Y-%m-%d %H:%M:%S %a", t), "2026-03-07 08:05:09 Sat");
  EXPECT_EQ(t.yearday, 65);
  // Times before 1970 need division that rounds down. Plain integer division of -1 by 86400 gives
  // day 0, but the right answer is day -1 at second 86399.
  EXPECT_EQ(format_time("%Y-%m-%d %H:%M:%S %a", utc_time(-1)), "1969-12-31 23:59:59 Wed");
  // 2000-01-01 is day 10957, and 31 + 28 days later comes 29 February: 11016.
  EXPECT_EQ(days_from_civil(2000, 2, 29), 11016);
  EXPECT_EQ(days_in_month(2024, 2), 29u);
  EXPECT_EQ(days_in_month(2100, 2), 28u);
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
    uint32_t nanos;
  } cases[] = {
      {"2026-03-07T08:05:09Z", 1772870709, 0},
      {"2026-03-07t08:05:09z", 1772870709, 0},
      {"2026-03-07 09:05:09+01:00", 1772870709, 0},
      {"2026-03-07T03:05:09.25-05:00", 1772870709, 250000000},
      {"2026-03-07T08:05:09.123456789123Z", 1772870709, 123456789},
      {"2026-02-29T00:00:00Z", std::nullopt, 0},
      {"2026-03-07T24:00:00Z", std::nullopt, 0},
      {"2026-03-07T08:05:09", std::nullopt, 0},
      {"2026-03-07T08:05:09.Z", std::nullopt, 0},
      {"2026-03-07T08:05:09+0100", std::nullopt, 0},
      {"2026-03-07", std::nullopt, 0},
      {"2026-03-07T08:05:09Z ", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_rfc3339(c.text);
    // Stops at a mismatch, so that c.seconds holds a value wherever r does and can be dereferenced
    // below.
    ASSERT_EQ(r.has_value(), c.seconds.has_value()) << c.text;
    if (r) {
      EXPECT_EQ(r->unix_seconds, *c.seconds) << c.text;
      EXPECT_EQ(r->nanos, c.nanos) << c.text;
    }
  }
  EXPECT_EQ(format_rfc3339_utc(1772870709), "2026-03-07T08:05:09Z");
  // The second argument is milliseconds: 42 is written as .042.
  EXPECT_EQ(format_rfc3339_utc(1772870709, 42), "2026-03-07T08:05:09.042Z");
}

// RFC 3339 years have four digits; the early ones are padded, so every
// written time reads back.
TEST(Rfc3339, EarlyYearsArePaddedAndReadBack) {
  struct Case {
    int year;
    const char* text;
  } cases[] = {
      {1, "0001-01-01T00:00:00Z"},
      {42, "0042-01-01T00:00:00Z"},
      {999, "0999-01-01T00:00:00Z"},
      {1000, "1000-01-01T00:00:00Z"},
      {9999, "9999-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    int64_t t = days_from_civil(c.year, 1, 1) * 86400;
    EXPECT_EQ(format_rfc3339_utc(t), c.text);
    auto back = parse_rfc3339(format_rfc3339_utc(t, 7));
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->unix_seconds, t) << c.text;
    EXPECT_EQ(back->nanos, 7'000'000u) << c.text;
  }
}

TEST(LocalTime, AgreesWithItsOwnInverse) {
  // Whatever the zone of the machine: local wall-clock time maps back to the
  // same instant, and the offset is whole minutes within a day.
  for (int64_t t : {int64_t{0}, int64_t{1772870709}, int64_t{1782870709}, int64_t{1798761600}}) {
    CivilTime l = local_time(t);
    EXPECT_EQ(l.utc_offset_seconds % 60, 0);
    EXPECT_LT(std::abs(l.utc_offset_seconds), 86400);
    // The six fields carry no offset, so an hour that is repeated when clocks go back names two
    // instants. An instant added to the list must not fall in such an hour.
    auto back = local_to_unix(l.year, l.month, l.day, l.hour, l.minute, l.second);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_EQ(parse_rfc3339(format_rfc3339_local(t))->unix_seconds, t);
  }
}

}  // namespace
}  // namespace velka
