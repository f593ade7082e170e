/*
 * Checks how tool names and shell command lines become activity labels, and how bridge events
 * change the Claude state. The ToolRules tests run tables of inputs through functions that need no
 * state. The ApplyBridgeEvent tests post events one after another to a state on a test clock,
 * moved by advance, so elapsed times and end times can be compared exactly. Within such a test the
 * order of events matters, since later expectations build on what earlier events left behind.
 */
#include "claude/state/apply_event.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "state_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using E = BridgeEvent;
using K = ToolKind;
using test::ev;
using test::StateOnClock;

// Tool names match by exact case, so "read" falls through to the general label. For connector
// tools the label comes from the part after "mcp__", with hyphens and underscores shown as spaces.
// A part that reads like an identifier gives "a connector" instead: "abc-123" does, while "abc123"
// does not. Length counts too: 24 letters are still named, 25 are not.
TEST(ToolRules, ToolNames) {
  struct Case {
    const char* tool;
    // No summary and a summary of nothing but blanks must give the same label, "Reading a file"
    // for Read; otherwise the blank one would leave a verb with nothing after it.
    std::optional<std::string> summary;
    K kind;
    const char* label;
  } cases[] = {
      {"Read", "  notes.md \t", K::Read, "Reading notes.md"},
      {"Read", {}, K::Read, "Reading a file"},
      {"Read", "   ", K::Read, "Reading a file"},
      {"Edit", "a.cpp", K::Edit, "Editing a.cpp"},
      {"MultiEdit", {}, K::Edit, "Editing a file"},
      {"NotebookEdit", {}, K::Edit, "Editing a notebook"},
      {"Write", "x", K::Write, "Writing x"},
      {"read", "x", K::Tool, "Working"},
      {"Grep", {}, K::Search, "Searching the code"},
      {"Glob", {}, K::Search, "Looking for files"},
      {"LSP", {}, K::Search, "Asking the language server"},
      {"Task", {}, K::Agent, "Running a subagent"},
      {"Agent", {}, K::Agent, "Running a subagent"},
      {"Workflow", {}, K::Agent, "Running a workflow"},
      {"Skill", {}, K::Skill, "Using a skill"},
      {"TaskList", {}, K::Todo, "Updating todos"},
      {"TaskStop", {}, K::Todo, "Stopping a task"},
      {"WebFetch", {}, K::Web, "Reading a web page"},
      {"WebSearch", {}, K::Web, "Searching the web"},
      {"Monitor", {}, K::Schedule, "Keeping watch"},
      {"ScheduleWakeup", {}, K::Schedule, "Scheduling"},
      {"ArtifactComments", {}, K::Write, "Working on an artifact"},
      {"ListAgents", {}, K::Message, "Checking other sessions"},
      {"SendMessage", {}, K::Message, "Messaging another session"},
      {"SendUserFile", {}, K::Message, "Sending you a file"},
      {"ToolSearch", {}, K::Tool, "Fetching tools"},
      {"ExitPlanMode", {}, K::Plan, "Planning"},
      {"EnterWorktree", {}, K::Git, "Switching worktrees"},
      {"AskUserQuestion", {}, K::Ask, "Waiting for your answer"},
      {"Bash", {}, K::Command, "Running a command"},
      {"PowerShell", "Get-ChildItem", K::Search, "Looking around the files"},
      {"mcp__github__create_issue", {}, K::Tool, "Using github"},
      {"mcp__mcp__x", {}, K::Tool, "Using x"},
      {"mcp__", {}, K::Tool, "Using a connector"},
      {"mcp__my-server__t", {}, K::Tool, "Using my server"},
      {"mcp__my_server", {}, K::Tool, "Using my server"},
      {"mcp__abc123__t", {}, K::Tool, "Using abc123"},
      {"mcp__abc-123__t", {}, K::Tool, "Using a connector"},
      {"mcp__abcdefghijklmnopqrstuvwx__t", {}, K::Tool, "Using abcdefghijklmnopqrstuvwx"},
      {"mcp__abcdefghijklmnopqrstuvwxy__t", {}, K::Tool, "Using a connector"},
      {"mcp__Claude_Browser__navigate", {}, K::Browser, "Using the browser"},
      {"mcp__claude-in-chrome__click", {}, K::Browser, "Using the browser"},
      {"mcp_x", {}, K::Tool, "Working"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    EXPECT_EQ(tool_activity(c.tool, c.summary), (ActivityText{c.kind, c.label}));
  }
}

// The first part of the line that is not mere preparation decides: cd, export, Set-Location and
// leading assignments are skipped, but echo is not, so "echo hi | grep x" is no search. A
// program's folder and any repeated lower-case ".exe" are dropped before matching, and case
// counts. Some rows pin the order of the rules: "npm run dev --prefix build" is a build although
// "dev" comes first, and "go build ./test" is a test run.
TEST(ToolRules, Commands) {
  struct Case {
    const char* line;
    K kind;
    const char* label;
  } cases[] = {
      {"cd repo && cargo test", K::Test, "Running tests"},
      {"export A=1; npm test", K::Test, "Running tests"},
      {"Set-Location x; git pull", K::Git, "Syncing with git"},
      {"echo hi | grep x", K::Command, "Running a command"},
      {"C:\\tools\\git.exe push", K::Git, "Pushing"},
      {"/usr/bin/git.exe.exe commit -m x", K::Git, "Committing"},
      {"GIT.EXE status", K::Command, "Running a command"},
      {"git.EXE status", K::Command, "Running a command"},
      {"Git status", K::Command, "Running a command"},
      {"git status", K::Git, "Looking at git history"},
      {"git stash", K::Git, "Using git"},
      {"cargo b", K::Command, "Running a command"},
      {"cargo clippy", K::Build, "Building"},
      {"cargo run", K::Command, "Starting the app"},
      {"cargo add serde", K::Build, "Installing packages"},
      {"FOO=1 BAR=2 cargo test", K::Test, "Running tests"},
      {"FOO=1", K::Command, "Running a command"},
      {"npm run build:prod", K::Build, "Building"},
      {"npm run dev --prefix build", K::Build, "Building"},
      {"npm run test", K::Command, "Running a command"},
      {"pnpm i", K::Build, "Installing packages"},
      {"yarn dev", K::Command, "Starting the app"},
      {"go build ./test", K::Test, "Running tests"},
      {"go build", K::Command, "Running a command"},
      {"pip3 install x", K::Build, "Installing packages"},
      {"uv run x", K::Command, "Running a command"},
      {"make -j4", K::Build, "Building"},
      {"jest", K::Test, "Running tests"},
      {"gh pr list", K::Git, "Using GitHub"},
      {"curl -s x", K::Web, "Fetching from the web"},
      {"python3 x.py", K::Command, "Running a script"},
      {"tail -f log", K::Read, "Reading files"},
      {"rg foo", K::Search, "Searching the code"},
      {"rm -rf build", K::Command, "Cleaning up"},
      {"mkdir -p x", K::Command, "Arranging files"},
      {"kubectl get pods", K::Command, "Managing containers"},
      {"scp a b:", K::Command, "Working on another machine"},
      {"taskkill /f", K::Command, "Managing processes"},
      {"cd x", K::Command, "Running a command"},
      {"  ; & | ", K::Command, "Running a command"},
      {"", K::Command, "Running a command"},
      {"cdrom eject", K::Command, "Running a command"},
      {"cd\tx && ls", K::Command, "Running a command"},  // "cd" then a tab is not the "cd " prefix
  };
  for (const auto& c : cases) {
    // Names the row in a failure, since the comparison alone would show just the resulting kind
    // and label.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(command_activity(c.line), (ActivityText{c.kind, c.label}));
  }
}

// Texts from the hooks can carry any Unicode white space (a no-break space
// from a pasted path, an ideographic space): trimmed and split like spaces.
TEST(ToolRules, UnicodeWhiteSpace) {
  // These take two or three bytes each in UTF-8, so a check for white space that looks at single
  // bytes would miss them.
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", line_sep = "\xE2\x80\xA8";
  struct Case {
    const char* tool;
    std::string summary;
    K kind;
    std::string label;
  } cases[] = {
      {"Read", nbsp + "notes.md" + nbsp, K::Read, "Reading notes.md"},
      {"Write", ideographic + "\xE7\xAC\x94\xE8\xAE\xB0.md" + line_sep, K::Write, "Writing \xE7\xAC\x94\xE8\xAE\xB0.md"},
      {"Read", nbsp + ideographic, K::Read, "Reading a file"},
      {"Bash", "git" + nbsp + "push", K::Git, "Pushing"},
      {"Bash", ideographic + "npm" + ideographic + "test" + nbsp, K::Test, "Running tests"},
      {"Bash", "cd x &&" + nbsp + "cargo build", K::Build, "Building"},
      {"Bash", nbsp, K::Command, "Running a command"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool_activity(c.tool, c.summary), (ActivityText{c.kind, c.label})) << c.summary;
}

// A tool event may be the first thing heard of a session. It creates the session with the default
// name, since no folder is known, and records the activity, but does not mark it as working, so
// the session stays out of the live list.
TEST(ApplyBridgeEvent, ToolForUnknownSessionCreatesIdleSession) {
  StateOnClock c;
  EXPECT_FALSE(apply_bridge_event(c.state, ev(E::Tool{"new", "Read", "a.txt", {}})));
  ASSERT_EQ(c.state.sessions.size(), 1u);
  const ClaudeSession& s = c.state.sessions[0];
  EXPECT_EQ(s.name, "Claude");
  EXPECT_FALSE(s.working);
  EXPECT_EQ(s.activity, "Reading a.txt");
  EXPECT_EQ(s.tool_kind, K::Read);
  ASSERT_EQ(s.recent.size(), 1u);
  EXPECT_TRUE(list_live_sessions(c.state.sessions).empty());
  EXPECT_TRUE(c.state.bridge_heard);
}

TEST(ApplyBridgeEvent, TurnLifecycle) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::TurnStart{"s", "first"}));
  // Points into the session table, so it holds only while no session is added or removed. The
  // events below all go to "s", which keeps it valid.
  ClaudeSession* s = &c.state.sessions[0];
  EXPECT_TRUE(s->working);
  EXPECT_EQ(list_live_sessions(c.state.sessions).size(), 1u);
  apply_bridge_event(c.state, ev(E::Tool{"s", "Bash", "cargo build", {}}));
  c.advance(1s);
  // A second start while the turn is running replaces the prompt, here with none, but does not
  // begin a new turn.
  apply_bridge_event(c.state, ev(E::TurnStart{"s", {}}));
  EXPECT_FALSE(s->prompt);
  EXPECT_EQ(s->recent.size(), 1u);  // the turn goes on: its ring stays
  apply_bridge_event(c.state, ev(E::ToolEnd{"s", {}}));
  EXPECT_FALSE(s->activity);
  EXPECT_EQ(s->word_index, 1u);
  // The end of a subagent's tool leaves the main agent's word index alone; the one before it,
  // without an agent, moved the index from 0 to 1.
  apply_bridge_event(c.state, ev(E::ToolEnd{"s", "agent"}));
  EXPECT_EQ(s->word_index, 1u);
  c.advance(2s);
  // The clock has moved 1 s and then 2 s since the first start, and the event itself carries 3000,
  // so both agree on 3 s. The cost of 0.75 becomes known here, too late for this turn's notice but
  // in time to be the next turn's starting cost.
  auto n = apply_bridge_event(c.state, ev(E::TurnComplete{"s", 3000, "done", 0.75}));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->elapsed, 3s);
  EXPECT_FALSE(n->cost_usd);  // no start cost was known

  // The previous turn is complete, so this start does open a new one and empties the ring.
  apply_bridge_event(c.state, ev(E::TurnStart{"s", "second"}));
  EXPECT_TRUE(s->recent.empty());
  c.advance(3s);
  apply_bridge_event(c.state, ev(E::Usage{"s", 40.0f, 1.0, {}}));
  EXPECT_EQ(s->context_percent, 40.0f);
  n = apply_bridge_event(c.state, ev(E::TurnComplete{"s", {}, {}, {}}));
  ASSERT_TRUE(n);
  // The turn began at a cost of 0.75 and the usage event raised it to 1.0, so the turn cost 0.25.
  // The completing event carries no cost of its own.
  EXPECT_DOUBLE_EQ(*n->cost_usd, 0.25);

  apply_bridge_event(c.state, ev(E::TurnStart{"s", {}}));
  c.advance(1500ms);
  // A turn of 1.5 s is too short for a notice, although its cost is known; the 3 s turns above
  // earned one.
  EXPECT_FALSE(apply_bridge_event(c.state, ev(E::TurnComplete{"s", {}, {}, 2.0})));
}

