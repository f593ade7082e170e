/*
 * Holds the table of centre sources, decides what the centre shows and converts rules to and from
 * JSON. A source's enum value is its index in kSources, and names, labels, option limits and
 * default order all come from there. The readers check JSON types and required keys but leave
 * duplicate sources and too-high options in place, so their result needs normalise_centre_rules
 * before evaluation. evaluate_centre_rules then walks the list in order and asks
 * evaluate_centre_rule about each rule that is on, until one yields content. The preview takes the
 * same path with altered facts, so it cannot drift from the real display.
 */
#include "centre/rules.h"

#include <algorithm>
#include <cmath>

namespace velka {

namespace {

// One row of kSources. option_count says how many of the three option slots are filled; it must be
// at least 1, or centre_source_max_option would wrap round to 255.
struct SourceInfo {
  std::string_view json_name, debug_name, label;
  std::array<std::string_view, 3> options;
  uint8_t option_count;
  std::string_view prompt_text;
};

// Rows must stand in the order of CentreSource, since info() indexes by the enum value. Changing a
// json_name makes stored rules with the old name unreadable.
constexpr std::array<SourceInfo, kCentreSourceCount> kSources = {{
    {"limit", "Limit", "5-hour limit", {"Over 90%", "Over 75%", "Always"}, 3,
     "How much of Claude's 5-hour window is used, as a percentage. Set how high it must be before it takes the "
     "centre."},
    {"answer", "Answer", "Chat answer", {"Dot", "Icon"}, 2,
     "The quick chat is answering out of sight, or has an answer you haven't read."},
    {"teams", "Teams", "Brief", {"Dot", "Icon"}, 2,
     "An important Brief, Brimcott's summary of your Teams chats every 10 minutes, that you haven't opened."},
    {"focus", "Focus", "Focus timer", {"Minutes", "Icon"}, 2,
     "A focus session is running: the minutes left, or a ring that drains."},
    {"claude", "Claude", "Claude working", {"Mark", "Sessions", "Minutes"}, 3,
     "Claude Code is working: its mark turning, how many sessions, or how long it has been at it."},
    {"done", "Done", "Claude finished", {"Check"}, 1, "A Claude turn or a focus session has just finished."},
    {"next", "Next", "Next block", {"Within 15 min", "Within 1 hour"}, 2,
     "The next homework block from Tesselwick is about to start: the minutes until it does."},
    {"music", "Music", "Music", {"Cover", "Note"}, 2,
     "Something is playing: its cover turning like a record, or a note."},
}};

// The remainder keeps an out-of-range enum value inside the table: 8 reads as row 0.
const SourceInfo& info(CentreSource source) { return kSources[static_cast<size_t>(source) % kCentreSourceCount]; }

// Rejects 256 and above instead of letting the cast wrap 256 to 0. The offset is taken before the
// read so that the error points back to the value and not past it.
json::Result<uint8_t> read_u8(json::Reader& r) {
  size_t at = r.offset();
  auto v = r.read_u32();
  if (!v) return std::unexpected(v.error());
  if (*v > 255)
    return std::unexpected(r.error_at(at, "invalid value: integer `" + std::to_string(*v) + "`, expected u8"));
  return static_cast<uint8_t>(*v);
}

}  // namespace

// read_record hands the callback an index into kKeys, so the branches must follow the order of
// that array. The option is checked here only for fitting a byte, not against its source.
json::Result<Rule> read_centre_rule(json::Reader& r) {
  static constexpr std::string_view kKeys[] = {"source", "on", "option"};
  Rule rule;
  auto seen = json::read_record(r, kKeys, "struct Rule", [&](size_t field) -> json::Result<void> {
    if (field == 0) {
      auto s = read_centre_source(r);
      if (!s) return std::unexpected(s.error());
      rule.source = *s;
    } else if (field == 1) {
      auto on = r.read_bool();
      if (!on) return std::unexpected(on.error());
      rule.on = *on;
    } else {
      auto o = read_u8(r);
      if (!o) return std::unexpected(o.error());
      rule.option = *o;
    }
    return {};
  });
  if (!seen) return std::unexpected(seen.error());
  // All three keys are required; the defaults of Rule do not stand in for a missing one.
  for (size_t i = 0; i < 3; ++i)
    if (!(*seen)[i]) return std::unexpected(json::missing_field(r, kKeys[i]));
  return rule;
}

namespace {

// One bad rule fails the whole list; the rules read before it are dropped.
json::Result<std::vector<Rule>> read_rule_list(json::Reader& r) {
  if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
  std::vector<Rule> rules;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto rule = read_centre_rule(r);
    if (!rule) return std::unexpected(rule.error());
    rules.push_back(*rule);
  }
  return rules;
}

json::Result<SavedSet> read_one_saved_set(json::Reader& r) {
  static constexpr std::string_view kKeys[] = {"name", "rules"};
  SavedSet set;
  auto seen = json::read_record(r, kKeys, "struct SavedSet", [&](size_t field) -> json::Result<void> {
    if (field == 0) {
      auto name = r.read_string();
      if (!name) return std::unexpected(name.error());
      set.name = std::move(*name);
    } else {
      // The same reader as for the live rules, so a set whose record lacks "rules" gets the
      // default list, while a set without the outer "rules" key fails below.
      auto rules = read_centre_rules_record(r);
      if (!rules) return std::unexpected(rules.error());
      set.rules = std::move(*rules);
    }
    return {};
  });
  if (!seen) return std::unexpected(seen.error());
  for (size_t i = 0; i < 2; ++i)
    if (!(*seen)[i]) return std::unexpected(json::missing_field(r, kKeys[i]));
  return set;
}

json::Value rule_to_value(const Rule& rule) {
  json::Value v{json::Object{}};
  // Keys in byte order, as every object value of the program holds them.
  v.set("on", rule.on);
  v.set("option", static_cast<int>(rule.option));
  v.set("source", std::string(centre_source_json_name(rule.source)));
  return v;
}

}  // namespace

