/*
 * Reads whole files, writes whole files through a temporary sibling, and appends, all on raw Win32
 * handles. Both whole-file writers share one routine that writes, flushes, closes and only then
 * moves the temporary to the target name, so a failed write leaves the target alone. The FileError
 * results come from the thread's last error code, which has to be read before a cleanup call such
 * as CloseHandle can change it.
 */
#include <windows.h>

#include <atomic>

#include "base/file_io.h"
#include "base/win_error_win.h"

namespace velka {

namespace {

FileError last_error() {
  // Read once and first, because fetching the message text calls the system again and may change
  // the code.
  DWORD code = GetLastError();
  return FileError{code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND, win32_error_text(code)};
}

}  // namespace

Checked<std::string, FileError> read_whole_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      FileError err = last_error();
      CloseHandle(h);
      return std::unexpected(err);
    }
    // A successful read of zero bytes marks the end, so no size has to be asked for beforehand.
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
}

uint32_t current_process_id() { return GetCurrentProcessId(); }

namespace {

// Writes the bytes to a temporary file beside the path and moves it into
// place: over the file there when `replace`, else only when there is none.
Checked<void, FileError> write_through_temp(const std::filesystem::path& path, std::string_view bytes,
                                                  bool replace) {
  // Shared by all threads; together with the process id it keeps concurrent writers on different
  // names.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // A name that a write cut short still holds is passed over for the next.
  for (unsigned tries = 0; h == INVALID_HANDLE_VALUE && tries < kTempNameTries; ++tries) {
    tmp = path;
    // For "a.json" in process 812 with the counter at 3 this gives "a.json.tmp-812-3", in the same
    // directory, so the move never has to cross volumes.
    tmp += L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a taken name is worth another try; any other error ends the loop with its code still
    // there for last_error.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) && wrote > 0;
    done += wrote;
  }
  if (ok) ok = FlushFileBuffers(h);
  FileError err;
  if (!ok) err = last_error();
  // The handle shares nothing, so the move below would fail while it is open.
  CloseHandle(h);
  // Without the replace flag the move itself fails when the path exists, which is how
  // write_new_file avoids overwriting.
  const DWORD move = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (ok && !MoveFileExW(tmp.c_str(), path.c_str(), move)) {
    ok = false;
    err = last_error();
  }
  if (!ok) {
    DeleteFileW(tmp.c_str());
    return std::unexpected(err);
  }
  return {};
}

}  // namespace

Checked<void, FileError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_through_temp(path, bytes, true);
}

Checked<void, FileError> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_through_temp(path, bytes, false);
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // Append access without general write access puts the bytes at the file's current end, wherever
  // other writers have moved it.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  CloseHandle(h);
  return ok;
}

}  // namespace velka
