#pragma once
// What the media thread reports about the system's now-playing session, and
// the records that travel with it to the interface thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velka {

// Where playback stood when the session last reported. The position at
// time t runs on from it: position + rate × max(t − updated, 0), within
// 0..length.
struct MediaTimeline {
  double position = 0;  // seconds from the start of the track
  double length = 0;    // seconds, always above 1
  double updated = 0;   // the report time, Unix seconds with fraction
  double rate = 1;
  bool operator==(const MediaTimeline&) const = default;
};

// The now-playing snapshot. Without a session nothing else counts: that is
// the start value and what a reading that failed reports.
struct MediaInfo {
  bool has_session = false;
  std::string title;  // never empty with a session
  std::string artist;
  std::string source_app;  // the session's app user model id
  bool playing = false;
  std::optional<MediaTimeline> timeline;
  bool operator==(const MediaInfo&) const = default;
};

// One byte on the media thread's command channel.
enum class MediaCommand : uint8_t { Refresh = 0, SessionChanged = 1, PlayPause = 2, Next = 3, Previous = 4 };

// A decoded cover: premultiplied BGRA8, rows top to bottom without padding,
// at most 256 pixels on its longer side.
struct CoverImage {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

// One line of synced lyrics; an empty text is an instrumental gap.
struct LyricLine {
  double start_seconds = 0;
  std::string text;
};

// The answer of one lyrics lookup, tagged with the track it was made for.
struct LyricsResult {
  std::optional<std::string> track_key;
  std::optional<std::vector<LyricLine>> lines;  // none: no usable lyrics
};

// "{source app}|{title}|{artist}": one track of one application.
std::string media_track_key(const MediaInfo& media);

// The playing position at Unix time `now`: run on from the report while
// playing, held while paused, always within 0..length.
double media_position_at(const MediaTimeline& timeline, bool playing, double now);

// The precise system time as Unix seconds with fraction (0 before 1970).
double unix_now_secs();

}  // namespace velka
