/*
 * Picks the Today folder by joining strings; an empty Documents folder gives the relative path
 * Velka\Today.
 */
#include "today/today_paths.h"

namespace velka {

std::string today_folder_from(const std::optional<std::string>& today_dir, const std::string& documents_dir) {
  if (today_dir) return *today_dir;
  std::string out = documents_dir;
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  return out + "Velka\\Today";
}

}  // namespace velka
