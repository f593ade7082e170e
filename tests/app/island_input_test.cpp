// The island window's input on the recording host, as the window procedure
// hands it to the model: a press that turns into a drag, a press elsewhere,
// Win+Space, the model picker's keys, the pointer leaving and the session
// locking, each with the frames drawn as the window draws them.
#include <gtest/gtest.h>

#include "app/island_input.h"
#include "app/island_hover.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "app/panel_actions.h"
#include "app/quick_chat.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "dock/pointer.h"
#include "claude/state/claude_state.h"
#include "frame/island_timers.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::Screen;
using K = PanelAction::Kind;

// Settings the rules write (the dock, the chat model) go to a folder of the test.
struct Folders {
  test::TempDir dir;
  test::ScopedEnv appdata{"APPDATA", (dir.path() / "Roaming").string()};
  test::ScopedEnv local{"LOCALAPPDATA", (dir.path() / "Local").string()};
};

// The middle of the island as the last frame drew it, in screen pixels
// (the screen's origin and scale make island units pixels).
ScreenPoint island_middle(const Screen& s) {
  const RectF r = s.rect();
  return {static_cast<int32_t>(r.x + r.w / 2), static_cast<int32_t>(r.y + r.h / 2)};
}

// The window's part of a move: the drag follows the pointer.
void move_pointer(Screen& s, ScreenPoint p) {
  if (move_island_press(s.app, p))
    drag_island_to(s.app, {static_cast<float>(p.x), static_cast<float>(p.y)});
}

void type(Screen& s, std::string_view text) {
  for (char c : text) on_text_input_char(s.app, static_cast<char16_t>(c));
}

ClaudeSession session_with_agent() {
  ClaudeSession session = test::live_session("s1");
  SubAgent agent;
  agent.id = "a1";
  session.agents.push_back(agent);
  return session;
}

TEST(IslandPress, ADragCarriesTheIslandCollapsedWhateverWasOpen) {
  struct Start {
    const char* what;
    std::function<void(Screen&)> open;
  };
  const std::vector<Start> starts = {
      {"quick chat with a question typed",
       [](Screen& s) {
         toggle_quick_chat(s.app);
         type(s, "half a question");
       }},
      {"a subagent's page in a session's detail",
       [](Screen& s) {
         open_panel_command(s.app, PanelKind::Claude, 0);
         run_panel_action(s.app, PanelAction::of(K::OpenSessionView));
         run_panel_action(s.app, PanelAction::with_text(K::SelectSubagent, "a1"));
       }},
      {"a report-ready note with its time running",
       [](Screen& s) { show_report_ready(s.app); }},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    Folders folders;
    Screen s;
    s.app.claude.sessions = {session_with_agent()};
    refresh_island(s.app);
    start.open(s);
    ASSERT_NE(s.app.mode, IslandMode::Sliver);
    const ScreenPoint at = island_middle(s);

    ASSERT_TRUE(press_island(s.app, at));
    move_pointer(s, {at.x + 4, at.y});
    EXPECT_NE(s.app.mode, IslandMode::Sliver) << "4 pixels are still a click";
    move_pointer(s, {at.x + 3, at.y + 4});  // 5 pixels from the press
    EXPECT_EQ(s.app.mode, IslandMode::Sliver);
    EXPECT_EQ(s.app.input_mode, InputMode::Off);
    EXPECT_FALSE(s.host->keyboard_taken) << "the keyboard goes back";
    EXPECT_EQ(s.host->armed.count(kTransientTimer), 0u);
    EXPECT_FALSE(s.app.selected_subagent) << "nothing of the open island waits for the next open";
    EXPECT_FALSE(s.app.session_view);
    EXPECT_FALSE(s.app.selected_session);
    EXPECT_EQ(choose_island_view(s.app).view.kind, IslandView::Kind::Sliver);

    // Carried to 40 pixels from the left edge and let go there: the left dock.
    move_pointer(s, {40, 500});
    ASSERT_TRUE(s.app.drag && s.app.drag->island_dragging);
    EXPECT_NEAR(s.rect().x + s.rect().w / 2, 40, 0.5f) << "the sliver follows the pointer";
    s.host->monitor = "\\\\.\\DISPLAY2";
    release_island_press(s.app, {40, 500});
    EXPECT_FALSE(s.app.drag);
    EXPECT_EQ(s.app.dock.kind, Dock::Kind::Left);
    EXPECT_EQ(s.app.config.dock_monitor, "\\\\.\\DISPLAY2");
    EXPECT_EQ(s.app.mode, IslandMode::Sliver) << "a drop is no click";

    // Opened again, the Claude panel shows the overview, not the old page.
    open_panel_command(s.app, PanelKind::Claude, 0);
    EXPECT_FALSE(find_selected_subagent(s.app.claude, {s.app.selected_session, s.app.selected_subagent,
                                                       s.app.session_view}));
    EXPECT_FALSE(s.app.session_view);
  }
}

