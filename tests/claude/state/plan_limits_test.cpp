/*
 * Follows rate limits through their whole life: a received list updates the five-hour and
 * seven-day windows in the state, adds pace samples for the five-hour one, and is saved as JSON.
 * At start-up the saved file is read back, and only entries whose reset time is still ahead are
 * used. The tests drive the wall clock by hand and compare the file's exact text, so a change in
 * number format or key order fails them.
 */
#include "claude/state/plan_limits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "state_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

using test::StateOnClock;

// dir must stay declared before local, whose initializer uses its path; members are initialized in
// declaration order.
struct LimitsOnDisk : StateOnClock {
  test::TempDir dir;
  test::ScopedEnv local{"LOCALAPPDATA", (dir.path() / "Local").string()};  // a damaged file is logged
  LimitsOnDisk() { state.limits_file = dir.path() / "limits.json"; }
  std::string file() const {
    return std::filesystem::exists(*state.limits_file) ? test::read_file(*state.limits_file) : "<none>";
  }
};

TEST(PlanLimits, EmptyListTouchesNothing) {
  LimitsOnDisk c;
  // An empty list must not create a file.
  apply_rate_limits(c.state, {});
  EXPECT_EQ(c.file(), "<none>");
  EXPECT_FALSE(c.state.five_hour.known);
}

TEST(PlanLimits, FileIsCompactInReceivedOrder) {
  LimitsOnDisk c;
  // The unknown kind "other" is saved too, though it has no window in the state. Percentages are
  // written in short float form: 0.1f appears as 0.1, not as the longer digits of its double
  // value, and 12 keeps its ".0".
  apply_rate_limits(
      c.state, {{"seven_day", 12.0f, {}}, {"other", 0.1f, "x\"y"}, {"five_hour", 42.5f, "2026-01-01T00:00:00+02:00"}});
  EXPECT_EQ(c.file(), R"([{"kind":"seven_day","percent_used":12.0,"resets_at":null},)"
                      R"({"kind":"other","percent_used":0.1,"resets_at":"x\"y"},)"
                      R"({"kind":"five_hour","percent_used":42.5,"resets_at":"2026-01-01T00:00:00+02:00"}])");
  EXPECT_EQ(c.state.five_hour.resets_at, 1767218400);  // 2025-12-31T22:00:00Z
  // Written through a temporary file and a rename: nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.dir.path()), {}), 1);
}

TEST(PlanLimits, SevenDayAloneLeavesFiveHourAndPace) {
  LimitsOnDisk c;
  apply_rate_limits(c.state, {{"seven_day", 3.0f, {}}});
  EXPECT_TRUE(c.state.seven_day.known);
  EXPECT_FALSE(c.state.five_hour.known);
  EXPECT_TRUE(c.state.pace_samples.empty());
  EXPECT_EQ(c.file(), R"([{"kind":"seven_day","percent_used":3.0,"resets_at":null}])");
}

TEST(PlanLimits, PaceSamples) {
  StateOnClock c;
  auto five = [&](float p) { apply_rate_limits(c.state, {{"five_hour", p, {}}}); };
  five(10);
  c.unix_now += 60;
  // An unchanged percentage adds no sample, and the first one keeps its own time, so the samples
  // are 10 at the start and 20 two minutes later.
  five(10);
  c.unix_now += 60;
  five(20);
  ASSERT_EQ(c.state.pace_samples.size(), 2u);
  EXPECT_EQ(c.state.pace_samples[0], (PaceSample{1'800'000'000, 10}));
  c.unix_now += 60;
  // A fall from 20 to 5 discards the earlier samples, and the history begins again with this one.
  five(5);
  ASSERT_EQ(c.state.pace_samples.size(), 1u);
  EXPECT_EQ(c.state.pace_samples[0].percent, 5);
  EXPECT_EQ(c.state.five_hour.percent_used, 5);

  int64_t first = c.unix_now;
  c.unix_now = first + 7200;
  five(6);
  EXPECT_EQ(c.state.pace_samples.size(), 2u);  // exactly two hours old stays
  c.unix_now = first + 7201;
  // The sample of 5 is now 7201 seconds old and is dropped, which leaves 6 and 7.
  five(7);
  ASSERT_EQ(c.state.pace_samples.size(), 2u);
  EXPECT_EQ(c.state.pace_samples.front().percent, 6);
}

// The text may be a date with an offset or a plain number. Numbers above 1000000000000 are taken
// as milliseconds, so 1000000000001 gives 1000000000, while the limit itself still counts as
// seconds and is out of range. Fractions are cut towards zero, so -1.5 gives -1. The whole text
// must be used up: a leading space or trailing letters give none.
TEST(PlanLimits, ResetTimes) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"2026-03-10T00:00:00+02:00", 1773093600},
      {"2026-03-09T22:00:00Z", 1773093600},
      {"86400", 86400},
      {"86400.9", 86400},
      {"+86400", 86400},
      {"8.64e4", 86400},
      {"86400000", 86400000},
      {"1773093600000", 1773093600},
      {"1000000000000", {}},  // seconds, beyond year 9999
      {"1000000000001", 1000000000},
      {"-1.5", -1},
      {"1e300", {}},
      {"abc", {}},
      {"", {}},
      {"12abc", {}},
      {".", {}},
      {"1e", {}},
      {" 5", {}},
  };
  for (const auto& t : cases) EXPECT_EQ(parse_limit_reset_time(t.text), t.want) << t.text;
}

