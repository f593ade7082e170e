// A press on the island through the island's own window procedure, under
// Windows: the press is where the button went down, however late the
// interface thread takes it. A hand that drags the island has the pointer
// off it by then, and a press read at the pointer's place then would miss
// the island and the whole drag with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/app_cell.h"
#include "app/island_host.h"
#include "shell/island_host_win.h"
#include "shell/island_window_win.h"
#include "support/message_pump_win.h"

namespace velka {
namespace {

// The collapsed island: a pill at the window's place on the screen, the
// window over it taking the pointer.
constexpr int kLeft = 1500, kTop = 900, kWidth = 200, kHeight = 40;

struct IslandWindow {
  IslandWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = island_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Velka.PressTest";
    RegisterClassExW(&wc);
    window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, wc.lpszClassName, L"press",
                             WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr, nullptr, wc.hInstance,
                             nullptr);
  }
  ~IslandWindow() {
    (void)take_app_state();
    DestroyWindow(window);
  }
  HWND window = nullptr;
};

void send_button(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

// Dispatches this thread's messages, as any nested loop does, until a
// message of the kind (a timer: that timer) has been dispatched.
bool dispatch_until(UINT message, int ms, WPARAM timer = 0) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      if (msg.message == message && (message != WM_TIMER || msg.wParam == timer)) return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return false;
}

void install_island_app(HWND window) {
  auto app = std::make_unique<App>();
  app->island_hwnd = window;
  app->input_hwnd = window;
  app->host = make_window_host(window, window);
  app->mode = IslandMode::Sliver;
  app->window_origin_x = kLeft;
  app->window_origin_y = kTop;
  app->scale = 1.0f;
  app->frame.hot_rects = {HotRect{{0, 0, float(kWidth), float(kHeight)}}};
  install_app_state(std::move(app));
}

TEST(IslandPressWin, APressTakenLateIsWhereTheButtonWentDown) {
  IslandWindow island;
  ASSERT_TRUE(island.window);
  install_island_app(island.window);
  test::pump_until([] { return false; }, 200);  // the window is on the screen

  const POINT on{kLeft + kWidth / 2, kTop + kHeight / 2};
  ASSERT_TRUE(SetCursorPos(on.x, on.y));
  test::pump_until([] { return false; }, 100);
  send_button(MOUSEEVENTF_LEFTDOWN);
  // The pointer goes on before the thread looks at the press.
  ASSERT_TRUE(SetCursorPos(on.x - 400, on.y - 300));
  ASSERT_TRUE(dispatch_until(WM_LBUTTONDOWN, 5000));

  {
    auto held = app_cell().try_borrow();
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->drag.has_value()) << "the press missed the island";
    EXPECT_EQ(held->drag->start_x_px, on.x);
    EXPECT_EQ(held->drag->start_y_px, on.y);
  }
  // The press ends without a click: the capture goes first, then the button.
  ReleaseCapture();
  send_button(MOUSEEVENTF_LEFTUP);
  test::pump_until([] { return false; }, 100);
}

// What the App holds of a press, read while nothing else has it.
struct PressState {
  bool pressed = false;
  int32_t start_x = 0, start_y = 0;
  bool clicked = false;
};

std::optional<PressState> press_state() {
  auto app = app_cell().try_borrow();
  if (!app) return std::nullopt;
  PressState state;
  if (app->drag) {
    state.pressed = true;
    state.start_x = app->drag->start_x_px;
    state.start_y = app->drag->start_y_px;
  }
  state.clicked = app->last_click_at.has_value();
  return state;
}

