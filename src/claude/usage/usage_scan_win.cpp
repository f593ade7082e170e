#include <windows.h>

#include <set>
#include <thread>
#include <vector>

#include "claude/usage/usage_scan.h"
#include "claude/usage/usage_scan_win.h"
#include "base/threads.h"
#include "appfiles/paths.h"

namespace velka::usage {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNotifyBytes = 65536;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

std::filesystem::path long_path(const std::filesystem::path& path) {
  DWORD n = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetLongPathNameW(path.c_str(), out.data(), n);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return out;
}

}  // namespace

std::wstring long_relative_name(const std::filesystem::path& folder, std::wstring_view relative) {
  if (relative.find(L'~') == std::wstring_view::npos) return std::wstring(relative);
  std::wstring dir = folder.native();
  std::wstring out;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = relative.size();
    std::wstring name(relative.substr(start, end - start));
    if (name.find(L'~') != std::wstring::npos && name.find_first_of(L"*?") == std::wstring::npos) {
      WIN32_FIND_DATAW found;
      HANDLE h = FindFirstFileW((dir + L"\\" + name).c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) {
        name = found.cFileName;
        FindClose(h);
      }
    }
    dir += L"\\" + name;
    if (!out.empty()) out += L"\\";
    out += name;
    start = end + 1;
  }
  return out;
}

void scan_claude_usage(UsageSink sink) {
  // Disk reads and parsing yield to the interface; a failure is harmless.
  SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);

  // The long form, so that keys do not change with how the folder was named.
  std::filesystem::path projects = long_path(claude_config_dir() / "projects");
  UsageScan scan(projects, load_usage_index(), std::move(sink), default_usage_scan_hooks());
  scan.first_pass();

  HANDLE folder = CreateFileW(projects.c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;  // the first pass's summary stays the last one
  for (;;) {
    std::set<std::filesystem::path> changed;
    {
      std::vector<DWORD> buffer(kNotifyBytes / sizeof(DWORD), 0);  // DWORD-aligned, as the records must be
      DWORD got = 0;
      if (!ReadDirectoryChangesW(folder, buffer.data(), kNotifyBytes, TRUE, kNotifyFilter, &got, nullptr, nullptr))
        break;
      const char* base = reinterpret_cast<const char*>(buffer.data());
      size_t offset = 0;
      while (got > 0 && offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) <= got) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
        size_t name_bytes = record->FileNameLength;
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + name_bytes > got) break;
        std::wstring_view name(record->FileName, name_bytes / sizeof(WCHAR));
        scan.note_change(changed, std::filesystem::path(long_relative_name(projects, name)));
        if (record->NextEntryOffset == 0) break;
        offset += record->NextEntryOffset;
      }
    }
    // Let a burst of appends land so that one pass covers it; changes made
    // meanwhile queue on the folder handle for the next wait.
    Sleep(2000);
    scan.after_changes(changed);
  }
  CloseHandle(folder);
}

void spawn_usage_scan_thread(UsageSink sink) {
  // No thread, no scan: the usage tab keeps its empty summary.
  (void)start_detached_thread(L"velka-usage",
                              [sink = std::move(sink)]() mutable { scan_claude_usage(std::move(sink)); });
}

}  // namespace velka::usage
