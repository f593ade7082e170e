#include "base/file_io.h"

#include "base/utf.h"

namespace velka {

// Both directions go through our own converters: the standard library's
// throw on text they cannot convert (a file name holding a lone surrogate,
// a setting holding bytes that are not UTF-8), and a listing or a window
// procedure must never end the program over one name.

std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
  return std::filesystem::path(utf8_to_wide(utf8));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  return wide_to_utf8(path.native());
#else
  return path.native();
#endif
}

std::optional<std::string> path_to_exact_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& name = path.native();
  for (size_t i = 0; i < name.size(); ++i) {
    wchar_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      return std::nullopt;
  }
  return wide_to_utf8(name);
#else
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
#endif
}

}  // namespace velka
