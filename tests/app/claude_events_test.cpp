#include <gtest/gtest.h>

#include <chrono>

#include "app/app.h"
#include "app/apply_events.h"
#include "support/support.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

// The Claude events of the channel, applied as the interface thread does.
TEST(ClaudeEvents, BridgeAndSessionsReachTheClaudeState) {
  test::TempDir claude;
  test::ScopedEnv dir("CLAUDE_CONFIG_DIR", claude.path().string());
  App app;
  auto now = std::chrono::steady_clock::now();
  app.claude.clocks.mono = [&] { return now; };

  EXPECT_TRUE(apply_ui_event(app, UiEvent::Bridge{{BridgeEvent::TurnStart{"s", "go"}}}));
  ASSERT_EQ(list_live_sessions(app.claude.sessions).size(), 1u);
  now += 3s;
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Bridge{{BridgeEvent::TurnComplete{"s", {}, {}, {}}}}));
  ASSERT_TRUE(app.shown_notice);
  EXPECT_EQ(app.shown_notice->elapsed, 3s);

  // Over quick chat a notice is dropped.
  app.shown_notice.reset();
  app.mode = IslandMode::Chat;
  SessionInfo file;
  file.session_id = "f";
  file.pid = 9;
  file.status = "working";
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Sessions{{file}}));
  now += 3s;
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Sessions{{}}));
  EXPECT_FALSE(app.shown_notice);
  ASSERT_EQ(app.claude.sessions.size(), 1u);  // the file's session went with its file
  EXPECT_EQ(app.claude.sessions[0].id, "s");
}

}  // namespace
}  // namespace velka
