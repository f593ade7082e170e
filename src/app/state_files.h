#pragma once
// Readers of the state files read once while the App is built. Each fails
// soft: a missing, unreadable or wrongly shaped file gives the empty value,
// silently. A key given twice in an object keeps its later value.
//
// Each keeps what does read, as every state file of records is read
// (json/record_file.h): an entry that does not is skipped, as unknown keys
// are, and past damage every entry that reads whole where the file's
// entries stand is taken back, in any layout a whole file may have. They say through
// `lost` when they left something behind; their loaders read the file as
// every state file is read (appfiles/state_file.h: a byte-order mark read
// past, a damaged file set aside and logged before the next save replaces
// it).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "island/island_types.h"

namespace velka {

// warnings-off.json: one JSON array of strings.
std::vector<std::string> read_warnings_off(std::optional<std::string_view> bytes, bool* lost = nullptr);
std::vector<std::string> load_warnings_off(const std::filesystem::path& path);

// urgent-dismissed.json: an object from alert id to a date-time text.
std::map<std::string, std::string> read_urgent_dismissed(std::optional<std::string_view> bytes,
                                                         bool* lost = nullptr);
std::map<std::string, std::string> load_urgent_dismissed(const std::filesystem::path& path);

// Drops the entries whose value is an RFC 3339 time not later than now;
// values that are not such a time stay.
void drop_expired_dismissals(std::map<std::string, std::string>& dismissed, int64_t now_unix_seconds);

// clipboard.json: an array of {"kind", "text", "at", "pinned"} objects
// (app/clip_record.h), read as the mood history's records are: the texts
// are the user's, and damage anywhere must cost no entry but the one it is
// in, nor invent one.
std::vector<ClipItem> read_clipboard_items(std::optional<std::string_view> bytes, bool* lost = nullptr);
std::vector<ClipItem> load_clipboard_items(const std::filesystem::path& path);

}  // namespace velka
