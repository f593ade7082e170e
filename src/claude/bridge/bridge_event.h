#pragma once
// The event document that the Claude Code bridge plug-in posts to the local
// bridge: 13 variants, internally tagged by the member "type", accepted as an
// object (tag anywhere among the members) or as an array of the tag and the
// fields in declaration order. Anything irregular rejects the whole document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json.h"

namespace velka {

struct RateLimit {
  std::string kind;
  float percent_used = 0;
  std::optional<std::string> resets_at;
  bool operator==(const RateLimit&) const = default;
};

struct AgentSnap {
  std::string id;
  std::string kind;
  std::string description;
  std::string status;
  bool operator==(const AgentSnap&) const = default;
};

struct Todo {
  std::string content;
  std::string status;
  std::optional<std::string> active_form;
  bool operator==(const Todo&) const = default;
};

struct BridgeEvent {
  struct SessionStart {
    std::string session_id;
    std::optional<std::string> cwd;
    bool operator==(const SessionStart&) const = default;
  };
  struct TurnStart {
    std::string session_id;
    std::optional<std::string> text;
    bool operator==(const TurnStart&) const = default;
  };
  struct TurnComplete {
    std::string session_id;
    std::optional<uint64_t> duration_ms;
    std::optional<std::string> reason;
    std::optional<double> cost_usd;
    bool operator==(const TurnComplete&) const = default;
  };
  struct Usage {
    std::string session_id;
    std::optional<float> context_percent;
    std::optional<double> cost_usd;
    std::vector<RateLimit> rate_limits;
    bool operator==(const Usage&) const = default;
  };
  struct Tool {
    std::string session_id;
    std::string tool;
    std::optional<std::string> summary;
    std::optional<std::string> agent_id;
    bool operator==(const Tool&) const = default;
  };
  struct AgentStart {
    std::string session_id;
    std::string id;
    std::optional<std::string> kind;
    std::optional<std::string> description;
    bool background = false;
    bool operator==(const AgentStart&) const = default;
  };
  struct Agents {
    std::string session_id;
    std::vector<AgentSnap> agents;
    bool operator==(const Agents&) const = default;
  };
  struct ToolEnd {
    std::string session_id;
    std::optional<std::string> agent_id;
    bool operator==(const ToolEnd&) const = default;
  };
  struct Compact {
    std::string session_id;
    std::optional<std::string> agent_id;
    bool done = false;
    bool operator==(const Compact&) const = default;
  };
  struct AgentLink {
    std::string session_id;
    std::string id;
    std::string agent_id;
    std::optional<std::string> model;
    bool operator==(const AgentLink&) const = default;
  };
  struct AgentEnd {
    std::string session_id;
    std::string id;
    std::optional<bool> ok;
    bool operator==(const AgentEnd&) const = default;
  };
  struct Todos {
    std::string session_id;
    std::vector<Todo> todos;
    bool operator==(const Todos&) const = default;
  };
  struct SessionEnd {
    std::string session_id;
    bool operator==(const SessionEnd&) const = default;
  };

  // Alternatives in tag order: the variant index is the tag's index.
  using Variant = std::variant<SessionStart, TurnStart, TurnComplete, Usage, Tool, AgentStart, Agents, ToolEnd, Compact,
                               AgentLink, AgentEnd, Todos, SessionEnd>;
  Variant value;

  const std::string& session_id() const;
  std::string_view type_tag() const;
  bool operator==(const BridgeEvent&) const = default;
};

// The 13 "type" tags, in variant order.
inline constexpr std::string_view kBridgeEventTags[] = {
    "session.start", "turn.start", "turn.complete", "usage",     "tool",  "agent.start", "agents",
    "tool.end",      "compact",    "agent.link",    "agent.end", "todos", "session.end"};

// Reads exactly one value (after leading white space) from the reader, which
// bounds nesting at its own depth (127 by default); what follows the value is
// the caller's to check.
json::Result<BridgeEvent> read_bridge_event(json::Reader& reader);

// A whole request body: one event with only white space after it.
json::Result<BridgeEvent> parse_bridge_event_body(std::string_view body);

// A JSON array of RateLimit entries (each in object or array form) with only
// white space after it: the saved plan limits.
json::Result<std::vector<RateLimit>> parse_rate_limit_list(std::string_view text);

}  // namespace velka
