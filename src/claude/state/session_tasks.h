#pragma once
// A session's task list as Claude Code keeps it: one JSON file per task in
// <claude folder>/tasks/<session id>/, read into the same progress record
// that the bridge's todos event gives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "claude/state/claude_state.h"

namespace velka {

// Whether a session id can stand as one folder name: not empty, not "." or
// "..", no separator, colon or NUL, no trailing dot or space, and not a
// reserved device name (CON, NUL, COM1 ... with or without an extension).
bool is_safe_session_folder_name(std::string_view id);

// The number before a file name's last extension; the largest value when the
// stem is not a decimal number (digits with one optional leading '+').
uint64_t task_file_number(std::string_view file_name);

// The text after a file name's last dot; a name whose only dot leads has none.
std::optional<std::string_view> file_extension(std::string_view file_name);

// None when the folder cannot be listed or yields no task.
std::optional<TodoProgress> read_session_tasks(const std::filesystem::path& claude_dir, std::string_view session_id);

}  // namespace velka
