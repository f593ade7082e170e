/*
 * Checks which terminal window is raised for a Claude session, using an in-memory process tree and
 * window list instead of the real desktop. The search begins at the session's process and climbs
 * through its parents until one owns a window that passes is_terminal_window. FakeWindows records
 * the processes searched and the windows raised, so the tests can pin the route as well as the
 * result.
 */
#include "claude/state/terminal_focus.h"

#include <gtest/gtest.h>

#include "state_fixture.h"

namespace velka {
namespace {

struct FakeWindow {
  uintptr_t handle;
  WindowFacts facts;
};

class FakeWindows final : public WindowSystem {
 public:
  std::unordered_map<uint32_t, uint32_t> parents;
  std::vector<FakeWindow> windows;  // top of the Z order first
  std::vector<uint32_t> searched;
  std::vector<uintptr_t> raised;
  int snapshots = 0;

  std::unordered_map<uint32_t, uint32_t> process_parents() override {
    ++snapshots;
    return parents;
  }
  std::optional<uintptr_t> find_process_window(uint32_t pid) override {
    // Recorded before the lookup, so processes without a usable window show up in the route too.
    searched.push_back(pid);
    for (const auto& w : windows)
      if (is_terminal_window(w.facts, pid)) return w.handle;
    return std::nullopt;
  }
  void raise(uintptr_t w) override { raised.push_back(w); }
};

std::vector<ClaudeSession> sessions_with_pid(std::optional<uint32_t> pid) {
  ClaudeSession s;
  s.id = "s";
  s.pid = pid;
  return {s};
}

TEST(TerminalFocus, WalksUpToTheTerminalWindow) {
  FakeWindows sys;
  // Process 10 owns two equal windows; 4 is raised because it stands above 5 in the Z order.
  sys.parents = {{100, 50}, {50, 10}, {10, 1}};
  sys.windows = {{1, {100, false, false, 5}},  // invisible
                 {2, {100, true, true, 5}},    // owned dialog
                 {3, {50, true, false, 0}},    // no title
                 {4, {10, true, false, 8}},
                 {5, {10, true, false, 8}}};
  raise_session_terminal(sessions_with_pid(100), "s", sys);
  EXPECT_EQ(sys.searched, (std::vector<uint32_t>{100, 50, 10}));
  EXPECT_EQ(sys.raised, (std::vector<uintptr_t>{4}));
}

TEST(TerminalFocus, StopsOnLoopsDepthAndMissingPids) {
  FakeWindows loop;
  loop.parents = {{7, 7}};
  raise_session_terminal(sessions_with_pid(7), "s", loop);
  EXPECT_EQ(loop.searched.size(), 1u);

  FakeWindows chain;
  // A chain from 1 up to 30. The window belongs to process 12, but the search ends after 1 to 10.
  for (uint32_t i = 1; i < 30; ++i) chain.parents[i] = i + 1;
  chain.windows = {{9, {12, true, false, 3}}};
  raise_session_terminal(sessions_with_pid(1), "s", chain);
  EXPECT_EQ(chain.searched.size(), 10u);  // the session's process and nine ancestors
  EXPECT_TRUE(chain.raised.empty());

  FakeWindows none;
  raise_session_terminal(sessions_with_pid(std::nullopt), "s", none);
  raise_session_terminal(sessions_with_pid(1), "other", none);
  EXPECT_EQ(none.snapshots, 0);

  FakeWindows no_snapshot;
  // With no parents known, the session's own process is still searched.
  no_snapshot.windows = {{3, {5, true, false, 1}}};
  raise_session_terminal(sessions_with_pid(5), "s", no_snapshot);
  EXPECT_EQ(no_snapshot.raised, (std::vector<uintptr_t>{3}));
}

TEST(TerminalFocus, SelectedLiveSessionIndex) {
  test::StateOnClock c;
  for (const char* id : {"a", "idle", "b"}) get_or_add_claude_session(c.state, id);
  c.state.sessions[0].working = c.state.sessions[2].working = true;
  ClaudeSelection sel{"b", {}, false};
  // The index counts working sessions: "idle" is skipped, so "b" is 1, not 2.
  EXPECT_EQ(selected_live_session_index(c.state, sel), 1u);
  c.state.sessions[2].working = false;
  EXPECT_EQ(selected_live_session_index(c.state, sel), 0u);
  c.state.sessions[0].working = false;
  // 0 also comes back when nothing is working, so it does not prove that a session exists.
  EXPECT_EQ(selected_live_session_index(c.state, sel), 0u);

  c.state.sessions[2].working = true;
  c.state.sessions[2].pid = 42;
  FakeWindows sys;
  sys.windows = {{8, {42, true, false, 2}}};
  focus_selected_session_terminal(c.state, sel, sys);  // the detail flag is not looked at
  EXPECT_EQ(sys.raised, (std::vector<uintptr_t>{8}));
}

}  // namespace
}  // namespace velka