// A window of another class, as a modal loop's menu or dialog would have.
struct OtherWindow {
  OtherWindow() {
    window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~OtherWindow() { DestroyWindow(window); }
  HWND window = nullptr;
};

// A handler that has the App in use runs a nested loop (a shell verb's, a
// COM call's, a menu's), which dispatches the island's presses to it: each
// press, release and capture taken away waits for the App and reaches it
// in order once the handler is done, so a press is not lost without a
// trace, nor is a press left held after its button came up elsewhere.
TEST(IslandPressWin, PressesANestedLoopDispatchesWhileTheAppIsInUseReachItAfterwards) {
  const POINT on{kLeft + kWidth / 2, kTop + kHeight / 2};
  struct Case {
    const char* name;
    bool pressed_before;  // the press began before the App was lent out
    // What happens while the App is in use, on the island window.
    std::function<void(HWND island, HWND other)> meanwhile;
    bool button_up_after;  // the button is up when the App comes back
    PressState expected;
  } cases[] = {
      {"a press the loop took, the button still down",
       false,
       [](HWND, HWND) {
         send_button(MOUSEEVENTF_LEFTDOWN);
         EXPECT_TRUE(dispatch_until(WM_LBUTTONDOWN, 5000));
       },
       false,
       {true, on.x, on.y, false}},
      {"a press and its release the loop took: a click",
       false,
       [](HWND, HWND) {
         send_button(MOUSEEVENTF_LEFTDOWN);
         send_button(MOUSEEVENTF_LEFTUP);
         EXPECT_TRUE(dispatch_until(WM_LBUTTONUP, 5000));
       },
       true,
       {false, 0, 0, true}},
      {"a held press whose capture the loop's window took: it ends, no click",
       true,
       [](HWND, HWND other) {
         SetCapture(other);
         send_button(MOUSEEVENTF_LEFTUP);
         EXPECT_TRUE(dispatch_until(WM_LBUTTONUP, 5000));
       },
       true,
       {false, 0, 0, false}},
      {"a press the loop took, its release the loop's window's: it ends, no click",
       false,
       [](HWND, HWND other) {
         send_button(MOUSEEVENTF_LEFTDOWN);
         EXPECT_TRUE(dispatch_until(WM_LBUTTONDOWN, 5000));
         SetCapture(other);
         send_button(MOUSEEVENTF_LEFTUP);
         EXPECT_TRUE(dispatch_until(WM_LBUTTONUP, 5000));
       },
       true,
       {false, 0, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IslandWindow island;
    OtherWindow other;
    ASSERT_TRUE(island.window && other.window);
    install_island_app(island.window);
    test::pump_until([] { return false; }, 200);  // the windows are on the screen
    ASSERT_TRUE(SetCursorPos(on.x, on.y));
    test::pump_until([] { return false; }, 100);
    if (c.pressed_before) {
      send_button(MOUSEEVENTF_LEFTDOWN);
      ASSERT_TRUE(dispatch_until(WM_LBUTTONDOWN, 5000));
      ASSERT_TRUE(press_state() && press_state()->pressed);
    }
    {
      auto lent = app_cell().try_borrow();
      ASSERT_TRUE(lent);
      c.meanwhile(island.window, other.window);
      EXPECT_EQ(lent->drag.has_value(), c.pressed_before) << "nothing reached the App while it was in use";
    }
    // Handed on by the island's timer, a frame later.
    EXPECT_TRUE(dispatch_until(WM_TIMER, 5000, kHeldPressTimer)) << "nothing waited for the App";
    const bool arrived = test::pump_until(
        [&] {
          auto now = press_state();
          return now && now->pressed == c.expected.pressed && now->clicked == c.expected.clicked &&
                 now->start_x == c.expected.start_x && now->start_y == c.expected.start_y;
        },
        5000);
    const std::optional<PressState> now = press_state();
    ASSERT_TRUE(now);
    EXPECT_TRUE(arrived) << "the App holds " << (now->pressed ? "a press" : "no press") << " at " << now->start_x
                         << ", " << now->start_y << (now->clicked ? ", clicked" : ", no click");
    EXPECT_EQ(GetCapture() == island.window, c.expected.pressed) << "the capture is the press's alone";
    EXPECT_EQ((GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0, c.button_up_after);
    // Whatever is left ends without a click.
    ReleaseCapture();
    if (!c.button_up_after) send_button(MOUSEEVENTF_LEFTUP);
    test::pump_until([] { return false; }, 100);
  }
}

}  // namespace
}  // namespace velka
