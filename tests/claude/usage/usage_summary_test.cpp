/*
 * Checks how an Index of totals per day is turned into the summary shown for a given today. The
 * index is keyed by date text, so the tests build days relative to a fixed Monday and pass today
 * in, which keeps them free of the real clock. They cover the window of recent days, today's
 * figures, the streaks and the biggest day, along with keys that are not dates and days that lack
 * messages or tokens.
 */
#include "claude/usage/usage_summary.h"

#include <gtest/gtest.h>

namespace velka::usage {
namespace {

constexpr UsageDate kMonday{2025, 3, 10};

// Goes through the serial day number, so month ends need no care: ten days before 10 March 2025 is
// 28 February.
UsageDate plus(UsageDate d, int64_t days) { return UsageDate::from_serial(d.serial() + days); }

// Leaves hours_cost empty. Tests that look at the hours fill it themselves.
Day day_with(uint64_t messages, uint64_t tokens = 1, double cost = 0) {
  Day d;
  d.messages = messages;
  d.tokens.input = tokens;
  d.cost = cost;
  return d;
}

// Days relative to today: {offset, messages}.
Index index_of(UsageDate today, std::initializer_list<std::pair<int, uint64_t>> days) {
  Index index;
  for (auto [offset, messages] : days) index.days[plus(today, offset).text()] = day_with(messages);
  return index;
}

TEST(UsageDate, TextAndBack) {
  EXPECT_EQ((UsageDate{2025, 3, 7}).text(), "2025-03-07");
  EXPECT_EQ(UsageDate::parse("2024-02-29"), (UsageDate{2024, 2, 29}));
  // In turn: no leap year, a month of one digit, a trailing blank, wrong separators, letters,
  // month 13 and no text at all.
  for (const char* bad : {"2025-02-29", "2025-3-07", "2025-03-07 ", "2025/03/07", "abcd-ef-gh", "2025-13-01", ""})
    EXPECT_FALSE(UsageDate::parse(bad)) << bad;
}

TEST(UsageSummary, EmptyIndex) {
  UsageSummary s = build_usage_summary(Index{}, kMonday);
  EXPECT_EQ(s.today_hours, std::vector<double>(24, 0.0));
  // Thirteen weeks and today: 13 * 7 + 1 = 92. Days missing from the index still get an entry,
  // filled with zeros.
  EXPECT_EQ(s.recent_days.size(), 92u);
  for (const UsageDay& d : s.recent_days) {
    EXPECT_EQ(d.tokens, 0u);
    EXPECT_EQ(d.messages, 0u);
    EXPECT_EQ(d.cost, 0.0);
  }
  EXPECT_EQ(s.today_cost, 0.0);
  EXPECT_EQ(s.today_tokens, 0u);
  EXPECT_EQ(s.today_messages, 0u);
  EXPECT_FALSE(s.biggest_day);
  EXPECT_EQ(s.streak, 0u);
  EXPECT_EQ(s.longest_streak, 0u);
  EXPECT_FALSE(s.streak_reaches_first_day);
}

TEST(UsageSummary, WindowRunsFromTheMondayThirteenWeeksBackThroughToday) {
  for (int weekday = 0; weekday < 7; ++weekday) {
    UsageDate today = plus(kMonday, weekday);
    UsageSummary s = build_usage_summary(Index{}, today);
    // The window always starts on a Monday, so it grows through the week from 92 days on Monday to
    // 98 on Sunday, while its first day stays 9 December 2024.
    ASSERT_EQ(s.recent_days.size(), 92u + weekday) << today.text();
    EXPECT_EQ(s.recent_days.front().date, (UsageDate{2024, 12, 9})) << today.text();
    EXPECT_EQ(s.recent_days.back().date, today);
    for (size_t i = 1; i < s.recent_days.size(); ++i)
      EXPECT_EQ(s.recent_days[i].date.serial(), s.recent_days[i - 1].date.serial() + 1);
  }
}

TEST(UsageSummary, TodaysFigures) {
  Index index;
  Day today = day_with(4, 0, 1.5);
  // Different values in all five fields show that each is added once: 1 + 2 + 3 + 4 + 5 = 15.
  today.tokens = {1, 2, 3, 4, 5};
  today.hours_cost.assign(24, 0.0);
  today.hours_cost[9] = 1.5;
  index.days[kMonday.text()] = today;
  index.days[plus(kMonday, -1).text()] = day_with(1, 100, 9);
  UsageSummary s = build_usage_summary(index, kMonday);
  EXPECT_EQ(s.today_tokens, 15u);
  EXPECT_EQ(s.today_messages, 4u);
  EXPECT_EQ(s.today_cost, 1.5);
  EXPECT_EQ(s.today_hours, today.hours_cost);
  EXPECT_EQ(s.recent_days.back().tokens, 15u);
  EXPECT_EQ(s.recent_days[s.recent_days.size() - 2].cost, 9.0);
}

TEST(UsageSummary, TodayWithTwentyThreeHoursShowsZeroHoursButItsCost) {
  Index index;
  Day today = day_with(1, 5, 2.5);
  // A list that is not 24 long cannot be matched to the hours and is shown as zeros. The hours add
  // up to 2.3, so the expected 2.5 must come from the day's own cost.
  today.hours_cost.assign(23, 0.1);
  index.days[kMonday.text()] = today;
  UsageSummary s = build_usage_summary(index, kMonday);
  EXPECT_EQ(s.today_hours, std::vector<double>(24, 0.0));
  EXPECT_EQ(s.today_cost, 2.5);
}

TEST(UsageSummary, Streaks) {
  struct Case {
    const char* what;
    Index index;
    uint32_t streak, longest;
    bool reaches_first;
  };
  Index with_junk = index_of(kMonday, {{-1, 1}, {-2, 1}});
  // Sorts before every real date. It adds nothing to the runs, but as the smallest key it keeps
  // the streak from reaching the first day.
  with_junk.days["0000-bad"] = day_with(1);
  // A streak is counted back from today, or from yesterday while today has no messages yet. It
  // reaches the first day when it runs back to the smallest key in the index.
  const Case cases[] = {
      {"yesterday and the day before, nothing yet today", index_of(kMonday, {{-1, 1}, {-2, 1}}), 2, 2, true},
      {"and today too", index_of(kMonday, {{0, 1}, {-1, 1}, {-2, 1}}), 3, 3, true},
      {"nothing yesterday or today", index_of(kMonday, {{-2, 1}, {-3, 1}, {-4, 1}}), 0, 3, false},
      {"a day with tokens but no message breaks both", index_of(kMonday, {{0, 1}, {-1, 0}, {-2, 1}, {-3, 1}}), 1, 2,
       false},
      {"the oldest day has no messages", index_of(kMonday, {{0, 1}, {-1, 1}, {-2, 0}}), 2, 2, false},
      {"a smallest key that is not a date", with_junk, 2, 2, false},
      {"a long run half a year ago",
       [] {
         Index i = index_of(kMonday, {{0, 1}});
         // Days 200 to 229 before today lie far outside the 92 recent days, so the longest streak
         // has to come from the whole index.
         for (int d = 0; d < 30; ++d) i.days[plus(kMonday, -200 - d).text()] = day_with(1);
         return i;
       }(),
       1, 30, false},
  };
  for (const Case& c : cases) {
    UsageSummary s = build_usage_summary(c.index, kMonday);
    EXPECT_EQ(s.streak, c.streak) << c.what;
    EXPECT_EQ(s.longest_streak, c.longest) << c.what;
    EXPECT_EQ(s.streak_reaches_first_day, c.reaches_first) << c.what;
  }
}

TEST(UsageSummary, BiggestDay) {
  Index index;
  index.days["2025-01-01"] = day_with(1, 50, 1);
  index.days["2025-01-05"] = day_with(0, 50, 2);   // ties with the first, and is later
  index.days["2025-01-03"] = day_with(9, 0, 3);    // messages but no tokens
  // Would win with its 500 tokens if keys that are not dates were let in.
  index.days["9999-xx-01"] = day_with(1, 500, 4);  // not a date
  UsageSummary s = build_usage_summary(index, kMonday);
  ASSERT_TRUE(s.biggest_day);
  // Tokens alone decide, so a day without messages can win, and of two equal days the later one is
  // taken.
  EXPECT_EQ(*s.biggest_day, (BiggestDay{{2025, 1, 5}, 50, 2}));

  Index only_empty;
  only_empty.days["2025-01-03"] = day_with(9, 0, 3);
  EXPECT_FALSE(build_usage_summary(only_empty, kMonday).biggest_day);
}

}  // namespace
}  // namespace velka::usage
