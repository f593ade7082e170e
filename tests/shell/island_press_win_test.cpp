// A press on the island through the island's own window procedure, under
// Windows: the press is where the button went down, however late the
// interface thread takes it. A hand that drags the island has the pointer
// off it by then, and a press read at the pointer's place then would miss
// the island and the whole drag with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "app/app_cell.h"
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

// Dispatches this thread's messages until the press has been handled.
bool handle_until_press(int ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      if (msg.message == WM_LBUTTONDOWN) return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return false;
}

TEST(IslandPressWin, APressTakenLateIsWhereTheButtonWentDown) {
  IslandWindow island;
  ASSERT_TRUE(island.window);
  auto app = std::make_unique<App>();
  app->island_hwnd = island.window;
  app->input_hwnd = island.window;
  app->host = make_window_host(island.window, island.window);
  app->mode = IslandMode::Sliver;
  app->window_origin_x = kLeft;
  app->window_origin_y = kTop;
  app->scale = 1.0f;
  app->frame.hot_rects = {HotRect{{0, 0, float(kWidth), float(kHeight)}}};
  install_app_state(std::move(app));
  test::pump_until([] { return false; }, 200);  // the window is on the screen

  const POINT on{kLeft + kWidth / 2, kTop + kHeight / 2};
  ASSERT_TRUE(SetCursorPos(on.x, on.y));
  test::pump_until([] { return false; }, 100);
  send_button(MOUSEEVENTF_LEFTDOWN);
  // The pointer goes on before the thread looks at the press.
  ASSERT_TRUE(SetCursorPos(on.x - 400, on.y - 300));
  ASSERT_TRUE(handle_until_press(5000));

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

}  // namespace
}  // namespace velka
