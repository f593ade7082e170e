#pragma once
// Applying one accepted bridge event to the Claude state, and the rules that
// turn a tool call into a short activity label with its kind.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude/bridge/bridge_event.h"
#include "claude/state/claude_state.h"

namespace velka {

// Only "turn.complete" and "session.end" can yield a notice.
std::optional<TurnNotice> apply_bridge_event(ClaudeState& state, const BridgeEvent& event);

TodoProgress summarize_todos(const std::vector<Todo>& todos);

std::string_view compacting_activity_text();

// The kind and label of a tool call, from its name and optional summary.
ActivityText tool_activity(std::string_view tool, const std::optional<std::string>& summary);
// The same for a shell command line ("Bash", "PowerShell").
ActivityText command_activity(std::string_view command_line);

std::string_view strip_mcp_tool_prefix(std::string_view name);
bool text_has_ascii_digit(std::string_view text);
bool text_contains_dash(std::string_view text);
std::string tool_name_to_words(std::string_view text);

// Where the file that a file tool's label names begins ("Editing
// C:\src\a.rs": at "C:"), in a label alone or behind words of the views'
// own joined by " · "; npos when the text names no file inside a folder. A
// command, a page or a pattern is told in the program's own words and
// never shows as a path; an address ("://") is not one either.
size_t activity_path_start(std::string_view text);

}  // namespace velka
