#include "settings/config.h"

#include <array>
#include <cmath>

#include "base/file_io.h"
#include "base/utf.h"
#include "config/log.h"
#include "config/paths.h"

namespace velka {

namespace {

constexpr size_t kKeyCount = 31;

using Reader = json::Reader;
template <typename T>
using Result = json::Result<T>;

Result<std::string> read_text(Reader& r) { return r.read_string(); }

Result<float> read_real(Reader& r) { return r.read_f32(); }

// One entry per key, in the order of the default file (and of the array
// form): how to read it into the record, and how to write it.
struct Field {
  std::string_view key;
  Result<void> (*read)(Reader&, Config&);
  void (*write)(json::Writer&, const Config&);
};

template <typename T>
Result<void> assign(Result<T> v, T& slot) {
  if (!v) return std::unexpected(v.error());
  slot = std::move(*v);
  return {};
}

template <typename T, typename F>
Result<void> assign_optional(Reader& r, std::optional<T>& slot, F&& read) {
  auto v = json::read_optional(r, read);
  if (!v) return std::unexpected(v.error());
  slot = std::move(*v);
  return {};
}

void write_f32(json::Writer& w, float f) {
  if (std::isfinite(f))
    w.number(static_cast<double>(f));
  else
    w.null();
}

#define TEXT_FIELD(name)                                                                                               \
  Field {                                                                                                              \
#name, [](Reader & r, Config & c) { return assign(read_text(r), c.name); },                                        \
                                                                             [](json::Writer & w,                      \
                                                                                const Config& c) { w.string(c.name); } \
  }
#define BOOL_FIELD(name)                                                                                        \
  Field {                                                                                                       \
#name, [](Reader & r,                                                                                       \
              Config & c) { return assign(r.read_bool(), c.name); }, [](json::Writer & w,                       \
                                                                        const Config& c) { w.boolean(c.name); } \
  }
#define REAL_FIELD(name)                                                                                          \
  Field {                                                                                                         \
#name, [](Reader & r,                                                                                         \
              Config & c) { return assign(read_real(r), c.name); }, [](json::Writer & w,                          \
                                                                       const Config& c) { write_f32(w, c.name); } \
  }

const Field kFields[kKeyCount] = {
    {"bridge_port", [](Reader& r, Config& c) { return assign(r.read_u16(), c.bridge_port); },
     [](json::Writer& w, const Config& c) { w.unsigned_integer(c.bridge_port); }},
    TEXT_FIELD(hotkey_chat),
    TEXT_FIELD(hotkey_clipboard),
    TEXT_FIELD(hotkey_next),
    TEXT_FIELD(hotkey_prev),
    BOOL_FIELD(chat_win_space),
    TEXT_FIELD(chat_model),
    TEXT_FIELD(chat_endpoint),
    TEXT_FIELD(mood_model),
    {"focus_minutes", [](Reader& r, Config& c) { return assign(r.read_u32(), c.focus_minutes); },
     [](json::Writer& w, const Config& c) { w.unsigned_integer(c.focus_minutes); }},
    {"today_dir", [](Reader& r, Config& c) { return assign_optional(r, c.today_dir, read_text); },
     [](json::Writer& w, const Config& c) {
       if (c.today_dir)
         w.string(*c.today_dir);
       else
         w.null();
     }},
    {"clipboard_limit", [](Reader& r, Config& c) { return assign(r.read_u64(), c.clipboard_limit); },
     [](json::Writer& w, const Config& c) { w.unsigned_integer(c.clipboard_limit); }},
    BOOL_FIELD(art_lookup),
    BOOL_FIELD(lyrics),
    BOOL_FIELD(beat),
    REAL_FIELD(motion_scale),
    BOOL_FIELD(card_sounds),
    REAL_FIELD(card_volume),
    REAL_FIELD(dial_volume),
    {"sound_reference_db", [](Reader& r, Config& c) { return assign_optional(r, c.sound_reference_db, read_real); },
     [](json::Writer& w, const Config& c) {
       if (c.sound_reference_db)
         write_f32(w, *c.sound_reference_db);
       else
         w.null();
     }},
    {"mood_memory", [](Reader& r, Config& c) { return assign(r.read_u64(), c.mood_memory); },
     [](json::Writer& w, const Config& c) { w.unsigned_integer(c.mood_memory); }},
    TEXT_FIELD(mood_preference),
    {"routine", [](Reader& r, Config& c) { return assign(read_routine(r), c.routine); },
     [](json::Writer& w, const Config& c) { write_routine_json(w, c.routine); }},
    BOOL_FIELD(mood_routine),
    {"hover_ms", [](Reader& r, Config& c) { return assign(r.read_u32(), c.hover_ms); },
     [](json::Writer& w, const Config& c) { w.unsigned_integer(c.hover_ms); }},
    TEXT_FIELD(planner_url),
    TEXT_FIELD(digest_url),
    {"dock", [](Reader& r, Config& c) { return assign(deserialize_dock(r), c.dock); },
     [](json::Writer& w, const Config& c) { w.value(dock_to_json_value(c.dock)); }},
    TEXT_FIELD(dock_monitor),
    {"ring_centre", [](Reader& r, Config& c) { return assign(read_centre_rules_record(r), c.ring_centre); },
     [](json::Writer& w, const Config& c) { write_centre_rules_json(w, c.ring_centre); }},
    {"ring_sets", [](Reader& r, Config& c) { return assign(read_centre_saved_set(r), c.ring_sets); },
     [](json::Writer& w, const Config& c) { write_centre_saved_sets_json(w, c.ring_sets); }},
};

