/*
 * Edits the centre's rules, its saved sets and the tuning sliders, and runs the assistant that
 * turns a typed request into rules. Edits by hand change the config in the App first, then write
 * the touched keys and refresh. A request goes out on its own thread with a raised id and comes
 * back as an event, which `apply_centre_answer` takes only while that id is the latest. One undo
 * slot holds the last deletion or assistant change, and a later rule edit empties it.
 */
#include "app/centre_settings.h"

#include <algorithm>
#include <cmath>

#include "app/refresh.h"
#include "app/sound_calls.h"
#include "app/status_dots.h"
#include "app/text_input.h"
#include "app/ui_events.h"
#include "appfiles/log.h"
#include "base/threads.h"
#include "centre/assistant.h"
#include "centre/dial_colours.h"
#include "settings/config.h"
#include "settings/tuning.h"
#include "mood/history.h"
#include "mood/routine.h"
#include "net/url.h"
#include "sound/player.h"
#include "sound/sound_levels.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

Rules& live(App& app) { return app.config.ring_centre; }

std::string curly_quoted(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

// The latest request failed: the line says why, what was asked is kept for
// the field, and the failure is logged once a streak. The field takes it
// at once when it is open and still empty; while the tab is shown with
// nothing typed, typing there starts again with it, as a click on the field
// would start it, so its caret shows and the next key and Enter go there.
void fail_centre_request(App& app, std::string sentence) {
  if (app.centre_failures.starts(sentence))
    append_log_line("centre: the assistant's request to " + loggable_address(app.config.chat_endpoint) +
                    " failed: " + sentence.substr(0, sentence.find_first_of("\r\n")));
  // The kind must be Failed before `keep_failed_centre_request` runs, as that does nothing
  // otherwise.
  app.centre_status = CentreStatus{CentreStatus::Kind::Failed, std::move(sentence)};
  if (app.input_mode == InputMode::CentreRequest && app.input_text.text.empty())
    keep_failed_centre_request(app);
  else if (app.input_mode == InputMode::Off && app.mode == IslandMode::ShelfSettings && !app.settings_item)
    enter_input_mode(app, InputMode::CentreRequest);
}

}  // namespace

// Also clears the status line and the undo slot, so a caller that needs either kept must write the
// key itself, as `apply_centre_answer` does.
void save_centre_rules(App& app) {
  app.centre_status = CentreStatus{};
  app.centre_undo.reset();
  config_set_key("ring_centre", centre_rules_to_json_value(live(app)));
  refresh_island(app);
}

void save_centre_saved_sets(const std::vector<SavedSet>& sets) {
  config_set_key("ring_sets", centre_saved_sets_to_json_value(sets));
}

void toggle_centre_rule(App& app, uint64_t i) {
  // A stale index changes no rule, yet the save still runs and clears the status and undo.
  if (i < live(app).rules.size()) live(app).rules[i].on = !live(app).rules[i].on;
  save_centre_rules(app);
}

void choose_centre_option(App& app, uint64_t i, uint8_t option) {
  if (i < live(app).rules.size()) {
    Rule& rule = live(app).rules[i];
    // The live list stays normal whatever a stale click carries.
    rule.option = std::min(option, centre_source_max_option(rule.source));
    rule.on = true;
  }
  save_centre_rules(app);
}

void set_centre_otherwise(App& app, uint8_t value) {
  live(app).otherwise = value != 0 ? 1 : 0;
  save_centre_rules(app);
}

void apply_centre_preset(App& app, uint8_t preset) {
  if (preset >= kCentrePresetCount) return;
  live(app) = centre_preset_rules(preset);
  save_centre_rules(app);
}

void load_centre_saved_set(App& app, uint64_t n) {
  if (n >= app.config.ring_sets.size()) return;
  live(app) = app.config.ring_sets[n].rules;
  save_centre_rules(app);
}

void delete_centre_saved_set(App& app, uint64_t n) {
  auto& sets = app.config.ring_sets;
  if (n >= sets.size()) return;
  SavedSet removed = std::move(sets[n]);
  sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(n));
  app.centre_status = CentreStatus{CentreStatus::Kind::Done, "Deleted " + curly_quoted(removed.name) + "."};
  CentreUndo undo;
  undo.kind = CentreUndo::Kind::DeletedSet;
  undo.deleted = std::move(removed);
  // Remembered so that undo can put the set back in its old place.
  undo.index = n;
  app.centre_undo = std::move(undo);
  // Saves the sets alone: `save_centre_rules` would wipe the status and undo just set.
  save_centre_saved_sets(sets);
  refresh_island(app);
}

