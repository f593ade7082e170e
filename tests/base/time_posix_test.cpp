// The zone rules of the C library, with a fixed TZ on both sides of a
// daylight-saving change.
#include <gtest/gtest.h>

#include "base/time.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(LocalTimeZone, EuropeLondonAcrossTheSpringChange) {
  test::ScopedEnv tz("TZ", "Europe/London");
  // 2026-03-29 01:00 UTC the clocks go forward to 02:00 BST.
  CivilTime before = local_time(1774745999);  // 00:59:59 GMT
  CivilTime after = local_time(1774746000);   // 02:00:00 BST
  EXPECT_EQ(format_time("%Y-%m-%d %H:%M:%S", before), "2026-03-29 00:59:59");
  EXPECT_EQ(before.utc_offset_seconds, 0);
  EXPECT_EQ(format_time("%Y-%m-%d %H:%M:%S", after), "2026-03-29 02:00:00");
  EXPECT_EQ(after.utc_offset_seconds, 3600);
  EXPECT_EQ(format_rfc3339_local(1774746000), "2026-03-29T02:00:00+01:00");
  EXPECT_EQ(local_to_unix(2026, 3, 29, 12, 0, 0), 1774782000);
}

TEST(LocalTimeZone, LateEveningUtcIsTomorrowEastward) {
  test::ScopedEnv tz("TZ", "Asia/Tokyo");
  auto t = parse_rfc3339("2026-03-07T20:30:00Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(format_time("%Y-%m-%d %H:%M", local_time(t->unix_seconds)), "2026-03-08 05:30");
}

}  // namespace
}  // namespace velka
