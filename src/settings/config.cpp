#include "settings/config.h"

#include "base/file_io.h"
#include "base/utf.h"
#include "appfiles/log.h"
#include "appfiles/paths.h"
#include "json/record_engine.h"

namespace velka {

namespace {

void write_dock(json::Writer& w, const Dock& dock) { w.value(dock_to_json_value(dock)); }

}  // namespace

}  // namespace velka

// One entry per key, in the order of the default file (and of the array
// form). Absent keys keep their defaults. Floats are written with the digits
// of their double widening, as one-key rewrites write them; the dock, the
// routine and the centre's rules and sets have readers and writers of their
// own.
namespace velka::json::engine {

// clang-format off
template <>
struct Table<Config> {
  static constexpr std::string_view name = "Config";
  static constexpr auto fields = std::tuple{
      field("bridge_port", &Config::bridge_port),
      field("hotkey_chat", &Config::hotkey_chat),
      field("hotkey_clipboard", &Config::hotkey_clipboard),
      field("hotkey_next", &Config::hotkey_next),
      field("hotkey_prev", &Config::hotkey_prev),
      field("chat_win_space", &Config::chat_win_space),
      field("chat_model", &Config::chat_model),
      field("chat_endpoint", &Config::chat_endpoint),
      field("mood_model", &Config::mood_model),
      field("focus_minutes", &Config::focus_minutes),
      field("today_dir", &Config::today_dir),
      field("clipboard_limit", &Config::clipboard_limit),
      field("art_lookup", &Config::art_lookup),
      field("lyrics", &Config::lyrics),
      field("beat", &Config::beat),
      field("motion_scale", &Config::motion_scale, float_as_double),
      field("card_sounds", &Config::card_sounds),
      field("card_volume", &Config::card_volume, float_as_double),
      field("dial_volume", &Config::dial_volume, float_as_double),
      field("sound_reference_db", &Config::sound_reference_db, float_as_double),
      field("mood_memory", &Config::mood_memory),
      field("mood_preference", &Config::mood_preference),
      field("routine", &Config::routine, codec<&read_routine, &write_routine_json>),
      field("mood_routine", &Config::mood_routine),
      field("hover_ms", &Config::hover_ms),
      field("planner_url", &Config::planner_url),
      field("digest_url", &Config::digest_url),
      field("dock", &Config::dock, codec<&deserialize_dock, &write_dock>),
      field("dock_monitor", &Config::dock_monitor),
      field("ring_centre", &Config::ring_centre, codec<&read_centre_rules_record, &write_centre_rules_json>),
      field("ring_sets", &Config::ring_sets, codec<&read_centre_saved_set, &write_centre_saved_sets_json>),
  };
};
// clang-format on

}  // namespace velka::json::engine

