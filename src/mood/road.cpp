/*
 * Keeps the mood state, the playback record and the history in step while a playlist is played. A
 * finished playlist arrives in apply_mood_update, which hands song 0 to the caller to play;
 * begin_mood_song marks a song as sent and returns the job, and the job's result comes back
 * through apply_mood_update as success or failure. How much of a song was heard builds up in the
 * open listen, which close_listen scores once when playback moves on. The rest words songs and
 * failures for the user, the log and a Windows command line.
 */
#include "mood/road.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

std::string qq_play_command(uint64_t song_id) {
  return "/playbysongid cmd_count==1&&id_0=" + std::to_string(song_id) + "&&songtype_0==0";
}

std::optional<QqPlayJob> begin_mood_song(const MoodState& state, MoodPlayback& pb, Memory& history, uint64_t request_id,
                                         size_t index, MoodInstant now) {
  const Playlist* playlist = state.ready_playlist();
  // Checked before anything changes, so a refused call leaves playback and history untouched.
  if (!playlist || index >= playlist->songs.size()) return std::nullopt;
  pb.qq_status.value = QqStatus::Starting{};
  // Sending the same song again keeps its listen open, so what was heard so far still counts
  // towards one score.
  if (!pb.listening || pb.listening->song != index) close_listen(pb, history, now);
  // A song of its own wipes what supervision knew of the last one; a resend
  // of the same song keeps its once-only mark.
  if (pb.resent_song != index) pb.resent_song.reset();
  if (pb.song_seen && pb.song_seen->song != index) pb.song_seen.reset();
  pb.current_song = index;
  pb.song_sent = SongSent{index, now};
  pb.song_ends_at.reset();
  return QqPlayJob{playlist->songs[index].id, request_id, index};
}

// The listen is scored before the rest is cleared. With no current song, step_mood_song passes
// next and previous on to the system media session.
void let_mood_playlist_go(MoodPlayback& pb, Memory& history, MoodInstant now) {
  close_listen(pb, history, now);
  pb.current_song.reset();
  pb.song_ends_at.reset();
  pb.song_sent.reset();
  pb.resent_song.reset();
  pb.song_seen.reset();
}

void credit_listen(MoodPlayback& pb, MoodInstant now) {
  if (!pb.listening || !pb.listen_clock || now < pb.listen_clock->trusted_from) return;
  const ListenClock& clock = *pb.listen_clock;
  double position = clock.position;
  // A running clock is carried forward from its last reading: position 60 read 5 seconds ago at
  // rate 1 gives 65. A reading later than now adds nothing.
  if (clock.playing) position += clock.rate * std::max(0.0, std::chrono::duration<double>(now - clock.at).count());
  // The inner max keeps the upper bound from going below 0, since std::clamp is undefined when its
  // bounds are reversed.
  position = std::clamp(position, 0.0, std::max(clock.length, 0.0));
  Listening& listen = *pb.listening;
  // NaN stands for nothing credited yet. After that the value only rises, so seeking back from 90
  // to 20 leaves 90.
  listen.heard = std::isnan(listen.heard) ? position : std::max(listen.heard, position);
  listen.length = clock.length;
}

// Crediting needs the clock, so it runs before the reset. The exchange empties the listen, so a
// second call has nothing to score again; without a history id the listen is dropped unscored.
void close_listen(MoodPlayback& pb, Memory& history, MoodInstant now) {
  credit_listen(pb, now);
  pb.listen_clock.reset();
  std::optional<Listening> old = std::exchange(pb.listening, std::nullopt);
  if (old && pb.playlist_history_id) score_listen(history, pb.playlist_history_id, *old);
}

// There is no wrap-around: next on the last song and previous on the first go to the media session
// as keys 3 and 4.
MoodStep step_mood_song(const MoodState& state, const MoodPlayback& pb, bool forward) {
  const uint8_t key = forward ? 3 : 4;
  const Playlist* playlist = state.ready_playlist();
  if (!playlist || !pb.current_song) return {std::nullopt, key};
  const size_t i = *pb.current_song;
  if (forward && i + 1 < playlist->songs.size()) return {i + 1, 0};
  if (!forward && i > 0) return {i - 1, 0};
  return {std::nullopt, key};
}

std::optional<std::string> fail_mood_song(const Playlist& playlist, MoodPlayback& pb, size_t song, std::string why) {
  pb.current_song.reset();
  pb.song_sent.reset();
  std::optional<std::string> log;
  // Has to read the reason before it is moved into the status below.
  if (pb.play_failures.starts(why)) {
    const PlaylistSong* s = song < playlist.songs.size() ? &playlist.songs[song] : nullptr;
    log = "mood: " + mood_song_log_name(song, playlist.title, s ? s->name : "", s ? s->singer : "") +
          " didn't play: " + mood_log_text(why);
  }
  pb.qq_status.value = QqStatus::Failed{std::move(why), song};
  return log;
}

