#pragma once
// What a playlist card is drawn from. The Mood view builds one CardData per
// paint from the ready playlist; every card painter reads it and nothing
// else. It holds plain values (no views into the mood records), so the card
// painters build and test without the mood engine.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx/rgba.h"

namespace velka {

// The twelve card designs; the byte is the playlist's stored "card" choice.
enum class CardStyle : uint8_t {
  Vinyl = 0,
  Cassette = 1,
  Ticket = 2,
  Boarding = 3,
  Receipt = 4,
  Magazine = 5,
  Film = 6,
  Radio = 7,
  Postcard = 8,
  Setlist = 9,
  Console = 10,
  Polaroid = 11,
};
inline constexpr int kCardStyleCount = 12;

// The parts of a playlist song a card shows.
struct CardSong {
  std::string name;    // the catalogue song name
  std::string singer;  // the catalogue singer
  std::string reason;  // why the model chose it
};

// A moment with the UTC offset it was written in (seconds east of UTC);
// cards show its date in that offset's local time.
struct CardTime {
  int64_t unix_seconds = 0;
  int32_t utc_offset_seconds = 0;
};

// Status colours the panel paints the status line in.
inline constexpr Rgba kCardFailedColour = rgb8(255, 159, 10);
inline constexpr Rgba kCardPlayingColour = rgb8(48, 209, 88);
inline constexpr Rgba kCardStartingColour = rgb8(152, 152, 157);
inline constexpr Rgba kCardNoSongColour{1.0f, 1.0f, 1.0f, 0.78f};

// The colour of a playlist that carries no palette.
inline constexpr Rgba kDefaultPaletteColour = rgb8(191, 90, 242);

struct CardData {
  std::optional<uint64_t> playing_index;  // the song shown as the current one
  std::string status;                     // the status line under the card
  std::string request_label;              // the label of the request that made it
  std::string title;
  std::string vibe;  // the one-line caption the model wrote
  std::vector<CardSong> songs;
  CardTime made_at;
  std::array<Rgba, 3> palette{kDefaultPaletteColour, kDefaultPaletteColour, kDefaultPaletteColour};
  Rgba status_colour = kCardNoSongColour;
  uint32_t seed = 0x811c9dc5u;  // FNV-1a of the title's bytes
  std::optional<uint8_t> energy;
  bool is_playing = false;  // the media session plays this playlist's song now
  bool failed = false;      // the player could not start the chosen song
};

// The three colours a card and a cover use from a playlist's palette list:
// the first, the second (else the first), the third (else the first); the
// default violet for an empty list.
std::array<Rgba, 3> card_palette(std::span<const Rgba> palette);

}  // namespace velka
