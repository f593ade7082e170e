#pragma once
// The message loop a Windows test runs while it waits for something that
// arrives as window messages.

#include <windows.h>

#include <chrono>

namespace velka::test {

// Dispatches this thread's messages until done() holds or `ms` pass; whether
// it held.
template <typename F>
bool pump_until(F done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return done();
}

}  // namespace velka::test
