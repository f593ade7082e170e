// The Windows side of a fetch: ssh started hidden by its full path with its
// error output read while it runs, the Downloads known folder, exclusive
// file creation with the zone mark browsers add, and Explorer.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <mutex>
#include <thread>

#include "base/env.h"
#include "base/threads.h"
#include "base/utf.h"
#include "base/win_error_win.h"
#include "digest/fetch.h"

namespace velka::digest {

namespace {

// Holds one Windows handle and closes it exactly once, so copying is disabled. CreateFileW reports
// failure as INVALID_HANDLE_VALUE, which is turned into null here, and so one bool test serves
// every holder.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  void reset(HANDLE h = nullptr) {
    if (h_) CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }
  HANDLE get() const { return h_; }
  // Lets an API write a handle straight into the member. Nothing held before is closed, so call it
  // on an empty holder only.
  HANDLE* out() { return &h_; }
  // Gives up ownership: from here on the caller has to close the handle.
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

// Shared by the reader thread and run_hidden_process through a shared_ptr, because a detached
// reader can outlive the call that started it. The mutex guards the text.
struct ErrorOutput {
  std::mutex mutex;
  std::string text;
};

// Takes ownership of the pipe. Reading goes on after the kept limit is reached and the surplus is
// thrown away, since a child writing to a full pipe nobody empties would block and never exit.
void read_all(HANDLE pipe, std::shared_ptr<ErrorOutput> out) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    std::lock_guard lock(out->mutex);
    // The inner min keeps the unsigned subtraction from wrapping; once the text is full the room
    // is 0 and nothing more is appended.
    size_t room = kErrorOutputKept - std::min(kErrorOutputKept, out->text.size());
    out->text.append(buffer, std::min(room, static_cast<size_t>(got)));
  }
  CloseHandle(pipe);
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted_argument(const std::wstring& arg) {
  // An empty argument must still be written as "", or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. There n of them become 2n+1: the pairs read
    // back as n and the odd one escapes the quote, so one backslash and a quote are written as
    // three backslashes and a quote.
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

bool is_file(const std::filesystem::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::filesystem::path windows_folder() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  // A result of MAX_PATH or more is the size that would be needed, and the buffer then holds no
  // usable path.
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows";
  return std::filesystem::path(std::wstring(buffer, n));
}

std::filesystem::path own_folder() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return std::filesystem::path(buffer).parent_path();
}

// Asks the file system whether both name the same folder, so different spellings match. An error,
// such as a folder that does not exist, counts as not the same.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

// Starts the child, then alternates short waits with a check of the limit while another thread
// collects its error output. A failure before the child runs returns with only system_error set; a
// timeout or a failed wait returns without the output.
ProcessRun run_hidden_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              std::chrono::duration<double> limit) {
  ProcessRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  OwnedHandle read_end, write_end;
  // Both ends are created inheritable, but only the write end is meant for the child, so the read
  // end loses the flag before the process starts.
  if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0) ||
      !SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
    run.system_error = win32_error_text(GetLastError());
    return run;
  }
  // Reading NUL ends at once, so the child cannot sit waiting for input; its standard output is
  // discarded the same way.
  OwnedHandle null_in(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  OwnedHandle null_out(
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));

  std::wstring command = quoted_argument(program.filename().wstring());
  for (const auto& a : arguments) command += L" " + quoted_argument(utf8_to_wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in.get();
  si.hStdOutput = null_out.get();
  si.hStdError = write_end.get();
  PROCESS_INFORMATION pi{};
  std::wstring application = program.wstring();
  // Handle inheritance must be TRUE for the three standard handles to reach the child. The command
  // is passed as a writable buffer because CreateProcessW may modify it.
  if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &si, &pi)) {
    run.system_error = win32_error_text(GetLastError());
    return run;
  }
  OwnedHandle process(pi.hProcess);
  CloseHandle(pi.hThread);
  write_end.reset();  // only the child holds the write end now, so the reader sees its end
  null_in.reset();
  null_out.reset();
  auto output = std::make_shared<ErrorOutput>();
  // The reader has to run alongside the child rather than after it, for the pipe holds only so
  // much. release() hands the read end to read_all, which closes it.
  std::thread reader =
      start_named_thread(L"velka-fetch-output", [pipe = read_end.release(), output] { read_all(pipe, output); });

  auto started = std::chrono::steady_clock::now();
  for (;;) {
    // Waiting in slices of 250 ms lets the limit be checked in between, so the kill comes up to
    // about a quarter of a second late.
    DWORD wait = WaitForSingleObject(process.get(), 250);
    if (wait == WAIT_OBJECT_0) {
      DWORD code = 0;
      if (!GetExitCodeProcess(process.get(), &code)) {
        run.end = ProcessRun::End::WaitFailed;
        run.system_error = win32_error_text(GetLastError());
        reader.detach();
        return run;
      }
      // Joined before the text is copied, so that everything up to the end of the pipe is
      // included.
      reader.join();
      run.end = ProcessRun::End::Exited;
      run.exit_code = code;
      std::lock_guard lock(output->mutex);
      run.error_output = output->text;
      return run;
    }
    if (wait == WAIT_FAILED) {
      run.end = ProcessRun::End::WaitFailed;
      run.system_error = win32_error_text(GetLastError());
      reader.detach();
      return run;
    }
    if (std::chrono::steady_clock::now() - started > limit) {
      TerminateProcess(process.get(), 1);  // a failure to kill is ignored
      reader.detach();                     // ends when the pipe closes
      run.end = ProcessRun::End::TimedOut;
      return run;
    }
  }
}