// JSON has no form for infinity or NaN, so null keeps the text parseable.
TEST(PlanLimits, NonFinitePercentIsWrittenNull) {
  std::string out = write_rate_limits_json({{"five_hour", INFINITY, {}}, {"x", NAN, {}}});
  EXPECT_EQ(
      out,
      R"([{"kind":"five_hour","percent_used":null,"resets_at":null},{"kind":"x","percent_used":null,"resets_at":null}])");
}

TEST(PlanLimits, StartUpKeepsOnlyUnexpiredEntries) {
  LimitsOnDisk c;
  int64_t now = c.unix_now;
  // Four entries, one survivor: the first expired an hour ago, the third has no reset time, and
  // the last resets exactly now, which already counts as expired. The second uses the array form:
  // kind, percentage, reset time.
  test::write_file(*c.state.limits_file,
                   R"([{"kind":"five_hour","percent_used":50,"resets_at":")" + std::to_string(now - 3600) + R"("},)" +
                       R"(["seven_day",20.5,")" + std::to_string(now + 86400) + R"("],)" +
                       R"({"kind":"seven_day","percent_used":1,"resets_at":null},)" +
                       R"({"kind":"seven_day","percent_used":1,"resets_at":")" + std::to_string(now) + R"("}])");
  load_saved_rate_limits(c.state);
  EXPECT_FALSE(c.state.five_hour.known);
  EXPECT_TRUE(c.state.seven_day.known);
  EXPECT_EQ(c.state.seven_day.percent_used, 20.5f);
  // The file is rewritten with the survivor alone, turned from the array form into an object.
  EXPECT_EQ(c.file(),
            R"([{"kind":"seven_day","percent_used":20.5,"resets_at":")" + std::to_string(now + 86400) + R"("}])");
}

TEST(PlanLimits, StartUpIgnoresUnusableFiles) {
  // Well formed but wholly expired: nothing is applied, and the file is not rewritten as an empty
  // list.
  const std::string expired = R"([{"kind":"five_hour","percent_used":50,"resets_at":"1000"}])";
  // The reset times lie far in the future, so expiry cannot be why these are refused. 1e39 is
  // valid JSON but exceeds the range of a float.
  const char* unusable[] = {
      R"({"kind":"five_hour","percent_used":1,"resets_at":"9999999999"})",
      R"([{"kind":"five_hour","resets_at":"9999999999"}])",
      R"([{"kind":"five_hour","percent_used":null,"resets_at":"9999999999"}])",
      R"([{"kind":"five_hour","percent_used":1e39,"resets_at":"9999999999"}])",
      R"([{"kind":"five_hour","percent_used":1,"resets_at":"9999999999","kind":"x"}])",
      R"([] x)",
      "",
  };
  std::vector<std::string> texts(std::begin(unusable), std::end(unusable));
  texts.push_back(expired);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    LimitsOnDisk c;
    test::write_file(*c.state.limits_file, text);
    load_saved_rate_limits(c.state);
    EXPECT_FALSE(c.state.five_hour.known);
    EXPECT_FALSE(c.state.seven_day.known);
    EXPECT_EQ(c.file(), text);  // left on disk as it is
  }
  LimitsOnDisk missing;
  load_saved_rate_limits(missing.state);
  EXPECT_FALSE(missing.state.five_hour.known);
}

}  // namespace
}  // namespace velka
