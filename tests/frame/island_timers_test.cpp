// The island window's timers as the window procedure fires them: each id
// of the model and the frame finds its step in the one table, the window's
// own timers are left to the window, and an App in use is never waited for.
#include <gtest/gtest.h>

#include "app/app_cell.h"
#include "comp/scene_frame.h"
#include "frame/island_timers.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

struct Fired {
  unsigned id;
  bool runs_on;  // the step leaves its timer armed
};

TEST(IslandTimers, EveryTimerTwoToSeventeenHasItsStep) {
  const std::vector<Fired> table = {
      {kFadeTimer, false},        {kRegionTimer, false},        {kNoticeTimer, false},
      {kClockTimer, true},        {kChatRepaintTimer, false},   {kFocusTimer, false},
      {kPasteTimer, false},       {kLyricTimer, false},         {kTransientTimer, false},
      {kDialOpenTimer, false},    {kDialSpinTimer, false},      {kCentreRepaintTimer, true},
      {kPlanGraceTimer, false},   {kHoverOpenTimer, false},     {kWatchStepTimer, false},
      {kMoodStepTimer, false},
  };
  ASSERT_EQ(table.size(), 16u) << "ids 2 to 17";
  for (const Fired& f : table) {
    SCOPED_TRACE(f.id);
    auto host = std::make_shared<test::RecordingHost>();
    auto app = std::make_unique<App>();
    app->host = host;
    AppCell cell;
    cell.install(std::move(app));
    host->arm_timer(f.id, 1000);
    {
      auto busy = cell.try_borrow();
      EXPECT_FALSE(on_island_timer(cell, f.id)) << "in use: the timer fires again later";
    }
    EXPECT_EQ(host->armed.count(f.id), 1u);
    EXPECT_TRUE(on_island_timer(cell, f.id));
    EXPECT_EQ(host->armed.count(f.id), f.runs_on ? 1u : 0u);
  }
}

TEST(IslandTimers, TheWindowsOwnTimersAreNotTheTables) {
  AppCell cell;
  auto app = std::make_unique<App>();
  app->host = std::make_shared<test::RecordingHost>();
  cell.install(std::move(app));
  for (unsigned id : {0u, 1u, 18u, kFrameTimer, unsigned{kDrainRetryTimer}, unsigned{kHotkeyRetryTimer},
                      unsigned{kDeviceWarmUpTimer}, unsigned{kReleaseUnusedTimer}})
    EXPECT_FALSE(on_island_timer(cell, id)) << id;
}

}  // namespace
}  // namespace velka
