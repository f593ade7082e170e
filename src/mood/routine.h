#pragma once
// The weekly routine of work blocks kept in the settings: seven lists of
// "HH:MM-HH:MM" texts, Monday first.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velka {

struct Routine {
  // mon, tue, wed, thu, fri, sat, sun
  std::array<std::vector<std::string>, 7> days;
  bool operator==(const Routine&) const = default;
};

inline constexpr std::array<std::string_view, 7> kRoutineDayKeys = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// An object of the seven optional day keys, each an array of strings; other
// keys are skipped, a day given twice or a non-string element fails.
json::Result<Routine> read_routine(json::Reader& reader);

// The object of the seven day keys (the writer sorts them where it sorts).
json::Value routine_to_json_value(const Routine& routine);
void write_routine_json(json::Writer& writer, const Routine& routine);

// The mood memory's seven routine lists: the day lists when the routine
// shapes playlists, else empty.
std::array<std::vector<std::string>, 7> routine_from_config(const Routine& routine, bool mood_routine);

}  // namespace velka
