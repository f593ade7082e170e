/*
 * Checks how one wheel event, given as a signed delta and a pointer position, changes the island's
 * state. Each test sets a mode on a fixture island, calls on_island_wheel and reads the result
 * back from the app: a scroll offset, a new mode or a dial spin. The dial tests also use the
 * fixture's host, whose clock is moved by hand and whose armed timers can be read.
 */
#include "app/island_wheel.h"

#include <gtest/gtest.h>

#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Island;
constexpr int32_t kToward = -120, kAway = 120;  // one notch toward or away from the user

TEST(IslandWheel, ScrollsTheOpenViewNeverBelowZero) {
  Island i;
  i.app.mode = IslandMode::Report;
  on_island_wheel(i.app, kToward, {});
  EXPECT_FLOAT_EQ(i.app.report_scroll, 40);
  // Two notches back from 40 would give 40 - 80 = -40, so this reaches the clamp at 0.
  on_island_wheel(i.app, 2 * kAway, {});
  EXPECT_FLOAT_EQ(i.app.report_scroll, 0);

  i.app.mode = IslandMode::Materials;
  on_island_wheel(i.app, 3 * kToward, {});
  EXPECT_FLOAT_EQ(i.app.materials_scroll, 120);
  i.app.mode = IslandMode::Mood;
  // Offsets scale with the delta at 40 per 120, so -60 gives 20.
  on_island_wheel(i.app, -60, {});  // half a notch
  EXPECT_FLOAT_EQ(i.app.mood_scroll, 20);

  // The chat grows upwards: away from the user reveals older lines.
  i.app.mode = IslandMode::Chat;
  on_island_wheel(i.app, kAway, {});
  EXPECT_FLOAT_EQ(i.app.chat_scroll, 40);
  on_island_wheel(i.app, 2 * kToward, {});
  EXPECT_FLOAT_EQ(i.app.chat_scroll, 0);
}

TEST(IslandWheel, ShelfTabsAndExpanded) {
  struct Case {
    const char* what;
    IslandMode from;
    int32_t delta;
    int sessions;
    IslandMode to;
  } cases[] = {
      {"expanded, toward the user: usage tab", IslandMode::Expanded, kToward, 1, IslandMode::ShelfClaude},
      {"expanded, away: nothing", IslandMode::Expanded, kAway, 1, IslandMode::Expanded},
      {"usage tab, away with a live session: expanded", IslandMode::ShelfClaude, kAway, 1, IslandMode::Expanded},
      {"usage tab, away with nothing to peek: stays", IslandMode::ShelfClaude, kAway, 0, IslandMode::ShelfClaude},
      {"usage tab, toward: Today", IslandMode::ShelfClaude, kToward, 0, IslandMode::ShelfToday},
      {"Today, away: usage", IslandMode::ShelfToday, kAway, 0, IslandMode::ShelfClaude},
      {"clipboard, toward: stays, never Settings", IslandMode::ShelfClipboard, kToward, 0, IslandMode::ShelfClipboard},
      {"Settings ignores the wheel", IslandMode::ShelfSettings, kAway, 0, IslandMode::ShelfSettings},
      {"Home ignores the wheel", IslandMode::Home, kToward, 0, IslandMode::Home},
      {"MaterialsReady ignores the wheel", IslandMode::MaterialsReady, kToward, 0, IslandMode::MaterialsReady},
  };
  for (const auto& c : cases) {
    Island i;
    // Live sessions decide whether the usage tab can go back to Expanded; with none it stays put.
    for (int s = 0; s < c.sessions; ++s) i.app.claude.sessions.push_back(test::live_session("s" + std::to_string(s)));
    i.app.mode = c.from;
    // A nonzero day makes the reset to 0 on a tab change visible.
    i.app.usage_day = 3;
    on_island_wheel(i.app, c.delta, {});
    EXPECT_EQ(i.app.mode, c.to) << c.what;
    // Only moves that land on a shelf tab are held to recording that tab and resetting the day.
    if (c.to != c.from && c.to != IslandMode::Expanded) {
      EXPECT_EQ(i.app.last_shelf_tab, static_cast<uint8_t>(c.to)) << c.what;
      EXPECT_EQ(i.app.usage_day, 0u) << c.what;
    }
  }
}

TEST(IslandWheel, LeavingTheClipboardTabLeavesItsSearch) {
  Island i;
  i.app.mode = IslandMode::ShelfClipboard;
  i.app.input_mode = InputMode::ClipboardSearch;
  on_island_wheel(i.app, kAway, {});
  EXPECT_EQ(i.app.mode, IslandMode::ShelfToday);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
}

// An island in Sliver mode with a dial centred at (100, 100), radius 60, and no rotation yet.
struct DialIsland : Island {
  DialIsland() {
    app.mode = IslandMode::Sliver;
    app.dial_rotation = 0;
    app.frame.dial_geometry.cx = 100, app.frame.dial_geometry.cy = 100, app.frame.dial_geometry.radius = 60;
    app.frame.dial_geometry.top = 0;
  }
};

TEST(IslandWheel, NotchOverTheDialSpinsItOneStep) {
  DialIsland i;
  // The pointer is 84 from the centre, 24 beyond the radius, and still counts as on the dial.
  on_island_wheel(i.app, kToward, {100 + 60 + 24, 100});  // on the outer edge of the hot ring
  ASSERT_TRUE(i.app.dial_spin);
  EXPECT_EQ(i.app.dial_rotation, 1);
  EXPECT_EQ(i.app.dial_spin->crossings.size(), 1u);
  // Asserted before the lookup below, since operator[] on a map would insert a missing timer.
  ASSERT_TRUE(i.host->armed.count(kDialSpinTimer));
  EXPECT_EQ(i.host->armed[kDialSpinTimer], static_cast<uint32_t>(i.app.dial_spin->settle * 1000));
  EXPECT_FALSE(i.host->armed.count(kDialOpenTimer));

  // 30 DIPs outside the ring scrolls the view instead (here: nothing).
  DialIsland j;
  on_island_wheel(j.app, kToward, {100 + 60 + 30, 100});
  EXPECT_FALSE(j.app.dial_spin);
  EXPECT_EQ(j.app.dial_rotation, 0);
}

// Small deltas add up: 14 events of -30 make -420 and don't turn the dial, while the 15th makes
// -450 and does.
TEST(IslandWheel, TouchpadNeedsFifteenSmallEventsInTime) {
  DialIsland i;
  for (int n = 0; n < 14; ++n) {
    on_island_wheel(i.app, -30, {100, 100});
    i.host->advance(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(i.app.dial_spin);
  i.host->advance(std::chrono::milliseconds(700));  // a pause drops the partial amount
  on_island_wheel(i.app, -30, {100, 100});
  EXPECT_FALSE(i.app.dial_spin);
  // The gap was 20 + 700 ms, so the sum restarted with this event; carried over, it would have
  // reached -450 and spun.
  EXPECT_EQ(i.app.wheel_rest, -30);
  for (int n = 0; n < 14; ++n) {
    // Advancing before each event keeps the gaps at 20 ms, short enough for the sum to survive.
    i.host->advance(std::chrono::milliseconds(20));
    on_island_wheel(i.app, -30, {100, 100});
  }
  ASSERT_TRUE(i.app.dial_spin);
  EXPECT_EQ(i.app.dial_rotation, 1);
}

}  // namespace
}  // namespace velka
