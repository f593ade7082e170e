#pragma once
// The centre's rule model: which source may take the centre of the ring, in
// what order, and what shows otherwise; how the rules are evaluated against
// the facts of the moment, and the forms the settings file stores them in.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velka {

enum class CentreSource : uint8_t { Limit, Answer, Teams, Focus, Claude, Done, Next, Music };
inline constexpr size_t kCentreSourceCount = 8;
// The source byte of the "otherwise" result where a byte stands for a source.
inline constexpr uint8_t kOtherwiseSource = 8;

// "limit", "answer", ... as every JSON form names them.
std::string_view centre_source_json_name(CentreSource source);
std::optional<CentreSource> centre_source_from_json_name(std::string_view name);
// "Limit", "Answer", ...: the names of debug texts.
std::string_view centre_source_debug_name(CentreSource source);
// "5-hour limit", "Chat answer", ...: the settings rows and the prompt.
std::string_view centre_source_label(CentreSource source);
// The option labels; a rule's option indexes this list.
std::span<const std::string_view> centre_source_options(CentreSource source);
// One sentence on the source, for the assistant's prompt and the editor.
std::string_view centre_source_prompt_text(CentreSource source);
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

// What the centre shows.
struct CentreContent {
  enum class Kind : uint8_t { Empty, Number, Dot, Icon, Cover } kind = Kind::Empty;
  std::string text;  // Number only: digits, or digits and "h"
  friend bool operator==(const CentreContent&, const CentreContent&) = default;
};

// The result of an evaluation: the content and the source of the rule that
// won (none: the otherwise value produced it).
struct Shown {
  std::optional<CentreSource> source;
  CentreContent what;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The source as a byte, 8 for the otherwise value.
inline uint8_t shown_source_byte(const Shown& shown) {
  return shown.source ? static_cast<uint8_t>(*shown.source) : kOtherwiseSource;
}

// The plain facts the rules test, condensed from the App anew for every
// evaluation (app/centre_snapshot.h builds it).
struct CentreSnapshot {
  std::optional<uint64_t> focus_left;          // whole seconds
  std::optional<uint64_t> claude_working;      // whole seconds of the chosen session's turn
  std::optional<uint64_t> next_block_minutes;  // rounded up
  std::optional<float> limit_percent;          // the five-hour limit
  uint64_t live_sessions = 0;
  uint32_t day = 1;  // local day of the month
  bool answering = false;
  bool unread_answer = false;
  bool teams = false;
  bool done = false;
  bool music_playing = false;
  bool cover = false;
  friend bool operator==(const CentreSnapshot&, const CentreSnapshot&) = default;
};

// Every source in order, on, option 0; otherwise 0.
Rules default_centre_rules();

// One rule per source (the first of each kept), missing sources appended,
// options clamped to their source, otherwise 0 or 1.
Rules normalise_centre_rules(Rules rules);

// A minute count as the centre shows it: below 100 the number, else whole
// hours (at most 9) and "h".
std::string minutes_text(uint64_t minutes);

// The first rule that is on and applies wins; else the day of the month
// (otherwise 1) or nothing.
Shown evaluate_centre_rules(const Rules& rules, const CentreSnapshot& snapshot);
// One rule's content now, or nothing when it does not apply.
std::optional<CentreContent> evaluate_centre_rule(CentreSource source, uint8_t option, const CentreSnapshot& snapshot);
// What the rule would show if it applied: the facts that make it apply are
// forced (sample values where the real ones are absent).
Shown preview_centre_rule(CentreSource source, uint8_t option, const CentreSnapshot& snapshot);

// "Empty", "Number(\"12\")", ...; "Shown { source: Some(Limit), what: ... }".
std::string centre_content_debug_text(const CentreContent& what);
std::string shown_debug_text(const Shown& shown);

// Readers for the settings file: a Rules object (or an array of at most
// rules and otherwise), one rule, and the saved-set list. Every failure
// fails the whole value being read.
json::Result<Rules> read_centre_rules_record(json::Reader& reader);
json::Result<Rule> read_centre_rule(json::Reader& reader);
json::Result<std::vector<SavedSet>> read_centre_saved_set(json::Reader& reader);
// A source from its exact JSON name; anything else is an error.
json::Result<CentreSource> read_centre_source(json::Reader& reader);

// The compact text of the assistant's prompt, keys in declaration order:
// {"rules":[{"source":"limit","on":true,"option":0},...],"otherwise":0}.
std::string centre_rules_to_json_text(const Rules& rules);
// The value a one-key rewrite stores (its keys are sorted when written).
json::Value centre_rules_to_json_value(const Rules& rules);
json::Value centre_saved_sets_to_json_value(const std::vector<SavedSet>& sets);
// The rules in declaration order ("rules", "otherwise"; "source", "on",
// "option"), as the full default settings file lays them out.
void write_centre_rules_json(json::Writer& writer, const Rules& rules);
// The saved sets in the same order: "name", then "rules".
void write_centre_saved_sets_json(json::Writer& writer, const std::vector<SavedSet>& sets);

}  // namespace velka