#undef TEXT_FIELD
#undef BOOL_FIELD
#undef REAL_FIELD

void log_save_failure(std::string_view key, std::string_view reason) {
  append_log_line("config: couldn't save " + std::string(key) + ": " + std::string(reason));
}

bool is_json_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

Config config_default() { return Config{}; }

json::Result<Config> deserialize_config(std::string_view text) {
  static const auto kKeys = [] {
    std::array<std::string_view, kKeyCount> keys;
    for (size_t i = 0; i < kKeyCount; ++i) keys[i] = kFields[i].key;
    return keys;
  }();
  Config config;
  Reader r(text);
  auto seen =
      json::read_record(r, kKeys, "struct Config", [&](size_t field) { return kFields[field].read(r, config); });
  if (!seen) return std::unexpected(seen.error());
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return config;
}

std::string config_text(const Config& c) {
  json::Writer w(true);
  w.begin_object();
  for (const Field& f : kFields) {
    w.key(f.key);
    f.write(w, c);
  }
  w.end_object();
  return w.take();
}

std::string default_config_text() { return config_text(config_default()); }

Config load_config() {
  std::filesystem::path path = roaming_app_dir() / "config.json";
  auto text = read_whole_file(path);
  if (!text) {
    if (text.error().not_found) {
      // A fresh start: the defaults, laid out for the user to edit.
      write_file_atomic(path, default_config_text());
    }
    return config_default();
  }
  if (!is_valid_utf8(*text)) return config_default();

  Config config = config_default();
  if (auto parsed = deserialize_config(*text)) config = std::move(*parsed);
  config.ring_centre = normalise_centre_rules(std::move(config.ring_centre));
  for (SavedSet& set : config.ring_sets) set.rules = normalise_centre_rules(std::move(set.rules));

  // Files from before these keys existed get them, so the user can find and
  // edit them; a plain substring test, as the key may appear anywhere.
  if (text->find("\"routine\"") == std::string::npos) config_set_key("routine", routine_to_json_value(config.routine));
  if (text->find("\"mood_preference\"") == std::string::npos) config_set_key("mood_preference", config.mood_preference);
  return config;
}

void config_set_key(std::string_view key, json::Value value) {
  std::filesystem::path path = roaming_app_dir() / "config.json";
  json::Value root{json::Object{}};
  auto text = read_whole_file(path);
  if (!text) {
    if (!text.error().not_found) return log_save_failure(key, text.error().message);
  } else if (!is_valid_utf8(*text)) {
    return log_save_failure(key, "stream did not contain valid UTF-8");
  } else if (!is_json_blank(*text)) {
    // A key given twice by hand comes out once, with its later value.
    auto parsed = json::parse(*text, {.duplicates = json::Duplicates::LastWins});
    if (!parsed) return log_save_failure(key, parsed.error().text());
    if (!parsed->is_object()) return log_save_failure(key, "the file does not hold a JSON object");
    root = std::move(*parsed);
  }
  root.set(key, std::move(value));
  auto written = write_file_atomic(path, json::write(root, {.pretty = true, .sort_keys = true}));
  if (!written) log_save_failure(key, written.error().message);
}

}  // namespace velka
