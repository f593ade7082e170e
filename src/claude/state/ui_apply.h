#pragma once
// What the interface thread does with the Claude events of its channel.

#include <filesystem>
#include <optional>
#include <vector>

#include "claude/bridge/bridge_event.h"
#include "claude/state/claude_state.h"
#include "claude/state/session_files.h"

namespace velka {

// A bridge event: a "tool" event for "TaskCreate" or "TaskUpdate" first
// re-reads the session's task files (under claude_dir), then the event is
// applied. The notice, if any, is the caller's to show.
std::optional<TurnNotice> apply_bridge_ui_event(ClaudeState& state, const BridgeEvent& event,
                                                const std::filesystem::path& claude_dir);

// A live-session list: merged, with the task files of working sessions
// re-read. The notices are to be shown in order, so the last one stays.
std::vector<TurnNotice> apply_sessions_ui_event(ClaudeState& state, const std::vector<SessionInfo>& list,
                                                const std::filesystem::path& claude_dir);

}  // namespace velka
