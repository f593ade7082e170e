// The scan thread against the real Windows change notifications.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "base/file_io.h"
#include "base/time.h"
#include "claude/usage/usage_scan.h"
#include "claude/usage/usage_scan_win.h"
#include "support/support.h"
#include "usage_test_lines.h"

namespace velka::usage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Outlives the test: the scan thread never ends and may still deliver.
struct Inbox {
  // Guards summaries, which the scan thread fills while the test reads. The sink notifies cv after
  // each push.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<UsageSummary> summaries;

  // Looks through every summary received so far, so one that arrived before the call still
  // satisfies it. The predicate runs with the mutex held and must not lock it again. Returns false
  // when the limit passes without a match.
  bool wait_for(std::chrono::seconds limit, const std::function<bool(const UsageSummary&)>& want) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] {
      for (const auto& s : summaries)
        if (want(s)) return true;
      return false;
    });
  }
};

// Stamped with the current time so that the line counts for today. Each line adds 100 + 50 + 1000
// + 2000 = 3150 tokens.
std::string line_now(const std::string& id) {
  return test_lines::assistant(id, "req-" + id, format_rfc3339_utc(now_unix_seconds(), 0), "claude-sonnet-4-5",
                               test_lines::usage_json(100, 50, 1000, 2000));
}

void append(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

TEST(UsageWatchWin, AppendedLineInANestedLogArrivesThroughTheSink) {
  auto* dir = new test::TempDir;  // left for the thread, which holds the folder open
  fs::path claude = dir->path() / "claude";
  fs::path log = claude / "projects" / "C--work-app" / "session-1" / "subagents" / "agent-a1.jsonl";
  // Written before the thread starts, so the first pass finds it, not the watch.
  append(log, line_now("m1"));
  // Both variables must be set before the thread starts, as they lead it to the test's own
  // projects folder and index file.
  test::ScopedEnv config("CLAUDE_CONFIG_DIR", path_to_utf8(claude));
  test::ScopedEnv local("LOCALAPPDATA", path_to_utf8(dir->path() / "local"));

  // The sink holds its own reference, so the inbox stays alive for the thread after the test
  // returns.
  auto inbox = std::make_shared<Inbox>();
  spawn_usage_scan_thread([inbox](UsageSummary s) {
    std::lock_guard lock(inbox->mutex);
    inbox->summaries.push_back(std::move(s));
    inbox->cv.notify_all();
  });
  ASSERT_TRUE(inbox->wait_for(20s, [](const UsageSummary& s) { return s.today_messages == 1; }))
      << "the first pass reports the log";
  EXPECT_TRUE(fs::exists(dir->path() / "local" / "Velka" / "usage-index.json")) << "and writes the index";

  // Wine (unlike Windows) watches the folders below a subtree watch only once
  // something opens them after the wait began, so the test lists them
  // while the scan waits; on Windows the append alone is seen.
  std::this_thread::sleep_for(500ms);
  for (const auto& entry : fs::recursive_directory_iterator(claude)) (void)entry;
  std::this_thread::sleep_for(200ms);
  append(log, line_now("m2"));
  ASSERT_TRUE(inbox->wait_for(20s, [](const UsageSummary& s) { return s.today_messages == 2; }))
      << "the appended line arrives";
  // The thread is still running and may push at any moment, so even this last look needs the lock.
  std::lock_guard lock(inbox->mutex);
  EXPECT_EQ(inbox->summaries.back().today_tokens, 2u * (100 + 50 + 1000 + 2000));
}

TEST(UsageWatchWin, NoProjectsFolderSendsOneSummaryAndEnds) {
  auto* dir = new test::TempDir;
  test::ScopedEnv config("CLAUDE_CONFIG_DIR", path_to_utf8(dir->path() / "claude"));
  test::ScopedEnv local("LOCALAPPDATA", path_to_utf8(dir->path() / "local"));
  auto inbox = std::make_shared<Inbox>();
  bool ended = false;
  std::thread thread([&] {
    scan_claude_usage([inbox](UsageSummary s) {
      std::lock_guard lock(inbox->mutex);
      inbox->summaries.push_back(std::move(s));
    });
    ended = true;
  });
  // Returns only once scan_claude_usage has come back, which it does here because there is no
  // folder to watch. After the join no other thread touches ended or the summaries, so both are
  // read without the lock.
  thread.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(inbox->summaries.size(), 1u);
  EXPECT_TRUE(fs::exists(dir->path() / "local" / "Velka" / "usage-index.json"));
}

std::wstring short_name(const fs::path& path) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetShortPathNameW(path.c_str(), buf, MAX_PATH);
  // The call returns 0 on failure and the size it needs when the buffer is too small. In both
  // cases the path is used as it was given.
  return n > 0 && n < MAX_PATH ? std::wstring(buf, n) : path.wstring();
}

TEST(UsageWatchWin, ShortNamesAreReadAsTheirLongForms) {
  test::TempDir dir;
  // The root itself is given in short form where it has one, so the names below are resolved under
  // such a root too.
  fs::path projects = fs::path(short_name(dir.path())) / "projects";
  fs::path folder = projects / "a-long-project-folder-name";
  fs::path log = folder / "session-with-a-long-name.jsonl";
  // The log must exist before its short names can be asked for.
  append(log, line_now("m1"));
  std::wstring short_folder = fs::path(short_name(folder)).filename().wstring();
  std::wstring short_file = fs::path(short_name(log)).filename().wstring();
  // A short name made by Windows has a tilde. Without one the volume keeps no separate short form
  // and there is nothing to test.
  if (short_folder.find(L'~') == std::wstring::npos || short_file.find(L'~') == std::wstring::npos)
    GTEST_SKIP() << "no short names on this volume";

  EXPECT_EQ(long_relative_name(projects, short_folder + L"\\" + short_file),
            L"a-long-project-folder-name\\session-with-a-long-name.jsonl");
  EXPECT_EQ(long_relative_name(projects, L"gone~1\\x.jsonl"), L"gone~1\\x.jsonl") << "a name that is gone stays";

  // Named by a short folder, the log would get a second key and be counted
  // again from its first byte; named wholly short, it would not pass as a log.
  const std::wstring forms[] = {short_folder + L"\\session-with-a-long-name.jsonl", short_folder + L"\\" + short_file};
  for (const std::wstring& form : forms) {
    UsageScanHooks hooks{[] { return int64_t{0}; }, [] { return local_today(); }, [](const Index&) {}};
    // Each form gets a fresh scan with an empty index, whose first pass reads all lines written so
    // far under the log's long name.
    UsageScan scan(projects, Index{}, nullptr, hooks);
    scan.first_pass();
    // The two forms differ in length, so each round appends a message with an id of its own.
    append(log, line_now("m-" + std::to_string(form.size())));
    std::set<fs::path> changed;
    scan.note_change(changed, fs::path(long_relative_name(projects, form)));
    ASSERT_EQ(changed.size(), 1u);
    scan.after_changes(changed);
    uint64_t messages = 0;
    for (const auto& [key, day] : scan.index().days) messages += day.messages;
    // A second entry here would mean that the notification and the walk named the same log
    // differently.
    EXPECT_EQ(scan.index().files.size(), 1u);
    uint64_t lines = 0;
    for (char c : test::read_file(log)) lines += c == '\n';
    // Every line is a message of its own. In the first round the log has 2 lines, and reading it
    // again under a second key would give 1 + 2 = 3.
    EXPECT_EQ(messages, lines);
  }
}

}  // namespace
}  // namespace velka::usage
