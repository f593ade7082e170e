#pragma once

#include <windows.h>

#include <cstdint>

namespace velka {

inline constexpr UINT kTrayCallbackMessage = WM_APP + 2;

void add_tray_icon(HWND island);
void remove_tray_icon(HWND island);
// The tray callback: opens the menu on a button release and runs the choice.
void on_tray_callback(HWND island, LPARAM lparam);
void run_tray_command(uint8_t command);

// The start with Windows: the Run value "Velka" as REG_SZ.
bool run_value_exists();
void toggle_run_value();

}  // namespace velka