// Ending a session in the middle of a turn also ends that turn, so the notice comes from the
// session end. It has to carry the name itself, because the session is gone from the table by
// then. An end for an unknown session must not create one.
TEST(ApplyBridgeEvent, SessionEnd) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::SessionStart{"s", "C:\\work\\site\\"}));
  apply_bridge_event(c.state, ev(E::TurnStart{"s", {}}));
  c.advance(10s);
  auto n = apply_bridge_event(c.state, ev(E::SessionEnd{"s"}));
  // The name is the last folder of the working directory, found despite the trailing backslash.
  ASSERT_TRUE(n);
  EXPECT_EQ(n->name, "site");
  EXPECT_TRUE(c.state.sessions.empty());
  EXPECT_FALSE(apply_bridge_event(c.state, ev(E::SessionEnd{"unknown"})));
  EXPECT_TRUE(c.state.sessions.empty());
}

TEST(ApplyBridgeEvent, SessionStartNaming) {
  StateOnClock c;
  // A drive root has no folder to name the session after, so the default name stays while the
  // directory is still stored.
  apply_bridge_event(c.state, ev(E::SessionStart{"a", "C:\\"}));
  EXPECT_EQ(c.state.sessions[0].name, "Claude");
  EXPECT_EQ(c.state.sessions[0].cwd, "C:\\");
  apply_bridge_event(c.state, ev(E::SessionStart{"a", "/w/site"}));
  EXPECT_EQ(c.state.sessions[0].name, "site");
  apply_bridge_event(c.state, ev(E::SessionStart{"a", "/w/other"}));
  EXPECT_EQ(c.state.sessions[0].name, "site");  // only a session still called "Claude" is renamed
  // A start without a directory leaves the stored one in place, which is "/w/other" from the start
  // before, even though that one did not change the name.
  apply_bridge_event(c.state, ev(E::SessionStart{"a", {}}));
  EXPECT_EQ(c.state.sessions[0].cwd, "/w/other");
}

