/*
 * Turns the channel's wake-up call into a window message and hands that message to
 * handle_ui_wakeup. When the answer is RetryLater, a timer posts the same message again, so both
 * paths end in one handler.
 */
#include "shell/ui_events_win.h"

#include <atomic>

namespace velka {

namespace {
std::atomic<HWND> g_wake_target{nullptr};
}

void open_ui_event_channel_for(HWND island) {
  // Stored before the channel opens, so the first wake-up already finds its window.
  g_wake_target.store(island);
  open_ui_event_channel([] { PostMessageW(g_wake_target.load(), kUiWakeupMessage, 0, 0); });
}

std::optional<LRESULT> route_ui_event_message(HWND window, UINT message, WPARAM wparam, AppCell& cell,
                                              const UiEventHandlers& handlers, bool& routed) {
  routed = false;
  if (message == kUiWakeupMessage) {
    routed = true;
    switch (handle_ui_wakeup(cell, handlers)) {
      case WakeupOutcome::RetryLater:
        SetTimer(window, kDrainRetryTimer, kDrainRetryMs, nullptr);
        return 0;
      case WakeupOutcome::Handled:
        return 0;
      case WakeupOutcome::Default:
        return std::nullopt;
    }
  }
  if (message == WM_TIMER && wparam == kDrainRetryTimer) {
    routed = true;
    // SetTimer repeats until killed.
    KillTimer(window, kDrainRetryTimer);
    PostMessageW(window, kUiWakeupMessage, 0, 0);
    return 0;
  }
  return std::nullopt;
}

}  // namespace velka
