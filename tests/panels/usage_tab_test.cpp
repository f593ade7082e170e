// The Claude usage tab: its number formats, the pace forecast, the heat
// map's levels and what the tab draws and offers to click.
#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/usage_tab.h"
#include "panels/views.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using K = PanelAction::Kind;
using usage::UsageDate;
using usage::UsageDay;

// Amounts under 100 keep two decimals, and from 100 up they become whole dollars with commas, so
// 999.5 rounds to "$1,000". Negative and NaN amounts read as zero, and 1e300 is held at 10^18,
// which keeps the text bounded.
TEST(UsageFormats, Money) {
  const std::pair<double, std::string> cases[] = {
      {0, "$0.00"},          {7.25, "$7.25"},     {99.994, "$99.99"},       {100, "$100"},
      {1234, "$1,234"},      {999.5, "$1,000"},   {1234567.8, "$1,234,568"}, {-3, "$0.00"},
      {std::nan(""), "$0.00"}, {1e300, "$1,000,000,000,000,000,000"},
  };
  for (const auto& [dollars, text] : cases) EXPECT_EQ(format_usage_money(dollars), text) << dollars;
}

// The unit is picked from the raw count before rounding, which is why 999,999,999 stays in
// millions and reads "1000.0M" instead of turning into "1.00B". Thousands and millions carry one
// decimal, billions two.
TEST(UsageFormats, Tokens) {
  const std::pair<uint64_t, std::string> cases[] = {
      {0, "0 tokens"},
      {999, "999 tokens"},
      {1000, "1.0K tokens"},
      {12345, "12.3K tokens"},
      {1'000'000, "1.0M tokens"},
      {999'999'999, "1000.0M tokens"},
      {1'000'000'000, "1.00B tokens"},
      {2'500'000'000, "2.50B tokens"},
      {UINT64_MAX, "18446744073.71B tokens"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(format_token_count(n), text) << n;
}

// Zero gives a dash even with the flag that adds "+". The plural follows the number alone, so one
// day with the flag is "1+ day".
TEST(UsageFormats, DayCounts) {
  EXPECT_EQ(format_day_count(0), "–");
  EXPECT_EQ(format_day_count(0, true), "–");
  EXPECT_EQ(format_day_count(1), "1 day");
  EXPECT_EQ(format_day_count(1, true), "1+ day");
  EXPECT_EQ(format_day_count(12, true), "12+ days");
  EXPECT_EQ(format_day_count(5), "5 days");
}

// Builds pace samples from pairs of seconds before test::kNow and percent. List the oldest pair
// first, since the deque keeps the order given.
std::deque<PaceSample> samples(std::initializer_list<std::pair<int64_t, float>> list) {
  std::deque<PaceSample> out;
  for (auto [ago, p] : list) out.push_back({test::kNow - ago, p});
  return out;
}

TEST(PaceForecast, SpanSlopeAndWindow) {
  // 299 s of samples are too few; 300 s rising give a forecast.
  EXPECT_FALSE(pace_limit_moment(samples({{299, 10}, {0, 20}}), test::kNow));
  // Ten points in 300 s is one point every 30 s, and the 80 points left to 100 then take 80 x 30 =
  // 2,400 s.
  EXPECT_EQ(pace_limit_moment(samples({{300, 10}, {0, 20}}), test::kNow), test::kNow + 2400);
  EXPECT_FALSE(pace_limit_moment(samples({{600, 30}, {0, 20}}), test::kNow));  // falling
  EXPECT_FALSE(pace_limit_moment(samples({{600, 30}, {300, 30}, {0, 30}}), test::kNow));  // flat
  // A single sample spans no time, so there is no slope to work from.
  EXPECT_FALSE(pace_limit_moment(samples({{0, 30}}), test::kNow));
  // Only the last 2,700 s count: the old low sample is left out.
  EXPECT_FALSE(pace_limit_moment(samples({{2701, 0}, {200, 50}, {0, 60}}), test::kNow));
  // A sample exactly 2,700 s old still counts, which gives a long enough span. In the case above,
  // dropping the one at 2,701 s left only 200 s, under the 300 s minimum.
  EXPECT_TRUE(pace_limit_moment(samples({{2700, 0}, {200, 50}, {0, 60}}), test::kNow));
  // A creep too slow to reach the limit in any clock time gives none.
  EXPECT_FALSE(pace_limit_moment(samples({{2000, 10}, {1000, 10}, {0, 10.0000010f}}), test::kNow));
}

// One state is changed step by step through this test, so each expectation depends on the
// assignments before it; moving a block changes what it checks.
TEST(PaceForecast, StatusLine) {
  ClaudeState st;
  EXPECT_EQ(usage_status_line(st, test::kNow).text,
            "Plan limits appear once the Halvoran bridge mod (velka-bridge) reports in.");
  // With the bridge off (or its port held) nothing can report in, whatever
  // the header says of why.
  for (BridgeTrouble::Kind kind : {BridgeTrouble::Kind::NoPort, BridgeTrouble::Kind::Taken,
                                   BridgeTrouble::Kind::Refused, BridgeTrouble::Kind::Other}) {
    st.bridge_trouble = BridgeTrouble{kind, 47615};
    const UsageStatus off = usage_status_line(st, test::kNow);
    EXPECT_EQ(off.text, "Plan limits appear once Claude Code can report.");
    EXPECT_FALSE(off.forecast);
  }
  // Limits kept from an earlier run still show with it.
  st.seven_day = {true, 10, std::nullopt};
  // A known seven-day limit is enough to replace the waiting text, although the five-hour limit is
  // still unset and the bridge trouble still stands. Without pace samples there is no forecast,
  // hence the reassuring line.
  EXPECT_EQ(usage_status_line(st, test::kNow).text, "On pace to stay under the 5-hour limit");
  st.bridge_trouble.reset();
  EXPECT_EQ(usage_status_line(st, test::kNow).text, "On pace to stay under the 5-hour limit");
  st.pace_samples = samples({{300, 10}, {0, 20}});
  const UsageStatus forecast = usage_status_line(st, test::kNow);
  EXPECT_TRUE(forecast.forecast);
  // The expected time goes through local_time as well, so the check holds in any time zone.
  EXPECT_EQ(forecast.text, "At this pace: limit by " + format_time("%H:%M", local_time(test::kNow + 2400)));
  // The reset comes one second after the forecast moment of kNow + 2400, so the limit would still
  // be reached inside this window and the forecast stands.
  st.five_hour = {true, 20, test::kNow + 2401};
  EXPECT_TRUE(usage_status_line(st, test::kNow).forecast);
  st.five_hour.resets_at = test::kNow + 2400;  // reached at the reset: the window starts afresh
  EXPECT_FALSE(usage_status_line(st, test::kNow).forecast);
}

// Quantiles are taken over the days with tokens only. Zero days have level -1 and must not pull
// the bounds down.
TEST(HeatMap, Quantiles) {
  auto days = [](std::initializer_list<uint64_t> tokens) {
    std::vector<UsageDay> out;
    for (uint64_t t : tokens) out.push_back({UsageDate{}, t, 0, 0});
    return out;
  };
  // With one active day all its quantiles fall on the same value, and that day gets the lowest
  // level, 0, not the highest.
  const HeatQuantiles single = heat_quantiles(days({0, 0, 500, 0}));
  EXPECT_EQ(heat_level(500, single), 0);
  EXPECT_EQ(heat_level(0, single), -1);
  // The days are given out of order and with a zero. Sorted without it they run from 10 to 80, and
  // counting positions from 0, position 2 holds 30, position 4 holds 50 and position 6 holds 70.
  const HeatQuantiles q = heat_quantiles(days({0, 80, 10, 20, 30, 40, 50, 60, 70}));
  EXPECT_EQ(q.q1, 30u);  // m = 8: positions 2, 4 and 6
  EXPECT_EQ(q.q2, 50u);
  EXPECT_EQ(q.q3, 70u);
  // A value equal to a bound stays in the level below it: the level is the number of quantiles
  // strictly less than the value, so 30 gives 0 and 31 gives 1.
  const std::pair<uint64_t, int> levels[] = {{10, 0}, {30, 0}, {31, 1}, {50, 1}, {51, 2}, {70, 2}, {71, 3}, {80, 3}};
  for (auto [t, level] : levels) EXPECT_EQ(heat_level(t, q), level) << t;
  // With m = 2 the positions m/4, 2m/4 and 3m/4 truncate to 0, 1 and 1, so the upper two bounds
  // coincide.
  const HeatQuantiles two = heat_quantiles(days({5, 9}));
  EXPECT_EQ(two.q1, 5u);
  EXPECT_EQ(two.q2, 9u);
  EXPECT_EQ(two.q3, 9u);
}

// Holds an app with fixed clocks and 94 days of usage, so dates, durations and cell positions come
// out the same on every run.
struct UsageTab : ::testing::Test {
  App app;
  RecordingCanvas canvas;
  void SetUp() override {
    test::use_still_clock(app);
    app.claude.clocks.mono = [] { return test::kMono; };
    // Thirteen weeks and three days, ending today.
    const int64_t today = days_from_civil(2026, 6, 1);
    for (int64_t d = today - 93; d <= today; ++d) {
      // Every fifth day has no tokens and the others vary with d % 11, so the heat map gets both
      // empty and filled cells.
      UsageDay day{UsageDate::from_serial(d), static_cast<uint64_t>((d * 37) % 5 == 0 ? 0 : (d % 11) * 1000), 0.5, 3};
      app.claude.usage.recent_days.push_back(day);
    }
  }
  // Clears the canvas first, so that searches see only the latest paint. The pixel positions
  // expected below count from this box's corner at 22, 58.
  std::vector<HitRegion> paint() {
    canvas.reset();
    return paint_usage_tab(canvas, app, {22, 58, 496, 400});
  }
};

TEST_F(UsageTab, NoLimitsKnown) {
  paint();
  EXPECT_NE(canvas.find_text("Plan limits appear once"), nullptr);
  size_t dashes = 0;
  for (const std::string& t : canvas.texts()) dashes += t == "–";
  EXPECT_GE(dashes, 2u);
  EXPECT_EQ(canvas.find_text("resets"), nullptr);
}

// The colour follows the exact percent while the text is rounded: 79.9 is drawn as "80%" but keeps
// the colour of the range below 80, and 94.9 is drawn as "95%" in the middle colour.
TEST_F(UsageTab, FiveHourColours) {
  const std::pair<float, Rgba> cases[] = {
      {79.9f, rgb8(217, 119, 87)}, {80, rgb8(255, 159, 10)}, {94.9f, rgb8(255, 159, 10)}, {95, rgb8(255, 69, 58)}};
  for (const auto& [p, colour] : cases) {
    app.claude.five_hour = {true, p, test::kNow + 3600};
    paint();
    const DrawOp* value = canvas.find_text(std::to_string(static_cast<int>(std::lround(p))) + "%");
    ASSERT_NE(value, nullptr) << p;
    EXPECT_EQ(value->brush.colour, colour) << p;
    EXPECT_NE(canvas.find_text("resets " + format_time("%H:%M", local_time(test::kNow + 3600))), nullptr);
  }
}

TEST_F(UsageTab, HourBarsKeepTwoUnits) {
  paint();
  size_t bars = 0;
  for (const DrawOp* op : canvas.ops_of(DrawOp::Kind::FillRoundedRect)) {
    const RectF b = geometry_bounds(op->shape);
    // Bars are recognised by their width of 6 and their shared bottom edge, 58 + 124 + 36 = 218.
    // Changing the layout of the chart means changing this filter here and below.
    if (b.w == 6 && b.bottom() == 58 + 124 + 36) {
      ++bars;
      EXPECT_EQ(b.h, 2);
    }
  }
  EXPECT_EQ(bars, 24u);
  // Heights scale to the busiest hour: 2 fills the full 30 and 1 gets half, 15, while an hour with
  // nothing keeps the minimum of 2. Indexing by hour relies on the bars being drawn in hour order.
  app.claude.usage.today_hours[3] = 2;
  app.claude.usage.today_hours[4] = 1;
  paint();
  std::vector<float> heights;
  for (const DrawOp* op : canvas.ops_of(DrawOp::Kind::FillRoundedRect)) {
    const RectF b = geometry_bounds(op->shape);
    if (b.w == 6 && b.bottom() == 58 + 124 + 36) heights.push_back(b.h);
  }
  ASSERT_EQ(heights.size(), 24u);
  EXPECT_EQ(heights[3], 30);
  EXPECT_EQ(heights[4], 15);
  EXPECT_EQ(heights[5], 2);
}

TEST_F(UsageTab, DaySelectionAndBack) {
  auto regions = paint();
  EXPECT_NE(canvas.find_text("Streak"), nullptr);
  // The days start 93 days before 1 June 2026, so index 10 is 83 days before it: Tuesday 10 March,
  // the title expected below.
  const UsageDay& day = app.claude.usage.recent_days[10];
  const uint32_t key = usage_day_key(day.date);
  // The cell is found by its action, whose key is made from the date. Its target reaches 1.5
  // beyond the cell on each side, which makes it 15 wide, the same as the step between cells, so
  // neighbouring targets meet without a gap.
  const auto it = std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) {
    return r.action == PanelAction::at(K::SelectUsageDay, key);
  });
  ASSERT_NE(it, regions.end());
  // Cell 10 is in column 1, row 3.
  EXPECT_EQ(it->rect, (RectF{22 + 16 + 15 - 1.5f, 58 + 124 + 62 + 34 + 45 - 1.5f, 15, 15}));
  app.usage_day = key;
  paint();
  EXPECT_NE(canvas.find_text("Tuesday 10 March"), nullptr);
  EXPECT_NE(canvas.find_text("Click the day again to go back"), nullptr);
  EXPECT_EQ(canvas.find_text("Streak"), nullptr);
  // A selected day that has no cell must not leave the details empty: the tab falls back to the
  // streak view.
  app.usage_day = 20250101;  // not among the cells
  paint();
  EXPECT_NE(canvas.find_text("Streak"), nullptr);
}

TEST_F(UsageTab, SessionRows) {
  ClaudeSession a;
  a.id = "a";
  a.name = "velka";
  a.working = true;
  // The fixture's monotonic clock stands at kMono, so this turn has run exactly 59 s, which is
  // shown as a full minute. The 3,660 s of the second session are 61 minutes, or "1h 1m".
  a.turn_started = test::kMono - 59s;
  ClaudeSession b = a;
  b.id = "b";
  b.turn_started = test::kMono - 3660s;
  ClaudeSession c = a;
  c.id = "c";
  c.working = false;
  app.claude.sessions = {a, b, c};
  const auto regions = paint();
  EXPECT_NE(canvas.find_text("working · 1m"), nullptr);
  EXPECT_NE(canvas.find_text("working · 1h 1m"), nullptr);
  EXPECT_EQ(canvas.find_text("idle"), nullptr);  // only the first two
  // The sessions share one name, so the action carries the id. The last target belonging to "b"
  // shows that the third session gets no target either.
  EXPECT_EQ(regions.back().action, PanelAction::with_text(K::RaiseSessionTerminal, "b"));
}

}  // namespace
}  // namespace velka