TEST(IslandPress, ShortPressesAreClicksAndTheSliversGapsTakeNone) {
  Folders folders;
  Screen s(Dock::at_corner(1));
  refresh_island(s.app);
  const ScreenPoint at = island_middle(s);

  // The transparent part of the collapsed island is no part of it.
  EXPECT_FALSE(press_island(s.app, {at.x - 300, at.y + 300}));
  EXPECT_FALSE(s.app.drag);

  ASSERT_TRUE(press_island(s.app, at));
  move_pointer(s, {at.x + 4, at.y});
  release_island_press(s.app, {static_cast<float>(at.x + 4), static_cast<float>(at.y)});
  EXPECT_EQ(s.app.mode, IslandMode::Home) << "a click on the corner disc opens Home";
  EXPECT_TRUE(s.app.last_click_at);
  EXPECT_EQ(s.app.dock, Dock::at_corner(1)) << "not moved";

  // The capture lost mid-drag docks the island where the drag was.
  const ScreenPoint open_at = island_middle(s);
  ASSERT_TRUE(press_island(s.app, open_at));
  move_pointer(s, {open_at.x - 20, open_at.y + 20});
  move_pointer(s, {960, 1060});
  lose_island_press(s.app);
  EXPECT_FALSE(s.app.drag);
  EXPECT_EQ(s.app.dock.kind, Dock::Kind::Bottom);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);
}

TEST(IslandPressElsewhere, ClosesTheIslandUnlessTheIslandWasPressed) {
  struct Case {
    const char* what;
    std::function<void(Screen&)> open;
    bool on_input_window;
    IslandMode after;
  };
  const std::vector<Case> cases = {
      {"Home, another window", [](Screen& s) { expand_island(s.app); }, false, IslandMode::Sliver},
      {"Home, the island's own input window", [](Screen& s) { expand_island(s.app); }, true, IslandMode::Home},
      {"quick chat being typed in",
       [](Screen& s) {
         toggle_quick_chat(s.app);
         type(s, "draft");
       },
       false, IslandMode::Sliver},
      {"an urgent alert stays",
       [](Screen& s) {
         s.app.urgent_alerts = {test::urgent_alert("u1", "2099-01-01T00:00:00Z")};
         show_urgent_item(s.app, "u1");
       },
       false, IslandMode::Urgent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.app.input_hwnd = s.host->input_window_handle;
    refresh_island(s.app);
    c.open(s);
    press_elsewhere(s.app, c.on_input_window ? s.app.input_hwnd : reinterpret_cast<WindowHandle>(0x999));
    EXPECT_EQ(s.app.mode, c.after);
    if (c.after == IslandMode::Sliver) {
      EXPECT_EQ(s.app.input_mode, InputMode::Off);
      EXPECT_EQ(s.app.last_collapse_at, s.host->mono);
      // The pointer resting on the island right away does not reopen it.
      s.host->cursor = island_middle(s);
      open_island_on_hover(s.app);
      EXPECT_EQ(s.app.mode, IslandMode::Sliver);
      EXPECT_EQ(s.host->armed[kHoverOpenTimer], 500u);
    }
    EXPECT_EQ(s.host->watch_layouts, 0) << "no card was open";
  }
}

TEST(IslandPressElsewhere, ShrinksEveryOpenCardButThePressedOne) {
  Screen s;
  s.app.claude.sessions = {test::live_session("s1"), test::live_session("s2"), test::live_session("s3")};
  expand_island(s.app);
  for (const char* key : {"s1", "s2", "s3"}) run_panel_action(s.app, PanelAction::with_text(K::PopOutSession, key));
  run_panel_action(s.app, PanelAction::with_text(K::PopOutSession, "s2"));
  EXPECT_EQ(s.host->made_bubbles, (std::vector<std::string>{"s1", "s2", "s3"})) << "one bubble a session";
  ASSERT_EQ(s.app.watch_bubbles.size(), 3u);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver) << "popping a session out closes the island";
  EXPECT_EQ(s.app.last_collapse_at, s.host->mono);

  s.app.watch_bubbles[0].expanded = true;
  s.app.watch_bubbles[1].expanded = true;
  const int layouts = s.host->watch_layouts;
  press_elsewhere(s.app, s.app.watch_bubbles[1].hwnd);
  EXPECT_EQ(s.host->shrunk, (std::vector<std::string>{"s1"}));
  EXPECT_EQ(s.host->watch_layouts, layouts + 1);
}

