#include "digest/saved_file.h"

#include <string>

#include "appfiles/paths.h"
#include "digest/record_io.h"

namespace velka::digest {

std::filesystem::path digest_json_path() { return local_app_dir() / "digest.json"; }

Saved load_saved_digest(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return {};
  auto saved = read_saved_digest(*bytes);
  if (!saved) return {};
  return std::move(*saved);
}

Checked<void, FileError> save_saved_digest(const std::filesystem::path& path, const Saved& saved) {
  std::string text;
  text.reserve(128);
  write_saved_digest_json(saved, text);
  return write_file_atomic(path, text);
}

}  // namespace velka::digest
