#include "base/env.h"
#include "base/file_io.h"
#include "claude/usage/usage_index.h"

namespace velka::usage {

namespace {
// Placeholder until the shared folder lookup lands.
std::filesystem::path app_folder() {
  auto base = env_var_nonempty("LOCALAPPDATA");
  if (!base) base = env_var_nonempty("USERPROFILE");
  std::filesystem::path dir = path_from_utf8(base.value_or(".")) / "Velka";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}
}  // namespace

Index load_usage_index() { return load_usage_index_from(app_folder()); }
void write_usage_index(const Index& index) { write_usage_index_to(app_folder(), index); }

}  // namespace velka::usage
