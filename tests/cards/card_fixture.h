#pragma once
// The playlist the card tests draw: "Rainy Sunday Focus" with numbered
// songs by four alternating singers (three distinct), in the play state
// given.

#include <optional>
#include <string>

#include "base/fnv.h"
#include "cards/card_data.h"

namespace velka {

inline CardData test_playlist(size_t songs, std::optional<uint64_t> playing = std::nullopt, bool is_playing = false,
                              std::string title = "Rainy Sunday Focus") {
  CardData d;
  d.title = std::move(title);
  d.seed = fnv1a32(d.title);
  d.request_label = "rainy sunday";
  const char* singers[] = {"Bon Iver", "Phoebe Bridgers", "Bon Iver", "Frank Ocean"};
  for (size_t i = 0; i < songs; ++i) d.songs.push_back({"Song " + std::to_string(i + 1), singers[i % 4], ""});
  d.playing_index = playing;
  d.is_playing = is_playing;
  d.status = playing ? "Playing in QQ Music · 1 of 12" : "12 songs · ▶ one to play from there";
  d.status_colour = playing ? kCardPlayingColour : kCardNoSongColour;
  return d;
}

}  // namespace velka
