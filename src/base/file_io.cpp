/*
 * Converts paths to and from UTF-8, clears out leftover temporary files and keeps copies of
 * damaged files. The exact conversion guards the folder listings: a name that would change on the
 * way through is skipped, so no file is deleted or compared under a name it does not have. Copies
 * are written through write_new_file, whose refusal to replace a file drives the search for a free
 * name.
 */
#include "base/file_io.h"

#include "base/time.h"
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
    // A high surrogate directly followed by a low one is a valid pair, and both units are stepped
    // over; a surrogate met in any other position has no UTF-8 form.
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

namespace {

// "<name>.tmp-<digits>-<digits>": the process id, or nothing for another name.
std::optional<uint64_t> temp_file_owner(std::string_view name) {
  // Searches from the end, so a target whose own name holds ".tmp-" still splits at the last one.
  // For "a.json.tmp-412-7" the rest is "412-7", the dash is at 3 and the result is 412.
  size_t at = name.rfind(".tmp-");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view rest = name.substr(at + 5);
  size_t dash = rest.find('-');
  // Both numbers must be present, and the first has at most 10 digits, enough for any 32-bit id
  // and too few to overflow the 64-bit sum.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size() || dash > 10) return std::nullopt;
  uint64_t pid = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i == dash) continue;
    // A second dash fails here too, since only the first one is skipped.
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    if (i < dash) pid = pid * 10 + static_cast<uint64_t>(rest[i] - '0');
  }
  return pid;
}

}  // namespace

size_t remove_stale_temp_files(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view target)>& ours) {
  size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    auto name = path_to_exact_utf8(it->path().filename());
    if (!name) continue;
    auto owner = temp_file_owner(*name);
    if (!owner) continue;
    if (ours && !ours(std::string_view(*name).substr(0, name->rfind(".tmp-")))) continue;
    std::error_code type_ec;
    // A folder that happens to carry such a name is left alone.
    if (!it->is_regular_file(type_ec)) continue;
    std::error_code remove_ec;
    if (std::filesystem::remove(it->path(), remove_ec)) ++removed;
  }
  return removed;
}

std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path, std::string_view bytes) {
  const auto name = path_to_exact_utf8(path.filename());
  if (!name) return std::nullopt;
  const std::string first = *name + ".bad";
  std::error_code ec;
  // A bare file name has an empty parent, which cannot be listed, so the current folder stands in.
  // If the listing fails, the search for an equal copy is skipped and a new copy is still tried.
  std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto kept = path_to_exact_utf8(it->path().filename());
    if (!kept || !(*kept == first || kept->starts_with(first + "-"))) continue;
    // The same damage met at every start thus yields one copy, not one per start.
    if (auto held = read_whole_file(it->path()); held && *held == bytes) return it->path();
  }
  const std::string stamped = first + "-" + format_time("%Y%m%d-%H%M%S", utc_time(now_unix_seconds()));
  for (int n = 0; n < 100; ++n) {
    // For limits.json the names tried are limits.json.bad, then that with the time stamp, then the
    // stamped one with -2, -3 and so on up to -99.
    const std::string aside = n == 0 ? first : n == 1 ? stamped : stamped + "-" + std::to_string(n);
    const std::filesystem::path to = path.parent_path() / path_from_utf8(aside);
    if (write_new_file(to, bytes)) return to;
    // Anything but a name already taken ends the search.
    std::error_code exists_ec;
    if (!std::filesystem::exists(to, exists_ec)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velka
