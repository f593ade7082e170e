/*
 * Falls back to ./Documents when USERPROFILE yields no value, then applies the shared rule.
 */
#include "base/env.h"
#include "today/today_paths.h"

namespace velka {

std::string today_folder_path(const std::optional<std::string>& today_dir) {
  return today_folder_from(today_dir, env_var_nonempty("USERPROFILE").value_or(".") + "/Documents");
}

}  // namespace velka
