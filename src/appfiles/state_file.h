#pragma once
// The one way the files the program keeps its state in (clipboard.json,
// mood_history.json, limits.json, usage-index.json, digest.json,
// urgent-dismissed.json, warnings-off.json) are read back at start-up.
//
// - A UTF-8 byte-order mark before the text is read past: an editor's "UTF-8
//   with BOM" and Windows PowerShell 5.1's `Set-Content -Encoding UTF8` put
//   one before a file the program wrote without it.
// - What the reader could not take whole is damage: the file as it was is
//   set aside (keep_aside) before the next save replaces it, and the log says
//   once where it went. A folder where the file belongs is logged once too.
// - No file, or one that cannot be read, gives the reader nothing, silently.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

// The text of a state file's bytes: all of them but a leading byte-order mark.
std::string_view state_text(std::string_view bytes);

// The bytes of the file, or nothing when there is none or it does not read
// (a folder in its place is logged).
std::optional<std::string> read_state_bytes(const std::filesystem::path& path);

// Keeps the damaged bytes of the file aside and logs where they went (or
// that they could not be kept).
void set_damaged_aside(const std::filesystem::path& path, std::string_view bytes);

// Reads the file through `read(text, &lost)`, text being none when there is
// no file; a `read` that sets `lost` left something of the file behind, and
// the file is set aside. Returns what `read` returns.
template <class Read>
auto load_state_file(const std::filesystem::path& path, Read&& read) {
  const std::optional<std::string> bytes = read_state_bytes(path);
  bool lost = false;
  auto value = read(bytes ? std::optional<std::string_view>(state_text(*bytes)) : std::nullopt, &lost);
  if (lost && bytes && !bytes->empty()) set_damaged_aside(path, *bytes);
  return value;
}

}  // namespace velka
