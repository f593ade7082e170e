#pragma once

#include <cstdint>
#include <string_view>

namespace velka {

// What a Claude Code session is doing now. The icon set draws one icon per
// kind in the same order, so painters hand a session's kind over unchanged.
enum class ToolKind : uint8_t {
  Think,
  Read,
  Edit,
  Write,
  Command,
  Build,
  Test,
  Git,
  Search,
  Web,
  Browser,
  Agent,
  Todo,
  Ask,
  Plan,
  Compact,
  Skill,
  Message,
  Schedule,
  Tool,
};
inline constexpr int kToolKindCount = 20;

// "Think", "Read", ... as the kinds are named in logs and snapshots.
std::string_view tool_kind_name(ToolKind kind);

}  // namespace velka