namespace velka {

namespace {

void log_save_failure(std::string_view key, std::string_view reason) {
  append_log_line("config: couldn't save " + std::string(key) + ": " + std::string(reason));
}

bool is_json_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

constexpr std::string_view kNotUtf8 = "it is not UTF-8 text";

std::string position_of(const json::Error& e) {
  return "line " + std::to_string(e.line) + ", column " + std::to_string(e.column);
}

// What a value of the member's kind is written as, in the user's words;
// empty for the kinds that have readers of their own.
template <typename T>
std::string_view form_words() {
  if constexpr (std::is_same_v<T, uint16_t>) return "a whole number from 0 to 65535";
  else if constexpr (std::is_same_v<T, uint32_t>) return "a whole number from 0 to 4294967295";
  else if constexpr (std::is_same_v<T, uint64_t>) return "a whole number from 0 to 18446744073709551615";
  else if constexpr (std::is_same_v<T, float>) return "a number";
  else if constexpr (std::is_same_v<T, std::optional<float>>) return "a number or null";
  else if constexpr (std::is_same_v<T, bool>) return "true or false";
  else if constexpr (std::is_same_v<T, std::string>) return "a text in double quotes";
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return "a text in double quotes or null";
  else return {};
}

template <typename T, typename Codec>
std::string_view form_of_field(const json::engine::Field<Config, T, Codec>&) {
  return form_words<T>();
}

std::string_view form_of_key(std::string_view key) {
  std::string_view form;
  std::apply([&](const auto&... f) { ((f.key == key ? (form = form_of_field(f), true) : false) || ...); },
             json::engine::Table<Config>::fields);
  return form;
}

// The member of the object form whose value holds the byte at `offset`. A
// value that reads holds its own bytes, and those run on to it on its line
// (`25.0.0`, `45O`, `tru e`) up to the next comma or brace; one that does not
// read (a word cut short, a leading zero, a string never closed) holds
// everything from its start, as reading stops inside it.
struct MemberAt {
  std::string key;
  size_t start = 0;
  // Reading stopped inside the value's quotes or brackets: the reader's
  // own reason says more than the form the key takes.
  bool broken_inside = false;
};

std::optional<MemberAt> member_around(std::string_view text, size_t offset) {
  json::Reader r(text);
  auto kind = r.peek();
  if (!kind || *kind != json::Kind::Object || !r.begin_object()) return std::nullopt;
  for (;;) {
    auto key = r.next_key();
    if (!key || !*key) return std::nullopt;
    auto value_kind = r.peek();
    const size_t start = r.offset();
    if (offset < start) return std::nullopt;
    if (!value_kind) return MemberAt{std::move(**key), start, false};
    if (!r.skip_value()) {
      const bool nested = *value_kind == json::Kind::String || *value_kind == json::Kind::Array ||
                          *value_kind == json::Kind::Object;
      return MemberAt{std::move(**key), start, nested};
    }
    size_t next = r.offset();
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    const bool runs_on = next < text.size() && std::string_view(",}]\"\r\n").find(text[next]) == std::string_view::npos;
    if (offset < r.offset() || runs_on) return MemberAt{std::move(**key), start, false};
  }
}

// Where and why a settings text does not read, for the log: the line and
// column, and for a value of the wrong form, or one mistyped, the key and the
// form it takes.
std::string describe_config_error(std::string_view text, const json::Error& error) {
  if (text.starts_with("\xEF\xBB\xBF")) return "it begins with a byte-order mark; save it as UTF-8 without one";
  const std::string where = position_of(error);
  if (auto member = member_around(text, error.offset)) {
    const std::string_view form = form_of_key(member->key);
    if (!form.empty() && !member->broken_inside)
      return "\"" + member->key + "\" at " + position_of(json::Reader(text).error_at(member->start, {})) +
             " must be " + std::string(form);
    return "the value of \"" + member->key + "\" at " + where + " does not read: " + error.message;
  }
  return where + ": " + error.message;
}

// Why the text of config.json does not give a record; nothing when it does.
std::optional<std::string> config_text_problem(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(kNotUtf8);
  auto parsed = deserialize_config(text);
  if (parsed) return std::nullopt;
  return describe_config_error(text, parsed.error());
}

std::string unreadable(std::string_view problem) { return "config.json could not be read (" + std::string(problem) + ")"; }

}  // namespace

Config config_default() { return Config{}; }

json::Result<Config> deserialize_config(std::string_view text) {
  Config config;
  json::Reader r(text);
  if (auto read = json::engine::read_into(r, config); !read) return std::unexpected(read.error());
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return config;
}

std::string config_text(const Config& c) {
  json::Writer w(true);
  json::engine::write_value(w, c);
  return w.take();
}

std::string default_config_text() { return config_text(config_default()); }

ConfigLoad read_config() {
  std::filesystem::path path = roaming_app_dir() / "config.json";
  auto text = read_whole_file(path);
  if (!text) {
    if (text.error().not_found) {
      // A fresh start: the defaults, laid out for the user to edit. The
      // defaults hold for this run whether or not the file could be written.
      (void)write_file_atomic(path, default_config_text());
      return {config_default(), {}};
    }
    return {config_default(), text.error().message};
  }
  if (!is_valid_utf8(*text)) return {config_default(), std::string(kNotUtf8)};

  ConfigLoad load{config_default(), {}};
  // A blank file holds no setting: the defaults, as for "{}".
  if (!is_json_blank(*text)) {
    auto parsed = deserialize_config(*text);
    if (!parsed) {
      // The file stays exactly as the user left it, to be mended by hand.
      load.problem = describe_config_error(*text, parsed.error());
      return load;
    }
    load.config = std::move(*parsed);
  }
  Config& config = load.config;
  config.ring_centre = normalise_centre_rules(std::move(config.ring_centre));
  for (SavedSet& set : config.ring_sets) set.rules = normalise_centre_rules(std::move(set.rules));

  // Files from before these keys existed get them, so the user can find and
  // edit them; a plain substring test, as the key may appear anywhere.
  std::vector<ConfigKey> added;
  if (text->find("\"routine\"") == std::string::npos) added.emplace_back("routine", routine_to_json_value(config.routine));
  if (text->find("\"mood_preference\"") == std::string::npos) added.emplace_back("mood_preference", config.mood_preference);
  config_set_keys(std::move(added));
  return load;
}

std::string config_unreadable_sentence(std::string_view problem) {
  return unreadable(problem) + "; every setting is at its default until the file is mended";
}

Config load_config(std::string* problem) {
  ConfigLoad load = read_config();
  if (!load.problem.empty()) append_log_line("config: " + config_unreadable_sentence(load.problem));
  if (problem) *problem = std::move(load.problem);
  return std::move(load.config);
}

void config_set_key(std::string_view key, json::Value value) {
  std::vector<ConfigKey> keys;
  keys.emplace_back(std::string(key), std::move(value));
  config_set_keys(std::move(keys));
}

void config_set_keys(std::vector<ConfigKey> keys) {
  if (keys.empty()) return;
  std::string names;
  for (const auto& [key, value] : keys) names += (names.empty() ? "" : ", ") + key;
  std::filesystem::path path = roaming_app_dir() / "config.json";
  json::Value root{json::Object{}};
  std::optional<std::string> problem;  // why the file as it is does not read
  auto refuse = [&] { log_save_failure(names, unreadable(*problem) + "; the change holds only until Halvoran quits"); };
  auto text = read_whole_file(path);
  if (!text) {
    if (!text.error().not_found) return log_save_failure(names, text.error().message);
  } else if (!is_json_blank(*text)) {
    problem = config_text_problem(*text);
    // A key given twice by hand comes out once, with its later value.
    auto parsed = json::parse(*text, {.duplicates = json::Duplicates::LastWins});
    if (!parsed) return problem ? refuse() : log_save_failure(names, parsed.error().text());
    if (!parsed->is_object()) return log_save_failure(names, "the file does not hold a JSON object");
    root = std::move(*parsed);
  }
  for (auto& [key, value] : keys) root.set(key, std::move(value));
  std::string out = json::write(root, {.pretty = true, .sort_keys = true});
  // Written into a file that would still not read, the change would not
  // take effect at the next start either: the file stays as the user left
  // it. A change that replaces the one bad value mends the file.
  if (problem && config_text_problem(out)) return refuse();
  auto written = write_file_atomic(path, out);
  if (!written) log_save_failure(names, written.error().message);
}

}  // namespace velka
