/*
 * Applies the chat module's rules to the App's fields: each function takes what it needs from the
 * App, lets the module decide, and stores the result. Asking sets chat_streaming and hands the
 * turn to the worker; stopping or starting anew clears the flag and refreshes the island. The
 * height and hit regions of the last painted frame decide whether the panel is held under the
 * pointer and how many picker rows fit. The order matters at the end of a stream, because the hold
 * must be noted while chat_streaming is still set.
 */
#include "app/quick_chat.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/clipboard_history.h"
#include "app/island_input.h"
#include "app/refresh.h"
#include "chat/chat_cancel.h"
#include "chat/chat_conversation.h"
#include "chat/model_names.h"
#include "chat/model_picker.h"
#include "settings/config.h"
#include "dock/dock_geometry.h"

namespace velka {

namespace {

// Caret and select_all describe the text, so they are reset with it. After a move the string's
// content is unspecified, which makes the explicit clear necessary.
void clear_input(App& app) {
  app.input_text.text.clear();
  app.input_text.caret = 0;
  app.input_text.select_all = false;
}

PickerScroll picker_of(const App& app) { return {app.picker_row, app.picker_top}; }

void store_picker(App& app, const PickerScroll& s) {
  app.picker_row = s.selected;
  app.picker_top = s.first;
}

}  // namespace

void send_chat_question(App& app) {
  std::string text = std::move(app.input_text.text);
  clear_input(app);
  auto turn = begin_chat_turn(app.chat_history, app.chat_turn, app.chat_streaming, text, app.chat_session_id,
                              app.config.chat_model);
  // A refused question changes nothing but the input line; the answer in progress keeps its flags,
  // error and scroll.
  if (!turn) return;
  app.chat_streaming = true;
  app.chat_stopped = false;
  app.chat_thinking = false;
  app.chat_error.reset();
  app.chat_scroll = 0;
  app.chat_held_past_end = false;
  // The panel is held from the answer's first frame if the pointer rests
  // on it, wherever it came back to.
  look_for_pointer(app);
  // A worker that is gone leaves the turn waiting; Stop still ends it.
  (void)app.chat_requests.send(ChatRequest{std::move(*turn)});
}

void stop_chat_answer(App& app) {
  cancel_chat_request(app.chat_turn);
  // A Stop after the answer ended (its click already on its way) stops nothing.
  if (app.chat_streaming) {
    // Must come before chat_streaming is cleared below: with the flag already down it would record
    // no hold, and the panel could shrink under the pointer.
    note_chat_stream_end(app);
    app.chat_stopped = true;
    app.chat_thinking = false;
    app.chat_search_text.reset();
  }
  app.chat_streaming = false;
  refresh_island(app);
}

void start_new_chat(App& app) {
  abandon_chat_turn(app.chat_turn);
  app.chat_history.clear();
  app.chat_error.reset();
  app.chat_streaming = false;
  app.chat_stopped = false;
  app.chat_thinking = false;
  app.chat_search_text.reset();
  app.chat_scroll = 0;
  // Without this reset chat_panel_held would go on reporting the old answer's hold over the empty
  // chat.
  app.chat_held_past_end = false;
  app.chat_session_id = make_chat_session_id(app.host->unix_millis() * 1'000'000);
  refresh_island(app);
}

// While an answer streams, the panel counts as held only if the last painted frame had a Stop
// region, so before that first paint it is free to grow. Once the stream is over, the flag kept by
// note_chat_stream_end decides.
bool chat_panel_held(const App& app) {
  if (!app.hovering || !(app.frame.chat_panel_height > 0)) return false;
  if (!app.chat_streaming) return app.chat_held_past_end;
  return std::ranges::any_of(app.frame.hit_regions,
                             [](const HitRegion& r) { return r.action.kind == PanelAction::Kind::StopAnswer; });
}

// Call it once for each end: a second call, with the stream's flag down, would erase the hold.
void note_chat_stream_end(App& app) { app.chat_held_past_end = app.chat_streaming && chat_panel_held(app); }

void release_held_chat_panel(App& app) {
  // The exchange clears the flag as it tests it, so repeated calls after the pointer leaves
  // refresh the island once.
  if (!std::exchange(app.chat_held_past_end, false)) return;
  refresh_island(app);
}

std::optional<std::string> chat_answer_to_copy(const App& app) { return last_chat_answer(app.chat_history); }

void copy_last_chat_answer(App& app) {
  if (auto text = chat_answer_to_copy(app)) remember_and_copy_text(app, *text);
}

std::optional<std::string> parse_model_command(const App& app) {
  if (app.mode != IslandMode::Chat || app.input_mode != InputMode::QuickChat) return std::nullopt;
  return velka::parse_model_command(app.input_text.text);
}

std::vector<std::string> build_model_picker_list(const App& app) {
  // Until a model list has arrived, the merge works from an empty list and the configured model
  // alone.
  std::vector<std::string> merged = merge_model_ids(app.models.value_or(std::vector<std::string>{}),
                                                    app.config.chat_model);
  return filter_model_ids(merged, parse_model_command(app).value_or(""));
}

// The row counts within the filtered list, so it is valid only until the filter, the models or the
// setting change.
uint64_t find_chat_model_row(const App& app) { return find_model_row(build_model_picker_list(app), app.config.chat_model); }

uint64_t model_picker_visible_rows(const App& app) {
  if (!(app.frame.chat_panel_height > 0)) return 7;
  return model_picker_rows_beside(app.dock, app.work_width, app.work_height, app.frame.chat_panel_height);
}

// Rebuilds where the panel stands, then measures the free height above or below it. Docked at the
// top with B 1000 and H 800, y is 6 and 188 remain below; less 12 and 42 that is 134, which holds
// 4 rows of 32.
uint64_t model_picker_rows_beside(const Dock& dock, float A, float B, float H) {
  constexpr float kPanelW = 520;
  float x = 0, y = 0;
  bool above = false;
  switch (dock.kind) {
    case Dock::Kind::Top:
      x = dock.position * A - 260, y = 6;
      break;
    case Dock::Kind::Bottom:
      x = dock.position * A - 260, y = B - 6 - H, above = true;
      break;
    case Dock::Kind::Left:
    case Dock::Kind::Right:
      x = dock.kind == Dock::Kind::Left ? 6 : A - 6 - kPanelW;
      y = dock.position * B - H / 2;
      break;
    case Dock::Kind::Corner: {
      const bool right = dock.corner == 1 || dock.corner == 3;
      const bool bottom = dock.corner >= 2;
      x = right ? A - 6 - kPanelW : 6;
      y = bottom ? B - 6 - H : 6;
      above = bottom;
      break;
    }
    case Dock::Kind::Float:
      x = dock.x * A - 260;
      // A panel floating in the upper half grows down from its anchor, one in the lower half grows
      // up with its foot fixed at 6 + dock.y * B.
      y = dock.y < 0.5f ? dock.y * B - 6 : 6 + dock.y * B - H;
      above = dock.y >= 0.5f;
      break;
  }
  y = clamp_dock_origin({x, y, kPanelW, H}, A, B, 6).y;
  // Decided after the clamp, since that may have moved the panel: a side-docked panel whose centre
  // is below the middle has more room above.
  if (dock.kind == Dock::Kind::Left || dock.kind == Dock::Kind::Right) above = y + H / 2 > B / 2;
  const float space = above ? y - 6 : B - 6 - (y + H);
  const float rows = std::floor((space - 12 - 42) / 32);
  // Written as a negation so that negative and NaN results also end here, before the cast to an
  // unsigned type.
  if (!(rows >= 1)) return 1;
  return rows >= 7 ? 7 : static_cast<uint64_t>(rows);
}

// Typing a filter can shorten the list under the stored selection, so the scroll state is fitted
// to the current row count and written back.
void clamp_model_picker_scroll(App& app) {
  PickerScroll s = picker_of(app);
  velka::clamp_model_picker_scroll(s, build_model_picker_list(app).size(), model_picker_visible_rows(app));
  store_picker(app, s);
}

void move_model_picker_selection(App& app, long step) {
  PickerScroll s = picker_of(app);
  velka::move_model_picker_selection(s, step, build_model_picker_list(app).size(), model_picker_visible_rows(app));
  store_picker(app, s);
}

void set_chat_model(App& app, const std::string& id) {
  app.config.chat_model = id;
  config_set_key("chat_model", json::Value(id));
  // Cleared last, so an id that refers to the input text is still whole when it is stored.
  clear_input(app);
}

}  // namespace velka
