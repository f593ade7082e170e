/*
 * Finds the folders the program works in from environment variables, falling back step by step to
 * the current folder. The two app folders pass through a helper that creates them on the way out,
 * while the Claude folder is only named.
 */
#include "appfiles/paths.h"

#include <string>

#include "base/env.h"
#include "base/file_io.h"

namespace velka {

namespace {

std::filesystem::path base_of(const char* primary) {
  if (auto v = env_var_nonempty(primary)) return path_from_utf8(*v);
  if (auto v = env_var_nonempty("USERPROFILE")) return path_from_utf8(*v);
  return std::filesystem::path(".");
}

std::filesystem::path created(std::filesystem::path dir) {
  // The error code keeps a failure from throwing, and the path is returned either way.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

std::filesystem::path roaming_app_dir() { return created(base_of("APPDATA") / "Velka"); }

std::filesystem::path local_app_dir() { return created(base_of("LOCALAPPDATA") / "Velka"); }

std::filesystem::path claude_config_dir() {
  if (auto v = env_var_nonempty("CLAUDE_CONFIG_DIR")) return path_from_utf8(*v);
  if (auto v = env_var_nonempty("USERPROFILE")) return path_from_utf8(*v) / ".claude";
  return std::filesystem::path(".") / ".claude";
}

std::filesystem::path warnings_off_path() { return local_app_dir() / "warnings-off.json"; }

size_t remove_cut_writes_of_app_folders() {
  // When both variables are unset the two folders are the same one; the second pass then finds
  // nothing the first removed, so no file counts twice.
  return remove_stale_temp_files(roaming_app_dir()) + remove_stale_temp_files(local_app_dir());
}

}  // namespace velka
