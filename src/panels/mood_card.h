#pragma once
// The card record of the ready playlist, built afresh for every paint from
// the playlist, what QQ Music was last told and what the media session says.

#include <optional>

#include "app/app.h"
#include "cards/card_data.h"

namespace velka {

// The playlist song the media session plays now; none without a session.
std::optional<size_t> media_playlist_song(const Playlist& playlist, const MediaInfo& media);

// `local_offset_seconds`: the local zone's offset at the playlist's making.
CardData build_card_data(const Playlist& playlist, const MoodPlayback& playback, const MediaInfo& media,
                         int32_t local_offset_seconds);
// The same with the offset of this machine's zone.
CardData build_card_data(const Playlist& playlist, const MoodPlayback& playback, const MediaInfo& media);

}  // namespace velka
