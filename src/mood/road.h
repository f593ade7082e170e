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

// A song of the ready playlist that did not play: the status says why, the
// playlist is no longer driven, and the log line to write comes back when
// this failure starts a streak.
std::optional<std::string> fail_mood_song(const Playlist& playlist, MoodPlayback& playback, size_t song,
                                          std::string why);

// What applying one worker update leaves to the caller.
struct MoodUpdateOutcome {
  std::optional<size_t> play;      // a playlist became ready: its first song
  std::optional<std::string> log;  // a line for the log
};

// Applies one worker update of the current request (the caller drops updates
// of other requests).
MoodUpdateOutcome apply_mood_update(MoodState& state, Memory& history, MoodPlayback& playback, MoodUpdate update,
                                    int64_t unix_millis);

// "{title}\n{vibe}\n" and "\n{n}. {name} — {singer}" per song.
std::string playlist_as_text(const Playlist& playlist);

// A text as it goes into a log line (a title, an artist, a mood, an error): its first line.
std::string mood_log_text(std::string_view text);
// A song as a log line names it: "song 2 of “Night” (Title / Singer)", the
// part in brackets left out when both are empty.
std::string mood_song_log_name(size_t song, std::string_view playlist_title, std::string_view name,
                               std::string_view singer);

// The program's own sentences of a song that did not play, which the
// system's or the helper's words complete.
inline constexpr std::string_view kQqHelperNotWritten = "Couldn't write the QQ Music helper: ";
inline constexpr std::string_view kQqHelperDidntRun = "The QQ Music helper didn't run: ";
inline constexpr std::string_view kQqDidntTakeSong = "QQ Music didn't take the song: ";

// What the user reads when the helper ended with a code other than 0.
std::string qq_helper_failure_text(std::string_view standard_error);
// Where the outside words of such a failure start, after the program's own
// sentence; none for a failure that quotes nothing.
std::optional<size_t> qq_failure_quote_start(std::string_view failure);

// One command line for CreateProcessW: each argument quoted when it has to
// be, with backslashes and quotes escaped the way the C runtime reads them.
std::wstring windows_command_line(const std::vector<std::wstring>& args);

}  // namespace velka
