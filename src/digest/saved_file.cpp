#include "digest/saved_file.h"

#include <string>

#include "appfiles/paths.h"
#include "appfiles/state_file.h"
#include "digest/record_io.h"
#include "digest/record_tables.h"
#include "json/record_form.h"

namespace velka::digest {

std::filesystem::path digest_json_path() { return local_app_dir() / "digest.json"; }

Saved load_saved_digest(const std::filesystem::path& path) {
  return load_state_file(path, [](std::optional<std::string_view> text, bool* lost) {
    if (!text) return Saved{};
    auto saved = read_saved_digest(*text);
    // A record that lacks a key the writer writes is a damaged one, read
    // with that key's default: the whole state is fetched again instead.
    if (saved) {
      auto value = json::parse(*text, {.duplicates = json::Duplicates::LastWins});
      if (value && json::engine::in_form<Saved>(*value, json::engine::Form::Holds)) return std::move(*saved);
    }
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
