#pragma once
// Where Today notes live.

#include <optional>
#include <string>

namespace velka {

// The configured folder when set, otherwise "Velka\Today" under the given
// Documents folder. Nothing is created.
std::string today_folder_from(const std::optional<std::string>& today_dir, const std::string& documents_dir);

// The same with the user's Documents folder (Windows only).
std::string today_folder_path(const std::optional<std::string>& today_dir);

}  // namespace velka
