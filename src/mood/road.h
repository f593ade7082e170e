#pragma once
// The interface thread's side of playing a mood playlist: worker updates
// applied to the mood state, play commands for QQ Music, next and previous
// within the playlist, and the texts of the play results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mood/history.h"
#include "mood/playback.h"
#include "mood/records.h"

namespace velka {

// What one play command hands the QQ Music thread.
struct QqPlayJob {
  uint64_t song_id = 0;
  uint64_t request_id = 0;
  size_t song = 0;
};

// The QQ Music command line that plays one catalogue song.
std::string qq_play_command(uint64_t song_id);

// The portable part of play_mood_song: nothing unless a Ready playlist has
// that song; otherwise Starting, the old listen scored when playback leaves
// it, the song current and sent now. The caller stops timer 17, starts the
// QQ Music thread with the job and refreshes the island.
std::optional<QqPlayJob> begin_mood_song(const MoodState& state, MoodPlayback& playback, Memory& history,
                                         uint64_t request_id, size_t index, MoodInstant now);

// Supervision gives the playlist up: the listen is scored, nothing is current.
void let_mood_playlist_go(MoodPlayback& playback, Memory& history, MoodInstant now);

// Raises the open listen to where its song must be by now, by the listen
// clock (nothing while the clock's reading is not yet trusted).
void credit_listen(MoodPlayback& playback, MoodInstant now);
// Closes the open listen, credited up to now, and scores it; the clock goes
// with it.
void close_listen(MoodPlayback& playback, Memory& history, MoodInstant now);

// Next or previous: a song of the playlist to play, or none when the system
// media session should get the key (3 next, 4 previous).
struct MoodStep {
  std::optional<size_t> play;
  uint8_t media_command = 0;
};
MoodStep step_mood_song(const MoodState& state, const MoodPlayback& playback, bool forward);

// Applies one worker update of the current request (the caller drops updates
// of other requests). Returns the song to play when a playlist became ready.
std::optional<size_t> apply_mood_update(MoodState& state, Memory& history, MoodPlayback& playback, MoodUpdate update,
                                        int64_t unix_millis);

// "{title}\n{vibe}\n" and "\n{n}. {name} — {singer}" per song.
std::string playlist_as_text(const Playlist& playlist);

// A title or artist as it goes into a log line: its first line.
std::string mood_log_text(std::string_view text);

// What the user reads when the helper ended with a code other than 0.
std::string qq_helper_failure_text(std::string_view standard_error);

// One command line for CreateProcessW: each argument quoted when it has to
// be, with backslashes and quotes escaped the way the C runtime reads them.
std::wstring windows_command_line(const std::vector<std::wstring>& args);

}  // namespace velka
