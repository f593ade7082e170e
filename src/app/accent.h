#pragma once
// The island's accent colours from the cover of the playing track, and the
// beat visuals moved by the sound output's band levels.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace velka {

struct AccentColours {
  Rgba accent;
  std::vector<Rgba> palette;
};

// The cover's colours, or none when it gives none (grey, dark, empty).
std::optional<AccentColours> cover_accent(const CoverImage& image);
// The colour of a track without a usable cover: its key's FNV-1a hue (61
// without a media session), saturation 0.55, value 0.92.
Rgba track_fallback_accent(const MediaInfo& media);

// An Artwork event: the serial moves on, the accent follows the cover (or
// the fallback), and the cover is kept.
void apply_artwork(App& app, std::optional<CoverImage> image);

// A Beat event: moves the scene's beat visuals; nothing to do while the
// scene has none.
void apply_beat_levels(App& app, const BandLevels& levels);

}  // namespace velka
