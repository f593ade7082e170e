#pragma once
// The Mood view's controls: the title row with the routine switch, the
// request field with "For now" and "Surprise me", and the "Songs" and
// "Energy" chip rows; the line that says what the next playlist learns
// from; and the icon pill buttons under the playlist card.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"

namespace velka {

inline constexpr std::array<std::string_view, 4> kMoodSongOptions = {"10", "15", "20", "30"};
inline constexpr std::array<uint64_t, 4> kMoodSongCounts = {10, 15, 20, 30};
inline constexpr std::array<std::string_view, 6> kMoodEnergyOptions = {"Any",    "Calm",   "Mellow",
                                                                       "Steady", "Upbeat", "Intense"};
inline constexpr float kMoodSongsRowY = 116, kMoodEnergyRowY = 148;

struct MoodChipRow {
  RectF track;
  std::vector<RectF> chips;
};
MoodChipRow layout_mood_chip_row(Typesetter& text, std::span<const std::string_view> options, float y);

// The chip of the chosen songs count and of the chosen energy ("Any" is 0);
// none when the choice is not one of the options.
std::optional<size_t> chosen_songs_chip(const App& app);
std::optional<size_t> chosen_energy_chip(const App& app);

// The first palette colour of a ready playlist, else violet.
Rgba mood_accent(const App& app);

// Draws the controls from the layer's top-left corner, `width` wide; the
// click targets in order: routine switch, "For now", "Surprise me", the
// field, the four song chips, the six energy chips.
Painted paint_mood_controls(Canvas& c, const App& app, float width);

// What the next playlist learns from, after the routine note of the moment.
std::string mood_context_line(const App& app);

// A pill 32 high with the glyph and the label (a round button without one);
// returns its rectangle.
RectF paint_icon_pill_button(Canvas& c, float x, float y, char32_t glyph, std::string_view label,
                             const Rgba& background, const Rgba& foreground);

}  // namespace velka