void undo_centre_edit(App& app) {
  std::optional<CentreUndo> slot = std::move(app.centre_undo);
  // Moving from an optional leaves it holding a value, so the slot is emptied by hand and one undo
  // can't run twice.
  app.centre_undo.reset();
  if (!slot) return;
  auto& sets = app.config.ring_sets;
  if (slot->kind == CentreUndo::Kind::DeletedSet) {
    const size_t at = std::min<size_t>(slot->index, sets.size());
    sets.insert(sets.begin() + static_cast<std::ptrdiff_t>(at), std::move(slot->deleted));
    save_centre_saved_sets(sets);
    app.centre_status = CentreStatus{};
    refresh_island(app);
    return;
  }
  live(app) = std::move(slot->previous);
  // An assistant change either overwrote a set, which gets its old content back, or added one,
  // which is removed.
  if (slot->index < sets.size()) {
    if (slot->replaced)
      sets[slot->index] = std::move(*slot->replaced);
    else
      sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(slot->index));
  }
  save_centre_saved_sets(sets);
  save_centre_rules(app);
}

// Rounds the drag to whole rows and clamps it to the list: from row 1 of 4, a drag of -2.6 pitches
// rounds to -3 and gives -2, so row 0. Doubles let the sum go below zero without wrapping, and the
// empty list is handled first because count - 1 would wrap.
uint64_t rule_drag_target(uint64_t index, float dy, size_t count) {
  if (count == 0) return 0;
  const double target = static_cast<double>(index) + std::round(static_cast<double>(dy) / kRuleRowPitch);
  return static_cast<uint64_t>(std::clamp(target, 0.0, static_cast<double>(count - 1)));
}

void drop_rule_row(App& app, uint64_t index, float dy) {
  auto& rules = live(app).rules;
  if (index < rules.size()) {
    const uint64_t target = rule_drag_target(index, dy, rules.size());
    const Rule moved = rules[index];
    // The target is the row's place once it is taken out and put back: in A B C D, moving A by two
    // rows gives target 2, so B C D becomes B C A D. The highest target is the end of the
    // shortened list, still a valid place to insert.
    rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(index));
    rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(target), moved);
  }
  save_centre_rules(app);
}

void save_typed_centre_set(App& app) {
  const std::string text = std::move(app.input_text.text);
  app.input_text = InputLine{};
  // The index leads to the name as stored, which may differ from the typed one and is what the
  // status shows.
  const size_t at = store_centre_saved_set(app.config.ring_sets, text, live(app));
  app.centre_status =
      CentreStatus{CentreStatus::Kind::Done, "Saved as " + curly_quoted(app.config.ring_sets[at].name) + "."};
  app.centre_undo.reset();
  save_centre_saved_sets(app.config.ring_sets);
  leave_input_mode(app);
  refresh_island(app);
}

bool spawn_centre_assistant(std::function<void()> body) {
  return start_detached_thread(L"velka-assist", std::move(body));
}

// Runs on the worker thread. It gets everything by value and hands its result over as an event, so
// it needs no access to the App.
void centre_assistant_thread(std::string endpoint, std::string model, Rules rules, std::string request,
                             uint64_t request_id) {
  UiEvent::CentreRules event{ask_model_for_centre_rules(endpoint, model, rules, request), request_id};
  post_ui_event(UiEvent(std::move(event)));
}

void start_centre_assistant(App& app, const CentreAssistantSpawn& spawn) {
  const std::string text(ucd::trim_white_space(app.input_text.text));
  app.input_text = InputLine{};
  // A blank line is emptied but sends nothing; the input mode and the last status stay.
  if (text.empty()) return;
  // The field gives way to the request's status and then its outcome,
  // which the line only shows once nothing is typed into it.
  leave_input_mode(app);
  // Raising the id makes any answer still on its way stale.
  const uint64_t id = ++app.centre_request_id;
  app.centre_request = text;
  app.centre_status = CentreStatus{CentreStatus::Kind::Asking, text};
  // The worker owns copies of all it needs.
  const bool started =
      spawn([endpoint = app.config.chat_endpoint, model = app.config.chat_model, rules = live(app), text, id] {
        centre_assistant_thread(endpoint, model, rules, text, id);
      });
  // No answer would ever come: the line must not say it is still asking.
  if (!started) fail_centre_request(app, "The request couldn't be started.");
  refresh_island(app);
}

void keep_failed_centre_request(App& app) {
  if (app.centre_status.kind != CentreStatus::Kind::Failed) return;
  app.input_text = InputLine{app.centre_request, app.centre_request.size(), false};
}

