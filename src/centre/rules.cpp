#include "centre/rules.h"

namespace velka {

namespace {

constexpr std::array<std::string_view, kCentreSourceCount> kJsonNames = {"limit", "answer", "teams", "focus",
                                                                         "claude", "done",  "next",  "music"};
constexpr std::array<uint8_t, kCentreSourceCount> kMaxOption = {2, 1, 1, 1, 2, 0, 1, 1};

json::Result<uint8_t> read_u8(json::Reader& r) {
  size_t at = r.offset();
  auto v = r.read_u32();
  if (!v) return std::unexpected(v.error());
  if (*v > 255) return std::unexpected(r.error_at(at, "invalid value: integer `" + std::to_string(*v) + "`, expected u8"));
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
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  Rule rule;
  if (*kind == json::Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    int n = 0;
    for (;; ++n) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      if (n == 0) {
        auto s = read_source(r);
        if (!s) return std::unexpected(s.error());
        rule.source = *s;
      } else if (n == 1) {
        auto on = r.read_bool();
        if (!on) return std::unexpected(on.error());
        rule.on = *on;
      } else if (n == 2) {
        auto o = read_u8(r);
        if (!o) return std::unexpected(o.error());
        rule.option = *o;
      } else {
        return std::unexpected(r.error_here("invalid length, expected struct Rule with 3 elements"));
      }
    }
    if (n < 3) return std::unexpected(r.error_here("invalid length " + std::to_string(n) + ", expected struct Rule with 3 elements"));
    return rule;
  }
  if (*kind != json::Kind::Object)
    return std::unexpected(r.error_here(std::string("invalid type: ") + json::kind_name(*kind) + ", expected struct Rule"));
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  bool seen[3] = {false, false, false};
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    int field = **key == "source" ? 0 : **key == "on" ? 1 : **key == "option" ? 2 : -1;
    if (field < 0) {
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      continue;
    }
    if (seen[field]) return std::unexpected(r.error_here("duplicate field `" + **key + "`"));
    seen[field] = true;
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
  }
  static constexpr const char* kNames[] = {"source", "on", "option"};
  for (int i = 0; i < 3; ++i)
    if (!seen[i]) return std::unexpected(r.error_here(std::string("missing field `") + kNames[i] + "`"));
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
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  SavedSet set;
  if (*kind == json::Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    int n = 0;
    for (;; ++n) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      if (n == 0) {
        auto name = r.read_string();
        if (!name) return std::unexpected(name.error());
        set.name = std::move(*name);
      } else if (n == 1) {
        auto rules = read_centre_rules_record(r);
        if (!rules) return std::unexpected(rules.error());
        set.rules = std::move(*rules);
      } else {
        return std::unexpected(r.error_here("invalid length, expected struct SavedSet with 2 elements"));
      }
    }
    if (n < 2)
      return std::unexpected(r.error_here("invalid length " + std::to_string(n) + ", expected struct SavedSet with 2 elements"));
    return set;
  }
  if (*kind != json::Kind::Object)
    return std::unexpected(r.error_here(std::string("invalid type: ") + json::kind_name(*kind) + ", expected struct SavedSet"));
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  bool seen_name = false, seen_rules = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    if (**key == "name") {
      if (seen_name) return std::unexpected(r.error_here("duplicate field `name`"));
      seen_name = true;
      auto name = r.read_string();
      if (!name) return std::unexpected(name.error());
      set.name = std::move(*name);
    } else if (**key == "rules") {
      if (seen_rules) return std::unexpected(r.error_here("duplicate field `rules`"));
      seen_rules = true;
      auto rules = read_centre_rules_record(r);
      if (!rules) return std::unexpected(rules.error());
      set.rules = std::move(*rules);
    } else if (auto s = r.skip_value(); !s) {
      return std::unexpected(s.error());
    }
  }
  if (!seen_name) return std::unexpected(r.error_here("missing field `name`"));
  if (!seen_rules) return std::unexpected(r.error_here("missing field `rules`"));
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

std::string_view centre_source_json_name(CentreSource source) { return kJsonNames[static_cast<size_t>(source) % kCentreSourceCount]; }

std::optional<CentreSource> centre_source_from_json_name(std::string_view name) {
  for (size_t i = 0; i < kJsonNames.size(); ++i)
    if (kJsonNames[i] == name) return static_cast<CentreSource>(i);
  return std::nullopt;
}

uint8_t centre_source_max_option(CentreSource source) { return kMaxOption[static_cast<size_t>(source) % kCentreSourceCount]; }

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
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  Rules rules;
  bool have_rules = false;
  if (*kind == json::Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    for (int n = 0;; ++n) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      if (n == 0) {
        auto list = read_rule_list(r);
        if (!list) return std::unexpected(list.error());
        rules.rules = std::move(*list);
        have_rules = true;
      } else if (n == 1) {
        auto o = read_u8(r);
        if (!o) return std::unexpected(o.error());
        rules.otherwise = *o;
      } else {
        return std::unexpected(r.error_here("trailing characters, expected struct Rules with 2 elements"));
      }
    }
  } else if (*kind == json::Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    bool seen_otherwise = false;
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      if (**key == "rules") {
        if (have_rules) return std::unexpected(r.error_here("duplicate field `rules`"));
        have_rules = true;
        auto list = read_rule_list(r);
        if (!list) return std::unexpected(list.error());
        rules.rules = std::move(*list);
      } else if (**key == "otherwise") {
        if (seen_otherwise) return std::unexpected(r.error_here("duplicate field `otherwise`"));
        seen_otherwise = true;
        auto o = read_u8(r);
        if (!o) return std::unexpected(o.error());
        rules.otherwise = *o;
      } else if (auto s = r.skip_value(); !s) {
        return std::unexpected(s.error());
      }
    }
  } else {
    return std::unexpected(r.error_here(std::string("invalid type: ") + json::kind_name(*kind) + ", expected struct Rules"));
  }
  if (!have_rules) rules.rules = default_centre_rules().rules;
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

}  // namespace velka
