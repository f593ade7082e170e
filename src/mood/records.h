#pragma once
// The records that carry a mood playlist from the request to the card: the
// request with its moment of the week, the finished playlist and its songs,
// the card and cover choices, the worker's updates to the interface thread,
// and the model's answer.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cards/card_data.h"
#include "cards/cover_design.h"
#include "gfx/rgba.h"
#include "json/json.h"

namespace velka {

// CardStyle is the cards' own (cards/card_data.h): the byte the model's "card"
// answer names.
inline constexpr std::array<std::string_view, 12> kCardStyleNames = {"vinyl",    "cassette", "ticket",  "boarding",
                                                                     "receipt",  "magazine", "film",    "radio",
                                                                     "postcard", "setlist",  "console", "polaroid"};

// CoverDesign is the covers' own (cards/cover_design.h): the byte the
// model's "design" answer names.
inline constexpr std::array<std::string_view, 28> kCoverDesignNames = {
    "aurora", "rain",     "waves", "sunset", "neon",     "vinyl",   "stars", "bokeh",  "synthwave", "petals",
    "dunes",  "embers",   "moon",  "fog",    "confetti", "stripes", "orbit", "ripple", "peaks",     "equalizer",
    "prism",  "halftone", "bloom", "city",   "cassette", "lava",    "snow",  "brush"};

std::string_view card_style_name(CardStyle style);
std::string_view cover_design_name(CoverDesign design);
// The style or design the text names once trimmed and ASCII lower-cased.
std::optional<CardStyle> card_style_from_name(std::string_view text);
std::optional<CoverDesign> cover_design_from_name(std::string_view text);

// A local moment of the week: day 0 Monday .. 6 Sunday, hour, minute. Outside
// the history file it travels packed: day in bits 0-7, hour 8-15, minute 16-23.
struct When {
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;

  constexpr uint32_t packed() const { return uint32_t{day} | (uint32_t{hour} << 8) | (uint32_t{minute} << 16); }
  static constexpr When unpack(uint32_t v) {
    return {static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>((v >> 8) & 0xff),
            static_cast<uint8_t>((v >> 16) & 0xff)};
  }
  bool operator==(const When&) const = default;
};

struct MoodRequest {
  std::string text;  // trimmed, at most 200 characters; empty for "For now" and "Surprise me"
  uint64_t songs = 15;
  bool energy_given = false;
  uint8_t energy = 0;  // 1..5 when given
  bool surprise = false;
  When when;
  bool operator==(const MoodRequest&) const = default;
};

struct PlaylistSong {
  std::string title;   // the model's, trimmed
  std::string artist;  // the model's, trimmed
  std::string reason;  // trimmed, without a spare mark
  std::string name;    // as the catalogue lists it
  std::string singer;  // as the catalogue lists it; several artists joined by "/"
  uint64_t id = 0;     // the catalogue id QQ Music plays
  bool operator==(const PlaylistSong&) const = default;
};

struct Playlist {
  MoodRequest request;
  std::string title;
  std::string vibe;
  std::vector<Rgba> palette;  // three colours, the first leads
  std::vector<PlaylistSong> songs;
  std::string brief;
  uint64_t created_seconds = 0;  // since 1970-01-01 UTC
  uint32_t created_nanos = 0;
  CardStyle card = CardStyle::Vinyl;
  CoverDesign design = CoverDesign::Aurora;
  bool operator==(const Playlist&) const = default;
};

inline constexpr std::array<Rgba, 3> kDefaultMoodPalette = {rgb8(191, 90, 242), rgb8(94, 92, 230), rgb8(255, 55, 95)};

// What a worker thread tells the interface thread; the variants keep their
// order (index()).
struct MoodUpdate {
  struct Brief {
    std::string text;
    // Why there is none, when the model was asked and failed: the island
    // logs it once a streak, not once a request.
    std::optional<std::string> failure = std::nullopt;
  };
  struct Progress {
    MoodRequest request;
    uint64_t found = 0;
    uint64_t wanted = 0;
  };
  struct Ready {
    Playlist playlist;
  };
  struct QqResult {
    uint64_t song = 0;
    std::optional<std::string> error;  // none: QQ Music took the command
  };
  struct Failed {
    MoodRequest request;
    std::string message;
  };
  std::variant<Brief, Progress, Ready, QqResult, Failed> value;
};

// Where the mood road stands, as the interface thread keeps it.
struct MoodState {
  struct Idle {};
  struct Thinking {
    MoodRequest request;
    std::optional<std::string> brief;
    std::chrono::steady_clock::time_point started{};
  };
  struct Searching {
    MoodRequest request;
    uint64_t found = 0;
    uint64_t wanted = 0;
  };
  struct Ready {
    Playlist playlist;
  };
  struct Failed {
    std::string message;
    std::optional<MoodRequest> request;
  };
  std::variant<Idle, Thinking, Searching, Ready, Failed> value;

  const Playlist* ready_playlist() const {
    auto* r = std::get_if<Ready>(&value);
    return r ? &r->playlist : nullptr;
  }
};

// The request the state holds (Thinking, Searching, Ready, or Failed with one).
std::optional<MoodRequest> current_mood_request(const MoodState& state);
// The mood the user typed for a request that failed, which the field keeps
// for the next try; empty in any other state.
std::string_view failed_mood_text(const MoodState& state);

// ---- The model's answer ----

struct ReplyTrack {
  std::string title;
  std::string artist;
  std::string reason;
};

struct Reply {
  std::string title;
  std::string vibe;
  std::string card;
  std::string design;
  std::vector<std::string> palette;
  std::vector<ReplyTrack> tracks;
};

// One strict read of one object with only white space around it: absent keys
// give empty values, unknown keys are skipped, a key given twice or of another
// type is an error.
json::Result<Reply> read_reply(std::string_view text);

// The next valid "#RRGGBB" colour at or after *cursor (spaces around and any
// number of leading "#" allowed), advancing past it; none when used up.
std::optional<Rgba> next_palette_colour(const std::vector<std::string>& texts, size_t& cursor);

// Three colours: the valid ones of the texts in order, the defaults by place
// for the missing ones.
std::vector<Rgba> playlist_palette(const std::vector<std::string>& texts);

}  // namespace velka
