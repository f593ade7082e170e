/*
 * Plays a song by running a helper program against the QQ Music client that is already open.
 * play_in_qq_music finds the client's folder, brings the helper file up to date, runs it and turns
 * a failure into the result's error text. The helper is neither written nor run when no client is
 * found. The call blocks until the helper ends or its time is up, and g_helper_lock covers only
 * the file, so several helpers can run at once.
 */
#include "mood/qq_player.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <mutex>

#include "base/file_io.h"
#include "base/utf.h"
#include "base/win_error_win.h"

namespace velka {

extern const unsigned char kQqcmdExe[];
extern const size_t kQqcmdExeSize;

std::span<const unsigned char> carried_qqcmd() { return {kQqcmdExe, kQqcmdExeSize}; }

namespace {

// Owns one Win32 handle and closes it once; a copy would close it twice. Null and
// INVALID_HANDLE_VALUE both mean none, since OpenProcess fails with the first and
// CreateToolhelp32Snapshot with the second.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h && h != INVALID_HANDLE_VALUE; }
};

bool ascii_iequals(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    wchar_t x = *a, y = *b;
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  // The loop stops at the end of the shorter name, so this is true only if both ended and a mere
  // prefix does not match.
  return *a == *b;
}

// Several play threads may want to refresh the helper at once; one writes,
// the others then find it whole.
std::mutex g_helper_lock;

std::optional<std::string> ensure_helper(const QqHelper& helper) {
  std::lock_guard lock(g_helper_lock);
  const std::string_view wanted(reinterpret_cast<const char*>(helper.bytes.data()), helper.bytes.size());
  // The whole content is compared, so a helper left by another build is replaced. A matching file
  // is left alone, which matters because Windows does not let a running program's file be
  // overwritten.
  if (auto current = read_whole_file(helper.path); current && *current == wanted) return std::nullopt;
  // Written beside it and renamed into place, so a half-written helper never runs.
  if (auto written = write_file_atomic(helper.path, wanted); !written) return written.error().message;
  return std::nullopt;
}

// Drains a pipe without blocking; true once it is closed.
bool drain(HANDLE pipe, std::string& into) {
  for (;;) {
    DWORD available = 0;
    // ReadFile would wait on an empty pipe, so the amount is asked for first. The peek fails once
    // the pipe is empty and its write ends are closed.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return true;
    if (!available) return false;
    char buf[4096];
    DWORD got = 0;
    if (!ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &got, nullptr) || !got) return true;
    // Past the cap the bytes are still read but thrown away, so the helper is not held up. The
    // text can end a little over it: 65535 bytes plus a last block of 4096.
    if (into.size() < 65536) into.append(buf, got);
  }
}

struct HelperRun {
  std::optional<std::string> start_error;
  bool timed_out = false;
  DWORD exit_code = 0;
  std::string standard_error;
};

HelperRun run_helper(const QqHelper& helper, const std::wstring& folder, const std::string& command) {
  HelperRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    run.start_error = win32_error_text(GetLastError());
    return run;
  }
  Handle out_r(out_read), out_w(out_write), err_r(err_read), err_w(err_write);
  // The pipes were made inheritable for the sake of the write ends; the read ends stay with this
  // process.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  const std::wstring exe = helper.path.wstring();
  // CreateProcessW may write into the command line, so it has to be a buffer that can be changed.
  // The path is passed separately as well, which keeps Windows from searching for the program.
  std::wstring line = windows_command_line({exe, folder, L"0", utf8_to_wide(command)});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    run.start_error = win32_error_text(GetLastError());
    return run;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  // Only the child holds the write ends now, so the pipes close when it ends.
  CloseHandle(out_w.h);
  // Cleared so that the destructor does not close the same handle again.
  out_w.h = nullptr;
  CloseHandle(err_w.h);
  err_w.h = nullptr;

  // Read while it runs, so a chatty helper never blocks on a full pipe.
  std::string standard_output;
  const ULONGLONG deadline = GetTickCount64() + helper.timeout_ms;
  for (;;) {
    drain(out_read, standard_output);
    drain(err_read, run.standard_error);
    // This wait also paces the loop at about 20 ms a turn. It comes before the deadline check, so
    // a helper that ends in the last turn still counts as finished.
    if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
    if (GetTickCount64() >= deadline) {
      TerminateProcess(pi.hProcess, 1);
      // TerminateProcess returns before the process is gone, so its end is awaited, for two
      // seconds at most.
      WaitForSingleObject(pi.hProcess, 2000);
      run.timed_out = true;
      return run;
    }
  }
  // What the helper wrote between the last drain and its end is still in the pipes; without this
  // pass the closing words of its error text could be lost.
  drain(out_read, standard_output);
  drain(err_read, run.standard_error);
  GetExitCodeProcess(pi.hProcess, &run.exit_code);
  return run;
}

}  // namespace

std::optional<std::filesystem::path> find_qq_music_folder() {
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.ok()) return std::nullopt;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.h, &entry); more; more = Process32NextW(snapshot.h, &entry)) {
    if (!ascii_iequals(entry.szExeFile, L"qqmusic.exe")) continue;
    // This limited right is enough to ask for the path and is granted for more processes than the
    // full query right.
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process.ok()) return std::nullopt;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process.h, 0, path, &size)) return std::nullopt;
    return std::filesystem::path(std::wstring(path, size)).parent_path();
  }
  return std::nullopt;
}

MoodUpdate::QqResult play_in_qq_music(const QqPlayJob& job, const QqHelper& helper) {
  MoodUpdate::QqResult result{job.song, std::nullopt};
  auto folder = find_qq_music_folder();
  if (!folder) {
    result.error = "Open QQ Music first; the playlist plays in it.";
    return result;
  }
  if (auto error = ensure_helper(helper)) {
    result.error = std::string(kQqHelperNotWritten) + *error;
    return result;
  }
  // A run that did not start or ran out of time keeps exit code 0, so those two cases have to be
  // tested before the code.
  HelperRun run = run_helper(helper, folder->wstring(), qq_play_command(job.song_id));
  if (run.start_error)
    result.error = std::string(kQqHelperDidntRun) + *run.start_error;
  else if (run.timed_out)
    result.error = "The QQ Music helper didn't finish in time.";
  else if (run.exit_code != 0)
    result.error = qq_helper_failure_text(run.standard_error);
  return result;
}

}  // namespace velka
