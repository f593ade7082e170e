#pragma once
// The centre's rule model as the settings file stores it: which source may
// take the centre of the ring, in what order, and what shows otherwise.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velka {

enum class CentreSource : uint8_t { Limit, Answer, Teams, Focus, Claude, Done, Next, Music };
inline constexpr size_t kCentreSourceCount = 8;

// "limit", "answer", ... as every JSON form names them.
std::string_view centre_source_json_name(CentreSource source);
std::optional<CentreSource> centre_source_from_json_name(std::string_view name);
// The highest option index of each source.
uint8_t centre_source_max_option(CentreSource source);

struct Rule {
  bool on = true;
  CentreSource source = CentreSource::Limit;
  uint8_t option = 0;
  bool operator==(const Rule&) const = default;
};

struct Rules {
  std::vector<Rule> rules;
  uint8_t otherwise = 0;  // 0 nothing, 1 the day of the month
  bool operator==(const Rules&) const = default;
};

struct SavedSet {
  std::string name;
  Rules rules;
  bool operator==(const SavedSet&) const = default;
};

// Every source in order, on, option 0; otherwise 0.
Rules default_centre_rules();

// One rule per source (the first of each kept), missing sources appended,
// options clamped to their source, otherwise 0 or 1.
Rules normalise_centre_rules(Rules rules);

// Readers for the settings file: a Rules object (or an array of at most
// rules and otherwise), and the saved-set list.
json::Result<Rules> read_centre_rules_record(json::Reader& reader);
json::Result<std::vector<SavedSet>> read_centre_saved_set(json::Reader& reader);

// The value a one-key rewrite stores (its keys are sorted when written).
json::Value centre_rules_to_json_value(const Rules& rules);
json::Value centre_saved_sets_to_json_value(const std::vector<SavedSet>& sets);
// The rules in declaration order ("rules", "otherwise"; "source", "on",
// "option"), as the full default settings file lays them out.
void write_centre_rules_json(json::Writer& writer, const Rules& rules);
// The saved sets in the same order: "name", then "rules".
void write_centre_saved_sets_json(json::Writer& writer, const std::vector<SavedSet>& sets);

}  // namespace velka