// A subagent is started under one id, but its tools report another, and the link event ties the
// two together. Tools that arrive before the link wait in the session's pending list and are
// handed over when it comes.
TEST(ApplyBridgeEvent, SubagentToolsWaitForTheirLink) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::AgentStart{"s", "t1", {}, {}, false}));
  // One more than the pending list holds: of the 65 activities, 0 to 64, the oldest is dropped,
  // which leaves 64 with "Reading 1" in front.
  for (int i = 0; i < 65; ++i) apply_bridge_event(c.state, ev(E::Tool{"s", "Read", std::to_string(i), "a1"}));
  ClaudeSession& s = c.state.sessions[0];
  ASSERT_EQ(s.pending.size(), 64u);
  EXPECT_EQ(s.pending.front().label, "Reading 1");
  EXPECT_FALSE(s.activity);  // a subagent's tool is not the main agent's activity
  // Hands the 64 waiting activities to t1. They all count towards its tools, but its ring keeps
  // just the last four, ending with "Reading 64".
  apply_bridge_event(c.state, ev(E::AgentLink{"s", "t1", "a1", "haiku"}));
  apply_bridge_event(c.state, ev(E::Tool{"s", "Grep", {}, "other"}));
  SubAgent& a = s.agents[0];
  EXPECT_EQ(a.kind, "general-purpose");
  EXPECT_EQ(a.tool_count, 64u);
  ASSERT_EQ(a.recent.size(), 4u);
  EXPECT_EQ(a.recent.back().label, "Reading 64");
  EXPECT_EQ(a.model, "haiku");
  ASSERT_EQ(s.pending.size(), 1u);  // another agent's activity stays
  // The link is known by now, so this activity goes straight to the subagent and its count moves
  // from 64 to 65.
  apply_bridge_event(c.state, ev(E::Tool{"s", "Glob", {}, "a1"}));
  EXPECT_EQ(a.tool_count, 65u);
  // A repeated link that names no model must not wipe the one already known.
  apply_bridge_event(c.state, ev(E::AgentLink{"s", "t1", "a1", {}}));
  EXPECT_EQ(a.model, "haiku");
  // A link for an unknown subagent drops the pending activities it takes.
  apply_bridge_event(c.state, ev(E::AgentLink{"s", "nobody", "other", {}}));
  EXPECT_TRUE(s.pending.empty());
}

