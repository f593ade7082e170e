/*
 * Copies the running program into a per-user folder, links it in the Start menu and registers it
 * under HKEY_CURRENT_USER, or takes all that away again. Both directions get their paths from
 * install_paths, fed by environment variables, and close a running instance before they touch
 * files, because Windows won't overwrite or delete an executable in use. Installing stops at the
 * first failure it reports and leaves the earlier steps in place. Removing goes on past failures,
 * gathers what is still there and tells the user once at the end.
 */
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <string>
#include <variant>

#include "shell/install.h"
#include "shell/install_plan.h"
#include "shell/win_common_win.h"
#include "base/env.h"
#include "base/file_io.h"
#include "base/time.h"
#include "base/utf.h"

namespace velka {

namespace {

namespace fs = std::filesystem;

// Without a result, install_self stops before changing anything, while uninstall_self carries on
// and lists the program folder as left behind.
std::optional<InstallPaths> current_install_paths() {
  return install_paths([](std::string_view name) { return env_var(std::string(name)); });
}

// An empty name writes the key's default value, which RegSetValueExW addresses by a null name.
LSTATUS reg_set_string(HKEY key, const std::string& name, const std::string& text) {
  std::wstring data = utf8_to_wide(text);
  std::wstring wname = utf8_to_wide(name);
  // The size is in bytes and must count the terminating zero: "abc" gives (3 + 1) * 2 = 8.
  return RegSetValueExW(key, name.empty() ? nullptr : wname.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

LSTATUS reg_set_dword(HKEY key, const std::string& name, uint32_t value) {
  DWORD v = value;
  return RegSetValueExW(key, utf8_to_wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Registry calls return their Win32 code directly instead of setting the last error. Wrapped as an
// HRESULT it fits the same text function as the COM errors: 5 (access denied) becomes 0x80070005.
std::string status_text(LSTATUS status) { return system_error_text(HRESULT_FROM_WIN32(status)); }

// The shell link of the Start menu; the error's display text on failure.
std::optional<std::string> create_shortcut(const std::string& target, const std::string& link_path) {
  // The result isn't checked here: if COM is not usable on this thread, CoCreateInstance fails
  // next and its error is the one returned.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr) || !link) return system_error_text(FAILED(hr) ? hr : E_POINTER);
  std::wstring wtarget = utf8_to_wide(target);
  IPersistFile* file = nullptr;
  // Runs once; each break leaves with the failing code in hr and still passes the two releases
  // below.
  do {
    if (FAILED(hr = link->SetPath(wtarget.c_str()))) break;
    if (FAILED(hr = link->SetDescription(L"Halvoran, a desktop island for Windows"))) break;
    if (FAILED(hr = link->SetIconLocation(wtarget.c_str(), 0))) break;
    fs::path parent = path_from_utf8(target).parent_path();
    if (!parent.empty()) link->SetWorkingDirectory(parent.wstring().c_str());
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr) && !file) hr = E_POINTER;
    if (FAILED(hr)) break;
    // The link file is written only here; the calls above just set fields of the object in memory.
    hr = file->Save(utf8_to_wide(link_path).c_str(), TRUE);
  } while (false);
  if (file) file->Release();
  link->Release();
  if (FAILED(hr)) return system_error_text(hr);
  return std::nullopt;
}

void install_failed(const std::string& reason) {
  // Shown even with --quiet: a failed install must never look like success.
  show_message("Halvoran couldn't be installed: " + reason + ".", MB_ICONERROR);
}

// Counts the folder's direct entries only, as directory_iterator doesn't descend. A folder that
// can't be opened gives 0, and an error midway ends the listing with what was gathered so far.
uint32_t install_folder_kib(const std::string& dir) {
  std::vector<FolderEntry> listing;
  std::error_code ec;
  fs::directory_iterator it(path_from_utf8(dir), ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    FolderEntry entry;
    // Kept apart from ec, which ends the loop: one unreadable entry then stays in the listing
    // without a size instead of cutting it short.
    std::error_code e2;
    entry.is_dir = it->is_directory(e2);
    if (!entry.is_dir) {
      auto size = it->file_size(e2);
      if (!e2) entry.size = size;
    }
    listing.push_back(entry);
  }
  // The shift turns bytes into whole KiB, rounding down: 3000 bytes give 2.
  return static_cast<uint32_t>(folder_size(listing) >> 10);
}

// A deletion that found nothing to delete is not a failure.
bool deleted_or_absent(LSTATUS status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND; }

// Starts a program without a shell in between: the shell would expand
// "%NAME%" inside the path, so a profile folder holding "%" could start the
// wrong file or none.
bool start_process(const std::wstring& program, std::wstring command_line, DWORD flags,
                   const wchar_t* working_dir = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the by-value copy. The program is also
  // passed separately, so its path is not guessed from the command line at spaces.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags, nullptr, working_dir,
                      &startup, &info))
    return false;
  // Closing the handles doesn't end the new process; it only gives up this one's references to it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

std::wstring system_cmd_path() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // On success n is the length without the terminating zero, 19 for "C:\Windows\System32". A
  // buffer that is too small returns the size needed instead, so n >= MAX_PATH means dir holds no
  // path.
  if (n == 0 || n >= MAX_PATH) return L"cmd.exe";
  return std::wstring(dir, n) + L"\\cmd.exe";
}

bool delete_file_or_absent(const std::string& path) {
  if (DeleteFileW(utf8_to_wide(path).c_str())) return true;
  DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

}  // namespace

void close_running_instance() {
  HWND window = FindWindowW(L"Velka.Island", L"Halvoran");
  if (!window) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // Opened before the close is posted: once the window is gone, its process can no longer be found
  // through it.
  HANDLE process = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (process) {
    // Waits for the process and not just the window, since the executable stays locked until the
    // process ends. After 5 seconds and another half it goes on regardless; nothing is killed.
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) Sleep(500);
    CloseHandle(process);
  }
}

// Folders and the program's own path are looked up before the running instance is closed, so a
// failure there leaves it running. With quiet, only the closing success message is dropped.
void install_self(bool quiet) {
  auto running = running_program_path();
  if (!running) return install_failed(last_error_text());
  auto paths = current_install_paths();
  if (!paths) return install_failed("couldn't find the user's folders (LOCALAPPDATA, APPDATA, USERPROFILE)");

  close_running_instance();

  std::error_code ec;
  fs::create_directories(path_from_utf8(paths->install_dir), ec);
  std::error_code dir_ec;
  // Whether the folder exists decides, not what create_directories returned, which is false for a
  // folder that was already there.
  if (!fs::is_directory(path_from_utf8(paths->install_dir), dir_ec)) {
    // The library's error values are its own (errno values, mostly), not
    // Win32 codes: its own message names them.
    std::string reason = ec ? ec.message() : dir_ec ? dir_ec.message() : "not a folder";
    return install_failed("couldn't create " + paths->install_dir + " (" + reason + ")");
  }

  std::error_code c1, c2;
  // canonical needs an existing file, so on a first install c2 is set and the copy goes ahead. Run
  // from the installed copy, both paths resolve alike and the program isn't copied onto itself.
  fs::path from = fs::canonical(fs::path(*running), c1);
  fs::path to = fs::canonical(path_from_utf8(paths->installed_exe), c2);
  bool same = !c1 && !c2 && from == to;
  if (!same) {
    std::wstring target = utf8_to_wide(paths->installed_exe);
    bool copied = false;
    // The old executable can stay locked briefly after its process ends. Eleven tries with ten
    // pauses of 300 ms wait up to 3 seconds.
    for (int attempt = 0; attempt < 11 && !copied; ++attempt) {
      if (attempt > 0) Sleep(300);
      copied = CopyFileW(running->c_str(), target.c_str(), FALSE) != 0;
    }
    if (!copied) return install_failed("couldn't copy Halvoran to " + paths->installed_exe + " (" + last_error_text() + ")");
  }

  delete_file_or_absent(paths->legacy_shortcut);
  // An error here needs no check: without the folder, saving the shortcut fails and is reported.
  fs::create_directories(path_from_utf8(paths->start_menu_shortcut).parent_path(), ec);
  if (auto failure = create_shortcut(paths->installed_exe, paths->start_menu_shortcut))
    return install_failed("couldn't create the Start menu shortcut (" + *failure + ")");

  std::string today = format_time("%Y%m%d", local_time(now_unix_seconds()));
  // Measured after the copy, so the size includes the new executable.
  uint32_t kib = install_folder_kib(paths->install_dir);
  for (const auto& key_values : install_registry_values(*paths, today, kib)) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, utf8_to_wide(key_values.key).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return install_failed("couldn't write the registry (" + status_text(status) + ")");
    for (const auto& value : key_values.values) {
      // Text is stored as REG_SZ and the rest as REG_DWORD; std::get would throw if the variant
      // held a further type.
      if (const auto* text = std::get_if<std::string>(&value.data))
        reg_set_string(key, value.name, *text);
      else
        reg_set_dword(key, value.name, std::get<uint32_t>(value.data));
    }
    RegCloseKey(key);
  }