// Prefers the copy that comes with Windows; otherwise the first match in search-path order wins.
std::optional<std::filesystem::path> ssh_program() {
  std::filesystem::path system = windows_folder() / L"System32" / L"OpenSSH" / L"ssh.exe";
  if (is_file(system)) return system;
  // Then the absolute folders of the search path, but never the current
  // folder or the program's own, where a planted ssh.exe could wait.
  auto path = env_var("PATH");
  if (!path) return std::nullopt;
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  std::filesystem::path own = own_folder();
  std::wstring list = utf8_to_wide(*path);
  size_t start = 0;
  // The test is <= because start is set to end + 1: after the last entry it is size + 1, which
  // ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring entry = list.substr(start, end - start);
    start = end + 1;
    // Entries may be wrapped in quotes, which are not part of the folder name. The size test keeps
    // a lone quote from being cut twice.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    std::filesystem::path dir(entry);
    if (entry.empty() || !dir.is_absolute() || same_folder(dir, current) || same_folder(dir, own)) continue;
    // "ssh" without extension is a Unix client on a Wine drive.
    for (const wchar_t* name : {L"ssh.exe", L"ssh"})
      if (is_file(dir / name)) return dir / name;
  }
  return std::nullopt;
}

std::filesystem::path downloads_folder() {
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known) {
    std::filesystem::path out(known);
    CoTaskMemFree(known);
    return out;
  }
  // The buffer belongs to the caller even when the call fails.
  if (known) CoTaskMemFree(known);
  if (auto profile = env_var("USERPROFILE"); profile && !profile->empty() && is_valid_utf8(*profile))
    return std::filesystem::path(utf8_to_wide(*profile)) / L"Downloads";
  return L".";
}

// CREATE_NEW checks and creates in one step, so an existing file is never overwritten, even if it
// appears at the last moment. That case is reported as Exists with the error text left alone.
CreateOutcome create_new_file(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return CreateOutcome::Exists;
    error = win32_error_text(code);
    return CreateOutcome::Failed;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 1 MiB: 2.5 MiB
    // takes three full writes.
    DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD wrote = 0;
    // A write of zero bytes counts as a failure, since the loop would otherwise never advance.
    if (!WriteFile(file.get(), bytes.data() + done, piece, &wrote, nullptr) || wrote == 0) {
      error = win32_error_text(GetLastError());
      // The file was opened without sharing, so it must be closed before the partial file can be
      // deleted. The error text is taken first because these calls can change the last error.
      file.reset();
      DeleteFileW(path.c_str());
      return CreateOutcome::Failed;
    }
    done += wrote;
  }
  if (!FlushFileBuffers(file.get())) {
    // Not fatal: the data is with the system; only the flush to disk failed.
  }
  return CreateOutcome::Created;
}

// Writes the mark into a named stream of the file. Call it once the file exists, because opening
// the stream would otherwise create an empty file.
void mark_downloaded_from_internet(const std::filesystem::path& path) {
  std::wstring stream = path.wstring() + L":Zone.Identifier";
  OwnedHandle file(
      CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;  // a file system without streams: no mark
  static constexpr char kZone[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
  DWORD wrote = 0;
  // The size less one leaves out the terminating zero.
  WriteFile(file.get(), kZone, sizeof kZone - 1, &wrote, nullptr);
}

void show_in_explorer(const std::filesystem::path& path) {
  std::filesystem::path explorer = windows_folder() / L"explorer.exe";
  // Only the path is quoted, not the whole argument as quoted_argument would do, because Explorer
  // reads the /select, switch in its own way.
  std::wstring command = L"explorer.exe /select,\"" + path.wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // Closing the handles does not end Explorer; it just means nobody waits for it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace velka::digest
