#pragma once
// Every setting of the program, as config.json in the roaming app folder
// holds it. The file is read at start-up; single keys are written back with
// config_set_key when the user changes something in the interface.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "centre/rules.h"
#include "settings/dock.h"
#include "json/json.h"
#include "mood/routine.h"

namespace velka {

inline constexpr std::string_view kDefaultChatEndpoint = "https://opencode.ai/inference/go/v1/chat/completions";
inline constexpr std::string_view kDefaultPlannerUrl = "http://127.0.0.1:8765";

struct Config {
  uint16_t bridge_port = 47615;
  std::string hotkey_chat = "Alt+C";
  std::string hotkey_clipboard = "Alt+V";
  std::string hotkey_next = "Win+Alt+Right";
  std::string hotkey_prev = "Win+Alt+Left";
  bool chat_win_space = true;
  std::string chat_model = "deepseek-v4.1-flash";
  std::string chat_endpoint = std::string(kDefaultChatEndpoint);
  std::string mood_model = "claude-haiku-5-5";
  uint32_t focus_minutes = 25;
  std::optional<std::string> today_dir;
  uint64_t clipboard_limit = 200;
  bool art_lookup = true;
  bool lyrics = true;
  bool beat = true;
  float motion_scale = 1.0f;
  bool card_sounds = true;
  float card_volume = 1.0f;
  float dial_volume = 1.0f;
  std::optional<float> sound_reference_db;
  uint64_t mood_memory = 80;
  std::string mood_preference;
  Routine routine;
  bool mood_routine = true;
  uint32_t hover_ms = 450;
  std::string planner_url = std::string(kDefaultPlannerUrl);
  std::string digest_url;
  Dock dock;
  std::string dock_monitor;
  Rules ring_centre = default_centre_rules();
  std::vector<SavedSet> ring_sets;

  bool operator==(const Config&) const = default;
};

Config config_default();

// Reads config.json (creating it with the defaults when missing). Any
// problem gives the defaults for every key and leaves the file as it is; a
// file that reads gets "routine" and "mood_preference" when its text lacks
// them. `problem` says where and why the file did not read (the line and
// column, the key of a value of the wrong form and the form it takes);
// empty when it read or was missing.
struct ConfigLoad {
  Config config;
  std::string problem;
};
ConfigLoad read_config();

// What a file that does not read means, for the log and the Settings tab:
// "config.json could not be read ({problem}); every setting is at its
// default until the file is mended".
std::string config_unreadable_sentence(std::string_view problem);

// read_config at start-up: a file that does not read is logged once, as
// "config: " and that sentence; `problem` (when given) is set to why, or
// emptied.
Config load_config(std::string* problem = nullptr);

// The record from a config text (object or array form); an error for
// anything that is not exactly a valid settings text.
json::Result<Config> deserialize_config(std::string_view text);

// The whole record as a settings text: keys in table order, two-space
// indent, floats with the digits of their double widening (as one-key
// rewrites write them), so 0.1f is 0.10000000149011612.
std::string config_text(const Config& config);
// The default file, byte for byte.
std::string default_config_text();

// Writes one key back into config.json, keeping every other key (also those
// the record does not know); keys come out in byte order at every level.
// A failure is logged as "config: couldn't save {key}: {reason}"; a file
// that does not read as settings is never written, and the reason then
// says where it went wrong.
void config_set_key(std::string_view key, json::Value value);

// Several keys in one rewrite, for keys that only make sense together (the
// dock and the monitor it is on): nobody reading the file, and no stop
// between two writes, sees one without the other.
using ConfigKey = std::pair<std::string, json::Value>;
void config_set_keys(std::vector<ConfigKey> keys);

}  // namespace velka
