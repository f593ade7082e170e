#include "shell/hotkeys_win.h"

#include <atomic>

#include "app/hotkeys.h"
#include "base/threads.h"
#include "appfiles/log.h"

namespace velka {

namespace {

constexpr UINT kWinSpaceMessage = WM_APP + 6;
constexpr WORD kUnassignedKey = 0xE8;

std::atomic<HWND> g_keys_target{nullptr};
std::atomic<bool> g_space_swallowed{false};

bool windows_key_down() {
  return ((GetAsyncKeyState(VK_LWIN) | GetAsyncKeyState(VK_RWIN)) & 0x8000) != 0;
}

// A key nobody uses, pressed and released, so that letting go of the
// Windows key does not open the Start menu.
void tap_unassigned_key() {
  INPUT keys[2]{};
  for (int i = 0; i < 2; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = kUnassignedKey;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

void run_keyboard_hook_thread() {
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0);
  if (!hook) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
  }
  UnhookWindowsHookEx(hook);
}

}  // namespace

void register_hotkeys(HWND island, const Config& config) {
  const HotkeyRound round = register_hotkey_round(hotkey_registry(), hotkey_texts(config), [&](int id, HotkeyCombo c) {
    return RegisterHotKey(island, id, c.modifiers, c.key) != FALSE;
  });
  switch (round.next) {
    case HotkeyRound::Next::Done:
      KillTimer(island, kHotkeyRetryTimer);
      break;
    case HotkeyRound::Next::Retry:
      SetTimer(island, kHotkeyRetryTimer, kHotkeyRetryMs, nullptr);
      break;
    case HotkeyRound::Next::GiveUp:
      KillTimer(island, kHotkeyRetryTimer);
      append_log_line(round.log_line);
      break;
  }
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM data) {
  if (code < 0) return CallNextHookEx(nullptr, code, message, data);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  if (key->vkCode != VK_SPACE) return CallNextHookEx(nullptr, code, message, data);
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    if (!windows_key_down()) return CallNextHookEx(nullptr, code, message, data);
    if (!g_space_swallowed.exchange(true)) {  // the first press, not a repeat
      tap_unassigned_key();
      PostMessageW(g_keys_target.load(), kWinSpaceMessage, 0, 0);
    }
    return 1;  // the Space never reaches other programs
  }
  if (message == WM_KEYUP || message == WM_SYSKEYUP) {
    if (g_space_swallowed.exchange(false)) return 1;  // nor does its release
  }
  return CallNextHookEx(nullptr, code, message, data);
}

void start_keyboard_hook_thread(HWND island) {
  g_keys_target.store(island);
  // It lives until the process ends; without it there is no Win+Space.
  (void)start_detached_thread(L"velka-keys", run_keyboard_hook_thread);
}

}  // namespace velka
