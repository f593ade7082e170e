#pragma once
// The hotkeys' registration on the island window and the Win+Space
// keyboard hook ("velka-keys").

#include <windows.h>

#include "settings/config.h"

namespace velka {

// One attempt for the hotkeys not yet registered; a taken combination is
// tried again on timer 990 every 3 s, 20 attempts in all, then logged.
void register_hotkeys(HWND island, const Config& config);

// Starts "velka-keys", whose low-level keyboard hook turns Win+Space into
// WM_APP+6 for the island window; without the thread there is no Win+Space.
void start_keyboard_hook_thread(HWND island);
LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM data);

}  // namespace velka
