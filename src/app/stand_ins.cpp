/*
 * Finds and creates the two data folders of the program, and supplies a default-built
 * configuration and a log that drops its lines.
 */
#include "app/stand_ins.h"

#include "base/env.h"
#include "base/file_io.h"

namespace velka {

namespace {
std::filesystem::path app_dir(const char* var) {
  auto base = env_var_nonempty(var);
  if (!base) base = env_var_nonempty("USERPROFILE");
  std::filesystem::path dir = path_from_utf8(base.value_or(".")) / "Velka";
  std::error_code ec;
  // With the error code a failed creation does not throw; the path is returned whether or not the
  // folder exists.
  std::filesystem::create_directories(dir, ec);
  return dir;
}
}  // namespace

Config load_config() { return Config{}; }
std::filesystem::path roaming_app_dir() { return app_dir("APPDATA"); }
std::filesystem::path local_app_dir() { return app_dir("LOCALAPPDATA"); }
void append_log_line(std::string_view) {}

}  // namespace velka
