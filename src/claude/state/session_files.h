#pragma once
// Claude Code's live session files: one small JSON file per running session
// in <claude folder>/sessions. A watcher thread keeps the list of those whose
// process still runs and sends it to the interface thread when it changes;
// the interface thread merges it into the Claude state.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude/state/claude_state.h"
#include "json/json.h"

namespace velka {

struct SessionInfo {
  uint32_t pid = 0;
  std::string session_id;
  std::string cwd;
  std::optional<std::string> name;
  std::optional<std::string> status;
  std::optional<std::string> entrypoint;
  std::optional<std::string> kind;
  std::optional<uint64_t> started_at;
  std::optional<uint64_t> status_updated_at;
  std::optional<std::string> proc_start;
  bool operator==(const SessionInfo&) const = default;
};

json::Result<SessionInfo> parse_session_info(std::string_view text);

// Newest status first: by statusUpdatedAt, else startedAt, else 0, stably.
void sort_live_sessions(std::vector<SessionInfo>& list);

// Whether a process creation time (100 ns units since 1601) matches the
// file's procStart; true when procStart is absent or not a decimal number,
// or when the creation time is unknown.
bool process_start_matches(const std::optional<std::string>& proc_start, std::optional<uint64_t> creation_time);

// What the scan needs of the system, so the rules can be tested without
// processes: open a pid (a handle, or none), its creation time, close it.
class ProcessProbe {
 public:
  virtual ~ProcessProbe() = default;
  virtual std::optional<uintptr_t> open(uint32_t pid) = 0;
  virtual std::optional<uint64_t> creation_time(uintptr_t handle) = 0;
  virtual void close(uintptr_t handle) = 0;
};

inline constexpr size_t kMaxWaitedProcesses = 63;

struct LiveSessionScan {
  std::vector<SessionInfo> sessions;  // sorted
  std::vector<uintptr_t> handles;     // at most 63, in listing order; the caller closes them
};

LiveSessionScan scan_live_session_files(const std::filesystem::path& folder, ProcessProbe& probe);

// Reads a session's task folder (or none), for the working sessions.
using SessionTasksReader = std::function<std::optional<TodoProgress>(std::string_view session_id)>;

// Merges a live-session list into the state; returns the notices of the turns
// it ended, in order (the caller shows them, so the last one stays).
std::vector<TurnNotice> apply_live_sessions(ClaudeState& state, const std::vector<SessionInfo>& list,
                                            const SessionTasksReader& read_tasks);

using SessionsSink = std::function<void(std::vector<SessionInfo>)>;

// The watcher's body on the sessions folder: returns only when the folder's
// change notification cannot be set up.
void watch_claude_sessions_in(const std::filesystem::path& folder, const SessionsSink& sink);
// <claude folder>/sessions, on the thread "velka-sessions", detached.
bool spawn_sessions_watch_thread(const std::filesystem::path& claude_dir, SessionsSink sink);

}  // namespace velka
