#pragma once
// The install's places and values, computed from the environment without
// touching the system, so the rules can be checked anywhere.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velka {

// Reads one environment variable (nothing when unset).
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// True for "C:\..." and "\\server\share..." (either slash).
bool is_absolute_windows_path(std::string_view path);

// base + "\" + tail, without doubling a trailing separator of base.
std::string join_windows_path(std::string_view base, std::string_view tail);

struct InstallPaths {
  std::string install_dir;         // ...\Programs\Velka
  std::string installed_exe;       // ...\Programs\Velka\Velka.exe
  std::string start_menu_shortcut; // ...\Start Menu\Programs\Halvoran.lnk
  std::string legacy_shortcut;     // ...\Start Menu\Programs\Velka.lnk
};

// Nothing when neither LOCALAPPDATA nor USERPROFILE (for the folder), or
// neither APPDATA nor USERPROFILE (for the shortcuts), holds an absolute
// path: an empty or relative variable never sends the install, or the
// uninstall's removal, to a folder relative to wherever the program was
// started from.
std::optional<InstallPaths> install_paths(const EnvLookup& env);

// The installed program between double quotes.
std::string quoted_program_path(std::string_view installed_exe);

struct RegValue {
  std::string name;  // empty: the key's default value
  std::variant<std::string, uint32_t> data;
};
struct RegKeyValues {
  std::string key;  // under HKEY_CURRENT_USER
  std::vector<RegValue> values;
};

inline constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velka";
inline constexpr const char* kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\velka.exe";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "Velka";

// The three keys the install writes, with their values in writing order.
// install_date is "%Y%m%d"; estimated_kib the install folder's size in KiB.
std::vector<RegKeyValues> install_registry_values(const InstallPaths& paths, std::string_view install_date,
                                                  uint32_t estimated_kib);

// One entry of a folder listing.
struct FolderEntry {
  bool is_dir = false;
  std::optional<uint64_t> size;  // none: it could not be read
};
// The sizes of the entries directly inside the folder (subfolders are not
// descended into, unreadable entries are skipped).
uint64_t folder_size(const std::vector<FolderEntry>& listing);

// True when file lies inside folder, compared component by component
// (ASCII case-insensitively, either slash).
bool path_is_inside(std::string_view folder, std::string_view file);

// The hidden cmd.exe command that removes the install folder once this
// process has ended. cmd.exe starts in the folder's parent and names the
// folder by its own last component ("Velka"), so no character of the
// user's path ("%", "&", "^", "!", ...) ever passes through a command
// parser: the path only travels as the new process's working folder.
struct DelayedRemoval {
  std::string working_dir;  // the install folder's parent
  std::string parameters;   // the cmd.exe command line after the program
};
DelayedRemoval delayed_folder_removal(std::string_view install_dir);

}  // namespace velka
