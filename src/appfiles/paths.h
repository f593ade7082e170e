#pragma once
// The program's per-user folders, computed afresh from the environment on
// every call (a changed variable or a deleted folder takes effect at once).

#include <cstddef>
#include <filesystem>

namespace velka {

// APPDATA, else USERPROFILE, else the current folder; joined with "Velka"
// and created (a failure to create it is ignored).
std::filesystem::path roaming_app_dir();
// LOCALAPPDATA, else USERPROFILE, else the current folder; "Velka"; created.
std::filesystem::path local_app_dir();
// CLAUDE_CONFIG_DIR as it stands, else USERPROFILE (or the current folder)
// joined with ".claude". Nothing is created.
std::filesystem::path claude_config_dir();
// local_app_dir() / "warnings-off.json"
std::filesystem::path warnings_off_path();

// Deletes the temporary files of writes cut short in both app folders; run
// at start-up before anything of this run writes there. Returns how many.
size_t remove_cut_writes_of_app_folders();

}  // namespace velka
