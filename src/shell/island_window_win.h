#pragma once

#include <windows.h>

#include "app/island_host.h"

namespace velka {

// Written once by start-up, read from any thread.
HWND island_window_handle();
void set_island_window_handle(HWND window);
UINT taskbar_created_message();
void set_taskbar_created_message(UINT message);

LRESULT CALLBACK island_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK watch_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

inline constexpr UINT kAppBarMessage = WM_APP + 5;

// Where the cursor was when the message being handled was posted: a busy
// thread handles a press or a move late, when the cursor is elsewhere.
inline POINT message_cursor() {
  const DWORD at = GetMessagePos();
  return {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
}

// Timer kDeviceWarmUpTimer, once, soon after start: the device draws the
// warm-up picture while nothing waits for it, so the first panel opens at once.
inline constexpr UINT kDeviceWarmUpMs = 1500;

// Timer kReleaseUnusedTimer: a while after the frames stop, what a closed
// panel's frames held on the device is let go (comp_release_unused).
inline constexpr UINT kReleaseUnusedMs = 10000;

}  // namespace velka