TEST(ApplyBridgeEvent, AgentStartEndAndSnapshots) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::AgentStart{"s", "t1", "Explore", "look", false}));
  // A second start for the same id updates the subagent instead of adding another. The first kind
  // stays, and background can be switched on this way but not off again, as the third start shows.
  apply_bridge_event(c.state, ev(E::AgentStart{"s", "t1", "Other", "x", true}));
  ClaudeSession& s = c.state.sessions[0];
  ASSERT_EQ(s.agents.size(), 1u);
  EXPECT_TRUE(s.agents[0].background);
  EXPECT_EQ(s.agents[0].kind, "Explore");
  apply_bridge_event(c.state, ev(E::AgentStart{"s", "t1", {}, {}, false}));
  EXPECT_TRUE(s.agents[0].background);

  // A snapshot can add subagents, but only ones still going: "gone" is unknown and already
  // completed, so it is left out, while "bg1" is added as a background one, with its id doubling
  // as its agent id and the general kind in place of the empty one. The status "waiting" does not
  // end t1.
  apply_bridge_event(
      c.state,
      ev(E::Agents{"s", {{"gone", "", "", "completed"}, {"bg1", "", "d", "running"}, {"t1", "", "", "waiting"}}}));
  ASSERT_EQ(s.agents.size(), 2u);
  EXPECT_EQ(s.agents[1].id, "bg1");
  EXPECT_EQ(s.agents[1].kind, "general-purpose");
  EXPECT_EQ(s.agents[1].agent_id, "bg1");
  EXPECT_TRUE(s.agents[1].background);
  EXPECT_FALSE(s.agents[0].ended_at);

  c.advance(1s);
  // A failed status in a snapshot ends the subagent at the current time, without an end event of
  // its own.
  apply_bridge_event(c.state, ev(E::Agents{"s", {{"bg1", "", "", "failed"}}}));
  EXPECT_EQ(s.agents[1].ended_at, c.now);
  c.advance(1s);
  apply_bridge_event(c.state, ev(E::AgentEnd{"s", "bg1", true}));
  // The clock moved on by 1 s between the snapshot and the end event, so a time of now minus 1 s
  // shows that the later event did not overwrite it.
  EXPECT_EQ(s.agents[1].ended_at, c.now - 1s);  // the first end stays
  apply_bridge_event(c.state, ev(E::AgentEnd{"s", "t1", {}}));
  EXPECT_TRUE(s.agents[0].ended_at);
}

