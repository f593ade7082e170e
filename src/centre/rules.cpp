#include "centre/rules.h"

namespace velka {

namespace {

constexpr std::array<std::string_view, kCentreSourceCount> kJsonNames = {"limit",  "answer", "teams", "focus",
                                                                         "claude", "done",   "next",  "music"};
constexpr std::array<uint8_t, kCentreSourceCount> kMaxOption = {2, 1, 1, 1, 2, 0, 1, 1};

json::Result<uint8_t> read_u8(json::Reader& r) {
  size_t at = r.offset();
  auto v = r.read_u32();
  if (!v) return std::unexpected(v.error());
  if (*v > 255)
    return std::unexpected(r.error_at(at, "invalid value: integer `" + std::to_string(*v) + "`, expected u8"));
  return static_cast<uint8_t>(*v);
}

json::Result<CentreSource> read_source(json::Reader& r) {
  size_t at = r.offset();
  auto name = r.read_string();
  if (!name) return std::unexpected(name.error());
  auto source = centre_source_from_json_name(*name);
  if (!source) return std::unexpected(r.error_at(at, "unknown variant `" + *name + "`"));
  return *source;
}

json::Result<Rule> read_rule(json::Reader& r) {
  static constexpr std::string_view kKeys[] = {"source", "on", "option"};
  Rule rule;
  auto seen = json::read_record(r, kKeys, "struct Rule", [&](size_t field) -> json::Result<void> {
    if (field == 0) {
      auto s = read_source(r);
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
  for (size_t i = 0; i < 3; ++i)
    if (!(*seen)[i]) return std::unexpected(json::missing_field(r, kKeys[i]));
  return rule;
}

json::Result<std::vector<Rule>> read_rule_list(json::Reader& r) {
  if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
  std::vector<Rule> rules;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto rule = read_rule(r);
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
  v.set("source", std::string(centre_source_json_name(rule.source)));
  v.set("on", rule.on);
  v.set("option", static_cast<int>(rule.option));
  return v;
}

}  // namespace

std::string_view centre_source_json_name(CentreSource source) {
  return kJsonNames[static_cast<size_t>(source) % kCentreSourceCount];
}

std::optional<CentreSource> centre_source_from_json_name(std::string_view name) {
  for (size_t i = 0; i < kJsonNames.size(); ++i)
    if (kJsonNames[i] == name) return static_cast<CentreSource>(i);
  return std::nullopt;
}

uint8_t centre_source_max_option(CentreSource source) {
  return kMaxOption[static_cast<size_t>(source) % kCentreSourceCount];
}

Rules default_centre_rules() {
  Rules r;
  for (size_t i = 0; i < kCentreSourceCount; ++i) r.rules.push_back(Rule{true, static_cast<CentreSource>(i), 0});
  return r;
}

Rules normalise_centre_rules(Rules in) {
  Rules out;
  bool present[kCentreSourceCount] = {};
  for (const Rule& rule : in.rules) {
    auto idx = static_cast<size_t>(rule.source);
    if (idx >= kCentreSourceCount || present[idx]) continue;
    present[idx] = true;
    out.rules.push_back(rule);
  }
  for (size_t i = 0; i < kCentreSourceCount; ++i)
    if (!present[i]) out.rules.push_back(Rule{true, static_cast<CentreSource>(i), 0});
  for (Rule& rule : out.rules) rule.option = std::min(rule.option, centre_source_max_option(rule.source));
  out.otherwise = in.otherwise != 0 ? 1 : 0;
  return out;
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

json::Value centre_rules_to_json_value(const Rules& rules) {
  json::Array list;
  for (const Rule& rule : rules.rules) list.push_back(rule_to_value(rule));
  json::Value v{json::Object{}};
  v.set("rules", std::move(list));
  v.set("otherwise", static_cast<int>(rules.otherwise));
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
