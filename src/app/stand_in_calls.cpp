#include "app/stand_in_calls.h"

#include <algorithm>
#include <cctype>

#include "app/refresh.h"
#include "app/status_dots.h"
#include "centre/rules.h"
#include "config/config.h"

namespace velka {

void enter_input_mode(App& app, InputMode mode) {
  app.input_mode = mode;
  refresh_island(app);
}

void leave_input_mode(App& app) {
  if (app.input_mode == InputMode::Off) return;
  app.input_mode = InputMode::Off;
  refresh_island(app);
}

void dial_tick_feedback(App& app) { app.host->kill_timer(kDialSpinTimer); }

std::optional<uint64_t> sliver_disc_last_dot(const App& app) {
  if (!app.media.has_session || !app.media.playing || app.dock.kind != Dock::Kind::Corner) return std::nullopt;
  size_t n = build_status_dots(app).size();
  return n == 0 ? 0 : n - 1;
}

std::vector<ColourStop> build_dial_colour_stops(const App& app) {
  auto dots = get_status_dots(app);
  std::vector<ColourStop> stops;
  for (size_t i = 0; i < dots.size(); ++i)
    stops.push_back({static_cast<float>(i) / static_cast<float>(dots.size()), dots[i].with_alpha(1)});
  return stops;
}

void start_plan_fetch(App&) {}

void supervise_mood_playlist(App&) {}
void play_mood_song(App&, uint64_t) {}


namespace {

std::string trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<SavedSet> find_centre_saved_set(const std::vector<SavedSet>& sets, const std::string& name) {
  std::string key = trimmed(name);
  for (const auto& set : sets)
    if (same_name(trimmed(set.name), key)) return set;
  return std::nullopt;
}

uint64_t store_centre_saved_set(std::vector<SavedSet>& sets, const std::string& name, const Rules& rules) {
  std::string key = trimmed(name);
  for (size_t i = 0; i < sets.size(); ++i) {
    if (same_name(trimmed(sets[i].name), key)) {
      sets[i] = {key, rules};
      return i;
    }
  }
  sets.push_back({key, rules});
  return sets.size() - 1;
}

void save_centre_saved_sets(const std::vector<SavedSet>& sets) {
  config_set_key("ring_sets", centre_saved_sets_to_json_value(sets));
}

std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts,
                                                const std::map<std::string, std::string>& dismissed,
                                                int64_t unix_millis) {
  std::vector<const Alert*> out;
  for (const auto& alert : alerts) {
    if (urgent_alert_expired(alert, unix_millis) || dismissed.contains(alert.id)) continue;
    out.push_back(&alert);
  }
  return out;
}

bool urgent_alert_expired(const Alert& alert, int64_t unix_millis) {
  auto expires = parse_rfc3339(alert.expires_at);
  if (!expires) return false;
  return expires->unix_seconds * 1000 + expires->nanos / 1000000 <= unix_millis;
}

}  // namespace velka
