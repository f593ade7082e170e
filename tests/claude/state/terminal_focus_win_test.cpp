#include <windows.h>

#include <gtest/gtest.h>

#include "claude/state/terminal_focus.h"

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

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  wchar_t cmd[] = L"cmd.exe /q /c ping -n 30 127.0.0.1 >nul";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));

  ClaudeSession s;
  s.id = "s";
  s.pid = pi.dwProcessId;
  raise_session_terminal({s}, "s");
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(IsWindowVisible(window));

  TerminateProcess(pi.hProcess, 0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  DestroyWindow(window);
}

}  // namespace
}  // namespace velka
