#include "digest/saved_file.h"

#include <string>

#include "appfiles/paths.h"
#include "appfiles/state_file.h"
#include "digest/record_io.h"
#include "digest/record_tables.h"

namespace velka::digest {

std::filesystem::path digest_json_path() { return local_app_dir() / "digest.json"; }

Saved load_saved_digest(const std::filesystem::path& path) {
  return load_state_file(path, [](std::optional<std::string_view> text, bool* lost) {
    if (!text) return Saved{};
    json::Reader reader(*text);
    auto saved = read_record<Saved>(reader);
    // A record that lacks a key and holds one the file does not know in its
    // place is a damaged one, read with that key's default: the whole state
    // is fetched again instead.
    if (saved && reader.expect_end() && reader.doubtful_records() == 0) return std::move(*saved);
    *lost = true;
    return Saved{};
  });
}

Checked<void, FileError> save_saved_digest(const std::filesystem::path& path, const Saved& saved) {
  std::string text;
  text.reserve(128);
  write_saved_digest_json(saved, text);
  return write_file_atomic(path, text);
}

}  // namespace velka::digest
