#pragma once
// A child process of the test without a window, that waits on its input
// until the test ends it: what a terminal's shell is to the program.

#include <windows.h>

namespace velka::test {

// cmd.exe reading a pipe only the test writes to. It has no console: Wine
// starts a console host (conhost.exe) for a console child, and one whose
// child is killed at the wrong moment of its start stays for good. Every
// Wine process keeps its parent's Unix stderr, so that host would hold the
// test runner's output open, and the runner would wait out its timeout
// after the test had passed. The child ends at the end of its input, by
// itself; it is killed only if it does not.
class WaitingChild {
 public:
  WaitingChild() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr;
    if (!CreatePipe(&read, &input_, &sa, 0)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    // Not the test's own output: a child holding it keeps the runner waiting.
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = read;
    si.hStdOutput = nul;
    si.hStdError = nul;
    wchar_t cmd[] = L"cmd.exe /q /k";
    if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi_)) pi_ = {};
    CloseHandle(read);
    CloseHandle(nul);
  }
  ~WaitingChild() {
    end();
    if (pi_.hProcess) CloseHandle(pi_.hProcess);
    if (pi_.hThread) CloseHandle(pi_.hThread);
  }
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;

  bool started() const { return pi_.hProcess != nullptr; }
  DWORD pid() const { return pi_.dwProcessId; }
  HANDLE process() const { return pi_.hProcess; }

  // Closes its input and waits for its end; whether it ended by itself.
  bool end() {
    if (input_) {
      CloseHandle(input_);
      input_ = nullptr;
    }
    if (!pi_.hProcess) return true;
    if (WaitForSingleObject(pi_.hProcess, 20000) == WAIT_OBJECT_0) return true;
    TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 5000);
    return false;
  }

 private:
  HANDLE input_ = nullptr;
  PROCESS_INFORMATION pi_{};
};

}  // namespace velka::test
