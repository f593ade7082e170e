/*
 * Turns a playlist, the playback state and the media session into the record a card is painted
 * from. The session is matched against the playlist's songs first; the status text follows the
 * playback state, while the playing mark prefers the match. Nothing is kept between calls.
 */
#include "panels/mood_card.h"

#include "base/fnv.h"
#include "base/time.h"
#include "mood/request.h"
#include "mood/supervise.h"

namespace velka {

std::optional<size_t> media_playlist_song(const Playlist& playlist, const MediaInfo& media) {
  if (!media.has_session) return std::nullopt;
  return find_playlist_song(playlist.songs, media.title, media.artist);
}

CardData build_card_data(const Playlist& playlist, const MoodPlayback& playback, const MediaInfo& media,
                         int32_t local_offset_seconds) {
  CardData d;
  const std::optional<size_t> matched = media_playlist_song(playlist, media);
  const std::optional<size_t> sent = playback.current_song;
  const std::string of_n = " of " + std::to_string(playlist.songs.size());
  // A failure outranks the rest, even when no song was sent. Song indexes count from zero, so the
  // texts add one.
  if (auto* failed = std::get_if<QqStatus::Failed>(&playback.qq_status.value)) {
    d.status = failed->text;
    d.status_colour = kCardFailedColour;
    d.failed = true;
  } else if (!sent) {
    d.status = std::to_string(playlist.songs.size()) + " songs \u00b7 \u25b6 one to play from there";
    d.status_colour = kCardNoSongColour;
  } else if (std::holds_alternative<QqStatus::Playing>(playback.qq_status.value)) {
    d.status = "Playing in QQ Music \u00b7 " + std::to_string(*sent + 1) + of_n;
    d.status_colour = kCardPlayingColour;
  } else {
    d.status = "Starting song " + std::to_string(*sent + 1) + of_n + "\u2026";
    d.status_colour = kCardStartingColour;
  }
  // What the session really plays wins over what was last sent; with neither, `playing_index`
  // keeps its default.
  if (matched)
    d.playing_index = *matched;
  else if (sent)
    d.playing_index = *sent;
  // Needs a match: another song playing elsewhere leaves this false, even though `playing_index`
  // may still point at the sent song.
  d.is_playing = matched.has_value() && media.playing;
  d.palette = card_palette(playlist.palette);
  d.request_label = mood_request_label(playlist.request);
  d.title = playlist.title;
  d.vibe = playlist.vibe;
  d.songs.reserve(playlist.songs.size());
  for (const PlaylistSong& s : playlist.songs) d.songs.push_back({s.name, s.singer, s.reason});
  d.made_at = {static_cast<int64_t>(playlist.created_seconds), local_offset_seconds};
  // Derived from the title, so repeated paints of one playlist get the same seed.
  d.seed = fnv1a32(playlist.title);
  if (playlist.request.energy_given) d.energy = playlist.request.energy;
  return d;
}

CardData build_card_data(const Playlist& playlist, const MoodPlayback& playback, const MediaInfo& media) {
  // The offset is taken at the creation time, not now, so a later clock change does not shift the
  // time shown.
  const CivilTime local = local_time(static_cast<int64_t>(playlist.created_seconds));
  return build_card_data(playlist, playback, media, local.utc_offset_seconds);
}

}  // namespace velka