  std::wstring installed = utf8_to_wide(paths->installed_exe);
  // The quotes keep a profile path with spaces together as the new process's first argument.
  start_process(installed, L"\"" + installed + L"\"", 0);
  if (!quiet) {
    show_message(
        "Halvoran is installed and running.\n\nIt starts when you sign in, it's in the Start menu, and you can "
        "remove it from Settings > Apps.",
        MB_ICONINFORMATION);
  }
}

void uninstall_self(bool quiet) {
  if (!quiet) {
    int answer = show_message(
        "Remove Halvoran from this computer?\n\nYour settings, Today notes and clipboard history stay, in case you "
        "install it again.",
        MB_YESNO | MB_ICONQUESTION);
    // Every answer but Yes leaves here, before anything has been closed or deleted.
    if (answer != IDYES) return;
  }

  close_running_instance();

  std::vector<std::string> failures;
  if (!deleted_or_absent(RegDeleteTreeW(HKEY_CURRENT_USER, utf8_to_wide(kUninstallKey).c_str())) ||
      !deleted_or_absent(RegDeleteTreeW(HKEY_CURRENT_USER, utf8_to_wide(kAppPathsKey).c_str())))
    failures.push_back("its registry entries");
  HKEY run = nullptr;
  LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, utf8_to_wide(kRunKey).c_str(), 0, KEY_SET_VALUE, &run);
  if (opened == ERROR_SUCCESS) {
    // Only this one value goes, never the key, unlike the two whole trees deleted above.
    if (!deleted_or_absent(RegDeleteValueW(run, L"Velka"))) failures.push_back("the start with Windows");
    RegCloseKey(run);
  }

  auto paths = current_install_paths();
  if (!paths) {
    failures.push_back("its program folder (the user's folders couldn't be found)");
  } else {
    if (!delete_file_or_absent(paths->start_menu_shortcut) || !delete_file_or_absent(paths->legacy_shortcut))
      failures.push_back("the Start menu shortcut");

    auto running = running_program_path();
    if (running && path_is_inside(paths->install_dir, wide_to_utf8(*running))) {
      // This process runs from the folder: a hidden cmd.exe removes it once
      // this process has ended.
      auto removal = delayed_folder_removal(paths->install_dir);
      std::wstring cmd = system_cmd_path();
      // Windows can't remove a folder that is some process's working directory, so cmd.exe gets
      // its own instead of inheriting this one's.
      std::wstring parent = utf8_to_wide(removal.working_dir);
      if (!start_process(cmd, L"\"" + cmd + L"\" " + utf8_to_wide(removal.parameters), CREATE_NO_WINDOW,
                         parent.c_str()))
        failures.push_back(paths->install_dir);
    } else {
      std::error_code ec;
      fs::path dir = path_from_utf8(paths->install_dir);
      // The check afterwards decides, not ec: a folder that was never there counts as removed.
      fs::remove_all(dir, ec);
      if (fs::exists(dir, ec)) failures.push_back(paths->install_dir);
    }
  }

  if (!failures.empty()) {
    std::string what;
    for (size_t i = 0; i < failures.size(); ++i) what += (i ? ", " : "") + failures[i];
    // Shown even with --quiet, like a failed install: the user must learn
    // that something of the program is still there.
    show_message("Halvoran couldn't be removed completely; still there: " + what + ".", MB_ICONERROR);
    return;
  }
  if (!quiet) show_message("Halvoran was removed.", MB_ICONINFORMATION);
}

}  // namespace velka
