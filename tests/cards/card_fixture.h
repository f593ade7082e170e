#pragma once
// What the card tests share: the playlist they draw, where they draw it and
// how they look for its texts.

#include <optional>
#include <string>
#include <string_view>

#include "base/fnv.h"
#include "cards/card_data.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {

// The card's place on a 440 x 216 canvas.
inline constexpr RectF kCard{16, 16, 408, 184};

// "Rainy Sunday Focus" with numbered songs by four alternating singers
// (three distinct), in the play state given.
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

inline RecordingCanvas paint_card(CardStyle style, const CardData& d, const RectF& rect = kCard) {
  RecordingCanvas c;
  draw_card(c, style, rect, d);
  return c;
}

// Some text drawn contains the fragment.
inline bool shows(const RecordingCanvas& c, std::string_view fragment) { return c.find_text(fragment) != nullptr; }
// Some text drawn is exactly this.
inline bool shows_exactly(const RecordingCanvas& c, std::string_view text) {
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
    if (op->text == text) return true;
  return false;
}

}  // namespace velka
