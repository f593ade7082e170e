#include "shell/tray_win.h"

#include <shellapi.h>

#include <cstring>

#include "app/app_cell.h"
#include "app/placement.h"
#include "shell/install_plan.h"
#include "shell/island_place_win.h"
#include "shell/panel_shell_win.h"
#include "app/tray_commands.h"
#include "app/tray_model.h"
#include "shell/win_common_win.h"
#include "base/utf.h"

namespace velka {

namespace {

HICON draw_tray_icon() {
  auto pixels = draw_tray_icon_pixels();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = -32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour || !bits) {
    if (colour) DeleteObject(colour);
    return nullptr;
  }
  std::memcpy(bits, pixels.data(), pixels.size());
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmMask = mask;
  icon.hbmColor = colour;
  HICON result = mask ? CreateIconIndirect(&icon) : nullptr;
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  return result;
}

const wchar_t* kRunKeyW = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class WinTrayShell final : public TrayShell {
 public:
  void toggle_start_with_windows() override { toggle_run_value(); }
  OpenFailure open_path(const std::string& path) override { return shell_open(path); }
  // Shown once the command is done and the App is back in its cell: a
  // message box runs a loop of its own, whose messages need the App.
  void tell(const std::string& sentence) override { told = sentence; }
  std::optional<std::string> told;
  void move_to_primary_monitor(App& app) override {
    set_monitor(app, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    place_island_on_monitor(app);
  }
  void destroy_island(App& app) override { DestroyWindow(static_cast<HWND>(app.island_hwnd)); }
};

}  // namespace

void add_tray_icon(HWND island) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = island;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = draw_tray_icon();
  wcsncpy(data.szTip, L"Halvoran", sizeof data.szTip / sizeof data.szTip[0] - 1);
  Shell_NotifyIconW(NIM_ADD, &data);
  // The shell keeps its own copy of the picture.
  if (data.hIcon) DestroyIcon(data.hIcon);
}

void remove_tray_icon(HWND island) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = island;
  data.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

bool run_value_exists() {
  return RegGetValueW(HKEY_CURRENT_USER, kRunKeyW, L"Velka", RRF_RT_REG_SZ, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

void toggle_run_value() {
  bool exists = run_value_exists();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyW, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (exists) {
    RegDeleteValueW(key, L"Velka");
  } else {
    auto path = running_program_path();
    std::wstring data = path ? L"\"" + *path + L"\"" : std::wstring();
    RegSetValueExW(key, L"Velka", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

namespace {

// The menu ends as soon as its owner loses the foreground, and the island's
// own windows never keep it: they are made not to take activation, and Wine
// hands the foreground on again a moment after it is forced on one of them.
// A hidden window of the interface thread that may be activated owns it.
HWND tray_menu_owner() {
  static HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  return owner;
}

}  // namespace

void on_tray_callback(HWND island, LPARAM lparam) {
  if (!tray_message_opens_menu(LOWORD(lparam))) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const auto& item : tray_menu_items()) {
    if (item.separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (item.checkable && run_value_exists()) flags |= MF_CHECKED;
    AppendMenuW(menu, flags, item.command, utf8_to_wide(item.text).c_str());
  }
  POINT at{0, 0};
  GetCursorPos(&at);
  HWND owner = tray_menu_owner();
  if (!owner) owner = island;
  SetForegroundWindow(owner);
  // The App is not held while the menu's own loop runs, so worker events
  // keep being applied meanwhile.
  UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen >= 1 && chosen <= 12) run_tray_command(static_cast<uint8_t>(chosen));
}

void run_tray_command(uint8_t command) {
  WinTrayShell shell;
  {
    auto app = app_cell().try_borrow();
    if (!app) return;  // a handler further up holds the App: the choice is dropped
    run_tray_command_on(*app, command, shell);
  }
  if (shell.told) show_message(*shell.told, MB_ICONWARNING);
}

}  // namespace velka
