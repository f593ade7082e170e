/*
 * Covers the path from session files on disk to sessions in the state. A file is parsed strictly,
 * its process is opened through a ProcessProbe and checked against the recorded start time, and
 * the survivors are sorted and returned with process handles that the caller must close. The
 * resulting list is then merged into the state, which adds, updates and removes sessions and may
 * return notices for finished turns. FakeProbe stands in for the operating system and keeps track
 * of open handles, so a leaked or doubly closed one shows up.
 */
#include "claude/state/session_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "state_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

TEST(SessionFiles, Reading) {
  // The pid is the largest 32-bit value. A null name reads as absent, and the unknown key "extra"
  // is passed over.
  auto info = parse_session_info(
      R"({"pid":4294967295,"sessionId":"s","cwd":"C:\\w","name":null,"status":"working","entrypoint":"cli",)"
      R"("kind":"k","startedAt":7,"statusUpdatedAt":9,"procStart":"133","extra":{"x":[1]}})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pid, 4294967295u);
  EXPECT_EQ(info->cwd, "C:\\w");
  EXPECT_FALSE(info->name);
  EXPECT_EQ(info->status_updated_at, 9u);
  EXPECT_EQ(info->proc_start, "133");
  auto empty = parse_session_info(" {} \n");
  ASSERT_TRUE(empty);
  // No key is required: an empty object gives the default values.
  EXPECT_EQ(*empty, SessionInfo{});

  // One bad field refuses the whole file. Null is accepted for name but not for pid or sessionId,
  // 1.0 is not taken as an integer, and a repeated key is refused even when the key is unknown.
  const char* unreadable[] = {
      R"({"pid":null})",
      R"({"pid":4294967296})",
      R"({"pid":-1})",
      R"({"pid":1.0})",
      R"({"sessionId":null})",
      R"({"cwd":3})",
      R"({"pid":1,"pid":1})",
      R"({"x":1,"x":2})",
      R"({"startedAt":1.5})",
      R"({"startedAt":-1})",
      R"({"statusUpdatedAt":"9"})",
      R"({"procStart":133})",
      R"({"name":5})",
      R"([])",
      R"({} x)",
      "",
  };
  for (const char* t : unreadable) EXPECT_FALSE(parse_session_info(t)) << t;
}

TEST(SessionFiles, SortNewestStatusFirst) {
  std::vector<SessionInfo> list(4);
  list[0].session_id = "none";
  list[1].session_id = "five";
  list[1].status_updated_at = 5;
  list[2].session_id = "started7";
  list[2].started_at = 7;
  list[3].session_id = "nine";
  list[3].status_updated_at = 9;
  list[3].started_at = 100;
  // A session without a status time is placed by its start time: started7 ranks as 7, between nine
  // and five. One with neither time goes last.
  sort_live_sessions(list);
  std::vector<std::string> ids;
  for (auto& s : list) ids.push_back(s.session_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"nine", "started7", "five", "none"}));
}

