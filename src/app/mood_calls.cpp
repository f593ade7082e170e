#include "app/mood_calls.h"

#include <string>

#include "app/refresh.h"
#include "app/clipboard_history.h"
#include "app/text_input.h"
#include "appfiles/log.h"
#include "media/media_thread.h"
#include "net/url.h"
#include "mood/likes.h"
#include "mood/supervise.h"

namespace velka {

namespace {

std::optional<uint8_t> chosen_energy(const App& app) {
  if (!app.mood_energy_set) return std::nullopt;
  return app.mood_energy;
}

const Record* shown_record(const App& app) {
  if (!app.mood_playback.playlist_history_id) return nullptr;
  for (const Record& r : app.mood_memory.lists)
    if (r.id == *app.mood_playback.playlist_history_id) return &r;
  return nullptr;
}

// A request that failed is logged once a streak; a ready playlist ends it.
void log_mood_outcome(App& app) {
  if (app.mood.ready_playlist()) return app.mood_failures.end();
  const auto* failed = std::get_if<MoodState::Failed>(&app.mood.value);
  if (failed && app.mood_failures.starts(failed->message))
    append_log_line("mood: a playlist request to " + loggable_address(app.config.chat_endpoint) +
                    " failed: " + mood_log_text(failed->message));
}

// A brief the model did not write is logged once a streak (the playlist is
// asked for without it); a brief that comes ends it.
void log_mood_brief(App& app, const MoodUpdate::Brief& brief) {
  if (!brief.failure) {
    if (!brief.text.empty()) app.mood_brief_failures.end();
    return;
  }
  if (!app.mood_brief_failures.starts(*brief.failure)) return;
  const std::optional<MoodRequest> asked = current_mood_request(app.mood);
  append_log_line("mood: no brief for \u201c" + mood_log_text(asked ? asked->text : "") +
                  "\u201d, so the playlist is asked for without one: " + mood_log_text(*brief.failure));
}

// The mood of a request that failed comes back for the next try: into the
// field being typed when it is still empty, and while the Mood view is shown
// with nothing typed, typing there starts again with it, as the view opened
// now would start it, so the next key and Enter go to the field at once.
void offer_failed_mood(App& app) {
  if (app.input_mode == InputMode::MoodText && app.input_text.text.empty())
    keep_failed_mood(app);
  else if (app.input_mode == InputMode::Off && app.mode == IslandMode::Mood)
    enter_input_mode(app, InputMode::MoodText);
}

void request_from_buttons(App& app, bool surprise) {
  if (app.input_mode == InputMode::MoodText) leave_input_mode(app);
  start_mood(app, make_mood_request("", app.mood_songs, chosen_energy(app), surprise, mood_now_when(app)));
}

}  // namespace

uint32_t mood_now_when(const App& app) {
  const CivilTime t = app.host->local_now();
  // The civil time counts weekdays from Sunday, the mood records from Monday.
  const When when{static_cast<uint8_t>((t.weekday + 6) % 7), static_cast<uint8_t>(t.hour),
                  static_cast<uint8_t>(t.minute)};
  return when.packed();
}

void start_mood(App& app, MoodRequest request) {
  const MoodSettings settings{app.config.chat_endpoint, app.config.mood_model, app.config.mood_preference};
  MoodJob job = start_mood_request(app.mood, app.mood_memory, app.mood_playback, app.mood_request_id, settings,
                                   std::move(request), app.host->now());
  app.host->kill_timer(kMoodStepTimer);
  app.mood_scroll = 0;
  // No worker would ever answer: the view must not go on thinking.
  if (!app.mood_threads.request || !app.mood_threads.request(std::move(job))) {
    app.mood.value = MoodState::Failed{"The request couldn't be started.", current_mood_request(app.mood)};
    log_mood_outcome(app);
    offer_failed_mood(app);
  }
  refresh_island(app);
}

void submit_mood_request(App& app) {
  const std::string text = clip_mood_request_text(app.input_text.text);
  app.input_text = InputLine{};
  if (text.empty()) {
    refresh_island(app);
    return;
  }
  leave_input_mode(app);
  start_mood(app, make_mood_request(text, app.mood_songs, chosen_energy(app), false, mood_now_when(app)));
}

void request_mood_for_now(App& app) { request_from_buttons(app, false); }
void request_mood_surprise(App& app) { request_from_buttons(app, true); }

void renew_mood_playlist(App& app) {
  const std::optional<MoodRequest> shown = current_mood_request(app.mood);
  if (!shown) return;
  start_mood(app, renew_mood_request(*shown, app.mood_songs, chosen_energy(app), mood_now_when(app)));
}

void take_mood_update(App& app, MoodUpdate update) {
  const bool request_failed = std::holds_alternative<MoodUpdate::Failed>(update.value);
  const bool request_ended = request_failed || std::holds_alternative<MoodUpdate::Ready>(update.value);
  if (const auto* brief = std::get_if<MoodUpdate::Brief>(&update.value)) log_mood_brief(app, *brief);
  // The history record's id is the arrival time; the memory saves itself.
  MoodUpdateOutcome outcome =
      apply_mood_update(app.mood, app.mood_memory, app.mood_playback, std::move(update), app.host->unix_millis());
  if (outcome.log) append_log_line(*outcome.log);
  if (request_ended) log_mood_outcome(app);
  if (request_failed) offer_failed_mood(app);
  if (outcome.play) play_mood_song(app, *outcome.play);
}

void keep_failed_mood(App& app) {
  const std::string_view text = failed_mood_text(app.mood);
  app.input_text = InputLine{std::string(text), text.size(), false};
}

void play_mood_song(App& app, uint64_t index) {
  std::optional<QqPlayJob> job = begin_mood_song(app.mood, app.mood_playback, app.mood_memory, app.mood_request_id,
                                                 static_cast<size_t>(index), app.host->now());
  if (!job) return;
  app.host->kill_timer(kMoodStepTimer);
  if (!app.mood_threads.play || !app.mood_threads.play(*job)) {
    // Nothing will report on this song: the same as QQ Music refusing it.
    if (auto log = fail_mood_song(*app.mood.ready_playlist(), app.mood_playback, job->song,
                                  "The song couldn't be sent to QQ Music."))
      append_log_line(*log);
  }
  refresh_island(app);
}

void step_mood_playlist(App& app, bool forward) {
  const MoodStep step = step_mood_song(app.mood, app.mood_playback, forward);
  if (step.play)
    play_mood_song(app, *step.play);
  else
    send_media_command(static_cast<MediaCommand>(step.media_command));
}

void supervise_mood_playlist(App& app) {
  std::optional<MoodMediaView> media;
  if (app.media.has_session) {
    std::optional<MoodTimeline> timeline;
    if (const auto& t = app.media.timeline) timeline = MoodTimeline{t->position, t->length, t->updated, t->rate};
    media = MoodMediaView{app.media.title, app.media.artist, app.media.source_app, app.media.playing, timeline};
  }
  const double unix_now = static_cast<double>(app.host->unix_millis()) / 1000.0;
  const SupervisionStep step =
      velka::supervise_mood_playlist(app.mood, app.mood_playback, app.mood_memory, media, app.host->now(), unix_now);
  if (step.log) append_log_line(*step.log);
  app.host->kill_timer(kMoodStepTimer);
  if (step.timer_ms) app.host->arm_timer(kMoodStepTimer, *step.timer_ms);
  if (step.play) play_mood_song(app, *step.play);
}

void toggle_mood_song_heart(App& app, uint64_t index) {
  const auto id = app.mood_playback.playlist_history_id;
  if (!id) return;
  toggle_song_liked(app.mood_memory, *id, static_cast<size_t>(index));
  const Record* r = shown_record(app);
  const Heard* song = r && index < r->songs.size() ? &r->songs[index] : nullptr;
  if (song)
    append_log_line("mood: " + mood_song_log_name(index, r->title, song->title, song->artist) +
                    (song->liked ? " now has a heart" : " no longer has a heart"));
  refresh_island(app);
}

void rate_mood_playlist(App& app, bool up) {
  const auto id = app.mood_playback.playlist_history_id;
  if (!id) return;
  set_playlist_verdict(app.mood_memory, *id, up);
  if (const Record* r = shown_record(app))
    append_log_line("mood: the playlist \u201c" + mood_log_text(r->title) + "\u201d is " +
                    (!r->verdict ? "no longer marked liked or disliked" : *r->verdict ? "now marked liked" : "now marked disliked"));
  refresh_island(app);
}

void copy_mood_playlist(App& app) {
  const Playlist* playlist = app.mood.ready_playlist();
  if (!playlist) return;
  remember_and_copy_text(app, playlist_as_text(*playlist));
  refresh_island(app);
}

}  // namespace velka
