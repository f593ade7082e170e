/*
 * Exercises the in-memory session list: sessions are created by id, switched between busy and
 * idle, and looked up through a selection. Where time matters the tests run on StateOnClock and
 * move its clock by hand, so turn lengths are exact and no test sleeps. Turn tests follow one
 * path: create the session, set it busy, advance the clock, set it idle, then inspect the returned
 * notice or what is left in the session.
 */
#include "claude/state/claude_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "state_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::StateOnClock;

TEST(ClaudeState, GetOrAddAppendsOnceWithInitialValues) {
  StateOnClock c;
  ClaudeSession& s = get_or_add_claude_session(c.state, "abc");
  EXPECT_EQ(s.name, "Claude");
  EXPECT_EQ(s.cwd, "");
  EXPECT_FALSE(s.pid);
  EXPECT_FALSE(s.working);
  EXPECT_EQ(s.tool_kind, ToolKind::Think);
  EXPECT_EQ(s.last_seen, c.now);
  // The reference is to the stored session: the next call with the same id finds "x" rather than a
  // fresh "Claude".
  s.name = "x";
  EXPECT_EQ(get_or_add_claude_session(c.state, "abc").name, "x");
  get_or_add_claude_session(c.state, "ABC");  // ids are compared byte for byte
  EXPECT_EQ(c.state.sessions.size(), 2u);
}

// A notice needs at least 2000 ms, that value included. It carries a cost only when both ends are
// known and the difference is usable: 1.25 to 1.75 gives 0.5, while a missing, falling or NaN cost
// leaves it empty without holding back the notice.
TEST(ClaudeState, TurnsYieldNoticesOfTwoSecondsOrMore) {
  struct Case {
    std::chrono::milliseconds length;
    std::optional<double> start_cost, end_cost;
    bool notice;
    std::optional<double> cost;
  } cases[] = {
      {1900ms, {}, {}, false, {}},           {2000ms, {}, {}, true, {}},
      {3000ms, 1.25, 1.75, true, 0.5},       {3000ms, {}, 1.75, true, {}},
      {3000ms, 1.25, {}, true, {}},          {3000ms, 1.75, 1.25, true, {}},  // the cost fell
      {3000ms, std::nan(""), 1.0, true, {}},
  };
  for (const auto& t : cases) {
    StateOnClock c;
    get_or_add_claude_session(c.state, "s").cost_usd = t.start_cost;
    EXPECT_FALSE(set_claude_session_busy(c.state, "s", true));
    c.advance(500ms);
    EXPECT_FALSE(set_claude_session_busy(c.state, "s", true));  // keeps the first start
    // The 500 ms already passed count towards the length. Had the second busy call restarted the
    // turn, the 2000 ms case would measure 1500 ms and give no notice.
    c.advance(t.length - 500ms);
    c.state.sessions[0].cost_usd = t.end_cost;
    auto n = set_claude_session_busy(c.state, "s", false);
    ASSERT_EQ(n.has_value(), t.notice) << t.length.count();
    if (n) {
      EXPECT_EQ(n->name, "Claude");
      EXPECT_EQ(n->elapsed, t.length);
      EXPECT_EQ(n->cost_usd, t.cost);
    }
  }
}

TEST(ClaudeState, IdleSessionSwitchedOffChangesNothing) {
  StateOnClock c;
  get_or_add_claude_session(c.state, "s").activity = "Reading";
  // No turn was running, so the activity survives; the end of a real turn clears it.
  EXPECT_FALSE(set_claude_session_busy(c.state, "s", false));
  EXPECT_EQ(c.state.sessions[0].activity, "Reading");
}

TEST(ClaudeState, TurnBoundariesPruneSubagents) {
  StateOnClock c;
  ClaudeSession& s = get_or_add_claude_session(c.state, "s");
  auto agent = [&](std::string id, bool ended, bool background) {
    SubAgent a;
    a.id = std::move(id);
    if (ended) a.ended_at = c.now;
    a.background = background;
    return a;
  };
  s.agents = {agent("ended", true, false), agent("fg", false, false), agent("bg", false, true),
              agent("ended-bg", true, true)};
  s.recent.push_back({"x", c.now, ToolKind::Read});
  // Starting a turn drops both ended agents, background or not, and keeps the two still running.
  set_claude_session_busy(c.state, "s", true);
  ASSERT_EQ(s.agents.size(), 2u);
  EXPECT_EQ(s.agents[0].id, "fg");
  EXPECT_TRUE(s.recent.empty());
  s.agents.push_back(agent("late-ended-bg", true, true));
  s.activity = "Building";
  // Ending the turn is stricter: the foreground agent goes although it never ended, and so does
  // the ended background one. Only a background agent still running outlives the turn.
  set_claude_session_busy(c.state, "s", false);
  ASSERT_EQ(s.agents.size(), 1u);
  EXPECT_EQ(s.agents[0].id, "bg");
  EXPECT_FALSE(s.activity);
}

TEST(ClaudeState, RecentRingKeepsTheFourNewest) {
  ActivityRing ring;
  // Pushes "0" to "4"; the fifth push drops "0", the oldest, from the front.
  for (int i = 0; i < 5; ++i) push_recent_activity(ring, {std::to_string(i), {}, ToolKind::Read});
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.front().label, "1");
  EXPECT_EQ(ring.back().label, "4");
}

TEST(ClaudeState, SelectionLookups) {
  StateOnClock c;
  for (const char* id : {"idle", "a", "b"}) get_or_add_claude_session(c.state, id);
  // Sessions keep the order of creation, so indexes 1 and 2 are "a" and "b". Working is what makes
  // a session live here.
  c.state.sessions[1].working = c.state.sessions[2].working = true;
  SubAgent sub;
  sub.id = "t1";
  c.state.sessions[1].agents.push_back(sub);

  ClaudeSelection sel{"idle", {}, true};
  EXPECT_EQ(find_selected_live_session(c.state, sel)->id, "a");  // an idle selection falls back to the first
  sel.session_id = "b";
  EXPECT_EQ(find_selected_live_session(c.state, sel)->id, "b");
  // Without session_detail the lookup gives null, even though "b" is still working.
  sel.session_detail = false;
  EXPECT_EQ(find_selected_live_session(c.state, sel), nullptr);

  sel.subagent_id = "t1";
  EXPECT_EQ(find_selected_subagent(c.state, sel), nullptr);  // t1 belongs to "a", not the chosen "b"
  // session_detail is still false here, so the subagent lookup does not depend on it.
  sel.session_id = "a";
  EXPECT_EQ(find_selected_subagent(c.state, sel)->id, "t1");
  EXPECT_EQ(tool_kind_name(ToolKind::Schedule), "Schedule");
  EXPECT_EQ(tool_kind_name(ToolKind::Tool), "Tool");
}

TEST(ClaudeState, FolderDisplayNames) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  } cases[] = {
      {"C:\\work\\site\\", "site"},
      {"/home/u/proj/./", "proj"},
      {"a/b\\c", "c"},
      {"C:\\", {}},
      {"C:", {}},
      {"/", {}},
      {"", {}},
      {"x/..", {}},
      {"x/y/.", "y"},
  };
  for (const auto& t : cases) EXPECT_EQ(folder_display_name(t.path), t.name) << t.path;
}

}  // namespace
}  // namespace velka
