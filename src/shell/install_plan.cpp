/*
 * Works out where the install goes, what it registers and how its folder is later removed, all as
 * plain strings and structs. The environment comes in through a lookup function. install_paths is
 * the starting point: its result feeds install_registry_values, and its install_dir is the kind of
 * path delayed_folder_removal expects. Paths are handled purely as text, with either slash
 * accepted as a separator.
 */
#include "shell/install_plan.h"

namespace velka {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Only A to Z change. Other bytes pass through, so accented letters in UTF-8 match only when their
// bytes are identical.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::string> absolute_var(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  // An empty or relative value counts as unset, which lets install_paths fall back to the profile
  // folder.
  if (!value || value->empty() || !is_absolute_windows_path(*value)) return std::nullopt;
  return value;
}

// The parts are views into path, so its text must outlive them. Runs of separators count as one:
// "C:\a//b\" gives "C:", "a" and "b".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_sep(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !is_sep(path[i])) ++i;
    // After a trailing separator there is nothing left to take, and no empty part is added.
    if (i > start) parts.push_back(path.substr(start, i - start));
  }
  return parts;
}

bool same_component(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

bool is_absolute_windows_path(std::string_view path) {
  // The separator after the colon is required: "C:dir" depends on the drive's current folder and
  // is refused.
  if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && is_sep(path[2]))
    return true;
  if (path.size() >= 3 && is_sep(path[0]) && is_sep(path[1]) && !is_sep(path[2])) return true;
  return false;
}

std::string join_windows_path(std::string_view base, std::string_view tail) {
  std::string out(base);
  // An empty base gets no separator, so the result is the tail alone; "C:\" and "x" give "C:\x".
  if (!out.empty() && !is_sep(out.back())) out += '\\';
  out += tail;
  return out;
}

std::optional<InstallPaths> install_paths(const EnvLookup& env) {
  auto profile = absolute_var(env, "USERPROFILE");
  auto local = absolute_var(env, "LOCALAPPDATA");
  auto roaming = absolute_var(env, "APPDATA");
  // With only USERPROFILE set to "D:\p", the program goes to "D:\p\Programs\Velka".
  if (!local) local = profile;
  if (!roaming) roaming = profile;
  if (!local || !roaming) return std::nullopt;
  InstallPaths paths;
  paths.install_dir = join_windows_path(*local, "Programs\\Velka");
  paths.installed_exe = join_windows_path(paths.install_dir, "Velka.exe");
  std::string programs = join_windows_path(*roaming, "Microsoft\\Windows\\Start Menu\\Programs");
  paths.start_menu_shortcut = join_windows_path(programs, "Halvoran.lnk");
  paths.legacy_shortcut = join_windows_path(programs, "Velka.lnk");
  return paths;
}

std::string quoted_program_path(std::string_view installed_exe) {
  std::string quoted;
  quoted.reserve(installed_exe.size() + 2);
  quoted += '"';
  quoted += installed_exe;
  quoted += '"';
  return quoted;
}

std::vector<RegKeyValues> install_registry_values(const InstallPaths& paths, std::string_view install_date,
                                                  uint32_t estimated_kib) {
  // Without the quotes, a space in the path could end the program name early when Windows runs the
  // command.
  std::string quoted = quoted_program_path(paths.installed_exe);
  std::vector<RegKeyValues> keys;
  // The ",0" after the icon path selects the first icon in the program file.
  keys.push_back({kUninstallKey,
                  {
                      {"DisplayName", std::string("Halvoran")},
                      {"DisplayVersion", std::string("0.1.0")},
                      {"Publisher", std::string("Halvoran")},
                      {"DisplayIcon", paths.installed_exe + ",0"},
                      {"InstallLocation", paths.install_dir},
                      {"InstallDate", std::string(install_date)},
                      {"UninstallString", quoted + " --uninstall"},
                      {"QuietUninstallString", quoted + " --uninstall --quiet"},
                      {"EstimatedSize", estimated_kib},
                      {"NoModify", uint32_t{1}},
                      {"NoRepair", uint32_t{1}},
                  }});
  keys.push_back({kAppPathsKey, {{"", paths.installed_exe}, {"Path", paths.install_dir}}});
  // Other programs keep their values in the Run key too; only the value named kRunValue belongs to
  // this one.
  keys.push_back({kRunKey, {{kRunValue, quoted}}});
  return keys;
}

uint64_t folder_size(const std::vector<FolderEntry>& listing) {
  uint64_t total = 0;
  for (const auto& entry : listing)
    if (!entry.is_dir && entry.size) total += *entry.size;
  return total;
}

bool path_is_inside(std::string_view folder, std::string_view file) {
  auto outer = components(folder);
  auto inner = components(file);
  // The file needs at least one component more than the folder, so a folder is not inside itself.
  // An empty folder path contains nothing.
  if (outer.empty() || inner.size() <= outer.size()) return false;
  // Whole components are compared, so "C:\App" does not contain "C:\Apple\x.exe", as a plain
  // prefix test would claim.
  for (size_t i = 0; i < outer.size(); ++i)
    if (!same_component(outer[i], inner[i])) return false;
  return true;
}

// Trailing separators are dropped first, or the last component would come out empty; a root such
// as "C:\" keeps its own. "D:\p\Programs\Velka\" then gives the working folder "D:\p\Programs" and
// the name "Velka".
DelayedRemoval delayed_folder_removal(std::string_view install_dir) {
  while (install_dir.size() > 3 && is_sep(install_dir.back())) install_dir.remove_suffix(1);
  size_t cut = install_dir.find_last_of("\\/");
  DelayedRemoval removal;
  removal.working_dir = std::string(install_dir.substr(0, cut == std::string_view::npos ? 0 : cut));
  // For "C:\Velka" the cut leaves "C:", which means the drive's current folder; the added
  // separator makes it the root.
  if (removal.working_dir.size() == 2 && removal.working_dir[1] == ':') removal.working_dir += '\\';
  std::string_view name = cut == std::string_view::npos ? install_dir : install_dir.substr(cut + 1);
  // /d: no AutoRun commands; /v:off: "!" is never special. ping waits about
  // two seconds so that this process has ended before the folder goes.
  removal.parameters = "/d /v:off /c ping 127.0.0.1 -n 3 > nul & rmdir /s /q \"";
  // The quotes keep a name with spaces in one piece for rmdir.
  removal.parameters += name;
  removal.parameters += '"';
  return removal;
}

}  // namespace velka
