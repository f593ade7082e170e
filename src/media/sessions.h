#pragma once
// Our own layer over the system's media sessions: what the media thread
// needs of the session manager and of one session. On Windows it is backed
// by the system's media transport controls; where those do not exist the
// manager cannot be opened and the island shows no system media. Tests
// drive the thread through scripted sessions of their own.
//
// Every call blocks until the platform has answered; any call may fail (a
// player closing mid-read), which is an empty result.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/checked.h"
#include "media/media_info.h"

namespace velka {

inline constexpr int32_t kPlaybackPlaying = 4;

struct SessionProperties {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album_artist;
};

struct SessionPlayback {
  std::optional<int32_t> status;  // 4: playing
  std::optional<double> rate;     // none when not reported
};

// Time spans in 100-ns units; the update time in 100-ns units since 1601.
struct SessionTimeline {
  std::optional<int64_t> start, end, position;
  std::optional<int64_t> last_updated;
};

class MediaSession {
 public:
  virtual ~MediaSession() = default;
  virtual std::optional<std::string> source_app() = 0;
  virtual std::optional<SessionProperties> properties() = 0;
  virtual std::optional<SessionPlayback> playback() = 0;
  virtual std::optional<SessionTimeline> timeline() = 0;
  // The session's own thumbnail, decoded (at most 256 pixels a side).
  virtual std::optional<CoverImage> thumbnail() = 0;
  // Transport commands: sent, never awaited.
  virtual void toggle_play_pause() = 0;
  virtual void skip_next() = 0;
  virtual void skip_previous() = 0;
  // Registers `changed` for the session's media, playback and timeline
  // changes (each registration may fail alone); unwatch removes them.
  virtual void watch(std::function<void()> changed) = 0;
  virtual void unwatch() = 0;
};

class MediaSessionManager {
 public:
  virtual ~MediaSessionManager() = default;
  // The sessions in the system's order (those read before a failure).
  virtual std::vector<std::shared_ptr<MediaSession>> sessions() = 0;
  virtual std::shared_ptr<MediaSession> current_session() = 0;
  // Registers `changed` for the current-session and sessions changes;
  // false when either cannot be registered.
  virtual bool watch_sessions(std::function<void()> changed) = 0;
  // An encoded picture (any format the platform reads), decoded to a cover.
  virtual std::optional<CoverImage> decode_image(std::string_view bytes) = 0;
};

// The system's session manager, or why it cannot be had.
Checked<std::unique_ptr<MediaSessionManager>, std::string> open_system_media_sessions();

// The cover size for a picture of w × h: at most 256 on the longer side,
// never enlarged, each side at least 1.
struct CoverSize {
  uint32_t width = 1, height = 1;
};
CoverSize cover_size_for(uint32_t width, uint32_t height);

}  // namespace velka
