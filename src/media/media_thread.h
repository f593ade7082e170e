#pragma once
// The "velka-media" thread: follows one system media session (the first
// that plays, else the system's current one), reports what it plays when
// that changes in a way a viewer would notice, starts one lyrics lookup per
// track, gets the track's cover (the session's thumbnail, else one artwork
// search), and carries out the transport commands. It never polls: it
// sleeps on its command channel and wakes on the sessions' change events,
// on delayed re-readings and on commands.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/channel.h"
#include "media/media_info.h"
#include "media/sessions.h"
#include "net/http.h"

namespace velka {

// ---- The process-wide entry points.

// Where the thread's results go (each posts one UiEvent).
struct MediaSinks {
  std::function<void(MediaInfo)> media;
  std::function<void(std::optional<CoverImage>)> artwork;
  std::function<void(LyricsResult)> lyrics;
};

inline constexpr const char* kArtworkSearchBase = "https://itunes.apple.com";

// Starts the thread once at start-up; the two switches hold for its life.
void start_media_thread(bool art_lookup, bool lyrics, MediaSinks sinks);
// Puts one command on the thread's channel; nothing before the thread was
// started.
void send_media_command(MediaCommand command);

// ---- The pieces, for the thread and its tests.

// Where the thread's results go and what it needs of the world.
struct MediaThreadWorld {
  std::function<void(MediaInfo)> media;                         // UiEvent::Media
  std::function<void(std::optional<CoverImage>)> artwork;       // UiEvent::Artwork
  std::function<void(std::string artist, std::string title, std::optional<double> duration, std::string key)>
      lyrics;                                                    // starts one lookup
  std::function<void(Sender<MediaCommand>)> refresh_later;      // Refresh, 1.5 s later
  std::function<void()> settle;                                  // the 250 ms pause
  std::function<double()> unix_now;
  std::function<std::optional<std::string>(const std::string& url)> get;  // a 200 body
  // The cover picture's 200 body; each redirect's target is put to the
  // check before anything is sent there.
  std::function<std::optional<std::string>(const std::string& url, const RedirectCheck& may_follow)> get_picture;
  std::string artwork_base;                                      // the artwork search
};

// The thread's loop; returns only when the manager's change events cannot
// be registered, or the channel is closed.
void media_session_loop(MediaSessionManager& manager, Sender<MediaCommand> sender, Receiver<MediaCommand>& receiver,
                        bool art_lookup, bool lyrics, const MediaThreadWorld& world);

// One reading of a session: none when anything but the album artist, the
// rate or the timeline cannot be read, or the title is empty.
MediaInfo read_media_info(MediaSession* session, double now);
std::optional<MediaTimeline> read_media_timeline(MediaSession& session, double rate, double now);

// Whether a new reading is to be posted after the last one posted.
bool media_change_worth_posting(const MediaInfo& last, const MediaInfo& now_read, double now);

// The cover-art state of the current track.
struct CoverArtState {
  uint32_t attempts = 0;
  bool found = false;
  bool searched = false;
};

// The artwork search: the term "{artist} {title}", its first song's cover
// address made 300 pixels, and the picture's bytes. A cover address that is
// not http or https is not fetched, and one on a loopback or private host
// only when the search service is on that very host; the same holds for
// every address the picture's redirects lead to.
std::optional<std::string> search_artwork(const MediaThreadWorld& world, const std::string& artist,
                                          const std::string& title);

// Whether a picture address named by the artwork service may be fetched.
bool artwork_address_allowed(const std::string& address, const std::string& service_base);

}  // namespace velka
