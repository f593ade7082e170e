// A test build of the bridge's road: the real listener on 127.0.0.1 (a free
// port), its events queued to one applying thread as the interface thread
// would apply them, and a line protocol on stdin/stdout for the Linux-side
// client script:
//   out "port N"                      once listening
//   out "event <type> <session_id>"   per applied event
//   out "notice <name> <ms> <cost|->" per turn notice
//   in  "state"  -> one line of JSON with the Claude state, then "end"
//   in  "mem"    -> "mem <working set bytes> <private bytes> <threads>"
//   in  "quit" or end of input -> exit
// It exits by itself after two minutes whatever happens.
#include <windows.h>
// This has to come before psapi.h: with version 2, GetProcessMemoryInfo resolves to the kernel32
// export, so the build needs no psapi library.
#define PSAPI_VERSION 2
#include <psapi.h>
#include <tlhelp32.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "claude/bridge/bridge_listener.h"
#include "claude/state/apply_event.h"
#include "claude/state/plan_limits.h"
#include "json/json.h"

namespace {

using namespace velka;

// Guards the queue, the state, the applied count and the notices, which the listener's callback,
// the applying thread and main's "state" request share.
std::mutex g_mutex;
std::condition_variable g_wake;
std::deque<BridgeEvent> g_queue;
ClaudeState g_state;
size_t g_applied = 0;
json::Array g_notices;

// Both the applying thread and main print, so the lock keeps a line whole. The flush matters
// because stdout into a pipe is block-buffered, and a client waiting for a line would otherwise
// hang. The applying thread calls this with g_mutex held, so nothing in here may take g_mutex.
void say(const std::string& line) {
  static std::mutex out;
  std::lock_guard lock(out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

json::Value ring_labels(const ActivityRing& ring) {
  json::Array a;
  for (const auto& e : ring) a.push_back(e.label + "|" + std::string(tool_kind_name(e.kind)));
  return a;
}

json::Value opt_text(const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); }

// The caller must hold g_mutex. The result is returned as text so that it can be printed after the
// lock is released.
std::string dump_state() {
  json::Object root;
  json::Array sessions;
  for (const auto& s : g_state.sessions) {
    json::Object o;
    o.emplace_back("id", s.id);
    o.emplace_back("name", s.name);
    o.emplace_back("cwd", s.cwd);
    o.emplace_back("working", s.working);
    o.emplace_back("prompt", opt_text(s.prompt));
    o.emplace_back("activity", opt_text(s.activity));
    o.emplace_back("tool_kind", std::string(tool_kind_name(s.tool_kind)));
    o.emplace_back("cost_usd", s.cost_usd ? json::Value(*s.cost_usd) : json::Value());
    o.emplace_back("context_percent", s.context_percent ? json::Value(double(*s.context_percent)) : json::Value());
    o.emplace_back("recent", ring_labels(s.recent));
    o.emplace_back("word_index", static_cast<unsigned long long>(s.word_index));
    o.emplace_back("pending", static_cast<unsigned long long>(s.pending.size()));
    json::Array agents;
    for (const auto& a : s.agents) {
      json::Object ao;
      ao.emplace_back("id", a.id);
      ao.emplace_back("kind", a.kind);
      ao.emplace_back("agent_id", opt_text(a.agent_id));
      ao.emplace_back("model", opt_text(a.model));
      ao.emplace_back("ended", a.ended_at.has_value());
      ao.emplace_back("background", a.background);
      ao.emplace_back("tool_count", static_cast<unsigned>(a.tool_count));
      ao.emplace_back("recent", ring_labels(a.recent));
      agents.push_back(std::move(ao));
    }
    o.emplace_back("agents", std::move(agents));
    json::Object todos;
    todos.emplace_back("done", static_cast<unsigned>(s.todos.done));
    todos.emplace_back("total", static_cast<unsigned>(s.todos.total));
    todos.emplace_back("current", opt_text(s.todos.current));
    o.emplace_back("todos", std::move(todos));
    sessions.push_back(std::move(o));
  }
  root.emplace_back("sessions", std::move(sessions));
  auto limit = [](const PlanLimit& l) {
    return json::Value(
        json::Object{{"known", l.known},
                     {"percent_used", double(l.percent_used)},
                     {"resets_at", l.resets_at ? json::Value(static_cast<long long>(*l.resets_at)) : json::Value()}});
  };
  root.emplace_back("five_hour", limit(g_state.five_hour));
  root.emplace_back("seven_day", limit(g_state.seven_day));
  root.emplace_back("pace_samples", static_cast<unsigned long long>(g_state.pace_samples.size()));
  root.emplace_back("bridge_heard", g_state.bridge_heard);
  root.emplace_back("applied", static_cast<unsigned long long>(g_applied));
  root.emplace_back("notices", g_notices);
  return json::write(json::Value(std::move(root)));
}

// Applies one event per pass and holds g_mutex throughout, so a "state" request sees an event
// either wholly applied or not at all. Because the event line is printed under the same lock, a
// client that reads it and then asks for the state gets one that includes that event and its
// notice.
void apply_loop() {
  for (;;) {
    std::unique_lock lock(g_mutex);
    // The predicate covers spurious wakeups as well as events queued before this thread began to
    // wait.
    g_wake.wait(lock, [] { return !g_queue.empty(); });
    BridgeEvent e = std::move(g_queue.front());
    g_queue.pop_front();
    auto notice = apply_bridge_event(g_state, e);
    ++g_applied;
    say("event " + std::string(e.type_tag()) + " " + e.session_id());
    if (notice) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(notice->elapsed).count();
      json::Object n;
      n.emplace_back("name", notice->name);
      n.emplace_back("elapsed_ms", static_cast<long long>(ms));
      n.emplace_back("cost_usd", notice->cost_usd ? json::Value(*notice->cost_usd) : json::Value());
      g_notices.push_back(std::move(n));
      say("notice " + notice->name + " " + std::to_string(ms));
    }
  }
}

// What the process holds, as the system counts it: the listener must not
// grow with the connections it serves.
std::string memory_line() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  // The size tells the call that the buffer is the extended structure; PrivateUsage lies beyond
  // the end of the plain one that the cast names.
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  unsigned threads = 0;
  // A thread snapshot ignores the process id and covers the whole system, hence the owner check
  // below. If it fails, the thread count is reported as 0.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap != INVALID_HANDLE_VALUE) {
    THREADENTRY32 t{};
    // Thread32First fails unless the size is set beforehand.
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
      if (t.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
    CloseHandle(snap);
  }
  return "mem " + std::to_string(counters.WorkingSetSize) + " " + std::to_string(counters.PrivateUsage) + " " +
         std::to_string(threads);
}

}  // namespace

