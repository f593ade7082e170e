/*
 * Looks up a tool kind's name by its enum value.
 */
#include "base/tool_kind.h"

#include <iterator>

namespace velka {

namespace {

// Must keep ToolKind's order; changing one alone would shift the names without an error.
constexpr std::string_view kNames[kToolKindCount] = {
    "Think",   "Read",  "Edit", "Write", "Command", "Build",   "Test",  "Git",     "Search",   "Web",
    "Browser", "Agent", "Todo", "Ask",   "Plan",    "Compact", "Skill", "Message", "Schedule", "Tool"};

}  // namespace

std::string_view tool_kind_name(ToolKind kind) {
  auto i = static_cast<size_t>(kind);
  // A value cast from a number outside the enum falls back to "Tool".
  return i < std::size(kNames) ? kNames[i] : "Tool";
}

}  // namespace velka
