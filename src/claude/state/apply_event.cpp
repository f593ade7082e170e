/*
 * Folds bridge events into the Claude state and words tool calls as short labels.
 * apply_bridge_event finds or adds the event's session, stamps it, and lets std::visit pick the
 * Apply overload for the event's type. Tool events pass through tool_activity, which hands shell
 * command lines to command_activity and then classify_program. A subagent's activity is matched by
 * agent_id: until an AgentLink ties that to a known subagent, it waits in the session's pending
 * queue. Sessions, subagents and pending entries are each held to a limit by dropping old ones.
 */
#include "claude/state/apply_event.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/utf.h"
#include "claude/state/plan_limits.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Hook texts can hold any Unicode white space (a no-break space from a
// pasted path): it trims and splits like a space.
std::string_view trim(std::string_view s) { return ucd::trim_white_space(s); }

// The words of the text, split at runs of white space.
bool one_of(std::string_view s, std::initializer_list<std::string_view> set) {
  for (auto v : set)
    if (s == v) return true;
  return false;
}

ActivityText act(ToolKind kind, std::string_view label) { return make_activity_text(kind, label); }

// The verbs of the file tools' labels, each followed by one space and the
// target.
constexpr std::string_view kFileVerbs[] = {"Reading", "Editing", "Writing"};

// Builds "<verb> <target>", the shape activity_path_start later takes apart, so the single space
// matters. A missing summary and one of white space alone both give the fallback, as in "Reading a
// file".
ActivityText file_activity(ToolKind kind, std::string_view verb, const std::optional<std::string>& summary,
                           std::string_view fallback) {
  std::string_view target = summary ? trim(*summary) : std::string_view();
  if (target.empty()) target = fallback;
  std::string label(verb);
  label += ' ';
  label += target;
  return {kind, std::move(label)};
}

// Names the server part of an MCP tool: "mcp__github__create_issue" loses its prefix, is cut at
// the next "__", and gives "Using github". Without a second "__" the whole rest counts as the
// server.
ActivityText mcp_activity(std::string_view name) {
  std::string_view rest = strip_mcp_tool_prefix(name);
  std::string_view server = rest.substr(0, rest.find("__"));
  // A server name that is empty, longer than 24 bytes, or holds both a digit and a dash reads like
  // an identifier rather than a word, so it gets the general label. A digit alone is fine:
  // "context7" gives "Using context7".
  if (server.empty() || server.size() > 24 || (text_has_ascii_digit(server) && text_contains_dash(server)))
    return act(ToolKind::Tool, "Using a connector");
  return {ToolKind::Tool, "Using " + tool_name_to_words(server)};
}

// Goes by the program, its next word and sometimes the whole segment; the first match wins and
// names are compared case-sensitively. A program whose argument matches nothing falls through to
// the end, so "cargo fmt" is "Running a command", while git has its own default.
ActivityText classify_program(std::string_view program, std::string_view arg, std::string_view segment) {
  using K = ToolKind;
  auto contains = [&](std::string_view needle) { return segment.find(needle) != std::string_view::npos; };
  if (program == "cargo") {
    if (one_of(arg, {"build", "check", "clippy"})) return act(K::Build, "Building");
    if (arg == "test") return act(K::Test, "Running tests");
    if (arg == "run") return act(K::Command, "Starting the app");
    if (one_of(arg, {"install", "add"})) return act(K::Build, "Installing packages");
  }
  if (one_of(program, {"cmake", "make", "msbuild", "tsc", "vite"})) return act(K::Build, "Building");
  if (one_of(program, {"npm", "pnpm", "yarn", "bun"})) {
    if (arg == "test") return act(K::Test, "Running tests");
    if (one_of(arg, {"install", "i", "add"})) return act(K::Build, "Installing packages");
    if (one_of(arg, {"start", "dev"})) return act(K::Command, "Starting the app");
    // Searches the whole segment, since the script's name comes after "run" and may carry more:
    // "npm run build:prod" counts as building.
    if (arg == "run" && contains("build")) return act(K::Build, "Building");
  }
  if (one_of(program, {"pytest", "vitest", "jest"})) return act(K::Test, "Running tests");
  if (program == "go" && contains("test")) return act(K::Test, "Running tests");
  if (one_of(program, {"pip", "pip3", "uv"}) && one_of(arg, {"install", "add"}))
    return act(K::Build, "Installing packages");
  // Only the word right after the program is looked at, so "git -C dir push" has "-C" as its
  // argument and is told as "Using git".
  if (program == "git") {
    if (arg == "push") return act(K::Git, "Pushing");
    if (one_of(arg, {"pull", "fetch", "merge", "rebase"})) return act(K::Git, "Syncing with git");
    if (arg == "commit") return act(K::Git, "Committing");
    if (one_of(arg, {"log", "show", "blame", "diff", "status"})) return act(K::Git, "Looking at git history");
    return act(K::Git, "Using git");
  }
  if (program == "gh") return act(K::Git, "Using GitHub");
  if (one_of(program, {"curl", "wget", "Invoke-WebRequest", "Invoke-RestMethod"}))
    return act(K::Web, "Fetching from the web");
  if (one_of(program, {"python", "python3", "py", "node", "deno", "ruby"})) return act(K::Command, "Running a script");
  if (one_of(program, {"ls", "dir", "find", "tree", "Get-ChildItem"}))
    return act(K::Search, "Looking around the files");
  if (one_of(program, {"cat", "head", "tail", "sed", "less", "type", "Get-Content"}))
    return act(K::Read, "Reading files");
  if (one_of(program, {"grep", "rg", "Select-String"})) return act(K::Search, "Searching the code");
  if (one_of(program, {"rm", "del", "Remove-Item"})) return act(K::Command, "Cleaning up");
  if (one_of(program, {"mkdir", "cp", "mv", "New-Item", "Copy-Item", "Move-Item"}))
    return act(K::Command, "Arranging files");
  if (one_of(program, {"docker", "kubectl"})) return act(K::Command, "Managing containers");
  if (one_of(program, {"ssh", "scp"})) return act(K::Command, "Working on another machine");
  if (one_of(program, {"taskkill", "ps", "kill", "Start-Process", "Stop-Process", "Get-Process"}))
    return act(K::Command, "Managing processes");
  return act(K::Command, "Running a command");
}

}  // namespace