// A subagent whose end says it failed is told apart from one that is done,
// and stays with its session through the turn's end so the failure is
// still there to see; the next turn starts without it.
TEST(ApplyBridgeEvent, AFailedSubagentOutlastsItsTurn) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::TurnStart{"s", "go"}));
  for (const char* id : {"ok", "bad", "silent"}) apply_bridge_event(c.state, ev(E::AgentStart{"s", id, "Explore", id, false}));
  c.advance(5s);
  apply_bridge_event(c.state, ev(E::AgentEnd{"s", "ok", true}));
  apply_bridge_event(c.state, ev(E::AgentEnd{"s", "bad", false}));
  // An end that does not say how it went counts as not failed; only an explicit false marks a
  // failure.
  apply_bridge_event(c.state, ev(E::AgentEnd{"s", "silent", {}}));
  apply_bridge_event(c.state, ev(E::AgentEnd{"s", "bad", true}));  // the first end holds
  const ClaudeSession& s = c.state.sessions[0];
  ASSERT_EQ(s.agents.size(), 3u);
  EXPECT_FALSE(s.agents[0].failed);
  EXPECT_TRUE(s.agents[1].failed);
  EXPECT_FALSE(s.agents[2].failed);

  // The 5 s on the clock make the turn long enough for a notice, which reports the one failure. Of
  // the three ended subagents, completing the turn removes the two that did not fail.
  const auto notice = apply_bridge_event(c.state, ev(E::TurnComplete{"s", {}, {}, {}}));
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->failed_subagents, 1u);
  ASSERT_EQ(s.agents.size(), 1u);
  EXPECT_EQ(s.agents[0].id, "bad");

  apply_bridge_event(c.state, ev(E::TurnStart{"s", "again"}));
  EXPECT_TRUE(c.state.sessions[0].agents.empty());
}

