#include "mood/supervise.h"

#include <algorithm>
#include <cmath>

#include "mood/catalogue.h"
#include "mood/road.h"

namespace velka {

namespace {

constexpr std::string_view kQqMark = "QQMusic";
constexpr double kSendGrace = 8, kEndWindow = 12, kTail = 20, kSettle = 3;
constexpr double kAdvancePoint = 1.45, kEarlyWake = 1.2, kRetryWait = 1.5;
constexpr uint32_t kPollMs = 400;

double seconds_between(MoodInstant from, MoodInstant to) { return std::chrono::duration<double>(to - from).count(); }

MoodInstant after(MoodInstant at, double seconds) {
  return at + std::chrono::duration_cast<MoodInstant::duration>(std::chrono::duration<double>(seconds));
}

uint32_t timer_ms(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!(ms > 0)) return 0;
  return ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
}

}  // namespace

std::string song_title_core(std::string_view title) {
  size_t cut = std::string_view::npos;
  for (std::string_view bracket : {"(", "[", "\uff08"}) {
    const size_t at = title.find(bracket);
    if (at != std::string_view::npos && at != 0) cut = std::min(cut, at);
  }
  return normalize_title(title.substr(0, cut));
}

std::optional<size_t> find_playlist_song(const std::vector<PlaylistSong>& songs, std::string_view title,
                                         std::string_view artist) {
  const std::string core = song_title_core(title);
  if (core.empty()) return std::nullopt;
  std::optional<size_t> first;
  const std::string a = normalize_title(artist);
  for (size_t i = 0; i < songs.size(); ++i) {
    if (song_title_core(songs[i].name) != core) continue;
    if (!first) first = i;
    const std::string s = normalize_title(songs[i].singer);
    if (!s.empty() && !a.empty() && (s.find(a) != std::string::npos || a.find(s) != std::string::npos)) return i;
  }
  return first;
}

SupervisionStep supervise_mood_playlist(const MoodState& state, MoodPlayback& pb, Memory& history,
                                        const std::optional<MoodMediaView>& media, MoodInstant now, double unix_now) {
  SupervisionStep step;
  // The listen is brought up to now before anything reads it: between jumps
  // the session reports nothing, so its song has run on since the last run.
  credit_listen(pb, now);
  const Playlist* playlist = state.ready_playlist();
  if (!playlist || !pb.current_song || !media || media->source_app.find(kQqMark) == std::string::npos) {
    // QQ Music is gone from the session: its song runs on no longer.
    pb.listen_clock.reset();
    return step;
  }
  const size_t c = *pb.current_song, n = playlist->songs.size();
  const std::optional<size_t> m = find_playlist_song(playlist->songs, media->title, media->artist);

  const bool sent = pb.song_sent.has_value();
  const size_t s = sent ? pb.song_sent->song : 0;
  const double since_sent = sent ? seconds_between(pb.song_sent->at, now) : 0;
  const bool recent = sent && since_sent < kSendGrace;
  const bool resend = sent && since_sent >= kSendGrace && !(m && *m == s) && pb.resent_song != s;

  bool near_end = false;
  if (pb.song_ends_at)
    near_end = after(now, kEndWindow) >= *pb.song_ends_at;
  else if (pb.listening && pb.listening->song == c && pb.listening->length > 1)
    near_end = pb.listening->heard >= pb.listening->length - kTail;

  const std::optional<MoodTimeline>& tl = media->timeline;
  // A song's first reading may still carry the last song's timeline; a
  // report that corrects it comes within the settle time. After that the
  // reading stands, however late it reached the island: the session reports
  // nothing more while the song plays on as the reading says.
  bool untrusted = false;
  if (m) {
    if (!pb.song_seen || pb.song_seen->song != *m) pb.song_seen = SongSeen{now, *m};
    untrusted = seconds_between(pb.song_seen->at, now) < kSettle;
  }
  const bool timeline_ok = tl && tl->length > 1;
  double position = 0, remaining = 0;
  if (tl) {
    double p = tl->position;
    if (media->playing) p += tl->rate * std::max(0.0, unix_now - tl->updated_unix);
    position = std::clamp(p, 0.0, std::max(tl->length, 0.0));
    remaining = tl->length - position;
  }
  const bool usable = tl && !untrusted && tl->length > 1;

  // The listen follows the matched song, and its clock the latest reading.
  if (m) {
    if (!pb.listening || pb.listening->song != *m) {
      close_listen(pb, history, now);
      pb.listening = Listening{*m, 0, 0};
    }
    if (usable) {
      pb.listening->heard = std::isnan(pb.listening->heard) ? position : std::max(pb.listening->heard, position);
      pb.listening->length = tl->length;
    }
    if (timeline_ok)
      pb.listen_clock = ListenClock{position, tl->length, tl->rate, media->playing, now,
                                    untrusted ? after(pb.song_seen->at, kSettle) : now};
    else
      pb.listen_clock.reset();
  } else {
    // Something else plays: the playlist song stopped where it was credited.
    pb.listen_clock.reset();
  }

  const std::string plays = mood_log_text(media->title) + " / " + mood_log_text(media->artist);
  auto adopt = [&](std::optional<double> check_in) {
    pb.song_sent.reset();
    pb.resent_song.reset();
    pb.current_song = *m;
    pb.song_ends_at.reset();
    if (timeline_ok && !untrusted) pb.song_ends_at = after(now, std::max(remaining, 0.0));
    if (check_in) step.timer_ms = timer_ms(*check_in);
  };
  auto let_go = [&] {
    step.log = "mood: letting the playlist go at song " + std::to_string(c + 1) + ": QQ Music plays " + plays;
    let_mood_playlist_go(pb, history, now);
  };

  if (m) {
    const bool advancing = media->playing && timeline_ok && *m + 1 < n;
    // The last song sends nothing, yet its check still comes just before the
    // end, where it brings the listen up to the song's end.
    const bool last_checked = media->playing && timeline_ok && *m + 1 == n && remaining > kAdvancePoint;
    if (recent && s != *m)
      step.timer_ms = kPollMs;
    else if (advancing && remaining <= kAdvancePoint && untrusted)
      adopt(kRetryWait);
    else if (advancing && remaining <= kAdvancePoint)
      step.play = *m + 1;
    else if (advancing || last_checked)
      adopt(remaining - kEarlyWake);
    else
      adopt(std::nullopt);
  } else if (recent) {
    step.timer_ms = kPollMs;
  } else if (resend && s < n) {
    pb.resent_song = s;
    step.log =
        "mood: song " + std::to_string(s + 1) + " didn't come on (QQ Music plays " + plays + "); sending it again";
    step.play = s;
  } else if (!near_end) {
    let_go();
  } else if (c + 1 < n) {
    step.log = "mood: song " + std::to_string(c + 1) + " ended and QQ Music went on to " + plays + "; playing song " +
               std::to_string(c + 2);
    step.play = c + 1;
  } else {
    let_go();
  }
  return step;
}

}  // namespace velka
