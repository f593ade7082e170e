#pragma once
// Where the island's panel actions hand addresses and files to the system.

#include <string>

#include "app/island_host.h"

namespace velka {

// The shell's "open" verb on a file, folder or address. When nothing opens
// it (no program for its kind, a file not there), why, in the user's words,
// and one log line per streak of the same failure on the same target.
OpenFailure shell_open(const std::string& target);

// The shell's "open" verb for addresses, a "velka-fetch" thread for class files.
ActionShell system_shell();

}  // namespace velka