// Where a file tool's label names a path with folders in it: behind the
// verb, in the label alone or after the views' own words.
TEST(ToolRules, WhereTheLabelsPathStarts) {
  // The number is a byte offset. The three file verbs have seven letters each, so a path right
  // behind one starts at 8. The row with words in front computes its offset because the dot takes
  // more than one byte. No position is expected when there is no folder separator, when the verb
  // is not a file tool's, or when the text is a web address, slashes or not.
  const std::pair<std::string_view, size_t> cases[] = {
      {"Editing C:\\work\\site\\src\\parser\\tokenizer.rs", 8},
      {"Reading /home/me/notes.md", 8},
      {"Writing src/a.cpp", 8},
      {"2 subagents running · Editing C:\\a\\b.rs", std::string_view("2 subagents running · Editing ").size()},
      {"Reading notes.md", std::string_view::npos},  // a file named alone
      {"Reading a file", std::string_view::npos},
      {"Reading files", std::string_view::npos},  // a command read files
      {"Reading https://example.org/a/b", std::string_view::npos},
      {"Running a command", std::string_view::npos},
      {"Looking around the files", std::string_view::npos},
      {"Using my/server", std::string_view::npos},
      {"Editing", std::string_view::npos},
      {"Editingx/y", std::string_view::npos},
      {"", std::string_view::npos},
  };
  // The text is printed with a failure because the offsets alone would not tell which row went
  // wrong.
  for (const auto& [text, at] : cases) EXPECT_EQ(activity_path_start(text), at) << text;
  // The labels the rules make for the file tools are what it reads.
  const std::string made = tool_activity("Edit", std::string("C:\\work\\x.rs")).label;
  EXPECT_EQ(made.substr(activity_path_start(made)), "C:\\work\\x.rs");
}

// Any local client can post events: sessions and subagents that only the
// bridge knows are bounded, the one heard from least recently going first.
TEST(ApplyBridgeEvent, SessionTableIsBounded) {
  StateOnClock c;
  // A session the session files list is not the bridge's to drop.
  apply_bridge_event(c.state, ev(E::Tool{"file", "Read", "a.txt", {}}));
  // The process id marks the session as one the session files list. It is heard from just once,
  // before the rest, yet must survive, and it does not count towards the bound, hence the plus one
  // in the expected size.
  c.state.sessions[0].pid = 7;
  apply_bridge_event(c.state, ev(E::Tool{"kept", "Read", "a.txt", {}}));
  for (int i = 0; i < 3000; ++i) {
    // Gives successive sessions different times, so which one is the oldest is never a tie.
    c.advance(1ms);
    apply_bridge_event(c.state, ev(E::Tool{"s" + std::to_string(i), "Read", "a.txt", {}}));
    // One session keeps talking, so it is never the oldest.
    if (i % 100 == 0) apply_bridge_event(c.state, ev(E::ToolEnd{"kept", {}}));
  }
  EXPECT_EQ(c.state.sessions.size(), kMaxBridgeSessions + 1);
  ASSERT_TRUE(find_claude_session(c.state, "file"));
  EXPECT_TRUE(find_claude_session(c.state, "kept"));
  EXPECT_TRUE(find_claude_session(c.state, "s2999"));
  // The survivors s2745 to s2999 are 255 sessions, and "kept", last heard from at i = 2900, makes
  // 256. The checks on either side of s2745 pin the exact edge.
  EXPECT_TRUE(find_claude_session(c.state, "s2745"));
  EXPECT_FALSE(find_claude_session(c.state, "s2744"));
  EXPECT_FALSE(find_claude_session(c.state, "s0"));

  // Subagents of one session the same way; an agent's own activity counts
  // as hearing from it.
  c.advance(1s);
  apply_bridge_event(c.state, ev(E::AgentStart{"kept", "first", "Explore", "", false}));
  // Without this link the tool events below, which carry "agent-first", would not count as hearing
  // from the subagent "first", and as the oldest it would be dropped.
  apply_bridge_event(c.state, ev(E::AgentLink{"kept", "first", "agent-first", {}}));
  for (int i = 0; i < 1000; ++i) {
    c.advance(1ms);
    apply_bridge_event(c.state, ev(E::AgentStart{"kept", "a" + std::to_string(i), "Explore", "", false}));
    c.advance(1ms);
    apply_bridge_event(c.state, ev(E::Tool{"kept", "Read", "b.txt", std::string("agent-first")}));
  }
  c.advance(1ms);
  // Subagents added by a snapshot are held to the same bound as those that were started: these two
  // push out the two heard from least recently.
  apply_bridge_event(
      c.state, ev(E::Agents{"kept", {{"snap1", "", "", "running"}, {"snap2", "", "", "running"}}}));
  const ClaudeSession* kept = find_claude_session(c.state, "kept");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->agents.size(), kMaxBridgeSubagents);
  auto has = [&](std::string_view id) {
    return std::any_of(kept->agents.begin(), kept->agents.end(), [&](const SubAgent& a) { return a.id == id; });
  };
  EXPECT_TRUE(has("first"));
  EXPECT_TRUE(has("snap2"));
  EXPECT_TRUE(has("a999"));
  // The survivors a747 to a999 are 253 subagents; with "first" and the two from the snapshot that
  // makes 256, so a746 is the newest one to go.
  EXPECT_TRUE(has("a747"));
  EXPECT_FALSE(has("a746"));
}

