/*
 * Reads logs through a Win32 handle and identifies folders by volume serial number and file index.
 * A log's handle is held from a successful open until the destructor, while a folder's handle is
 * closed before folder_identity returns. Both are opened with the same full sharing, so neither
 * gets in the way of other programs.
 */
#include <windows.h>

#include "claude/usage/usage_file.h"

namespace velka::usage {

namespace {
// Without FILE_SHARE_DELETE another program could not rename or delete the file while it is open
// here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

LogFile::~LogFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool LogFile::open(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // INVALID_HANDLE_VALUE is not null, so storing it would make the destructor try to close it.
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

std::optional<uint64_t> LogFile::length() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

bool LogFile::seek(uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(static_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN);
}

std::optional<size_t> LogFile::read(char* buffer, size_t size) {
  // ReadFile takes a 32-bit count, so a larger request is cut to 1 GiB and the caller sees a short
  // read.
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return std::nullopt;
  return got;
}

std::optional<FolderId> folder_identity(const std::filesystem::path& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT a junction or link opens its target,
  // so every way into one folder yields the same id.
  HANDLE h = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  // The index comes as two 32-bit halves: high 1 and low 5 give 4294967301.
  return FolderId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace velka::usage
