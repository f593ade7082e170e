#pragma once
// The playback state of a mood playlist in QQ Music, kept on the interface
// thread: which song QQ Music is on, what was last sent, the listen being
// measured and how the last play command went.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/failure_streak.h"
#include "mood/history.h"

namespace velka {

using MoodInstant = std::chrono::steady_clock::time_point;

struct QqStatus {
  struct Starting {};
  struct Playing {};
  struct Failed {
    std::string text;
    size_t song = 0;  // the one that did not play, whose row says why
  };
  std::variant<Starting, Playing, Failed> value;
};

struct SongSent {
  size_t song = 0;
  MoodInstant at{};
};

struct SongSeen {
  MoodInstant at{};
  size_t song = 0;
};

// Where the listen's song stood at the last reading with a timeline. The
// session reports a timeline only when it jumps, so a listen closed between
// readings is credited with what must have played since.
struct ListenClock {
  double position = 0;  // seconds, at `at`
  double length = 0;
  double rate = 1;
  bool playing = false;
  MoodInstant at{};
  // A reading taken in a song's first seconds may still be the last song's;
  // it counts only from here on, when no newer report came to correct it.
  MoodInstant trusted_from{};
};

struct MoodPlayback {
  std::optional<uint64_t> playlist_history_id;
  std::optional<size_t> current_song;
  std::optional<SongSent> song_sent;
  std::optional<size_t> resent_song;
  std::optional<SongSeen> song_seen;
  std::optional<MoodInstant> song_ends_at;
  std::optional<Listening> listening;
  std::optional<ListenClock> listen_clock;  // of `listening`'s song
  QqStatus qq_status;
  // A song that will not play is logged once until one plays again, however
  // often it is pressed and whichever playlist it is in.
  FailureStreak<std::string> play_failures;
};

}  // namespace velka