TEST(ApplyBridgeEvent, CompactAndTodos) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::Compact{"s", {}, false}));
  ClaudeSession& s = c.state.sessions[0];
  EXPECT_EQ(s.activity, "Compacting the conversation");
  EXPECT_EQ(s.tool_kind, K::Compact);
  // Set by hand to something other than Compact, so that the next check can tell whether a
  // subagent's compacting touched the main agent's kind.
  s.tool_kind = K::Read;
  apply_bridge_event(c.state, ev(E::Compact{"s", "agent", false}));
  EXPECT_EQ(s.tool_kind, K::Read);
  // The closing event clears the activity but still sets the kind, which was Read a moment ago, to
  // Compact.
  apply_bridge_event(c.state, ev(E::Compact{"s", {}, true}));
  EXPECT_FALSE(s.activity);
  EXPECT_EQ(s.tool_kind, K::Compact);

  // Statuses match by exact case, so "Completed" adds to the total but not to the done count: 1 of
  // 4. Of the two entries in progress the first supplies the current text, even though its active
  // form is empty and the second has a real one.
  apply_bridge_event(c.state, ev(E::Todos{"s",
                                          {{"a", "completed", {}},
                                           {"b", "in_progress", ""},
                                           {"c", "in_progress", "Doing c"},
                                           {"d", "Completed", {}}}}));
  EXPECT_EQ(s.todos.done, 1u);
  EXPECT_EQ(s.todos.total, 4u);
  EXPECT_EQ(s.todos.current, "");  // an empty active form still wins over the content
  // With no active form at all, as opposed to an empty one, the content is used instead.
  EXPECT_EQ(summarize_todos({{"x", "in_progress", {}}}).current, "x");
  EXPECT_FALSE(summarize_todos({}).current);
}

// Plan limits belong to the whole state, not to the session whose usage event brought them. The
// reset time arrives as text and is stored as a number, and a limit without one is still known.
// Usage from an unheard session creates it, but does not set it working.
TEST(ApplyBridgeEvent, UsageAppliesPlanLimits) {
  StateOnClock c;
  apply_bridge_event(c.state, ev(E::Usage{"s", {}, {}, {{"five_hour", 30.0f, "86400"}, {"seven_day", 5.0f, {}}}}));
  EXPECT_TRUE(c.state.five_hour.known);
  EXPECT_EQ(c.state.five_hour.percent_used, 30.0f);
  EXPECT_EQ(c.state.five_hour.resets_at, 86400);
  EXPECT_TRUE(c.state.seven_day.known);
  EXPECT_FALSE(c.state.seven_day.resets_at);
  EXPECT_FALSE(c.state.sessions[0].working);
}

}  // namespace
}  // namespace velka
