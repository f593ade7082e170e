#include "mood/routine.h"

namespace velka {

json::Result<Routine> read_routine(json::Reader& r) {
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  Routine routine;
  bool seen[7] = {};
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    size_t day = kRoutineDayKeys.size();
    for (size_t i = 0; i < kRoutineDayKeys.size(); ++i)
      if (kRoutineDayKeys[i] == **key) day = i;
    if (day == kRoutineDayKeys.size()) {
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

std::array<std::vector<std::string>, 7> routine_from_config(const Routine& routine, bool mood_routine) {
  if (!mood_routine) return {};
  return routine.days;
}

}  // namespace velka
