/*
 * Reads and writes the weekly work blocks as JSON and tells where a moment falls among them. The
 * blocks stay plain texts in the routine; routine_day_slots parses and sorts one day of them
 * whenever it is asked, and both queries at the end go through it, so they agree on which blocks
 * are valid. A text that doesn't parse is therefore kept on reading and writing, and merely
 * ignored by the queries.
 */
#include "mood/routine.h"

#include <algorithm>

#include "ucd/ucd.h"

namespace velka {

json::Result<Routine> read_routine(json::Reader& r) {
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  Routine routine;
  bool seen[7] = {};
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    // The table size stands for a key that is no day.
    size_t day = kRoutineDayKeys.size();
    for (size_t i = 0; i < kRoutineDayKeys.size(); ++i)
      if (kRoutineDayKeys[i] == **key) day = i;
    if (day == kRoutineDayKeys.size()) {
      // The value has to be consumed even when unwanted, or the reader would not stand at the next
      // key.
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      continue;
    }
    if (seen[day]) return std::unexpected(r.error_here("duplicate field `" + **key + "`"));
    seen[day] = true;
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    for (;;) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      auto text = r.read_string();
      if (!text) return std::unexpected(text.error());
      routine.days[day].push_back(std::move(*text));
    }
  }
  return routine;
}

// Each of the seven days is written, an empty one as an empty list.
json::Value routine_to_json_value(const Routine& routine) {
  json::Value v{json::Object{}};
  for (size_t i = 0; i < kRoutineDayKeys.size(); ++i) {
    json::Array list;
    for (const std::string& s : routine.days[i]) list.emplace_back(s);
    v.set(kRoutineDayKeys[i], std::move(list));
  }
  return v;
}

void write_routine_json(json::Writer& w, const Routine& routine) { w.value(routine_to_json_value(routine)); }

// Switched off, it gives days without blocks, for which routine_is_empty is true.
RoutineDays routine_from_config(const Routine& routine, bool mood_routine) {
  if (!mood_routine) return {};
  return routine.days;
}

namespace {

std::optional<uint16_t> parse_clock_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so v never exceeds 655359 and can't overflow 32 bits however long
    // the text is.
    if (v > UINT16_MAX) return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

}  // namespace

// Hour 24 is accepted so that a block can end at midnight: "24:00" gives 1440. White space is
// allowed around the whole time but not beside the colon.
std::optional<uint16_t> parse_clock_minutes(std::string_view text) {
  text = ucd::trim_white_space(text);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = parse_clock_number(text.substr(0, colon));
  auto minutes = parse_clock_number(text.substr(colon + 1));
  if (!hours || !minutes || *hours > 24 || *minutes > 59) return std::nullopt;
  return static_cast<uint16_t>(*hours * 60 + *minutes);
}

// "09:00-12:30" becomes 540 to 750. The start must be below the end, so a block across midnight
// such as "22:00-02:00" gives no slot.
std::vector<RoutineSlot> routine_day_slots(const RoutineDays& days, uint8_t day) {
  std::vector<RoutineSlot> slots;
  for (const std::string& text : days[day % 7]) {
    size_t dash = text.find('-');
    if (dash == std::string::npos) continue;
    auto start = parse_clock_minutes(std::string_view(text).substr(0, dash));
    auto end = parse_clock_minutes(std::string_view(text).substr(dash + 1));
    if (start && end && *start < *end) slots.push_back({*start, *end});
  }
  std::stable_sort(slots.begin(), slots.end(), [](const RoutineSlot& a, const RoutineSlot& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  return slots;
}

// The order of the loops sets the priority. A block's end is exclusive: at 12:00 a 09:00 to 12:00
// block has just ended. Between that block and one at 12:45, 12:20 counts as StartsSoon, not
// JustEnded. Both windows reach 60 minutes, inclusive, and only the moment's own day is searched.
RoutineSpot routine_spot_at(const RoutineDays& days, uint32_t when) {
  const uint32_t day = when & 0xff, hour = (when >> 8) & 0xff, minute = (when >> 16) & 0xff;
  const uint32_t t = hour * 60 + minute;
  const auto slots = routine_day_slots(days, static_cast<uint8_t>(day));
  for (const RoutineSlot& s : slots)
    if (s.start <= t && t < s.end) return {RoutineSpot::Kind::InSlot, s.start, s.end};
  for (const RoutineSlot& s : slots)
    if (t < s.start && s.start <= t + 60) return {RoutineSpot::Kind::StartsSoon, s.start, 0};
  for (auto it = slots.rbegin(); it != slots.rend(); ++it)
    if (it->end <= t && t <= it->end + 60u) return {RoutineSpot::Kind::JustEnded, 0, it->end};
  return {};
}

bool routine_is_empty(const RoutineDays& days) {
  for (uint8_t d = 0; d < 7; ++d)
    if (!routine_day_slots(days, d).empty()) return false;
  return true;
}

}  // namespace velka
