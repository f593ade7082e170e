#pragma once
// The Claude part of the App: the sessions seen through the bridge and the
// session files, with their turns, activity, subagents and todos, and the
// account's plan limits. Owned and changed by the interface thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude/bridge/bridge_event.h"
#include "claude/bridge/bridge_trouble.h"
#include "base/tool_kind.h"
#include "claude/usage/usage_summary.h"

namespace velka {

using MonoInstant = std::chrono::steady_clock::time_point;

struct ActivityEntry {
  std::string label;
  MonoInstant at;
  ToolKind kind = ToolKind::Think;
};

struct ActivityText {
  ToolKind kind = ToolKind::Think;
  std::string label;
  bool operator==(const ActivityText&) const = default;
};

struct PendingActivity {
  std::string agent_id;
  std::string label;
  MonoInstant at;
  ToolKind kind = ToolKind::Think;
};

inline constexpr size_t kRecentActivityLimit = 4;
// Any local program can post bridge events, so what only the bridge knows
// is bounded: sessions without a session file, and subagents per session.
inline constexpr size_t kMaxBridgeSessions = 256;
inline constexpr size_t kMaxBridgeSubagents = 256;
inline constexpr size_t kPendingActivityLimit = 64;

using ActivityRing = std::deque<ActivityEntry>;

struct SubAgent {
  std::string id;
  std::string kind;
  std::string description;
  ActivityRing recent;
  std::optional<std::string> agent_id;
  std::optional<std::string> model;
  MonoInstant started_at;
  std::optional<MonoInstant> ended_at;
  uint32_t tool_count = 0;
  bool background = false;
  // Its end said it did not succeed ("ok": false): it stays listed past
  // the turn's end, until the next turn starts, so the failure is seen.
  bool failed = false;
};

struct TodoProgress {
  std::vector<Todo> todos;
  std::optional<std::string> current;
  uint32_t done = 0;
  uint32_t total = 0;
  bool operator==(const TodoProgress&) const = default;
};

struct TurnNotice {
  std::string name;
  std::chrono::steady_clock::duration elapsed{};
  std::optional<double> cost_usd;
  uint32_t failed_subagents = 0;  // of those the turn ended with
};

struct ClaudeSession {
  std::string id;
  std::string name = "Claude";
  std::string cwd;
  std::optional<std::string> prompt;
  std::optional<uint32_t> pid;
  std::optional<double> cost_usd;
  std::optional<double> turn_start_cost;
  std::optional<float> context_percent;
  bool working = false;
  std::optional<MonoInstant> turn_started;
  MonoInstant last_seen;
  MonoInstant last_event;  // the latest bridge event for this session
  ToolKind tool_kind = ToolKind::Think;
  std::optional<std::string> activity;
  ActivityRing recent;
  std::vector<SubAgent> agents;
  std::deque<PendingActivity> pending;
  TodoProgress todos;
  uint64_t word_index = 0;
};

struct PlanLimit {
  bool known = false;
  float percent_used = 0;
  std::optional<int64_t> resets_at;  // seconds since 1970-01-01 UTC
};

struct PaceSample {
  int64_t at = 0;  // seconds since 1970-01-01 UTC
  float percent = 0;
  bool operator==(const PaceSample&) const = default;
};

// The clocks the state reads; tests replace them.
struct ClaudeClocks {
  std::function<MonoInstant()> mono = [] { return std::chrono::steady_clock::now(); };
  std::function<int64_t()> unix_seconds;  // empty: the system clock
};

struct ClaudeState {
  std::vector<ClaudeSession> sessions;
  std::deque<PaceSample> pace_samples;
  PlanLimit five_hour;
  PlanLimit seven_day;
  bool bridge_heard = false;
  // Why the bridge does not listen now; none while it listens.
  std::optional<BridgeTrouble> bridge_trouble;
  // The token-usage scan's last summary, replaced whole by each one it sends.
  usage::UsageSummary usage;

  // Where applied plan limits are saved (limits.json); none saves nothing.
  std::optional<std::filesystem::path> limits_file;
  ClaudeClocks clocks;

  MonoInstant mono_now() const { return clocks.mono(); }
  int64_t unix_now() const;
};

// The App's selection as these look-ups need it.
struct ClaudeSelection {
  std::optional<std::string> session_id;
  std::optional<std::string> subagent_id;
  bool session_detail = false;
};

std::vector<const ClaudeSession*> list_live_sessions(const std::vector<ClaudeSession>& sessions);
std::vector<ClaudeSession*> list_live_sessions(std::vector<ClaudeSession>& sessions);

ClaudeSession& get_or_add_claude_session(ClaudeState& state, std::string_view id);
ClaudeSession* find_claude_session(ClaudeState& state, std::string_view id);

std::optional<TurnNotice> set_claude_session_busy(ClaudeState& state, std::string_view id, bool working);

void store_session_todos(ClaudeState& state, std::string_view id, TodoProgress progress);

ActivityText make_activity_text(ToolKind kind, std::string_view label);
void push_recent_activity(ActivityRing& ring, ActivityEntry entry);

const ClaudeSession* find_selected_live_session(const ClaudeState& state, const ClaudeSelection& selection);
const SubAgent* find_selected_subagent(const ClaudeState& state, const ClaudeSelection& selection);

// The session chosen by the selection among the live ones, whatever the
// session-detail flag says.
const ClaudeSession* choose_live_session(const ClaudeState& state, const std::optional<std::string>& selected);

// The last component of a folder path ('\' and '/' both separate; a trailing
// separator and "." components are ignored); none for an empty path, a bare
// drive or root, or one ending in "..".
std::optional<std::string> folder_display_name(std::string_view path);

}  // namespace velka
