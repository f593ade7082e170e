#pragma once
// Where the island's panel actions hand addresses and files to the system.

#include "app/island_host.h"

namespace velka {

// The shell's "open" verb for addresses, a "velka-fetch" thread for class files.
ActionShell system_shell();

}  // namespace velka
