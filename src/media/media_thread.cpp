/*
 * Turns change events from the system's media sessions into readings of one followed player, and
 * posts a reading when it differs enough from the last one posted. Session handlers only put
 * commands on a channel; media_session_loop takes them off on a single thread, so the followed
 * session, the last reading and the cover state need no lock. For a new track it asks for lyrics,
 * clears the old cover and tries for a new one over several rounds. start_media_thread supplies
 * the real clock, network and delays, and shares a mutex-guarded sender with send_media_command.
 */
#include "media/media_thread.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "base/threads.h"
#include "json/json.h"
#include "media/lyrics.h"
#include "net/http.h"
#include "net/url.h"

namespace velka {

namespace {

// The 100-ns ticks from 1601 to 1970: 11,644,473,600 seconds times ten million.
constexpr int64_t kTicksTo1970 = 116444736000000000;

struct FollowedSession {
  std::shared_ptr<MediaSession> session;
  std::string app;  // for telling the same player's new session object apart
};

// An app name that cannot be read counts as a different app, so follow then switches to the
// candidate and registers handlers anew.
bool same_app(MediaSession& a, MediaSession& b) {
  auto x = a.source_app();
  auto y = b.source_app();
  return x && y && *x == *y;
}

// The first session that plays, else the system's current one.
std::shared_ptr<MediaSession> choose_session(MediaSessionManager& manager) {
  for (const auto& s : manager.sessions()) {
    if (!s) continue;
    auto pb = s->playback();
    if (pb && pb->status == kPlaybackPlaying) return s;
  }
  return manager.current_session();
}

// Handlers come off the old session before it is replaced, and go on the new one only once it is
// stored. A null candidate ends the following.
void follow(std::shared_ptr<MediaSession>& followed, std::shared_ptr<MediaSession> candidate,
            const Sender<MediaCommand>& sender) {
  if (!followed && !candidate) return;
  if (followed && candidate && same_app(*followed, *candidate)) return;  // its handlers stay
  if (followed) followed->unwatch();
  followed = std::move(candidate);
  // The handler only queues Refresh; the reading itself is done by the loop when it receives that.
  if (followed) followed->watch([s = Sender<MediaCommand>(sender)]() mutable { (void)s.send(MediaCommand::Refresh); });
}

void run_command(MediaSession* session, MediaCommand command) {
  if (!session) return;
  switch (command) {
    case MediaCommand::PlayPause: session->toggle_play_pause(); break;
    case MediaCommand::Next: session->skip_next(); break;
    case MediaCommand::Previous: session->skip_previous(); break;
    default: break;
  }
}

bool same_host(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_transport(MediaCommand c) {
  return c == MediaCommand::PlayPause || c == MediaCommand::Next || c == MediaCommand::Previous;
}

// Both callers' readings must have a timeline, as it is dereferenced unchecked;
// media_change_worth_posting tests that first.
double estimate(const MediaInfo& info, double now) {
  return media_position_at(*info.timeline, info.playing, now);
}

}  // namespace

// Converts ticks to seconds counted from the session's own start: start 0, end 2,400,000,000 and
// position 600,000,000 give length 240 and position 60.
std::optional<MediaTimeline> read_media_timeline(MediaSession& session, double rate, double now) {
  auto t = session.timeline();
  if (!t || !t->start || !t->end || !t->position) return std::nullopt;
  const double start = *t->start / 1e7;
  const double length = *t->end / 1e7 - start;
  // A span of one second or less, such as the zero length of a session without a real duration,
  // gives no timeline.
  if (!(length > 1.0)) return std::nullopt;
  MediaTimeline out;
  out.length = length;
  out.position = *t->position / 1e7 - start;
  out.updated = now;
  if (t->last_updated) {
    const double f = double(*t->last_updated - kTicksTo1970) / 1e7;
    // The player's update time is taken only if it lies after 1970 and at most one second ahead of
    // now; otherwise the position counts as read now. For example, 133444736000000000 ticks become
    // 1,700,000,000 Unix seconds.
    if (f > 0 && f <= now + 1) out.updated = f;
  }
  out.rate = rate;
  return out;
}

MediaInfo read_media_info(MediaSession* session, double now) {
  if (!session) return {};
  auto props = session->properties();
  if (!props) return {};
  auto pb = session->playback();
  if (!pb || !pb->status) return {};
  // A missing, zero or negative rate becomes 1.0.
  const double rate = pb->rate && *pb->rate > 0 ? *pb->rate : 1.0;
  if (!props->artist) return {};
  std::string artist = *props->artist;
  // The album artist stands in only for an artist that was read but is empty; an artist that could
  // not be read has already ended the reading.
  if (artist.empty() && props->album_artist) artist = *props->album_artist;
  if (!props->title) return {};
  auto app = session->source_app();
  if (!app) return {};
  if (props->title->empty()) return {};
  MediaInfo info;
  info.has_session = true;
  info.title = *props->title;
  info.artist = std::move(artist);
  info.source_app = std::move(*app);
  info.playing = *pb->status == kPlaybackPlaying;
  info.timeline = read_media_timeline(*session, rate, now);
  return info;
}

// The cheap, definite differences come first; by the last two tests both readings have a session,
// the same track key and a timeline.
bool media_change_worth_posting(const MediaInfo& last, const MediaInfo& fresh, double now) {
  if (!fresh.has_session) return last.has_session;
  if (!last.has_session) return true;
  if (media_track_key(fresh) != media_track_key(last)) return true;
  if (fresh.playing != last.playing) return true;
  if (fresh.timeline.has_value() != last.timeline.has_value()) return true;
  if (!fresh.timeline) return false;
  if (std::fabs(fresh.timeline->length - last.timeline->length) >= 0.5) return true;
  // Both positions are estimated for the same now, so normal progress since the last post cancels
  // out, while a seek from 60 to 90 seconds shows as a difference of 30 and is posted.
  return std::fabs(estimate(fresh, now) - estimate(last, now)) >= 1.5;
}

bool artwork_address_allowed(const std::string& address, const std::string& service_base) {
  auto url = parse_http_url(address);
  if (!url) return false;  // http and https only
  if (proxy_access_for_host(url->host) == kAccessAutomaticProxy) return true;  // a public host
  auto service = parse_http_url(service_base);
  return service && same_host(service->host, url->host);
}

std::optional<std::string> search_artwork(const MediaThreadWorld& world, const std::string& artist,
                                          const std::string& title) {
  const std::string term = form_urlencode(artist + " " + title);
  auto body = world.get(world.artwork_base + "/search?term=" + term + "&entity=song&limit=1");
  if (!body) return std::nullopt;
  auto reply = json::parse(*body);
  if (!reply || !reply->is_object()) return std::nullopt;
  const json::Value* results = reply->find("results");
  if (!results || !results->is_array() || results->as_array().empty()) return std::nullopt;
  const json::Value& first = results->as_array().front();
  const json::Value* art = first.is_object() ? first.find("artworkUrl100") : nullptr;
  if (!art || !art->is_string()) return std::nullopt;
  std::string address = art->as_string();
  // Old and new text are both nine characters, so the search resumes just past each replacement.
  for (size_t at = address.find("100x100bb"); at != std::string::npos; at = address.find("100x100bb", at + 9))
    address.replace(at, 9, "300x300bb");
  // Checked after the size is rewritten, because the rewritten address is the one fetched.
  if (!artwork_address_allowed(address, world.artwork_base)) return std::nullopt;
  // A redirect names an address the search service did not vouch for, so
  // each one must pass the same rule before it is asked.
  return world.get_picture(address, [&base = world.artwork_base](std::string_view hop) {
    return artwork_address_allowed(std::string(hop), base);
  });
}

namespace {

// Runs once per reading and keeps its progress in state. With no thumbnail, the first round only
// schedules a refresh; the second tries again and then makes the one search; rounds three and four
// still try the thumbnail if the search failed. After that the track stays without a cover.
void cover_art_step(MediaSession& session, MediaSessionManager& manager, const MediaInfo& info,
                    CoverArtState& state, bool art_lookup, const Sender<MediaCommand>& sender,
                    const MediaThreadWorld& world) {
  if (state.attempts < 4 && !state.found) {
    ++state.attempts;
    if (auto image = session.thumbnail()) {
      world.artwork(std::move(*image));
      state.found = true;
    } else {
      world.refresh_later(sender);
    }
  }
  if (state.attempts >= 2 && art_lookup && !state.found && !state.searched) {
    // Set before the request, so a failed search is not repeated for this track.
    state.searched = true;
    if (auto bytes = search_artwork(world, info.artist, info.title))
      if (auto image = manager.decode_image(*bytes)) {
        world.artwork(std::move(*image));
        state.found = true;
      }
  }
}

}  // namespace

void media_session_loop(MediaSessionManager& manager, Sender<MediaCommand> sender, Receiver<MediaCommand>& receiver,
                        bool art_lookup, bool lyrics, const MediaThreadWorld& world) {
  // The handler is registered before the first SessionChanged is queued, so no change falls
  // between the two. That first command makes the loop pick a session without waiting for an
  // event.
  if (!manager.watch_sessions([sender]() mutable { (void)sender.send(MediaCommand::SessionChanged); }))
    return;
  (void)sender.send(MediaCommand::SessionChanged);
  std::shared_ptr<MediaSession> followed;
  MediaInfo last;
  std::string key;
  CoverArtState cover;
  while (auto command = receiver.recv()) {
    // Transport commands skip the pause and the reading; their effect comes back through the
    // session's own change events.
    if (is_transport(*command)) {
      run_command(followed.get(), *command);
      continue;
    }
    // One user action can raise several events. Pausing first lets them gather, and the drain
    // below folds them into a single reading.
    world.settle();
    bool session_changed = *command == MediaCommand::SessionChanged;
    while (auto more = receiver.try_recv()) {
      // Transport commands found here go to the session followed so far, since a new one is chosen
      // only after the drain.
      if (*more == MediaCommand::SessionChanged) session_changed = true;
      else if (is_transport(*more)) run_command(followed.get(), *more);
    }
    if (session_changed) follow(followed, choose_session(manager), sender);

    const double now = world.unix_now();
    MediaInfo fresh = read_media_info(followed.get(), now);
    if (media_change_worth_posting(last, fresh, now)) {
      world.media(fresh);
      // Only a posted reading is kept, so small drifts add up against it until they cross the
      // threshold.
      last = fresh;
    }
    // The key and cover state survive a gap without a session, so the same track coming back
    // starts no second lyrics lookup.
    if (!fresh.has_session) continue;

    const std::string fresh_key = media_track_key(fresh);
    if (fresh_key != key) {
      key = fresh_key;
      if (lyrics)
        world.lyrics(fresh.artist, fresh.title,
                     fresh.timeline ? std::optional<double>(fresh.timeline->length) : std::nullopt, key);
      // The old cover is cleared before the new one is sought, so it does not stay beside the new
      // title.
      world.artwork(std::nullopt);
      cover = {};
    }
    // Reached on every reading with a session, not just on a new track, which is how a delayed
    // Refresh leads to the next attempt. A reading with has_session set implies that followed is
    // not null.
    cover_art_step(*followed, manager, fresh, cover, art_lookup, sender, world);
  }
  if (followed) followed->unwatch();
}

namespace {

std::mutex command_slot_mutex;
std::optional<Sender<MediaCommand>> command_slot;

}  // namespace

void start_media_thread(bool art_lookup, bool lyrics, MediaSinks sinks) {
  auto [sender, receiver] = make_channel<MediaCommand>();
  {
    std::lock_guard lock(command_slot_mutex);
    // Filled before the thread starts, so early commands wait in the channel. A second call would
    // leave the first sender in place.
    if (!command_slot) command_slot = sender;
  }
  // No thread: commands are dropped silently.
  (void)start_detached_thread(
      L"velka-media", [sender, receiver = std::move(receiver), art_lookup, lyrics, sinks = std::move(sinks)]() mutable {
        auto manager = open_system_media_sessions();
        if (!manager) return;  // no system media: the island never shows any
        MediaThreadWorld world;
        world.media = sinks.media;
        world.artwork = sinks.artwork;
        // The lookup gets its own thread so that the network does not hold up the loop; it copies
        // all it uses because it can outlive this call.
        world.lyrics = [post = sinks.lyrics](std::string artist, std::string title, std::optional<double> duration,
                                             std::string key) {
          // No thread: this track has no lyrics.
          (void)start_detached_thread(L"velka-lyrics", [=] {
            post(fetch_synced_lyrics(public_lyrics_services(), artist, title, duration, key));
          });
        };
        // The wait happens on a separate thread, leaving the loop free to take commands meanwhile.
        world.refresh_later = [](Sender<MediaCommand> s) {
          // No thread: the next event brings the next attempt.
          (void)start_detached_thread(L"velka-media-refresh", [s]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            (void)s.send(MediaCommand::Refresh);
          });
        };
        world.settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
        world.unix_now = unix_now_secs;
        world.get = [](const std::string& url) { return http_get_ok_body(url); };
        world.get_picture = [](const std::string& url, const RedirectCheck& may_follow) {
          return http_get_ok_body(url, may_follow);
        };
        world.artwork_base = kArtworkSearchBase;
        media_session_loop(**manager, std::move(sender), receiver, art_lookup, lyrics, world);
      });
}

void send_media_command(MediaCommand command) {
  std::lock_guard lock(command_slot_mutex);
  if (command_slot) (void)command_slot->send(command);
}

// 1000 × 500 scales by 0.256 to 256 × 128, and 100 × 50 stays as it is. 3000 × 1 would round to a
// height of 0 and is raised to 1. The 1u in the maximum keeps 0 × 0 from dividing by zero.
CoverSize cover_size_for(uint32_t width, uint32_t height) {
  const uint32_t m = std::max({width, height, 1u});
  const double scale = std::min(256.0 / m, 1.0);
  auto side = [&](uint32_t v) {
    const double r = std::round(v * scale);
    return static_cast<uint32_t>(std::clamp(r, 1.0, 4294967295.0));
  };
  return {side(width), side(height)};
}

}  // namespace velka
