#pragma once
// The visuals that move with the music: a single bar breathing with the
// bass, a pulse of the colour ring, or a small field of 5 rows of 22
// capsule bars receding into depth with the cover swaying in front and a
// glow behind. Built only when their spec changes; a beat's levels only
// set scales and one opacity, which implicit animations smooth.

#include <array>

#include "scene/island_scene.h"
#include "gfx/brush.h"
#include "gfx/canvas.h"

namespace velka {

using BandLevelArray = std::array<float, 12>;  // 0..1, lowest band first

inline constexpr size_t kBeatRows = 5;
inline constexpr size_t kBeatBarsPerRow = 22;

// Floats compare exactly, so a spec holding a NaN is never equal.
bool beat_spec_equal(const BeatSpec& a, const BeatSpec& b);

// A fully rounded bar for `rect` (panel units) filled with the brush.
std::shared_ptr<CompositionSpriteShape> comp_bar_shape(Compositor& c, float scale, const RectF& rect,
                                                       std::shared_ptr<CompositionBrush> brush);

// The cover surface's paint: the image rounded by 14 over (0, 0, w, h).
struct BeatCoverPaint {
  ImageRef image;
  float w = 0, h = 0;
};
void paint_beat_cover(void* beat_cover_paint, Canvas& canvas);

// Builds the beat visuals when the BeatSpec differs from the one last built.
// The new spec is stored first, so a failed build is not retried with the
// same spec; what was built before the failure stays.
CompResult comp_build_beat_bars(IslandScene& scene, const BeatSpec& spec, const ImageRef* cover);

// The level bar j of a row of 22 shows: the twelve bands spread linearly.
float beat_bar_band_level(const BandLevelArray& levels, size_t j);

// One beat: the pulse, the bar or the field's rows, glow and cover follow.
void comp_apply_beat_levels(IslandScene& scene, const BandLevelArray& levels);

}  // namespace velka
