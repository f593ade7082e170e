#pragma once
// Readers of the state files read once while the App is built. Each fails
// soft: a missing, unreadable, malformed or wrongly shaped file gives the
// empty value, silently, and the file is left as it is. A key given twice in
// an object keeps its later value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/island_types.h"

namespace velka {

// warnings-off.json: one JSON array of strings.
std::vector<std::string> read_warnings_off(std::optional<std::string_view> bytes);

// urgent-dismissed.json: an object from alert id to a date-time text.
std::map<std::string, std::string> read_urgent_dismissed(std::optional<std::string_view> bytes);

// Drops the entries whose value is an RFC 3339 time not later than now;
// values that are not such a time stay.
void drop_expired_dismissals(std::map<std::string, std::string>& dismissed, int64_t now_unix_seconds);

// clipboard.json: an array of {"kind", "text", "at", "pinned"?} objects.
std::vector<ClipItem> read_clipboard_items(std::optional<std::string_view> bytes);

}  // namespace velka