// Times are in units of 100 ns, and a difference of up to one second (10000000) either way still
// means the same process: 110000000 matches 100000000, but 89999999 is one unit too far. A start
// time that is missing, unreadable or too large for 64 bits, or an unknown creation time, proves
// nothing and counts as a match.
TEST(SessionFiles, ReusedProcessIds) {
  struct Case {
    std::optional<std::string> proc_start;
    std::optional<uint64_t> created;
    bool same;
  } cases[] = {
      {"100000000", 115000000, false},
      {"100000000", 110000000, true},
      {"100000000", 90000000, true},
      {"100000000", 89999999, false},
      {"+100000000", 100000000, true},
      {"letters", 1, true},
      {"", 1, true},
      {{}, 1, true},
      {"100000000", {}, true},
      {"99999999999999999999", 1, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(process_start_matches(c.proc_start, c.created), c.same) << c.proc_start.value_or("-");
}

// Processes by pid with creation times; everything else cannot be opened.
class FakeProbe final : public ProcessProbe {
 public:
  std::map<uint32_t, uint64_t> processes;
  // Handles given out and not yet closed; the tests compare its size with the handles a scan
  // returns.
  std::set<uintptr_t> open_handles;
  uintptr_t next = 1;
  std::optional<uintptr_t> open(uint32_t pid) override {
    auto it = processes.find(pid);
    if (it == processes.end()) return std::nullopt;
    // A serial number in the upper 32 bits and the pid in the lower: the first open of pid 10
    // gives 4294967306. Two opens of one pid thus get different handles, which lets the tests
    // notice if only one is closed.
    uintptr_t h = (next++ << 32) | pid;
    open_handles.insert(h);
    return h;
  }
  // The cast drops the serial number and leaves the pid.
  std::optional<uint64_t> creation_time(uintptr_t h) override { return processes.at(static_cast<uint32_t>(h)); }
  // erase returns 0 for a handle that is unknown or already closed, which fails the test.
  void close(uintptr_t h) override { EXPECT_EQ(open_handles.erase(h), 1u); }
};

TEST(SessionFiles, ScanKeepsLiveProcessesOnly) {
  test::TempDir dir;
  FakeProbe probe;
  probe.processes = {{10, 500'000'000}, {11, 500'000'000}, {12, 500'000'000}};
  auto put = [&](const std::string& name, const std::string& body) { test::write_file(dir.path() / name, body); };
  put("a.json", R"({"pid":10,"sessionId":"a","statusUpdatedAt":1})");
  put("b.json", R"({"pid":99,"sessionId":"dead"})");
  // 15000000 units from the process's creation time, so the pid is taken as reused; the next file
  // is off by exactly 10000000 and stays.
  put("c.json", R"({"pid":11,"sessionId":"reused","procStart":"515000000"})");
  put("d.json", R"({"pid":11,"sessionId":"exact","procStart":"510000000","statusUpdatedAt":3})");
  // The extension is matched with case, and a name that is nothing but ".json" is not read.
  put("e.JSON", R"({"pid":10,"sessionId":"upper"})");
  put(".json", R"({"pid":10,"sessionId":"dot"})");
  put("x.y.json", R"({"pid":12,"sessionId":"two-dots","startedAt":2})");
  // This file and the next fail to parse, one for the repeated key and one for the numeric
  // procStart. The start time in h.json is a string that cannot be read as a number, so that
  // session stays.
  put("f.json", R"({"pid":12,"sessionId":"twice","pid":12})");
  put("g.json", R"({"pid":12,"sessionId":"number","procStart":510000000})");
  put("h.json", R"({"pid":12,"sessionId":"letters","procStart":"abc"})");
  // A folder with a matching name must not be taken for a session file.
  std::filesystem::create_directories(dir.path() / "sub.json");
  LiveSessionScan scan = scan_live_session_files(dir.path(), probe);
  std::vector<std::string> ids;
  for (auto& s : scan.sessions) ids.push_back(s.session_id);
  // Ordered by 3, 2 (a start time), 1 and no time at all.
  EXPECT_EQ(ids, (std::vector<std::string>{"exact", "two-dots", "a", "letters"}));
  EXPECT_EQ(scan.handles.size(), 4u);
  EXPECT_EQ(probe.open_handles.size(), 4u);  // the reused pid's handle was closed
  // The handles belong to the caller once the scan returns.
  for (auto h : scan.handles) probe.close(h);

  EXPECT_TRUE(scan_live_session_files(dir.path() / "missing", probe).sessions.empty());
}

// A name with no exact UTF-8 form is passed over; the listing goes on and
// nothing escapes (the scan runs at every start and from the watch thread).
TEST(SessionFiles, UnconvertibleNameIsSkipped) {
  test::TempDir dir;
  FakeProbe probe;
  probe.processes = {{10, 500'000'000}};
  test::write_file(dir.path() / "a.json", R"({"pid":10,"sessionId":"a"})");
  if (!test::write_unconvertible_name(dir.path(), "b.json", R"({"pid":10,"sessionId":"bad-name"})"))
    GTEST_SKIP() << "the file system refuses such a name";
  test::write_file(dir.path() / "c.json", R"({"pid":10,"sessionId":"c"})");
  LiveSessionScan scan;
  ASSERT_NO_THROW(scan = scan_live_session_files(dir.path(), probe));
  std::vector<std::string> ids;
  for (auto& s : scan.sessions) ids.push_back(s.session_id);
  // Neither file carries a time and the listing order is not fixed, so the ids are sorted before
  // comparing.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
  for (auto h : scan.handles) probe.close(h);
}

TEST(SessionFiles, SeventySessionsWaitOnSixtyThree) {
  test::TempDir dir;
  FakeProbe probe;
  for (uint32_t i = 0; i < 70; ++i) {
    // The creation time of 0 does no harm, because these files give no procStart to compare it
    // with.
    probe.processes[100 + i] = 0;
    test::write_file(dir.path() / (std::to_string(i) + ".json"),
                     R"({"pid":)" + std::to_string(100 + i) + R"(,"sessionId":"s)" + std::to_string(i) + "\"}");
  }
  LiveSessionScan scan = scan_live_session_files(dir.path(), probe);
  EXPECT_EQ(scan.sessions.size(), 70u);
  // Windows waits on at most 64 objects in one call, and 63 leaves one place free. All 70 sessions
  // are still listed, but no handle beyond the 63 stays open.
  EXPECT_EQ(scan.handles.size(), 63u);
  EXPECT_EQ(probe.open_handles.size(), 63u);
}

SessionInfo file(std::string id, uint32_t pid, std::optional<std::string> status, std::optional<std::string> name = {},
                 std::string cwd = "") {
  SessionInfo s;
  s.session_id = std::move(id);
  s.pid = pid;
  s.status = std::move(status);
  s.name = std::move(name);
  s.cwd = std::move(cwd);
  return s;
}

// A name of nothing but Unicode white space is as blank as one of spaces.
TEST(SessionFiles, NameOfUnicodeWhiteSpaceIsBlank) {
  test::StateOnClock c;
  // The first name is a no-break space and an ideographic space, so the folder name "site"
  // replaces it. The second has a visible letter, so its surrounding spaces stay.
  apply_live_sessions(c.state,
                      {file("a", 1, "idle", "\xC2\xA0\xE3\x80\x80", "/w/site"),
                       file("b", 2, "idle", "\xC2\xA0x\xC2\xA0", "/w/other")},
                      {});
  ASSERT_EQ(c.state.sessions.size(), 2u);
  EXPECT_EQ(c.state.sessions[0].name, "site");
  EXPECT_EQ(c.state.sessions[1].name, "\xC2\xA0x\xC2\xA0");  // kept as written
}

TEST(SessionFiles, MergeIntoState) {
  test::StateOnClock c;
  // This session comes from no file and has no pid, so the merges below must leave it alone, even
  // when the list is empty.
  get_or_add_claude_session(c.state, "bridge-only");
  std::vector<std::string> task_reads;
  // Records each id asked for, to show which sessions have their tasks read.
  SessionTasksReader tasks = [&](std::string_view id) -> std::optional<TodoProgress> {
    task_reads.emplace_back(id);
    if (id == "b") return TodoProgress{{{"t", "pending", {}}}, {}, 0, 1};
    return std::nullopt;
  };
  // The names show the order of choice: the file's own name unless blank, then the last folder of
  // cwd, then "Claude".
  auto notices = apply_live_sessions(c.state,
                                     {file("a", 1, "working", "  ", "/w/site"), file("b", 2, "busy", "Named"),
                                      file("c", 3, "Working", {}, ""), file("d", 4, "idle", " x ")},
                                     tasks);
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(c.state.sessions.size(), 5u);
  EXPECT_EQ(c.state.sessions[1].name, "site");
  EXPECT_EQ(c.state.sessions[2].name, "Named");
  EXPECT_EQ(c.state.sessions[3].name, "Claude");
  EXPECT_EQ(c.state.sessions[4].name, " x ");
  EXPECT_EQ(c.state.sessions[2].pid, 2u);
  EXPECT_TRUE(c.state.sessions[1].working);
  EXPECT_FALSE(c.state.sessions[3].working);  // the status is compared with case
  // Tasks are read only for the two busy sessions, "working" and "busy" both counting as such.
  EXPECT_EQ(task_reads, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.state.sessions[2].todos.total, 1u);

  c.advance(3s);
  // Sessions c and d are missing from this list and are removed. Notices follow the order of the
  // list, b then a, while the state keeps a before b. Three seconds is long enough for both turns
  // to be reported.
  notices = apply_live_sessions(c.state, {file("b", 2, "idle"), file("a", 1, "idle", {}, "/w/site")}, tasks);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].name, "Claude");  // b lost its name with the file's
  EXPECT_EQ(notices[1].name, "site");
  std::vector<std::string> ids;
  for (auto& s : c.state.sessions) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"bridge-only", "a", "b"}));
  EXPECT_EQ(c.state.sessions[2].todos.total, 1u);  // idle sessions keep their todos

  apply_live_sessions(c.state, {}, tasks);
  ASSERT_EQ(c.state.sessions.size(), 1u);
  EXPECT_EQ(c.state.sessions[0].id, "bridge-only");
}

}  // namespace
}  // namespace velka
