/*
 * Finds the window of a session's process, or of the nearest ancestor that has one, and raises it
 * through a WindowSystem, which keeps platform calls out of these rules. The focus function first
 * resolves the selection to a live session, then passes that session's id on. The index function
 * makes the same choice, so both mean the same session.
 */
#include "claude/state/terminal_focus.h"

namespace velka {

bool is_terminal_window(const WindowFacts& w, uint32_t pid) {
  return w.pid == pid && w.visible && !w.owned && w.title_length > 0;
}

void raise_session_terminal(const std::vector<ClaudeSession>& sessions, std::string_view id, WindowSystem& system) {
  const ClaudeSession* session = nullptr;
  for (const auto& s : sessions)
    if (s.id == id) {
      session = &s;
      break;
    }
  if (!session || !session->pid) return;
  uint32_t current = *session->pid;
  auto parents = system.process_parents();
  // Without a parent map the walk is impossible, so just the session's own process is tried.
  if (parents.empty()) {
    if (auto w = system.find_process_window(current)) system.raise(*w);
    return;
  }
  // The step limit also ends a walk through a longer cycle of parent ids, such as 8 to 12 to 8,
  // which the self-parent test below does not catch.
  for (int step = 0; step < kTerminalSearchDepth; ++step) {
    if (auto w = system.find_process_window(current)) {
      system.raise(*w);
      return;
    }
    auto it = parents.find(current);
    if (it == parents.end() || it->second == 0 || it->second == current) return;
    current = it->second;
  }
}

size_t selected_live_session_index(const ClaudeState& state, const ClaudeSelection& selection) {
  const ClaudeSession* target = choose_live_session(state, selection.session_id);
  if (!target) return 0;
  auto live = list_live_sessions(state.sessions);
  for (size_t i = 0; i < live.size(); ++i)
    if (live[i]->id == target->id) return i;
  return 0;
}

void focus_selected_session_terminal(const ClaudeState& state, const ClaudeSelection& selection, WindowSystem& system) {
  const ClaudeSession* s = choose_live_session(state, selection.session_id);
  if (!s) return;
  raise_session_terminal(state.sessions, s->id, system);
}

}  // namespace velka
