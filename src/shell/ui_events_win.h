#pragma once
// The island window's side of the worker-event channel.

#include <windows.h>

#include <optional>

#include "app/ui_events.h"

namespace velka {

// Opens the process-wide channel with the island window as the target of
// the wake-up message.
void open_ui_event_channel_for(HWND island);

// WM_APP+1 and timer 99; nothing for any other message. The result is the
// message's answer, or nothing when the default procedure should have it.
std::optional<LRESULT> route_ui_event_message(HWND window, UINT message, WPARAM wparam, AppCell& cell,
                                              const UiEventHandlers& handlers, bool& routed);

}  // namespace velka