std::string_view compacting_activity_text() { return "Compacting the conversation"; }

// Strips the prefix as often as it repeats, so "mcp__mcp__x" gives "x"; the 5 is the length of
// "mcp__".
std::string_view strip_mcp_tool_prefix(std::string_view name) {
  while (name.starts_with("mcp__")) name.remove_prefix(5);
  return name;
}

bool text_has_ascii_digit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool text_contains_dash(std::string_view text) { return text.find('-') != std::string_view::npos; }

std::string tool_name_to_words(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '-' || c == '_') c = ' ';
  return out;
}

// Labels a command line by its first piece that does real work. In "cd src && cargo build
// --release" the piece "cd src" and the empty one between the two ampersands are skipped, and
// "cargo build --release" gives "Building".
ActivityText command_activity(std::string_view command_line) {
  std::string_view line = trim(command_line);
  std::string_view segment;
  bool found = false;
  size_t start = 0;
  // Runs one step past the last character so that the final piece, which no separator ends, is
  // looked at too. Quotes get no special treatment: a separator inside them also ends a piece.
  for (size_t i = 0; i <= line.size() && !found; ++i) {
    if (i == line.size() || line[i] == '&' || line[i] == '|' || line[i] == ';') {
      std::string_view piece = trim(line.substr(start, i - start));
      // Moved on before the skip below, so that a skipped piece is not taken in again with the
      // next one.
      start = i + 1;
      if (piece.empty() || piece.starts_with("cd ") || piece.starts_with("Set-Location") ||
          piece.starts_with("export "))
        continue;
      segment = piece;
      found = true;
    }
  }
  if (!found) return act(ToolKind::Command, "Running a command");

  // Leading words with "=" are passed over as variable assignments: "CI=1 npm test" has "npm" as
  // its program and "test" as its argument. If nothing else is left, the general label is used.
  std::vector<std::string_view> words = ucd::split_white_space(segment);
  size_t w = 0;
  while (w < words.size() && words[w].find('=') != std::string_view::npos) ++w;
  if (w == words.size()) return act(ToolKind::Command, "Running a command");

  std::string_view program = words[w];
  // Drops the folder and then the ".exe", so "/usr/bin/git" and "C:\tools\git.exe" both match as
  // "git".
  if (size_t slash = program.find_last_of("/\\"); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  while (program.ends_with(".exe")) program.remove_suffix(4);
  std::string_view arg = w + 1 < words.size() ? words[w + 1] : std::string_view();
  return classify_program(program, arg, segment);
}

// Maps exact, case-sensitive tool names to labels; a name not known here ends as "Working". Only
// the file tools and the shell tools make use of the summary.
ActivityText tool_activity(std::string_view tool, const std::optional<std::string>& summary) {
  using K = ToolKind;
  if (tool == "Read") return file_activity(K::Read, kFileVerbs[0], summary, "a file");
  if (tool == "NotebookEdit") return file_activity(K::Edit, kFileVerbs[1], summary, "a notebook");
  if (one_of(tool, {"Edit", "MultiEdit"})) return file_activity(K::Edit, kFileVerbs[1], summary, "a file");
  if (tool == "Write") return file_activity(K::Write, kFileVerbs[2], summary, "a file");
  if (one_of(tool, {"Bash", "PowerShell"})) return command_activity(summary ? *summary : std::string_view());
  if (tool == "Grep") return act(K::Search, "Searching the code");
  if (tool == "Glob") return act(K::Search, "Looking for files");
  if (tool == "LSP") return act(K::Search, "Asking the language server");
  if (one_of(tool, {"Task", "Agent"})) return act(K::Agent, "Running a subagent");
  if (tool == "Workflow") return act(K::Agent, "Running a workflow");
  if (tool == "Skill") return act(K::Skill, "Using a skill");
  if (one_of(tool, {"TodoWrite", "TaskCreate", "TaskUpdate", "TaskGet", "TaskList"}))
    return act(K::Todo, "Updating todos");
  if (tool == "TaskStop") return act(K::Todo, "Stopping a task");
  if (tool == "WebFetch") return act(K::Web, "Reading a web page");
  if (tool == "WebSearch") return act(K::Web, "Searching the web");
  if (tool == "Monitor") return act(K::Schedule, "Keeping watch");
  if (one_of(tool, {"CronCreate", "CronDelete", "CronList", "ScheduleWakeup"})) return act(K::Schedule, "Scheduling");
  if (one_of(tool, {"Artifact", "ArtifactData", "ArtifactComments"})) return act(K::Write, "Working on an artifact");
  if (tool == "ListAgents") return act(K::Message, "Checking other sessions");
  if (tool == "SendMessage") return act(K::Message, "Messaging another session");
  if (tool == "SendUserFile") return act(K::Message, "Sending you a file");
  if (tool == "ToolSearch") return act(K::Tool, "Fetching tools");
  if (one_of(tool, {"EnterPlanMode", "ExitPlanMode"})) return act(K::Plan, "Planning");
  if (one_of(tool, {"EnterWorktree", "ExitWorktree"})) return act(K::Git, "Switching worktrees");
  if (tool == "AskUserQuestion") return act(K::Ask, "Waiting for your answer");
  // Has to come before the general "mcp__" test, which would otherwise take these tools and name
  // their server instead.
  if (tool.starts_with("mcp__Claude_Browser__") || tool.starts_with("mcp__claude-in-chrome__"))
    return act(K::Browser, "Using the browser");
  if (tool.starts_with("mcp__")) return mcp_activity(tool);
  return act(K::Tool, "Working");
}

// Returns a byte offset into the whole text, not into the label. In "x · Editing src/a.rs" the
// separator takes 4 bytes in UTF-8, so the label starts at 5 and the path at 5 + 7 + 1 = 13.
// "Reading a file" has no slash and gives npos.
size_t activity_path_start(std::string_view text) {
  // The label itself starts the text or follows the last " · ".
  const size_t dot = text.rfind(" · ");
  const size_t label = dot == std::string_view::npos ? 0 : dot + std::string_view(" · ").size();
  for (std::string_view verb : kFileVerbs) {
    const std::string_view rest = text.substr(label);
    // The size test comes before the index, so a text that ends with the verb is never read past
    // its end; the space test keeps a longer word that merely begins with the verb from matching.
    if (!rest.starts_with(verb) || rest.size() <= verb.size() || rest[verb.size()] != ' ') continue;
    const size_t at = label + verb.size() + 1;
    const std::string_view target = text.substr(at);
    if (target.find_first_of("\\/") == std::string_view::npos || target.find("://") != std::string_view::npos)
      return std::string_view::npos;
    return at;
  }
  return std::string_view::npos;
}

TodoProgress summarize_todos(const std::vector<Todo>& todos) {
  TodoProgress p;
  p.todos = todos;
  p.total = static_cast<uint32_t>(todos.size());
  for (const auto& t : todos) {
    if (t.status == "completed") ++p.done;
    if (!p.current && t.status == "in_progress") p.current = t.active_form ? *t.active_form : t.content;
  }
  return p;
}

namespace {

// An empty kind becomes "general-purpose" here; the start time is the state's own monotonic clock,
// not a time from the event.
SubAgent new_subagent(const ClaudeState& state, std::string id, std::string kind, std::string description) {
  SubAgent a;
  a.id = std::move(id);
  a.kind = kind.empty() ? "general-purpose" : std::move(kind);
  a.description = std::move(description);
  a.started_at = state.mono_now();
  return a;
}

// The latest instant anything was heard of the subagent.
MonoInstant subagent_last_heard(const SubAgent& a) {
  MonoInstant at = a.started_at;
  if (a.ended_at && *a.ended_at > at) at = *a.ended_at;
  if (!a.recent.empty() && a.recent.back().at > at) at = a.recent.back().at;
  return at;
}

// At the limit, the subagent heard of longest ago makes room, whether it has ended or still runs;
// between equals the earlier in the list goes. Erasing and appending can both invalidate
// references into s.agents, so callers must not use one afterwards.
void add_subagent(ClaudeSession& s, SubAgent a) {
  if (s.agents.size() >= kMaxBridgeSubagents) {
    auto oldest = std::min_element(s.agents.begin(), s.agents.end(), [](const SubAgent& x, const SubAgent& y) {
      return subagent_last_heard(x) < subagent_last_heard(y);
    });
    s.agents.erase(oldest);
  }
  s.agents.push_back(std::move(a));
}

// Makes room for one more session known from the bridge alone by dropping
// the one whose last event is oldest; sessions listed by the session files
// are not counted.
void make_room_for_bridge_session(ClaudeState& state) {
  // Counts the sessions without a pid and finds the oldest among them in one pass. Erasing at the
  // limit, before the caller adds its session, keeps the new one from exceeding it.
  size_t count = 0;
  auto oldest = state.sessions.end();
  for (auto it = state.sessions.begin(); it != state.sessions.end(); ++it) {
    if (it->pid) continue;
    ++count;
    if (oldest == state.sessions.end() || it->last_event < oldest->last_event) oldest = it;
  }
  if (count >= kMaxBridgeSessions) state.sessions.erase(oldest);
}

// The visitor for one event, with an overload for each type. `s` refers to an element of
// state.sessions, so it must not be used once that list has been changed, as SessionEnd does.
struct Apply {
  ClaudeState& state;
  ClaudeSession& s;

  std::optional<TurnNotice> operator()(const BridgeEvent::SessionStart& e) {
    if (e.cwd) {
      s.cwd = *e.cwd;
      // Only a session still called "Claude" is renamed after its folder, so any other name stays;
      // when the folder yields no name, "Claude" stays too.
      if (s.name == "Claude")
        if (auto name = folder_display_name(s.cwd)) s.name = *name;
    }
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::TurnStart& e) {
    s.prompt = e.text;
    return set_claude_session_busy(state, e.session_id, true);
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::TurnComplete& e) {
    if (e.cost_usd) s.cost_usd = e.cost_usd;
    return set_claude_session_busy(state, e.session_id, false);
  }
  // A field the event leaves out keeps its earlier value. Rate limits go to the state as a whole,
  // not to this session.
  std::optional<TurnNotice> operator()(const BridgeEvent::Usage& e) {
    if (e.context_percent) s.context_percent = e.context_percent;
    if (e.cost_usd) s.cost_usd = e.cost_usd;
    apply_rate_limits(state, e.rate_limits);
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::Tool& e) {
    ActivityText text = tool_activity(e.tool, e.summary);
    MonoInstant now = state.mono_now();
    if (!e.agent_id) {
      // The label is copied here and moved into the recent list just below; the other way round,
      // the activity would be left with a moved-from string.
      s.activity = text.label;
      s.tool_kind = text.kind;
      push_recent_activity(s.recent, {std::move(text.label), now, text.kind});
      return std::nullopt;
    }
    for (auto& a : s.agents) {
      if (a.agent_id && *a.agent_id == *e.agent_id) {
        ++a.tool_count;
        push_recent_activity(a.recent, {std::move(text.label), now, text.kind});
        return std::nullopt;
      }
    }
    // No subagent carries this agent_id yet, so the entry waits with its original time for
    // AgentLink to claim it. Past the limit, the oldest entries go first.
    s.pending.push_back({*e.agent_id, std::move(text.label), now, text.kind});
    while (s.pending.size() > kPendingActivityLimit) s.pending.pop_front();
    return std::nullopt;
  }
  // A repeated start for a known id adds no second subagent; it can only turn the background mark
  // on, never off.
  std::optional<TurnNotice> operator()(const BridgeEvent::AgentStart& e) {
    for (auto& a : s.agents) {
      if (a.id == e.id) {
        if (e.background) a.background = true;
        return std::nullopt;
      }
    }
    SubAgent a = new_subagent(state, e.id, e.kind.value_or(""), e.description.value_or(""));
    if (e.kind) a.kind = *e.kind;  // an explicit empty kind is kept as given
    a.background = e.background;
    add_subagent(s, std::move(a));
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::Agents& e) {
    for (const auto& snap : e.agents) {
      // These three statuses count as still going; any other one ends a known subagent, and an
      // unknown one is then not added at all. A subagent that already has an end keeps it, even if
      // the snapshot calls it active.
      bool active = snap.status == "running" || snap.status == "pending" || snap.status == "waiting";
      SubAgent* found = nullptr;
      for (auto& a : s.agents) {
        if ((a.agent_id && *a.agent_id == snap.id) || a.id == snap.id) {
          found = &a;
          break;
        }
      }
      if (found) {
        if (!active && !found->ended_at) found->ended_at = state.mono_now();
      } else if (active) {
        SubAgent a = new_subagent(state, snap.id, snap.kind, snap.description);
        // The snapshot's id serves as both ids, so later Tool events with this agent_id find the
        // subagent without an AgentLink.
        a.agent_id = snap.id;
        a.background = true;
        add_subagent(s, std::move(a));
      }
    }
    return std::nullopt;
  }
  // Only the main conversation's tool clears the activity; tool_kind and the recent list stay as
  // they were. The end of a subagent's tool changes nothing.
  std::optional<TurnNotice> operator()(const BridgeEvent::ToolEnd& e) {
    if (!e.agent_id) {
      s.activity.reset();
      ++s.word_index;
    }
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::Compact& e) {
    if (!e.agent_id) {
      if (e.done)
        s.activity.reset();
      else
        s.activity = std::string(compacting_activity_text());
      s.tool_kind = ToolKind::Compact;
    }
    return std::nullopt;
  }
  // Ties agent_id to the subagent started under e.id and hands over what waited for it. Three
  // waiting entries, for instance, raise tool_count by 3, just as if they had come after the link.
  std::optional<TurnNotice> operator()(const BridgeEvent::AgentLink& e) {
    std::vector<ActivityEntry> taken;
    for (auto it = s.pending.begin(); it != s.pending.end();) {
      if (it->agent_id == e.agent_id) {
        // Taken in queue order, so the recent list receives them oldest first. The label is moved
        // out before the erase, which returns the next valid position.
        taken.push_back({std::move(it->label), it->at, it->kind});
        it = s.pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& a : s.agents) {
      if (a.id == e.id) {
        a.agent_id = e.agent_id;
        if (e.model) a.model = e.model;
        for (auto& entry : taken) {
          ++a.tool_count;
          push_recent_activity(a.recent, std::move(entry));
        }
        break;
      }
    }
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::AgentEnd& e) {
    for (auto& a : s.agents) {
      if (a.id == e.id) {
        // The first end counts: if an Agents snapshot has already ended this subagent, a later
        // AgentEnd changes neither its end time nor its failed mark.
        if (!a.ended_at) {
          a.ended_at = state.mono_now();
          a.failed = e.ok == false;
        }
        break;
      }
    }
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::Todos& e) {
    s.todos = summarize_todos(e.todos);
    return std::nullopt;
  }
  std::optional<TurnNotice> operator()(const BridgeEvent::SessionEnd& e) {
    // The turn is ended while the session still exists, and its notice is kept to be returned
    // after the removal. The ids are compared with the event's, not with s.id, because erase_if
    // moves and destroys the elements `s` refers to.
    auto notice = set_claude_session_busy(state, e.session_id, false);
    std::erase_if(state.sessions, [&](const ClaudeSession& x) { return x.id == e.session_id; });
    return notice;
  }
};

}  // namespace

// The order matters: room is made before the session is looked up, since erasing from the list
// could invalidate the reference, and last_event is set before the visit, since SessionEnd removes
// the session. A known session never causes another to be dropped.
std::optional<TurnNotice> apply_bridge_event(ClaudeState& state, const BridgeEvent& event) {
  state.bridge_heard = true;
  if (!find_claude_session(state, event.session_id())) make_room_for_bridge_session(state);
  ClaudeSession& session = get_or_add_claude_session(state, event.session_id());
  session.last_event = state.mono_now();
  return std::visit(Apply{state, session}, event.value);
}

}  // namespace velka
