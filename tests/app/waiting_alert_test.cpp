// An urgent alert that comes while the island is busy (text typed, a drag,
// the session locked) plays its sound and waits; every way the island then
// becomes idle shows it, on the island drawn frame by frame.
#include <gtest/gtest.h>

#include "app/apply_events.h"
#include "app/hotkeys.h"
#include "app/island_input.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "app/placement.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::Screen;

UiEvent alert_event(std::string id) {
  return UiEvent::Urgent{UrgentFeed{{test::urgent_alert(std::move(id), "2099-01-01T00:00:00Z")}, {}}};
}

struct Way {
  const char* what;
  std::function<void(Screen&)> busy;      // before the alert comes
  std::function<void(Screen&)> to_idle;   // what the user does then
};

TEST(WaitingAlert, OpensWheneverTheIslandBecomesIdle) {
  const std::vector<Way> ways = {
      {"Escape in quick chat", [](Screen& s) { open_quick_chat(s.app); },
       [](Screen& s) { on_text_input_key(s.app, InputMode::QuickChat, vk::kEscape, false, false); }},
      {"the quick-chat hotkey again", [](Screen& s) { on_hotkey(s.app, 1); }, [](Screen& s) { on_hotkey(s.app, 1); }},
      {"Escape in the clipboard search", [](Screen& s) { on_hotkey(s.app, 2); },
       [](Screen& s) { on_text_input_key(s.app, InputMode::ClipboardSearch, vk::kEscape, false, false); }},
      {"the clipboard hotkey again", [](Screen& s) { on_hotkey(s.app, 2); }, [](Screen& s) { on_hotkey(s.app, 2); }},
      {"Enter pastes the clipboard search's match",
       [](Screen& s) {
         s.app.clipboard.items = {ClipItem{ClipKind::Text, "pasted text", 1, false, {}}};
         on_hotkey(s.app, 2);
         insert_at_caret(s.app.input_text, "pasted");
       },
       [](Screen& s) { on_text_input_key(s.app, InputMode::ClipboardSearch, vk::kReturn, false, false); }},
      {"Escape in the Today task field",
       [](Screen& s) {
         s.app.mode = IslandMode::ShelfToday;
         enter_input_mode(s.app, InputMode::TodayTask);
       },
       [](Screen& s) { on_text_input_key(s.app, InputMode::TodayTask, vk::kEscape, false, false); }},
      // The input window loses the keyboard first, then the click-away
      // hook closes the panel.
      {"a click elsewhere", [](Screen& s) { open_quick_chat(s.app); },
       [](Screen& s) {
         drop_input_on_deactivate(s.app);
         press_elsewhere(s.app, reinterpret_cast<WindowHandle>(0x999));
       }},
      {"a drop that docks the island",
       [](Screen& s) {
         DragState drag;
         drag.island_dragging = true;
         drag.drag_point = {300, 500};
         s.app.drag = drag;
         refresh_island(s.app);
       },
       [](Screen& s) {
         s.app.drag.reset();
         dock_island_at_point(s.app, 960, 20, "");
       }},
      {"the end of a notice that was on screen while locked",
       [](Screen& s) {
         s.app.mode = IslandMode::ChatReady;
         s.host->arm_timer(kTransientTimer, kChatReadyMs);
         s.app.session_locked = true;
         refresh_island(s.app);
       },
       [](Screen& s) {
         unlock_session(s.app);
         EXPECT_EQ(s.app.mode, IslandMode::ChatReady) << "the notice ends first";
         on_transient_timer(s.app);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    test::TempDir dir;
    test::ScopedEnv appdata("APPDATA", (dir.path() / "Roaming").string());
    test::ScopedEnv local("LOCALAPPDATA", (dir.path() / "Local").string());
    Screen s;
    refresh_island(s.app);
    way.busy(s);
    s.settle();
    const IslandMode busy_mode = s.app.mode;

    apply_ui_event(s.app, alert_event("u1"));
    EXPECT_EQ(s.host->sounds, (std::vector<std::string>{"Notification.Reminder"})) << "the sound plays at once";
    EXPECT_EQ(s.app.mode, busy_mode) << "and the alert waits";
    s.host->advance(3s);
    s.settle();

    way.to_idle(s);
    EXPECT_EQ(s.app.mode, IslandMode::Urgent);
    EXPECT_EQ(s.app.shown_urgent, std::optional<std::string>("u1"));
    EXPECT_EQ(s.app.input_mode, InputMode::Off);
    ASSERT_TRUE(s.app.frame.last_frame.has_value());
    EXPECT_EQ(s.app.frame.last_frame->shown.kind, IslandView::Kind::Urgent) << "the frame shows it";
  }
}

// Typing closes nothing by itself: an alert that waits for quick chat still
// waits while the user goes on typing and while a view stays open.
TEST(WaitingAlert, WaitsWhileTheIslandStaysBusy) {
  Screen s;
  open_quick_chat(s.app);
  apply_ui_event(s.app, alert_event("u1"));
  on_text_input_char(s.app, u'h');
  on_text_input_key(s.app, InputMode::QuickChat, vk::kLeft, false, false);
  EXPECT_EQ(s.app.mode, IslandMode::Chat);
  // The keyboard goes elsewhere but the panel stays open: not idle yet.
  drop_input_on_deactivate(s.app);
  EXPECT_EQ(s.app.mode, IslandMode::Chat);
  EXPECT_FALSE(s.app.shown_urgent.has_value());
}

}  // namespace
}  // namespace velka