TEST(IslandWinSpace, OpensAndClosesQuickChat) {
  Screen s;
  s.host->foreground = reinterpret_cast<WindowHandle>(0x77);  // the program the user was in
  refresh_island(s.app);
  toggle_quick_chat(s.app);
  EXPECT_EQ(s.app.mode, IslandMode::Chat);
  EXPECT_EQ(s.app.input_mode, InputMode::QuickChat);
  EXPECT_TRUE(s.host->keyboard_taken);
  toggle_quick_chat(s.app);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);
  EXPECT_EQ(s.app.input_mode, InputMode::Off);
  EXPECT_EQ(s.host->foreground, reinterpret_cast<WindowHandle>(0x77)) << "the keys go back where they were";

  // From the shelf it opens quick chat rather than closing anything.
  set_island_mode(s.app, 3);
  toggle_quick_chat(s.app);
  EXPECT_EQ(s.app.mode, IslandMode::Chat);
  EXPECT_EQ(s.app.input_mode, InputMode::QuickChat);
}

TEST(IslandKeys, TheModelPickerOwnsItsKeysWhileModelIsTyped) {
  Folders folders;
  Screen s;
  refresh_island(s.app);
  s.app.models = std::vector<std::string>{"kimi-k2", "glm-5", "qwen-coder"};  // the service's list
  toggle_quick_chat(s.app);
  type(s, "hello");
  (void)press_island_key(s.app, vk::kDown, false, false);
  EXPECT_EQ(s.app.picker_row, 0u) << "no picker without the command";
  EXPECT_EQ(s.app.input_text.text, "hello");
  toggle_quick_chat(s.app);
  toggle_quick_chat(s.app);
  type(s, "/model ");
  const std::vector<std::string> list = build_model_picker_list(s.app);
  ASSERT_GE(list.size(), 3u);

  struct Key {
    uint32_t key;
    uint64_t row;
  };
  for (const Key& k : std::vector<Key>{{vk::kDown, 1}, {vk::kTab, 2}, {vk::kUp, 1}}) {
    EXPECT_TRUE(press_island_key(s.app, k.key, false, false));
    EXPECT_EQ(s.app.picker_row, k.row);
  }
  EXPECT_TRUE(press_island_key(s.app, vk::kLeft, false, false)) << "other keys go on to the editor";
  EXPECT_EQ(s.app.input_text.text, "/model ");

  EXPECT_TRUE(press_island_key(s.app, vk::kReturn, false, false));
  EXPECT_EQ(s.app.config.chat_model, list[1]);

  type(s, "/model ");
  EXPECT_TRUE(press_island_key(s.app, vk::kEscape, false, false));
  EXPECT_EQ(s.app.input_text.text, "");
  EXPECT_EQ(s.app.mode, IslandMode::Chat) << "Escape in the picker clears the line, the chat stays";
  EXPECT_EQ(s.app.input_mode, InputMode::QuickChat);

  // Out of text input no key is the island's.
  toggle_quick_chat(s.app);
  EXPECT_FALSE(press_island_key(s.app, vk::kEscape, false, false));
}

TEST(IslandPointerLeave, ATransientViewExpiresTwoSecondsAfterThePointerLeft) {
  Screen s;
  refresh_island(s.app);
  show_report_ready(s.app);
  EXPECT_EQ(s.host->armed[kTransientTimer], kReportReadyMs);
  EXPECT_TRUE(pointer_over_island(s.app)) << "the first move asks for hover and leave";
  EXPECT_FALSE(pointer_over_island(s.app)) << "once";

  // While the pointer rests on it the note stays, two seconds at a time.
  s.host->advance(std::chrono::milliseconds(kReportReadyMs));
  on_island_timer(s.app, kTransientTimer);
  EXPECT_EQ(s.app.mode, IslandMode::ReportReady);
  EXPECT_EQ(s.host->armed[kTransientTimer], 2000u);

  s.host->advance(500ms);
  pointer_left_island(s.app);
  EXPECT_FALSE(s.app.hovering);
  EXPECT_FALSE(s.app.hover_tracking);
  EXPECT_EQ(s.host->armed[kTransientTimer], 2000u);
  EXPECT_EQ(s.host->armed_at[kTransientTimer], s.host->mono) << "counted from the leave";
  s.host->advance(2000ms);
  on_island_timer(s.app, kTransientTimer);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);

  // Leaving an open panel arms nothing.
  expand_island(s.app);
  pointer_over_island(s.app);
  pointer_left_island(s.app);
  EXPECT_EQ(s.host->armed.count(kTransientTimer), 0u);
  EXPECT_EQ(s.app.mode, IslandMode::Home);
}

