#include "claude/state/terminal_focus.h"

namespace velka {

// There are no terminal windows to raise in the native build.
void raise_session_terminal(const std::vector<ClaudeSession>&, std::string_view) {}
void focus_selected_session_terminal(const ClaudeState&, const ClaudeSelection&) {}

}  // namespace velka
