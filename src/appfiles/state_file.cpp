/*
 * Holds the steps that loading a state file is built from: fetch the raw bytes, skip a leading
 * mark, and preserve the raw bytes when the reader reports a loss. Problems end up in the log, not
 * with the caller.
 */
#include "appfiles/state_file.h"

#include "appfiles/log.h"
#include "base/file_io.h"

namespace velka {

std::string_view state_text(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

std::optional<std::string> read_state_bytes(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (bytes) return std::move(*bytes);
  // A missing file is the normal first start, so the folder check runs only for other failures.
  if (!bytes.error().not_found) (void)log_if_folder(path);  // any other failure stays silent
  return std::nullopt;
}

void set_damaged_aside(const std::filesystem::path& path, std::string_view bytes) {
  const std::string file = path_to_utf8(path);
  if (auto aside = keep_aside(path, bytes))
    append_log_line("state: " + file + " is damaged: what of it reads whole is kept, and the file as it was is set aside as " +
                    path_to_utf8(*aside));
  else
    append_log_line("state: " + file + " is damaged and could not be set aside: the next save of it replaces it");
}

}  // namespace velka