// Where the input window is placed anew, the pointer's own position says
// whether it is over the open island, moved there or not: on it, it counts
// as a move would (the leave is asked for); off it, as gone. The collapsed
// island's hover, a drag and a pointer that cannot be read are left alone.
TEST(IslandPointerSeen, WhereTheInputWindowIsPlacedThePointerIsRead) {
  enum Cursor { On, Off, Unread };
  struct Case {
    const char* what;
    bool open, dragging, hovering_before;
    Cursor cursor;
    bool hovering, tracking;
  } cases[] = {
      {"open, the pointer on it with no move heard", true, false, false, On, true, true},
      {"open, the pointer off it though no leave came", true, false, true, Off, false, true},
      {"collapsed: the hover waits for a move", false, false, false, On, false, false},
      {"while the island is dragged", true, true, false, On, false, false},
      {"the pointer cannot be read", true, false, true, Unread, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    refresh_island(s.app);
    if (c.open) expand_island(s.app);
    const RectF r = s.rect();
    if (c.hovering_before) (void)pointer_over_island(s.app);
    if (c.dragging) s.app.drag = DragState{};
    if (c.cursor != Unread)
      s.host->cursor = c.cursor == On ? ScreenPoint{static_cast<int32_t>(r.x + r.w / 2), static_cast<int32_t>(r.y + 4)}
                                      : ScreenPoint{static_cast<int32_t>(r.x + r.w / 2), 900};
    set_island_hit_region(s.app, true);
    EXPECT_EQ(s.app.hovering, c.hovering);
    EXPECT_EQ(s.app.hover_tracking, c.tracking) << "the leave asked for";
    EXPECT_EQ(s.app.mode, c.open ? IslandMode::Home : IslandMode::Sliver);
  }
}

// Dragged from the top edge and let go, then the pointer's moves and what
// the window is told of them. Wine looks for the leave once a hover time, so
// a pointer off the island and back between two looks brings no leave
// (Windows posts it as the pointer goes), and it hears of the pointer only
// over its own windows, so a pointer brought back to the point where the
// window last heard of it brings no move. The hover comes to a pointer at
// rest on the island once the window asked for it.
TEST(IslandPointerLeave, TheFirstHoverAfterADropOpensOnceThePointerLeft) {
  enum class From : uint8_t { Middle, LetGo };  // the rested island's middle, or where it was let go
  struct Case {
    const char* what;
    ScreenPoint drop;
    Dock::Kind dock;
    From from;
    std::vector<std::optional<ScreenPoint>> moves;  // 150 ms apart; none: off the island
    bool leave_posted;
    IslandMode after_rest;
  };
  const std::optional<ScreenPoint> away;
  const std::vector<std::optional<ScreenPoint>> away_and_back = {ScreenPoint{1, 1}, away, away, ScreenPoint{1, 1}};
  std::vector<std::optional<ScreenPoint>> away_long(17, away);  // 2.5 s
  away_long.push_back(ScreenPoint{0, 0});
  const std::vector<std::optional<ScreenPoint>> a_little = {ScreenPoint{1, 1}, ScreenPoint{2, 2}, ScreenPoint{3, 3}};
  const ScreenPoint beside{1805, 110};  // off the corner's disc
  auto same = [](ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; };
  using D = Dock::Kind;
  const std::vector<Case> cases = {
      {"a corner, off for 300 ms and back, no leave", {1880, 40}, D::Corner, From::Middle, {away, away, ScreenPoint{}},
       false, IslandMode::Home},
      {"a corner, off and back with its leave", {1880, 40}, D::Corner, From::Middle, {away, away, ScreenPoint{}}, true,
       IslandMode::Home},
      {"a corner, a hand that moves a little over it", {1880, 40}, D::Corner, From::Middle, a_little, false,
       IslandMode::Sliver},
      {"a corner, let go beside where it comes to rest, then onto it", beside, D::Corner, From::Middle,
       {ScreenPoint{}}, false, IslandMode::Home},
      {"mid-screen, away for 2.5 s and back", {800, 500}, D::Float, From::LetGo, away_long, true, IslandMode::Home},
      {"mid-screen, a hand that moves a little over it", {800, 500}, D::Float, From::LetGo, a_little, false,
       IslandMode::Sliver},
      {"mid-screen", {800, 500}, D::Float, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the top edge", {500, 6}, D::Top, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the left edge", {15, 300}, D::Left, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the bottom edge", {1300, 1068}, D::Bottom, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the right edge", {1905, 700}, D::Right, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the top-left corner", {40, 40}, D::Corner, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the bottom-left corner", {40, 1040}, D::Corner, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the bottom-right corner", {1880, 1040}, D::Corner, From::LetGo, away_and_back, false, IslandMode::Home},
      {"the top-right corner", {1880, 40}, D::Corner, From::LetGo, away_and_back, false, IslandMode::Home},
      // 2560 by 1400 pixels at 125 % to the right of the first.
      {"the right edge of another monitor", {4470, 700}, D::Right, From::LetGo, away_and_back, false, IslandMode::Home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders folders;
    Screen s;
    refresh_island(s.app);
    auto at = [&](ScreenPoint p) {
      return island_point(p.x, p.y, s.app.window_origin_x, s.app.window_origin_y, s.app.scale);
    };
    auto over_island = [&](ScreenPoint p) { return press_reaches_island(true, s.app.frame.hot_rects, at(p)); };
    // A move reaches the window only over its shapes (or with the button
    // held), and not at the point it was last heard at.
    std::optional<ScreenPoint> heard;
    auto move_to = [&](ScreenPoint p) {
      const bool was_over = s.host->cursor && over_island(*s.host->cursor);
      s.host->cursor = p;
      if (p.x >= 1920 && s.app.window_origin_x == 0) {  // carried onto the other monitor
        s.host->monitor = "\\\\.\\DISPLAY2";
        take_work_area(s.app, {1920, 0, 2560, 1400, 1.25f});
      }
      if ((over_island(p) || s.app.drag) && !(heard && same(*heard, p))) {
        (void)pointer_over_island(s.app);
        heard = p;
      } else if (was_over && !over_island(p) && c.leave_posted) {
        pointer_left_island(s.app);
      }
      if (move_island_press(s.app, p)) drag_island_to(s.app, at(p));
    };
    auto wait = [&](double seconds) {
      test::run_island_timers(s.app, *s.host, seconds, [&] {
        s.settle();
        return RectF{};
      });
    };

    const ScreenPoint start = island_middle(s);
    move_to(start);
    ASSERT_TRUE(press_island(s.app, start));
    for (int i = 1; i <= 4; ++i) {
      move_to({start.x + (c.drop.x - start.x) * i / 4, start.y + (c.drop.y - start.y) * i / 4});
      wait(0.15);
    }
    release_island_press(s.app, at(c.drop));
    ASSERT_EQ(s.app.dock.kind, c.dock);
    ASSERT_EQ(s.app.window_origin_x, c.drop.x < 1920 ? 0 : 1920) << "on the monitor it was let go on";
    const ScreenPoint from = c.from == From::LetGo ? c.drop : island_middle(s);
    EXPECT_EQ(over_island(c.drop), !same(c.drop, beside)) << "let go on where it comes to rest, or beside it";
    // Resting where it was let go opens nothing.
    wait(0.5);
    if (over_island(c.drop)) open_island_on_hover(s.app);
    EXPECT_EQ(s.app.mode, IslandMode::Sliver);

    for (const std::optional<ScreenPoint>& d : c.moves) {
      move_to(d ? ScreenPoint{from.x + d->x, from.y + d->y} : ScreenPoint{1200, 800});
      wait(0.15);
    }
    wait(0.6);  // at rest: the island's look and the hover time are over
    if (s.app.hover_tracking && over_island(*s.host->cursor)) open_island_on_hover(s.app);
    EXPECT_STREQ(test::mode_name(s.app.mode), test::mode_name(c.after_rest));
  }
}

TEST(IslandSessionLock, WhatComesWhileLockedShowsAtTheUnlock) {
  Screen s;
  refresh_island(s.app);
  lock_session(s.app);
  EXPECT_TRUE(s.app.session_locked);
  s.app.pending_report = true;  // a new report came meanwhile
  EXPECT_FALSE(show_pending_when_idle(s.app)) << "nothing shows on a locked screen";
  const uint64_t refreshes = s.app.refresh_count;
  unlock_session(s.app);
  EXPECT_FALSE(s.app.session_locked);
  EXPECT_EQ(s.app.mode, IslandMode::ReportReady);
  EXPECT_EQ(s.host->armed[kTransientTimer], kReportReadyMs);
  EXPECT_EQ(s.app.refresh_count, refreshes + 1) << "one frame for the unlock";

  // Nothing waiting: the unlock only redraws.
  collapse_island(s.app);
  lock_session(s.app);
  unlock_session(s.app);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);
}

}  // namespace
}  // namespace velka
