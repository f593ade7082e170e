/*
 * Reads three small state files into plain containers. Each has a read function that parses bytes
 * already in memory and a load function that hands this reader to load_state_file along with the
 * path, so parsing can be used without touching the disk.
 */
#include "app/state_files.h"

#include "app/clip_record.h"
#include "appfiles/state_file.h"
#include "base/time.h"
#include "json/record_file.h"

namespace velka {

std::vector<std::string> read_warnings_off(std::optional<std::string_view> bytes, bool* lost) {
  // Without bytes, lost is not written, so a caller that passes it must set it first.
  return bytes ? json::records::read_text_list(*bytes, lost) : std::vector<std::string>{};
}

std::vector<std::string> load_warnings_off(const std::filesystem::path& path) {
  return load_state_file(path, read_warnings_off);
}

std::map<std::string, std::string> read_urgent_dismissed(std::optional<std::string_view> bytes, bool* lost) {
  return bytes ? json::records::read_text_map(*bytes, lost) : std::map<std::string, std::string>{};
}

std::map<std::string, std::string> load_urgent_dismissed(const std::filesystem::path& path) {
  return load_state_file(path, read_urgent_dismissed);
}

void drop_expired_dismissals(std::map<std::string, std::string>& dismissed, int64_t now_unix_seconds) {
  std::erase_if(dismissed, [&](const auto& entry) {
    auto when = parse_rfc3339(entry.second);
    // Fractions of a second are ignored: an entry for 10.9 s already goes when now is 10.
    return when && when->unix_seconds <= now_unix_seconds;
  });
}

std::vector<ClipItem> read_clipboard_items(std::optional<std::string_view> bytes, bool* lost) {
  return bytes ? json::records::read_record_file<ClipItem>(*bytes, {}, lost) : std::vector<ClipItem>{};
}

std::vector<ClipItem> load_clipboard_items(const std::filesystem::path& path) {
  return load_state_file(path, read_clipboard_items);
}

}  // namespace velka