std::string_view centre_source_json_name(CentreSource source) { return info(source).json_name; }

// Exact, case-sensitive match: "limit" is found, "Limit" is not.
std::optional<CentreSource> centre_source_from_json_name(std::string_view name) {
  for (size_t i = 0; i < kSources.size(); ++i)
    if (kSources[i].json_name == name) return static_cast<CentreSource>(i);
  return std::nullopt;
}

std::string_view centre_source_debug_name(CentreSource source) { return info(source).debug_name; }
std::string_view centre_source_label(CentreSource source) { return info(source).label; }
std::span<const std::string_view> centre_source_options(CentreSource source) {
  const SourceInfo& i = info(source);
  // Cuts the span to the filled slots, so the empty ones are not offered as options.
  return {i.options.data(), i.option_count};
}
std::string_view centre_source_prompt_text(CentreSource source) { return info(source).prompt_text; }

uint8_t centre_source_max_option(CentreSource source) { return static_cast<uint8_t>(info(source).option_count - 1); }

json::Result<CentreSource> read_centre_source(json::Reader& r) {
  size_t at = r.offset();
  auto name = r.read_string();
  if (!name) return std::unexpected(name.error());
  auto source = centre_source_from_json_name(*name);
  if (!source) return std::unexpected(r.error_at(at, "unknown variant `" + *name + "`"));
  return *source;
}

Rules default_centre_rules() {
  Rules r;
  for (size_t i = 0; i < kCentreSourceCount; ++i) r.rules.push_back(Rule{true, static_cast<CentreSource>(i), 0});
  return r;
}

// Keeps the order of the surviving rules, which is their priority. For example, Music, Limit,
// Music becomes Music, Limit, then the six missing sources in enum order, switched on with option
// 0.
Rules normalise_centre_rules(Rules in) {
  Rules out;
  bool present[kCentreSourceCount] = {};
  for (const Rule& rule : in.rules) {
    auto idx = static_cast<size_t>(rule.source);
    // The range test must come first, as it guards the index into present.
    if (idx >= kCentreSourceCount || present[idx]) continue;
    present[idx] = true;
    out.rules.push_back(rule);
  }
  for (size_t i = 0; i < kCentreSourceCount; ++i)
    if (!present[i]) out.rules.push_back(Rule{true, static_cast<CentreSource>(i), 0});
  // Runs after the missing rules are added, and clamps instead of resetting: option 7 becomes 2
  // for Limit and 0 for Done.
  for (Rule& rule : out.rules) rule.option = std::min(rule.option, centre_source_max_option(rule.source));
  out.otherwise = in.otherwise != 0 ? 1 : 0;
  return out;
}

// Keeps the text to two characters: 99 gives "99", 100 gives "1h", 150 gives "2h" and 600 is held
// at "9h".
std::string minutes_text(uint64_t minutes) {
  if (minutes < 100) return std::to_string(minutes);
  return std::to_string(std::min<uint64_t>(minutes / 60, 9)) + "h";
}

namespace {

CentreContent number(std::string text) { return {CentreContent::Kind::Number, std::move(text)}; }
CentreContent of_kind(CentreContent::Kind kind) { return {kind, {}}; }
CentreContent dot_or_icon(uint8_t option) {
  return of_kind(option == 0 ? CentreContent::Kind::Dot : CentreContent::Kind::Icon);
}

}  // namespace

