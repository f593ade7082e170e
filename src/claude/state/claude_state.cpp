/*
 * Keeps the list of sessions and moves each one between idle and working. A change to idle can
 * yield a notice of the finished turn, built from the start time and cost stored when the turn
 * began. The look-ups for display go through the working sessions and fall back to the first of
 * them when the selected one is not working. Pointers and references handed out point into the
 * state's session vector, so adding or erasing a session can invalidate them.
 */
#include "claude/state/claude_state.h"

#include <algorithm>

#include "base/time.h"

namespace velka {

namespace {}  // namespace

int64_t ClaudeState::unix_now() const { return clocks.unix_seconds ? clocks.unix_seconds() : now_unix_seconds(); }

std::vector<const ClaudeSession*> list_live_sessions(const std::vector<ClaudeSession>& sessions) {
  std::vector<const ClaudeSession*> out;
  out.reserve(4);
  for (const auto& s : sessions)
    if (s.working) out.push_back(&s);
  return out;
}

std::vector<ClaudeSession*> list_live_sessions(std::vector<ClaudeSession>& sessions) {
  std::vector<ClaudeSession*> out;
  out.reserve(4);
  for (auto& s : sessions)
    if (s.working) out.push_back(&s);
  return out;
}

ClaudeSession* find_claude_session(ClaudeState& state, std::string_view id) {
  for (auto& s : state.sessions)
    if (s.id == id) return &s;
  return nullptr;
}

// A new session starts idle, without a pid and named "Claude", until a caller fills it in.
ClaudeSession& get_or_add_claude_session(ClaudeState& state, std::string_view id) {
  if (ClaudeSession* s = find_claude_session(state, id)) return *s;
  ClaudeSession s;
  s.id = std::string(id);
  s.last_seen = state.mono_now();
  state.sessions.push_back(std::move(s));
  return state.sessions.back();
}

std::optional<TurnNotice> set_claude_session_busy(ClaudeState& state, std::string_view id, bool working) {
  ClaudeSession& s = get_or_add_claude_session(state, id);
  // A repeated report of the same state stops here, so the turn's start time and cost are not
  // reset midway.
  if (s.working == working) return std::nullopt;
  s.working = working;
  if (working) {
    s.turn_started = state.mono_now();
    s.turn_start_cost = s.cost_usd;
    s.recent.clear();
    // Failed subagents kept from the previous turn go now; those still running carry over.
    std::erase_if(s.agents, [](const SubAgent& a) { return a.ended_at.has_value(); });
    return std::nullopt;
  }
  std::optional<MonoInstant> started = std::exchange(s.turn_started, std::nullopt);
  if (!started) return std::nullopt;
  s.activity.reset();
  // An ended subagent stays only if it failed, one still running only if it is in the background.
  std::erase_if(s.agents, [](const SubAgent& a) { return a.ended_at ? !a.failed : !a.background; });
  auto elapsed = state.mono_now() - *started;
  // The cast drops fractions: 1.9 s counts as 1 and gives no notice, 2.0 s gives one. The clean-up
  // above has run either way.
  if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() <= 1) return std::nullopt;
  TurnNotice notice{s.name, elapsed, std::nullopt,
                    static_cast<uint32_t>(std::count_if(s.agents.begin(), s.agents.end(),
                                                        [](const SubAgent& a) { return a.failed; }))};
  // A comparison with a not-a-number value is false, so such a cost is left out.
  if (s.cost_usd && s.turn_start_cost && *s.cost_usd >= *s.turn_start_cost)
    notice.cost_usd = *s.cost_usd - *s.turn_start_cost;
  return notice;
}

void store_session_todos(ClaudeState& state, std::string_view id, TodoProgress progress) {
  get_or_add_claude_session(state, id).todos = std::move(progress);
}

ActivityText make_activity_text(ToolKind kind, std::string_view label) { return {kind, std::string(label)}; }

void push_recent_activity(ActivityRing& ring, ActivityEntry entry) {
  ring.push_back(std::move(entry));
  while (ring.size() > kRecentActivityLimit) ring.pop_front();
}

const ClaudeSession* choose_live_session(const ClaudeState& state, const std::optional<std::string>& selected) {
  auto live = list_live_sessions(state.sessions);
  if (live.empty()) return nullptr;
  if (selected)
    for (const ClaudeSession* s : live)
      if (s->id == *selected) return s;
  // Reached when nothing is selected or the selected session is idle or gone.
  return live.front();
}

const ClaudeSession* find_selected_live_session(const ClaudeState& state, const ClaudeSelection& selection) {
  if (!selection.session_detail) return nullptr;
  return choose_live_session(state, selection.session_id);
}

const SubAgent* find_selected_subagent(const ClaudeState& state, const ClaudeSelection& selection) {
  if (!selection.subagent_id) return nullptr;
  // The session-detail flag is not consulted, and the id may be sought in the fallback session.
  const ClaudeSession* s = choose_live_session(state, selection.session_id);
  if (!s) return nullptr;
  for (const auto& a : s->agents)
    if (a.id == *selection.subagent_id) return &a;
  return nullptr;
}

std::optional<std::string> folder_display_name(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running to i == size closes the last part without a trailing separator: "C:\work\app" gives
  // "C:", "work", "app".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      std::string_view part = path.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  if (last == "..") return std::nullopt;
  bool drive =
      last.size() == 2 && last[1] == ':' && ((last[0] >= 'A' && last[0] <= 'Z') || (last[0] >= 'a' && last[0] <= 'z'));
  if (parts.size() == 1 && drive) return std::nullopt;
  return std::string(last);
}

}  // namespace velka
