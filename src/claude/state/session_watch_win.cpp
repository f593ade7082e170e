#include <windows.h>

#include <thread>

#include "claude/state/session_files.h"
#include "base/threads.h"

namespace velka {

namespace {

class WinProcessProbe final : public ProcessProbe {
 public:
  std::optional<uintptr_t> open(uint32_t pid) override {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return std::nullopt;
    // A process that has ended can still be opened while anyone holds a
    // handle to it; counted as live, its signalled handle would wake the
    // watcher at once, round after round.
    if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
      CloseHandle(h);
      return std::nullopt;
    }
    return reinterpret_cast<uintptr_t>(h);
  }
  std::optional<uint64_t> creation_time(uintptr_t handle) override {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(reinterpret_cast<HANDLE>(handle), &created, &exited, &kernel, &user)) return std::nullopt;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  }
  void close(uintptr_t handle) override { CloseHandle(reinterpret_cast<HANDLE>(handle)); }
};

}  // namespace

void watch_claude_sessions_in(const std::filesystem::path& folder, const SessionsSink& sink) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  HANDLE change =
      FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (change == INVALID_HANDLE_VALUE) return;
  WinProcessProbe probe;
  std::vector<SessionInfo> last_sent;
  for (;;) {
    LiveSessionScan scan = scan_live_session_files(folder, probe);
    if (scan.sessions != last_sent) {
      last_sent = scan.sessions;
      if (sink) sink(scan.sessions);
    }
    std::vector<HANDLE> wait;
    wait.push_back(change);
    for (uintptr_t h : scan.handles) wait.push_back(reinterpret_cast<HANDLE>(h));
    DWORD result = WaitForMultipleObjects(static_cast<DWORD>(wait.size()), wait.data(), FALSE, INFINITE);
    for (uintptr_t h : scan.handles) probe.close(h);
    if (result == WAIT_OBJECT_0) FindNextChangeNotification(change);
    // Claude Code writes a file in several steps; a short pause lets it finish.
    Sleep(120);
  }
}

bool spawn_sessions_watch_thread(const std::filesystem::path& claude_dir, SessionsSink sink) {
  return start_detached_thread(L"velka-sessions", [folder = claude_dir / "sessions", sink = std::move(sink)] {
    watch_claude_sessions_in(folder, sink);
  });
}

}  // namespace velka
