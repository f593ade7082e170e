/*
 * Implements WindowSystem with Win32 calls and adds the overloads that need no system passed in. A
 * window lookup enumerates the top-level windows, with a WindowSearch on the stack carrying the
 * wanted process id into the callback and the match back out. The system object has no state, so
 * each overload builds one for a single call and hands over to the shared search.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "claude/state/terminal_focus.h"

namespace velka {

namespace {

struct WindowSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK find_process_window_proc(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  WindowFacts facts{pid, IsWindowVisible(window) != FALSE, GetWindow(window, GW_OWNER) != nullptr,
                    GetWindowTextLengthW(window)};
  // TRUE asks for the next window; FALSE below ends the enumeration, so the first match is kept.
  if (!is_terminal_window(facts, search->pid)) return TRUE;
  search->found = window;
  return FALSE;
}

class Win32WindowSystem final : public WindowSystem {
 public:
  std::unordered_map<uint32_t, uint32_t> process_parents() override {
    std::unordered_map<uint32_t, uint32_t> map;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return map;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
      map[entry.th32ProcessID] = entry.th32ParentProcessID;
    CloseHandle(snap);
    return map;
  }
  std::optional<uintptr_t> find_process_window(uint32_t pid) override {
    WindowSearch search{pid, nullptr};
    EnumWindows(find_process_window_proc, reinterpret_cast<LPARAM>(&search));
    // EnumWindows also returns FALSE when the callback stops it, so success is read from the
    // search record.
    if (!search.found) return std::nullopt;
    return reinterpret_cast<uintptr_t>(search.found);
  }
  void raise(uintptr_t window) override {
    HWND w = reinterpret_cast<HWND>(window);
    // The test matters for a maximised window, which SW_RESTORE would shrink to its normal size.
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
  }
};

}  // namespace

void raise_session_terminal(const std::vector<ClaudeSession>& sessions, std::string_view id) {
  Win32WindowSystem system;
  raise_session_terminal(sessions, id, system);
}

void focus_selected_session_terminal(const ClaudeState& state, const ClaudeSelection& selection) {
  Win32WindowSystem system;
  focus_selected_session_terminal(state, selection, system);
}

}  // namespace velka