// Exit codes: 0 after "quit" or end of input, 2 when no port could be bound, 3 when the two-minute
// limit ends the run. An optional first argument is the path of the limits file.
int main(int argc, char** argv) {
  std::thread([] {
    Sleep(120'000);
    ExitProcess(3);
  }).detach();
  // Written without the lock, which holds only because the applying thread has not been started
  // yet.
  if (argc > 1) g_state.limits_file = path_from_utf8(argv[1]);
  auto listener = BridgeListener::bind(0);
  if (!listener) {
    say("bind failed");
    return 2;
  }
  std::thread(apply_loop).detach();
  // Read before the next statement moves the listener into its thread; afterwards this pointer no
  // longer owns it.
  const uint16_t port = listener->port();
  std::thread([l = std::move(listener)]() mutable {
    l->run([](BridgeEvent e) {
      std::lock_guard lock(g_mutex);
      g_queue.push_back(std::move(e));
      g_wake.notify_one();
    });
  }).detach();
  say("port " + std::to_string(port));

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit") break;
    if (line == "mem") {
      say(memory_line());
      continue;
    }
    if (line == "state") {
      std::string text;
      {
        // The lock covers only the building of the text, so a client slow to read stdout does not
        // hold up the applying thread here.
        std::lock_guard lock(g_mutex);
        text = dump_state();
      }
      say(text);
      say("end");
    }
  }
  std::fflush(stdout);
  // The detached threads loop on the globals, and returning from main would destroy those globals
  // under them.
  ExitProcess(0);
}
