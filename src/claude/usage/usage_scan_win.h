#pragma once
// Windows-only helpers of the usage scan, exposed for the tests.

#include <filesystem>
#include <string>
#include <string_view>

namespace velka::usage {

// A change notification may name a file or folder by its short (8.3) name;
// the index keys logs by their long names, so every short component of the
// name (relative to `folder`) is replaced by its long form where it still
// exists.
std::wstring long_relative_name(const std::filesystem::path& folder, std::wstring_view relative);

}  // namespace velka::usage
