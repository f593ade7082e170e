/*
 * Joins the task files on disk to the state merge, so that apply_bridge_event and
 * apply_live_sessions need not know where those files are.
 */
#include "claude/state/ui_apply.h"

#include "claude/state/apply_event.h"
#include "claude/state/session_tasks.h"

namespace velka {

std::optional<TurnNotice> apply_bridge_ui_event(ClaudeState& state, const BridgeEvent& event,
                                                const std::filesystem::path& claude_dir) {
  if (const auto* tool = std::get_if<BridgeEvent::Tool>(&event.value)) {
    if (tool->tool == "TaskCreate" || tool->tool == "TaskUpdate") {
      if (auto progress = read_session_tasks(claude_dir, tool->session_id))
        store_session_todos(state, tool->session_id, std::move(*progress));
    }
  }
  return apply_bridge_event(state, event);
}

std::vector<TurnNotice> apply_sessions_ui_event(ClaudeState& state, const std::vector<SessionInfo>& list,
                                                const std::filesystem::path& claude_dir) {
  // The merge decides which sessions to read by calling back with their ids. The lambda holds
  // claude_dir by reference and so must not outlive this call.
  return apply_live_sessions(state, list, [&](std::string_view id) { return read_session_tasks(claude_dir, id); });
}

}  // namespace velka
