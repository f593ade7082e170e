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

  // A child without a window that waits on its input until it is ended; its
  // output goes nowhere, so that it cannot keep the test runner waiting.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &sa, 0));
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read;
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  wchar_t cmd[] = L"cmd.exe /q /k";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  CloseHandle(read);
  CloseHandle(nul);

  ClaudeSession s;
  s.id = "s";
  s.pid = pi.dwProcessId;
  raise_session_terminal({s}, "s");
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(IsWindowVisible(window));

  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(write);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  DestroyWindow(window);
}

}  // namespace
}  // namespace velka
