#include <windows.h>
#include <shlobj.h>

#include "base/env.h"
#include "base/utf.h"
#include "today/today_paths.h"

namespace velka {

std::string today_folder_path(const std::optional<std::string>& today_dir) {
  std::string documents;
  wchar_t* path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) documents = wide_to_utf8(path);
  if (path) CoTaskMemFree(path);
  // Without the known folder, Documents under the profile (or here).
  if (documents.empty()) documents = env_var_nonempty("USERPROFILE").value_or(".") + "\\Documents";
  return today_folder_from(today_dir, documents);
}

}  // namespace velka
