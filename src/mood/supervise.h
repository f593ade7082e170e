#pragma once
// Keeping QQ Music on the mood playlist: what the system media session says
// QQ Music plays is compared with the playlist after every media update and
// on timer 17, and the next song is sent just before the current one ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mood/history.h"
#include "mood/playback.h"
#include "mood/records.h"

namespace velka {

// What supervision reads of the media session.
struct MoodTimeline {
  double position = 0;      // seconds
  double length = 0;        // seconds
  double updated_unix = 0;  // when position was true, Unix seconds
  double rate = 1;
};
struct MoodMediaView {
  std::string title;
  std::string artist;
  std::string source_app;
  bool playing = false;
  std::optional<MoodTimeline> timeline;
};

// What one run asks of the island window, in this order: the log line, timer
// 17 (it is always stopped first), the song to play.
struct SupervisionStep {
  std::optional<std::string> log;
  std::optional<uint32_t> timer_ms;
  std::optional<size_t> play;
};

// The title before its first bracket (one at the very start does not count),
// normalized: "Blue Hour (Live)" and "Blue Hour［…］" give "bluehour".
std::string song_title_core(std::string_view title);
// The playlist song a session title and artist name: equal cores, then the
// first whose singer and the artist hold one another, else the first.
std::optional<size_t> find_playlist_song(const std::vector<PlaylistSong>& songs, std::string_view title,
                                         std::string_view artist);

// One run: follows and measures the listen, decides, and changes the
// playback state; the step says what the window must do.
SupervisionStep supervise_mood_playlist(const MoodState& state, MoodPlayback& playback, Memory& history,
                                        const std::optional<MoodMediaView>& media, MoodInstant now, double unix_now);

}  // namespace velka
