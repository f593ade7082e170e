#pragma once
// Bringing a session's terminal to the front: the window may belong to the
// session's process or to one of its ancestors (a shell, a terminal), so the
// process tree is walked upwards until a process owns a suitable window.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "claude/state/claude_state.h"

namespace velka {

inline constexpr int kTerminalSearchDepth = 10;

// What is known of one top-level window while searching.
struct WindowFacts {
  uint32_t pid = 0;
  bool visible = false;
  bool owned = false;
  int title_length = 0;
};

// A window the user would call the session's terminal: the process's own,
// visible, not owned by another window, with a title.
bool is_terminal_window(const WindowFacts& w, uint32_t pid);

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Process id to parent id from one snapshot; empty when none can be taken.
  virtual std::unordered_map<uint32_t, uint32_t> process_parents() = 0;
  // The first top-level window, top of the Z order first, that passes
  // is_terminal_window for the process.
  virtual std::optional<uintptr_t> find_process_window(uint32_t pid) = 0;
  // Restores a minimised window, then makes it the foreground window.
  virtual void raise(uintptr_t window) = 0;
};

void raise_session_terminal(const std::vector<ClaudeSession>& sessions, std::string_view id, WindowSystem& system);
// With the system's own windows and processes (nothing in the native build).
void raise_session_terminal(const std::vector<ClaudeSession>& sessions, std::string_view id);

// The position of the selected (else the first) live session among the live ones; 0 when none.
size_t selected_live_session_index(const ClaudeState& state, const ClaudeSelection& selection);

void focus_selected_session_terminal(const ClaudeState& state, const ClaudeSelection& selection, WindowSystem& system);
void focus_selected_session_terminal(const ClaudeState& state, const ClaudeSelection& selection);

}  // namespace velka