bool apply_centre_answer(App& app, UiEvent::CentreRules&& e) {
  if (e.request_id != app.centre_request_id) return false;  // the user asked again since
  if (!e.answer) {
    fail_centre_request(app, std::move(e.answer.error()));
    return true;
  }
  app.centre_failures.end();
  CentreAssistantAnswer& answer = *e.answer;
  Rules previous = live(app);
  live(app) = answer.rules;
  // The set the store will replace is found by the name it will store, so
  // "Deep Focus" finds "Deep Focus (mine)".
  std::optional<SavedSet> replaced;
  const std::string stored = centre_stored_set_name(answer.set_name);
  for (const SavedSet& set : app.config.ring_sets)
    if (same_centre_set_name(set.name, stored)) {
      // Copied now, because the store below replaces it and undo needs the old content.
      replaced = set;
      break;
    }
  const size_t index = store_centre_saved_set(app.config.ring_sets, answer.set_name, answer.rules);
  CentreUndo undo;
  undo.kind = CentreUndo::Kind::ModelChange;
  undo.previous = std::move(previous);
  undo.replaced = std::move(replaced);
  undo.index = index;
  app.centre_undo = std::move(undo);
  app.settings_item.reset();
  // Written directly, as `save_centre_rules` would empty the undo slot filled above.
  config_set_key("ring_centre", centre_rules_to_json_value(live(app)));
  save_centre_saved_sets(app.config.ring_sets);
  app.centre_status = CentreStatus{CentreStatus::Kind::Done,
                                   "Saved as " + curly_quoted(app.config.ring_sets[index].name) + ": " + answer.summary};
  return true;
}

std::vector<Rgba> build_dial_colour_stops(const App& app) {
  std::vector<DialDot> dots;
  for (const StatusDot& d : build_status_dots(app))
    dots.push_back(DialDot{d.colour, d.kind == DotKind::Media, d.kind == DotKind::Idle});
  // The palette can be empty although a cover is held, when the accent fell back to the track's
  // colour, so both facts are passed.
  return dial_colour_stops(dots, app.artwork.has_value(), app.accent_palette);
}

// Applies a slider value at once to what uses it. During a drag `commit` is false and nothing is
// written; on release it is true and the keys go to the config.
void apply_setting_value(App& app, uint8_t item, float value, bool commit) {
  if (item >= kTuningItemCount) return refresh_island(app);
  Config& c = app.config;
  set_tuning_value(c, item, value);
  switch (item) {
    case 0:
    case 1:
      // The sound levels get clamped copies; the config keeps its own values.
      sound_levels().card_volume.store(std::clamp(c.card_volume, 0.0f, 2.0f));
      sound_levels().dial_volume.store(std::clamp(c.dial_volume, 0.0f, 2.0f));
      break;
    case 2:
      if (app.scene) app.scene->motion_scale = std::clamp(c.motion_scale, 0.25f, 4.0f);
      break;
    // The limit stays at least 1 even when the setting is 0.
    case 5: app.clipboard.limit = std::max<uint64_t>(c.clipboard_limit, 1); break;
    case 6: app.mood_memory.limit = mood_memory_limit(c.mood_memory); break;
    case 7: app.mood_memory.routine = routine_from_config(c.routine, c.mood_routine); break;
    default: break;
  }
  if (!commit) return refresh_island(app);
  std::vector<ConfigKey> keys = tuning_keys(item, c);
  if (item <= 1) {
    // A volume is committed together with the output level it was set at; when that level can't be
    // read, the old reference stays.
    if (auto level = read_output_level_db()) {
      c.sound_reference_db = *level;
      sound_levels().reference_db.store(*level);
      keys.emplace_back("sound_reference_db", f32_json_value(*level));
    }
  }
  config_set_keys(std::move(keys));
  if (item == 1 && c.dial_volume > 0) preview_dial_clicks(app);
  if (item == 0 && c.card_sounds) preview_card_open(app);
  refresh_island(app);
}

void press_setting(App& app, uint8_t item, float x, float track_x, float track_w) {
  apply_setting_value(app, item, tuning_value_at(item, x, track_x, track_w), false);
}

void begin_setting_drag(App& app, DragState& press, const HitRegion& region, float x) {
  const uint8_t item = region.action.byte0;
  if (region.action.kind != PanelAction::Kind::DragSetting || item >= kTuningItemCount) return;
  press.control = item;
  // The track is the region less 8 on each side: a region at x 100, 216 wide, gives a track from
  // 108, 200 wide.
  press.track_x = region.rect.x + 8;
  press.track_w = region.rect.w - 16;
  press_setting(app, item, x, press.track_x, press.track_w);
}

void drag_setting(App& app, uint8_t item, float x, float track_x, float track_w) {
  const float v = tuning_value_at(item, x, track_x, track_w);
  // Skips the work and the refresh while the pointer's movement leaves the value unchanged.
  if (v != settings_item_value(item, app.config)) apply_setting_value(app, item, v, false);
}

// Applies the value already reached once more, this time to be saved, so a drag writes the config
// once, at its end.
void release_setting(App& app, uint8_t item) {
  apply_setting_value(app, item, settings_item_value(item, app.config), true);
}

}  // namespace velka
