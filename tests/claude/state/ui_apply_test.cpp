#include "claude/state/ui_apply.h"

#include <gtest/gtest.h>

#include "state_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(UiApply, TaskToolReadsTheTaskFolderFirst) {
  test::StateOnClock c;
  test::TempDir claude;
  std::filesystem::create_directories(claude.path() / "tasks" / "new");
  test::write_file(claude.path() / "tasks" / "new" / "1.json", R"({"subject":"Write it","status":"in_progress"})");
  // The order matters: the file exists from the start, yet TaskList leaves the total at 0, and
  // TaskCreate then reads it and gives 1.
  for (const char* tool : {"TaskList", "TaskCreate"}) {
    apply_bridge_ui_event(c.state, test::ev(BridgeEvent::Tool{"new", tool, {}, {}}), claude.path());
    ASSERT_EQ(c.state.sessions.size(), 1u);
    const ClaudeSession& s = c.state.sessions[0];
    EXPECT_EQ(s.todos.total, std::string(tool) == "TaskCreate" ? 1u : 0u) << tool;
    EXPECT_EQ(s.activity, "Updating todos");
  }
  EXPECT_EQ(c.state.sessions[0].todos.current, "Write it");

  SessionInfo working;
  working.session_id = "new";
  working.pid = 7;
  working.status = "working";
  // Swapping the open task for a completed one means done can become 1 only if the session update
  // reads the folder again.
  std::filesystem::remove(claude.path() / "tasks" / "new" / "1.json");
  test::write_file(claude.path() / "tasks" / "new" / "2.json", R"({"subject":"Next","status":"completed"})");
  apply_sessions_ui_event(c.state, {working}, claude.path());
  EXPECT_EQ(c.state.sessions[0].todos.done, 1u);
  EXPECT_EQ(c.state.sessions[0].pid, 7u);
}

}  // namespace
}  // namespace velka
