#include <windows.h>

#include <gtest/gtest.h>

#include "claude/state/terminal_focus.h"
#include "support/waiting_child_win.h"

namespace velka {
namespace {

TEST(TerminalFocusWin, RaisesTheParentsWindowRestoredFirst) {
  // This test program plays the terminal: its window is found by walking up
  // from a child process that has none.
  HWND window = CreateWindowExW(0, L"STATIC", L"Terminal", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(window);
  ShowWindow(window, SW_SHOWMINIMIZED);
  ASSERT_TRUE(IsIconic(window));

  test::WaitingChild child;
  ASSERT_TRUE(child.started());

  ClaudeSession s;
  s.id = "s";
  s.pid = child.pid();
  raise_session_terminal({s}, "s");
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(IsWindowVisible(window));

  EXPECT_TRUE(child.end());
  DestroyWindow(window);
}

}  // namespace
}  // namespace velka
