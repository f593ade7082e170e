// The tray menu and icon, and the App's creation values.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "app/app_start.h"
#include "app/placement.h"
#include "app/tray_model.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(TrayMenu, FifteenItemsInOrder) {
  const auto& items = tray_menu_items();
  ASSERT_EQ(items.size(), 15u);
  std::vector<int> ids;
  for (const auto& item : items) ids.push_back(item.command);
  EXPECT_EQ(ids, (std::vector<int>{1, 12, 11, 0, 3, 2, 4, 0, 10, 5, 7, 6, 8, 0, 9}));
  EXPECT_EQ(items[5].text, "Clipboard\tAlt+V");
  EXPECT_EQ(items[14].text, "Quit Halvoran");
  EXPECT_TRUE(items[9].checkable);
  for (size_t i : {3u, 7u, 13u}) EXPECT_TRUE(items[i].separator);
}

TEST(TrayMenu, OnlyButtonReleasesOpenIt) {
  EXPECT_TRUE(tray_message_opens_menu(0x202));
  EXPECT_TRUE(tray_message_opens_menu(0x205));
  for (uint32_t m : {0x200u, 0x201u, 0x203u, 0x204u, 0x206u, 0x400u}) EXPECT_FALSE(tray_message_opens_menu(m));
}

TEST(TrayIcon, PillAndDotPixels) {
  auto px = draw_tray_icon_pixels();
  auto at = [&](int x, int y) {
    const uint8_t* p = &px[static_cast<size_t>(y * 32 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};  // b, g, r, a
  };
  EXPECT_EQ(at(0, 0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(at(31, 31), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(at(8, 16), (std::array<int, 4>{247, 245, 245, 255}));   // inside the pill
  EXPECT_EQ(at(22, 15), (std::array<int, 4>{87, 119, 217, 255}));   // inside the dot
  // Outside the capsule's rows the pill is absent; on its edge row the
  // cover is half (distance 7 from the centre line at pixel centre 8.5).
  EXPECT_EQ(at(16, 8)[3], 0);
  EXPECT_EQ(at(16, 24)[3], 0);
  EXPECT_EQ(at(16, 23)[3], 0);  // centre 23.5: distance 7.5, cover 0
  EXPECT_EQ(at(16, 9)[3], 255);  // centre 9.5: distance 6.5, cover 1
  // The left cap: centre (2.5, 16.5) lies 6.52 from the segment's end, so
  // the cover is 0.98 and every channel is scaled by it.
  EXPECT_EQ(at(2, 16), (std::array<int, 4>{242, 240, 240, 250}));
}

TEST(AppRecord, CreationValues) {
  App app;
  EXPECT_EQ(app.mode, IslandMode::Sliver);
  EXPECT_EQ(app.input_mode, InputMode::Off);
  EXPECT_EQ(app.peek_choice, 3);
  EXPECT_EQ(app.frame.dial_geometry.top, 2);
  EXPECT_FALSE(app.shown_notice);
  EXPECT_EQ(app.mood_songs, 15u);
  EXPECT_FLOAT_EQ(app.work_width, 1100.0f);
  EXPECT_FLOAT_EQ(app.work_height, 520.0f);
  EXPECT_FLOAT_EQ(app.accent.r, 0.749f);
  EXPECT_EQ(app.frame.shown_kind.kind, PanelKind::None);
  EXPECT_EQ(make_chat_session_id(1765000000123456789), "velka-1765000000123456789");
  EXPECT_EQ(make_chat_session_id(-5), "velka-0");
}

// What the shell made at start-up lands in the App as it was made, the dock
// comes from the settings and the saved limits that have not reset show.
TEST(AppStart, TheAppHoldsWhatTheShellMadeAndTheSavedLimits) {
  const test::TempDir dir;
  const std::filesystem::path limits = dir.path() / "limits.json";
  test::write_file(limits, R"([["seven_day",20.5,"4102444800"],["five_hour",50,"1000"]])");
  int island = 0, input = 0, monitor = 0;
  AppStart start;
  start.island_hwnd = &island;
  start.input_hwnd = &input;
  start.monitor = &monitor;
  start.config.dock = Dock::at_corner(2);
  start.config.clipboard_limit = 7;
  start.clipboard.limit = 7;
  start.clipboard.items = {ClipItem{ClipKind::Text, "kept", 0, false, {}}};
  start.chat_session_id = "velka-1";
  start.urgent_dismissed = {{"a1", "2026-01-01"}};
  start.warnings_off = {"w1"};
  start.limits_file = limits;
  const std::unique_ptr<App> app = make_app(std::move(start));

  EXPECT_EQ(app->island_hwnd, &island);
  EXPECT_EQ(app->input_hwnd, &input);
  EXPECT_EQ(app->monitor, &monitor);
  ASSERT_TRUE(app->host);  // the quiet host where the shell brings none
  EXPECT_EQ(app->dock.kind, Dock::Kind::Corner);
  EXPECT_EQ(app->dock.corner, 2);
  EXPECT_EQ(app->config.clipboard_limit, 7u);
  ASSERT_EQ(app->clipboard.items.size(), 1u);
  EXPECT_EQ(app->clipboard.items[0].text, "kept");
  EXPECT_EQ(app->chat_session_id, "velka-1");
  EXPECT_EQ(app->urgent_dismissed.count("a1"), 1u);
  EXPECT_EQ(app->warnings_off, std::vector<std::string>{"w1"});
  EXPECT_TRUE(app->claude.seven_day.known);
  EXPECT_EQ(app->claude.seven_day.percent_used, 20.5f);
  EXPECT_FALSE(app->claude.five_hour.known);  // reset long ago

  // Without a limits file nothing is read.
  EXPECT_FALSE(make_app(AppStart{})->claude.limits_file);
}

// The island hides for a full-screen window once, and shows again once.
TEST(AppStart, FullScreenHidingChangesOnlyWhenItFlips) {
  App app;
  EXPECT_FALSE(set_fullscreen_hidden(app, false));
  EXPECT_TRUE(set_fullscreen_hidden(app, true));
  EXPECT_TRUE(app.fullscreen_hidden);
  EXPECT_FALSE(set_fullscreen_hidden(app, true));
  EXPECT_TRUE(set_fullscreen_hidden(app, false));
  EXPECT_FALSE(app.fullscreen_hidden);
}

}  // namespace
}  // namespace velka