MoodUpdateOutcome apply_mood_update(MoodState& state, Memory& history, MoodPlayback& pb, MoodUpdate update,
                                    int64_t unix_millis) {
  // The handlers take the update's parts by non-const reference so they can move strings and
  // playlists out of it.
  struct Visit {
    MoodState& state;
    Memory& history;
    MoodPlayback& pb;
    int64_t unix_millis;
    MoodUpdateOutcome operator()(MoodUpdate::Brief& u) const {
      // A brief that arrives after the state has left Thinking is dropped.
      if (auto* thinking = std::get_if<MoodState::Thinking>(&state.value)) thinking->brief = std::move(u.text);
      return {};
    }
    MoodUpdateOutcome operator()(MoodUpdate::Progress& u) const {
      state.value = MoodState::Searching{std::move(u.request), u.found, u.wanted};
      return {};
    }
    MoodUpdateOutcome operator()(MoodUpdate::Ready& u) const {
      // The record is made before the playlist is moved into the state, which leaves u.playlist
      // without its contents.
      pb.playlist_history_id = add_playlist_record(history, u.playlist, unix_millis);
      state.value = MoodState::Ready{std::move(u.playlist)};
      pb.qq_status.value = QqStatus::Starting{};
      return {size_t{0}, std::nullopt};
    }
    MoodUpdateOutcome operator()(MoodUpdate::QqResult& u) const {
      // A late answer for a song other than the last one sent must not change the status of the
      // current one.
      if (pb.song_sent && pb.song_sent->song != u.song) return {};
      const Playlist* playlist = state.ready_playlist();
      if (!playlist) return {};
      if (u.error) return {std::nullopt, fail_mood_song(*playlist, pb, u.song, std::move(*u.error))};
      pb.qq_status.value = QqStatus::Playing{};
      pb.play_failures.end();
      return {};
    }
    MoodUpdateOutcome operator()(MoodUpdate::Failed& u) const {
      state.value = MoodState::Failed{std::move(u.message), std::move(u.request)};
      return {};
    }
  };
  return std::visit(Visit{state, history, pb, unix_millis}, update.value);
}

std::string playlist_as_text(const Playlist& playlist) {
  std::string out = playlist.title + "\n" + playlist.vibe + "\n";
  for (size_t i = 0; i < playlist.songs.size(); ++i)
    out += "\n" + std::to_string(i + 1) + ". " + playlist.songs[i].name + " \u2014 " + playlist.songs[i].singer;
  return out;
}

std::string mood_log_text(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }

// The index counts from 0 and is printed from 1.
std::string mood_song_log_name(size_t song, std::string_view playlist_title, std::string_view name,
                               std::string_view singer) {
  std::string out = "song " + std::to_string(song + 1) + " of \u201c" + mood_log_text(playlist_title) + "\u201d";
  if (!name.empty() || !singer.empty()) out += " (" + mood_log_text(name) + " / " + mood_log_text(singer) + ")";
  return out;
}

// A failure with words of its own gets the kQqDidntTakeSong prefix, which qq_failure_quote_start
// looks for. The bare sentence ends in a full stop instead of the colon, so it counts as quoting
// nothing.
std::string qq_helper_failure_text(std::string_view standard_error) {
  // Invalid UTF-8 becomes U+FFFD before trimming.
  const std::string text = utf16_to_utf8(utf8_to_utf16(standard_error));
  const std::string_view trimmed = ucd::trim_white_space(text);
  if (trimmed.empty()) return "QQ Music didn't take the song.";
  return std::string(kQqDidntTakeSong) + std::string(trimmed);
}

std::optional<size_t> qq_failure_quote_start(std::string_view failure) {
  for (std::string_view own : {kQqHelperNotWritten, kQqHelperDidntRun, kQqDidntTakeSong})
    if (failure.starts_with(own)) return own.size();
  return std::nullopt;
}

std::wstring windows_command_line(const std::vector<std::wstring>& args) {
  std::wstring out;
  for (const std::wstring& arg : args) {
    if (!out.empty()) out += L' ';
    // An empty argument still needs quotes, or it would vanish from the line and shift the ones
    // after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      out += arg;
      continue;
    }
    out += L'"';
    size_t backslashes = 0;
    for (wchar_t ch : arg) {
      if (ch == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      out += ch;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
  }
  return out;
}

}  // namespace velka
