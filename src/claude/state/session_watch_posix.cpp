#include "claude/state/session_files.h"

namespace velka {

// Session processes and folder notifications are Windows facilities; the
// native build carries the scan and merge rules only, tested through a probe.
void watch_claude_sessions_in(const std::filesystem::path&, const SessionsSink&) {}
bool spawn_sessions_watch_thread(const std::filesystem::path&, SessionsSink) { return false; }

}  // namespace velka
