/*
 * Checks that a usage event overwrites the stored summary as a whole and is not merged into it
 * field by field.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/apply_events.h"

namespace velka {
namespace {

TEST(UsageEvent, EachSummaryReplacesTheLastWhole) {
  App app;
  EXPECT_EQ(app.claude.usage, usage::UsageSummary{}) << "empty until the scan reports";

  usage::UsageSummary first;
  first.today_tokens = 500;
  first.streak = 4;
  first.biggest_day = usage::BiggestDay{{2025, 3, 7}, 500, 1.5};
  first.recent_days.resize(92);
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Usage{first}));
  EXPECT_EQ(app.claude.usage, first);

  // Only today_tokens is set, so a merge would leave the streak of 4 and the 92 recent days
  // behind.
  usage::UsageSummary second;
  second.today_tokens = 7;
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Usage{second}));
  EXPECT_EQ(app.claude.usage, second) << "nothing of the first one is kept";
}

}  // namespace
}  // namespace velka