// Returns nullopt when the source has nothing to show, which lets the next rule have its turn. The
// option is taken as already clamped to the source.
std::optional<CentreContent> evaluate_centre_rule(CentreSource source, uint8_t option, const CentreSnapshot& s) {
  using K = CentreContent::Kind;
  switch (source) {
    case CentreSource::Limit: {
      // Options past the list never reach here (every kept list is normal);
      // they would read as the last, "Always".
      const float threshold = option == 0 ? 90.0f : option == 1 ? 75.0f : 0.0f;
      // Tests the unrounded figure, so 89.6 does not pass "Over 90%" although it would round to
      // 90. The negated comparison also turns away NaN.
      if (!s.limit_percent || !(*s.limit_percent >= threshold)) return std::nullopt;
      const double rounded = std::round(static_cast<double>(*s.limit_percent));
      // Capped at 99 to stay at two digits: 99.7 rounds to 100 and shows as "99".
      return number(std::to_string(static_cast<int>(std::min(rounded, 99.0))));
    }
    case CentreSource::Answer:
      if (!s.answering && !s.unread_answer) return std::nullopt;
      return dot_or_icon(option);
    case CentreSource::Teams:
      if (!s.teams) return std::nullopt;
      return dot_or_icon(option);
    case CentreSource::Focus:
      if (!s.focus_left) return std::nullopt;
      if (option != 0) return of_kind(K::Icon);
      // Rounds up, so the last minute reads 1 until no seconds are left: 61 seconds give "2", 1
      // second gives "1" and 0 gives "0".
      return number(minutes_text(*s.focus_left / 60 + (*s.focus_left % 60 != 0 ? 1 : 0)));
    case CentreSource::Claude: {
      if (s.live_sessions == 0) return std::nullopt;
      if (option == 0) return of_kind(K::Icon);
      if (option == 1) return number(std::to_string(std::min<uint64_t>(s.live_sessions, 99)));
      // Rounds down but shows at least 1: 59 seconds give "1" and 720 give "12". Sessions may be
      // live without a known working time, which also counts as 1.
      const uint64_t m = s.claude_working ? std::max<uint64_t>(*s.claude_working / 60, 1) : 1;
      return number(minutes_text(m));
    }
    case CentreSource::Done:
      if (!s.done) return std::nullopt;
      return of_kind(K::Icon);
    case CentreSource::Next: {
      const uint64_t threshold = option == 0 ? 15 : 60;
      if (!s.next_block_minutes || *s.next_block_minutes > threshold) return std::nullopt;
      // A block due now, with 0 minutes left, reads "1".
      return number(minutes_text(std::max<uint64_t>(*s.next_block_minutes, 1)));
    }
    case CentreSource::Music:
      if (!s.music_playing) return std::nullopt;
      // "Cover" falls back to the icon when no cover is held, so the rule still wins the centre.
      return of_kind(option == 0 && s.cover ? K::Cover : K::Icon);
  }
  return std::nullopt;
}

// List order is priority: a rule that is on but does not apply is passed over, and the first with
// content ends the search.
Shown evaluate_centre_rules(const Rules& rules, const CentreSnapshot& snapshot) {
  for (const Rule& rule : rules.rules) {
    if (!rule.on) continue;
    if (auto what = evaluate_centre_rule(rule.source, rule.option, snapshot)) return Shown{rule.source, std::move(*what)};
  }
  // Only the exact value 1 shows the day; normalise_centre_rules turns other non-zero values into
  // 1 beforehand.
  if (rules.otherwise == 1) return Shown{std::nullopt, number(std::to_string(snapshot.day))};
  return Shown{};
}

// Changes a copy of the facts and evaluates that, so the caller's snapshot stays as it was.
Shown preview_centre_rule(CentreSource source, uint8_t option, const CentreSnapshot& real) {
  CentreSnapshot s = real;
  switch (source) {
    case CentreSource::Limit:
      // 92 and 78 lie just above the 90 and 75 thresholds and replace the real figure, which may
      // be too low to pass. "Always" has no such bar, so it shows the real figure, or 40 without
      // one.
      s.limit_percent = option == 0 ? 92.0f : option == 1 ? 78.0f : real.limit_percent.value_or(40.0f);
      break;
    case CentreSource::Answer: s.unread_answer = true; break;
    case CentreSource::Teams: s.teams = true; break;
    // 1500 seconds preview as "25".
    case CentreSource::Focus: s.focus_left = real.focus_left.value_or(1500); break;
    case CentreSource::Claude:
      // Both facts are needed: the rule applies only with a live session, and the "Minutes" option
      // reads the time, where 720 seconds give "12".
      s.live_sessions = std::max<uint64_t>(real.live_sessions, 1);
      s.claude_working = real.claude_working.value_or(720);
      break;
    case CentreSource::Done: s.done = true; break;
    // Fixed samples inside the 15 and 60 minute limits, used even when a real block is known.
    case CentreSource::Next: s.next_block_minutes = option == 0 ? 12 : 40; break;
    // The cover fact stays real, so the "Cover" option previews as the icon when none is held.
    case CentreSource::Music: s.music_playing = true; break;
  }
  return Shown{source, evaluate_centre_rule(source, option, s).value_or(CentreContent{})};
}

