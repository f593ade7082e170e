#pragma once
// The weekly routine of work blocks kept in the settings: seven lists of
// "HH:MM-HH:MM" texts, Monday first. Every question parses the texts afresh;
// a text that does not parse is simply no slot.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velka {

using RoutineDays = std::array<std::vector<std::string>, 7>;

struct Routine {
  // mon, tue, wed, thu, fri, sat, sun
  RoutineDays days;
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
RoutineDays routine_from_config(const Routine& routine, bool mood_routine);

// "H:M" with up to 24 hours and 59 minutes, each a run of digits that may
// start with one "+", white space around the whole allowed: minutes of the day.
std::optional<uint16_t> parse_clock_minutes(std::string_view text);

// Minutes of the day; start < end, end exclusive (up to 1499).
struct RoutineSlot {
  uint16_t start = 0;
  uint16_t end = 0;
  bool operator==(const RoutineSlot&) const = default;
};

// Where a moment lies in its weekday's routine.
struct RoutineSpot {
  enum class Kind : uint8_t { InSlot, StartsSoon, JustEnded, Free };
  Kind kind = Kind::Free;
  uint16_t start = 0;  // InSlot, StartsSoon
  uint16_t end = 0;    // InSlot, JustEnded
  bool operator==(const RoutineSpot&) const = default;
};

// The slots of weekday (day mod 7), sorted by start then end.
std::vector<RoutineSlot> routine_day_slots(const RoutineDays& days, uint8_t day);
// Only the moment's own weekday counts. `when` is a packed When.
RoutineSpot routine_spot_at(const RoutineDays& days, uint32_t when);
// No weekday has a single valid slot.
bool routine_is_empty(const RoutineDays& days);

}  // namespace velka
