#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "claude/state/session_files.h"
#include "support/support.h"
#include "support/waiting_child_win.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

struct Lists {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::vector<SessionInfo>> sent;

  bool wait_for(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, timeout, [&] { return sent.size() >= count; });
  }
  std::vector<SessionInfo> at(size_t i) {
    std::lock_guard lock(mutex);
    return sent.at(i);
  }
};

TEST(SessionWatchWin, RealProcessAppearsAndGoes) {
  auto* dir = new test::TempDir;  // the watcher never ends, so its folder outlives the test
  auto folder = dir->path() / "sessions";
  auto* lists = new Lists;
  std::thread([folder, lists] {
    watch_claude_sessions_in(folder, [lists](std::vector<SessionInfo> list) {
      std::lock_guard lock(lists->mutex);
      lists->sent.push_back(std::move(list));
      lists->cv.notify_all();
    });
  }).detach();
  // Created (in its own time on a loaded machine), and the empty first scan
  // sent nothing.
  for (auto give_up = std::chrono::steady_clock::now() + 30s;
       !std::filesystem::is_directory(folder) && std::chrono::steady_clock::now() < give_up;)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(lists->wait_for(1, 200ms));

  test::WaitingChild child;
  ASSERT_TRUE(child.started());
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetProcessTimes(child.process(), &created, &exited, &kernel, &user));
  uint64_t start = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  std::string pid = std::to_string(child.pid());
  // A file whose procStart is 1.5 s off names a reused pid and is not listed.
  test::write_file(folder / "reused.json", R"({"pid":)" + pid + R"(,"sessionId":"reused","procStart":")" +
                                               std::to_string(start + 15'000'000) + "\"}");
  test::write_file(
      folder / "live.json",
      R"({"pid":)" + pid + R"(,"sessionId":"live","status":"working","procStart":")" + std::to_string(start) + "\"}");
  test::write_file(folder / "dead.json", R"({"pid":4000000000,"sessionId":"dead"})");
  ASSERT_TRUE(lists->wait_for(1, 10s));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::vector<SessionInfo> last;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(lists->mutex);
      last = lists->sent.back();
    }
    if (last.size() == 1) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].session_id, "live");
  size_t before = lists->sent.size();

  // The child's end wakes the watcher through its process handle. This test
  // still holds a handle to the ended process, so it can still be opened:
  // the watcher must see that it has ended all the same.
  ASSERT_TRUE(child.end());
  ASSERT_TRUE(lists->wait_for(before + 1, 10s));
  EXPECT_TRUE(lists->at(before).empty());
  // And an ended process does not keep waking it: nothing more is sent.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(lists->sent.size(), before + 1);
}

}  // namespace
}  // namespace velka
