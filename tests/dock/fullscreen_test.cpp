/*
 * Checks when the foreground window counts as full screen, which decide_fullscreen works out from
 * a plain record of facts, so no real window is needed. Each case starts from a borderless window
 * on one monitor and changes a single fact or rectangle. The notification state can settle the
 * answer alone; otherwise the window's class, style and rectangle decide.
 */
#include "dock/fullscreen.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// Rectangles here hold left, top, right and bottom, not a width and height.
constexpr ScreenRect kMonitor{0, 0, 1920, 1080};

// The base facts qualify as full screen exactly when the rectangle covers the monitor, so a case
// that changes one thing shows the effect of that thing.
ForegroundFacts borderless(ScreenRect r) {
  ForegroundFacts f;
  f.notification_state = 5;  // accepts notifications
  f.has_foreground = true;
  f.class_name = u"GameWindow";
  f.style = 0x80000000;  // WS_POPUP
  f.window_rect = r;
  f.monitor_rect = kMonitor;
  return f;
}

TEST(Fullscreen, Decisions) {
  struct Case {
    const char* what;
    ForegroundFacts facts;
    bool full;
  };
  // Takes the facts by value, so the change lands on a copy and the shared base records stay as
  // they are for the next case.
  auto with = [](ForegroundFacts f, auto change) {
    change(f);
    return f;
  };
  const ForegroundFacts cover = borderless(kMonitor);
  // Far too small to cover the monitor, so a true result in a case built on it can only come from
  // the notification state.
  const ForegroundFacts small = borderless({100, 100, 400, 300});
  const Case cases[] = {
      {"borderless window the size of the monitor", cover, true},
      {"reaching past every side", borderless({-5, -5, 1930, 1090}), true},
      {"one pixel short", borderless({0, 0, 1920, 1079}), false},
      {"with a caption", with(cover, [](auto& f) { f.style = 0x00CF0000; }), false},
      {"maximised with a caption",
       with(borderless({-8, -8, 1928, 1088}), [](auto& f) { f.style = 0x01CF0000; }), false},
      {"a border but no title bar", with(cover, [](auto& f) { f.style = 0x00800000; }), true},
      {"presentation mode over a small window", with(small, [](auto& f) { f.notification_state = 4; }), true},
      {"Direct3D full screen", with(small, [](auto& f) { f.notification_state = 3; }), true},
      {"busy", with(small, [](auto& f) { f.notification_state = 2; }), true},
      {"quiet time is not full screen", with(small, [](auto& f) { f.notification_state = 6; }), false},
      {"shell query failed still checks the window", with(cover, [](auto& f) { f.notification_state.reset(); }),
       true},
      {"taskbar", with(cover, [](auto& f) { f.class_name = u"Shell_TrayWnd"; }), false},
      {"second taskbar", with(cover, [](auto& f) { f.class_name = u"Shell_SecondaryTrayWnd"; }), false},
      {"desktop", with(cover, [](auto& f) { f.class_name = u"Progman"; }), false},
      {"desktop worker", with(cover, [](auto& f) { f.class_name = u"WorkerW"; }), false},
      {"no foreground window", with(cover, [](auto& f) { f.has_foreground = false; }), false},
      {"our own input window", with(cover, [](auto& f) { f.foreground_is_input_window = true; }), false},
      {"window rectangle unreadable", with(cover, [](auto& f) { f.window_rect.reset(); }), false},
      {"monitor unreadable", with(cover, [](auto& f) { f.monitor_rect.reset(); }), false},
      {"another monitor covered", with(borderless({1920, 0, 3840, 1080}), [](auto& f) {
         // The monitor has to move along with the window, since the window is compared with the
         // monitor recorded beside it and not with the primary one.
         f.monitor_rect = ScreenRect{1920, 0, 3840, 1080};
       }),
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_fullscreen(c.facts), c.full) << c.what;
}

}  // namespace
}  // namespace velka
