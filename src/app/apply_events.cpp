/*
 * Carries results from the workers into the App. `apply_ui_event` visits the event's variant and
 * overload resolution picks the matching `apply`, whose result tells the caller whether what the
 * island shows has changed. Chat events are different: they refresh by themselves or through the
 * repaint timer and return false. Answers that carry a request id, a turn or a track key are
 * checked against the App's current one, and late ones are dropped.
 */
#include "app/apply_events.h"

#include <algorithm>

#include "app/today_app.h"
#include "app/quick_chat.h"
#include "app/accent.h"
#include "app/centre_settings.h"
#include "app/centre_snapshot.h"
#include "app/digest_events.h"
#include "app/island_modes.h"
#include "app/mood_calls.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/status_dots.h"
#include "claude/state/ui_apply.h"
#include "settings/config.h"
#include "appfiles/log.h"
#include "appfiles/paths.h"
#include "net/url.h"

namespace velka {


namespace {

bool apply(App& app, UiEvent::Bridge&& e) {
  if (auto notice = apply_bridge_ui_event(app.claude, e.event, claude_config_dir())) show_bridge_notice(app, *notice);
  return true;
}

bool apply(App& app, UiEvent::BridgeStatus&& e) {
  app.claude.bridge_trouble = e.trouble;
  return true;
}

bool apply(App& app, UiEvent::Sessions&& e) {
  for (const auto& notice : apply_sessions_ui_event(app.claude, e.sessions, claude_config_dir()))
    show_bridge_notice(app, notice);
  return true;
}

bool apply(App& app, UiEvent::Usage&& e) {
  app.claude.usage = std::move(e.summary);  // replaced whole
  return true;
}

bool apply(App& app, UiEvent::Media&& e) {
  // Compared before the new report replaces the old one. Lyrics survive only a report of the same
  // track; when either side has no session they are dropped.
  bool same_track = app.media.has_session && e.info.has_session && media_track_key(app.media) == media_track_key(e.info);
  if (!same_track) app.lyrics.reset();
  // Every report restarts the window in which paused media still peeks.
  if (e.info.has_session)
    app.media_changed_at = app.host->now();
  else
    app.media_changed_at.reset();
  app.media = std::move(e.info);
  // Runs after the assignment so that it sees the new media.
  supervise_mood_playlist(app);
  return true;
}

bool apply(App& app, UiEvent::Artwork&& e) {
  apply_artwork(app, std::move(e.image));
  return true;
}

bool apply(App& app, UiEvent::Beat&& e) {
  apply_beat_levels(app, e.levels);
  return false;
}

bool apply(App& app, UiEvent::Lyrics&& e) {
  // With a session, the key must equal the playing track's, so late lyrics of the previous track
  // are refused. Without one, only a result with no track key fits.
  bool take = app.media.has_session ? e.result.track_key == media_track_key(app.media) : !e.result.track_key;
  if (!take) return false;
  app.lyrics = std::move(e.result.lines);
  return true;
}

// A finished or failed answer seen from another panel waits to be read.
void chat_ready_rule(App& app) {
  // With the chat open the answer is already in view, so nothing is marked as waiting.
  if (app.mode == IslandMode::Chat) return;
  app.chat_reply_waiting = true;
  // An idle island announces the answer at once and arms a timer for the notice; a busy one only
  // keeps it pending.
  if (island_is_idle(app)) {
    app.chat_ready_pending = false;
    app.mode = IslandMode::ChatReady;
    app.host->arm_timer(kTransientTimer, kChatReadyMs);
  } else {
    app.chat_ready_pending = true;
  }
}

bool apply(App& app, UiEvent::Chat&& e) {
  ChatEvent& chat = e.event;
  if (chat.turn_id != app.chat_turn) return false;  // an answer to an older question
  // What the worker sent before it saw the Stop: the answer ends where the
  // user stopped it.
  if (app.chat_stopped) return false;
  switch (chat.kind) {
    case ChatEvent::Thinking:
      app.chat_thinking = true;
      refresh_island(app);
      break;
    case ChatEvent::Searching:
      // Text that came before the search is dropped, so the answer starts again from the deltas
      // after it.
      if (!app.chat_history.empty()) app.chat_history.back().answer.clear();
      app.chat_search_text = std::move(chat.text);
      refresh_island(app);
      break;
    case ChatEvent::Delta:
      if (!app.chat_history.empty()) app.chat_history.back().answer += chat.text;
      app.chat_thinking = false;
      app.chat_search_text.reset();
      // A fast stream repaints on timer 6, not per delta.
      if (!app.chat_repaint_armed) {
        // Stays set until `on_chat_repaint_timer` clears it, so the deltas in between share one
        // repaint.
        app.chat_repaint_armed = true;
        app.host->arm_timer(kChatRepaintTimer, kChatRepaintMs);
      }
      break;
    case ChatEvent::Done:
      note_chat_stream_end(app);
      app.chat_failures.end();
      app.chat_streaming = false;
      app.chat_thinking = false;
      app.chat_search_text.reset();
      chat_ready_rule(app);
      refresh_island(app);
      break;
    case ChatEvent::Error:
      note_chat_stream_end(app);
      app.chat_streaming = false;
      app.chat_search_text.reset();
      // The worker has hidden the key in the service's words already.
      if (app.chat_failures.starts(chat.text))
        append_log_line("chat: a question to " + loggable_address(app.config.chat_endpoint) +
                        " failed: " + chat.text.substr(0, chat.text.find_first_of("\r\n")));
      // Moved only now, because the streak check and the log line read the text above.
      app.chat_error = std::move(chat.text);
      chat_ready_rule(app);
      refresh_island(app);
      break;
    default:
      break;
  }
  // The cases above have already arranged their own repaint.
  return false;
}

bool apply(App& app, UiEvent::Plan&& e) {
  apply_plan_read(app, std::move(e.blocks));
  return true;
}

bool apply(App& app, UiEvent::BlockDone&& e) {
  if (e.error) {
    refuse_block_done(app, e.key, *e.error);
  } else {
    app.block_done_failures.end();
  }
  // Read the plan again at once, whatever the spacing of fetches.
  app.plan_fetched_at.reset();
  start_plan_fetch(app);
  return true;
}

bool apply(App&, UiEvent::FileFetch&&) { return true; }

bool apply(App& app, UiEvent::Models&& e) {
  if (auto* list = std::get_if<std::vector<std::string>>(&e.event.result)) {
    app.models = std::move(*list);
    app.models_error.reset();
  } else {
    // A failed read leaves an earlier model list in place and only sets the error beside it.
    app.models_error = std::move(std::get<std::string>(e.event.result));
    app.models_requested_at.reset();  // the next "/model" asks again at once
  }
  auto filter = parse_model_command(app);
  // Without a model command in the input there is no picker to update. With an empty filter the
  // picker's row goes to the chat model in use.
  if (!filter) return false;
  if (filter->empty()) app.picker_row = find_chat_model_row(app);
  clamp_model_picker_scroll(app);
  return true;
}

bool apply(App& app, UiEvent::CentreRules&& e) { return apply_centre_answer(app, std::move(e)); }

bool apply(App& app, UiEvent::Mood&& e) {
  if (e.request_id != app.mood_request_id) return true;  // stale, dropped
  take_mood_update(app, std::move(e.update));
  return true;
}

bool apply(App& app, UiEvent::DigestFeed&& e) { return apply_digest_feed(app, std::move(e.entries), e.fresh); }
bool apply(App& app, UiEvent::Materials&& e) { return apply_materials(app, std::move(e.state)); }
bool apply(App& app, UiEvent::Report&& e) { return apply_report(app, std::move(e.report), e.show); }
bool apply(App& app, UiEvent::Asks&& e) { return apply_asks(app, std::move(e.feed)); }
bool apply(App& app, UiEvent::Urgent&& e) { return apply_urgent(app, std::move(e.feed)); }
bool apply(App& app, UiEvent::DigestRead&& e) {
  app.digest_unread = std::move(e.unread);
  return true;
}

}  // namespace

bool apply_ui_event(App& app, UiEvent&& event) {
  return std::visit([&](auto&& payload) { return apply(app, std::move(payload)); }, std::move(event.value));
}

void on_chat_repaint_timer(App& app) {
  app.host->kill_timer(kChatRepaintTimer);
  // Cleared so that the next delta can arm the timer again.
  app.chat_repaint_armed = false;
  refresh_island(app);
}

}  // namespace velka