std::string centre_content_debug_text(const CentreContent& what) {
  switch (what.kind) {
    case CentreContent::Kind::Empty: return "Empty";
    case CentreContent::Kind::Number: return "Number(\"" + what.text + "\")";
    case CentreContent::Kind::Dot: return "Dot";
    case CentreContent::Kind::Icon: return "Icon";
    case CentreContent::Kind::Cover: return "Cover";
  }
  return "Empty";
}

// With no winning source and the day 7 this gives Shown { source: None, what: Number("7") }.
std::string shown_debug_text(const Shown& shown) {
  std::string source = shown.source ? "Some(" + std::string(centre_source_debug_name(*shown.source)) + ")" : "None";
  return "Shown { source: " + source + ", what: " + centre_content_debug_text(shown.what) + " }";
}

json::Result<Rules> read_centre_rules_record(json::Reader& r) {
  static constexpr std::string_view kKeys[] = {"rules", "otherwise"};
  Rules rules;
  auto seen = json::read_record(r, kKeys, "struct Rules", [&](size_t field) -> json::Result<void> {
    if (field == 0) {
      auto list = read_rule_list(r);
      if (!list) return std::unexpected(list.error());
      rules.rules = std::move(*list);
    } else {
      auto o = read_u8(r);
      if (!o) return std::unexpected(o.error());
      rules.otherwise = *o;
    }
    return {};
  });
  if (!seen) return std::unexpected(seen.error());
  // A missing "rules" key means the defaults, but an explicit empty list stays empty. A missing
  // "otherwise" keeps 0.
  if (!(*seen)[0]) rules.rules = default_centre_rules().rules;
  return rules;
}

json::Result<std::vector<SavedSet>> read_centre_saved_set(json::Reader& r) {
  if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
  std::vector<SavedSet> sets;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto set = read_one_saved_set(r);
    if (!set) return std::unexpected(set.error());
    sets.push_back(std::move(*set));
  }
  return sets;
}

// Keys are set in sorted order, unlike write_centre_rules_json, which keeps declaration order. A
// new field has to be added to both and to the reader.
json::Value centre_rules_to_json_value(const Rules& rules) {
  json::Array list;
  for (const Rule& rule : rules.rules) list.push_back(rule_to_value(rule));
  json::Value v{json::Object{}};
  v.set("otherwise", static_cast<int>(rules.otherwise));
  v.set("rules", std::move(list));
  return v;
}

json::Value centre_saved_sets_to_json_value(const std::vector<SavedSet>& sets) {
  json::Array list;
  for (const SavedSet& set : sets) {
    json::Value v{json::Object{}};
    v.set("name", set.name);
    v.set("rules", centre_rules_to_json_value(set.rules));
    list.push_back(std::move(v));
  }
  return json::Value(std::move(list));
}

// Writes into a writer the caller owns and leaves it open, so the object can be nested, as the
// saved sets do.
void write_centre_rules_json(json::Writer& w, const Rules& rules) {
  w.begin_object();
  w.key("rules");
  w.begin_array();
  for (const Rule& rule : rules.rules) {
    w.begin_object();
    w.key("source");
    w.string(centre_source_json_name(rule.source));
    w.key("on");
    w.boolean(rule.on);
    w.key("option");
    w.integer(rule.option);
    w.end_object();
  }
  w.end_array();
  w.key("otherwise");
  w.integer(rules.otherwise);
  w.end_object();
}

std::string centre_rules_to_json_text(const Rules& rules) {
  json::Writer w(false);
  write_centre_rules_json(w, rules);
  return w.take();
}

void write_centre_saved_sets_json(json::Writer& w, const std::vector<SavedSet>& sets) {
  w.begin_array();
  for (const SavedSet& set : sets) {
    w.begin_object();
    w.key("name");
    w.string(set.name);
    w.key("rules");
    write_centre_rules_json(w, set.rules);
    w.end_object();
  }
  w.end_array();
}

}  // namespace velka
