#pragma once
// What the corner-ring settings do to the App: every edit of the live rules
// and the saved sets, the one-step undo, reordering by drag, naming a set,
// the assistant's requests and answers, the dial colours, and the tuning
// rows of "Sound, motion & more". Interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "app/app.h"
#include "app/ui_event.h"

namespace velka {

// After every edit of the live rules: status and undo cleared, ring_centre
// written, the island refreshed.
void save_centre_rules(App& app);
// ring_sets written whole.
void save_centre_saved_sets(const std::vector<SavedSet>& sets);

// The settings operations. An index past its list changes nothing; toggle
// and option still save and refresh, load and delete do nothing at all.
void toggle_centre_rule(App& app, uint64_t rule);
void choose_centre_option(App& app, uint64_t rule, uint8_t option);
void set_centre_otherwise(App& app, uint8_t value);
void apply_centre_preset(App& app, uint8_t preset);
void load_centre_saved_set(App& app, uint64_t set);
void delete_centre_saved_set(App& app, uint64_t set);
void undo_centre_edit(App& app);

inline constexpr float kRuleRowPitch = 34;
inline constexpr float kRuleDragThreshold = 4;
// Where a row dragged by dy lands: index + round(dy / 34), halves away from
// zero, kept within the list.
uint64_t rule_drag_target(uint64_t index, float dy, size_t count);
// A moved row is released: it is taken out and put in at its target.
void drop_rule_row(App& app, uint64_t index, float dy);

// Enter while naming a set: the live rules are stored under the typed name.
void save_typed_centre_set(App& app);

// Starts one worker for a request; false when it could not start.
using CentreAssistantSpawn = std::function<bool(std::function<void()> body)>;
// The real worker: the thread "velka-assist", posting its one event.
bool spawn_centre_assistant(std::function<void()> body);
// Enter in the assistant's field: the trimmed request goes to a new worker
// under the next request number and the field is left, so its line shows
// the request's status; an empty one starts nothing and keeps the field.
void start_centre_assistant(App& app, const CentreAssistantSpawn& spawn = spawn_centre_assistant);
// The worker's body: asks the model and posts UiEvent::CentreRules.
void centre_assistant_thread(std::string endpoint, std::string model, Rules rules, std::string request,
                             uint64_t request_id);
// An answer arrived: only the latest request's is taken. A failure is said
// on the status line and logged once a streak, and what was asked is kept.
// True when the App changed.
bool apply_centre_answer(App& app, UiEvent::CentreRules&& event);
// The input line holds the request whose failure the status line says
// (empty in any other state), the caret after it, so that Enter asks again.
void keep_failed_centre_request(App& app);

// The dial's ring colours, one per status dot.
std::vector<Rgba> build_dial_colour_stops(const App& app);

// A tuning row set to the value: the App's settings and the live state at
// once; with commit also config.json (and, for the two volume rows, the
// sound reference and a preview). Always ends in a refresh.
void apply_setting_value(App& app, uint8_t item, float value, bool commit);

// The slider of a press: the value under the pointer is applied without
// commit; the release commits what the row holds.
void press_setting(App& app, uint8_t item, float x, float track_x, float track_w);
// A press on a DragSetting region: the press state takes the row and its
// track (the region less 8 at each end) and the value under x is applied.
void begin_setting_drag(App& app, DragState& press, const HitRegion& region, float x);
void drag_setting(App& app, uint8_t item, float x, float track_x, float track_w);
void release_setting(App& app, uint8_t item);

}  // namespace velka
