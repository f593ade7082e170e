#pragma once
// What each command of the tray menu does to the island. The system's part
// (the Run value, the shell, the monitors, the window) comes from outside.

#include <cstdint>
#include <string>

#include "app/app.h"

namespace velka {

class TrayShell {
 public:
  virtual ~TrayShell() = default;
  // Switches the start with Windows (the Run value) on or off.
  virtual void toggle_start_with_windows() = 0;
  // Opens a file or folder the way the shell opens it; why nothing opened
  // it, if nothing did.
  virtual OpenFailure open_path(const std::string& path) = 0;
  // Shows a sentence where the user looks after choosing from the menu.
  virtual void tell(const std::string& sentence) = 0;
  // The island's monitor becomes the primary one and the island is placed
  // on it.
  virtual void move_to_primary_monitor(App& app) = 0;
  // Destroys the island window, which ends the program.
  virtual void destroy_island(App& app) = 0;
};

// Runs the command with the menu's id (1 to 12; others do nothing).
void run_tray_command_on(App& app, uint8_t command, TrayShell& shell);

}  // namespace velka
