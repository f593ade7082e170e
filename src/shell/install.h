#pragma once
// Self-install and uninstall, run before the single-instance test; both end
// the process when they return.

namespace velka {

void install_self(bool quiet);
void uninstall_self(bool quiet);

// Asks a running copy in this session to quit and waits for it (5 s, then
// another 500 ms when it has not ended).
void close_running_instance();

}  // namespace velka
