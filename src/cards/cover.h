#pragma once
// The procedural cover of a mood playlist: a rounded, card-shaped picture
// painted from the title, three palette colours and one of 28 designs. The
// picture depends on nothing else, so a playlist always gets the same one;
// the "phase" that moves falling, drifting and spinning parts comes from the
// title too and varies the picture between titles rather than animating it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cards/cover_design.h"
#include "gfx/canvas.h"

namespace velka {

// What the Mood view's cover layer paints: the layer's size in panel units
// and the parts of the ready playlist the cover reads.
struct CoverSpec {
  float width = 0, height = 0;
  std::string_view title;
  std::span<const Rgba> palette;  // the playlist's palette list
  CoverDesign design = CoverDesign::Aurora;
};

// One of 97 phases from 0 to 29.76, from the title hash.
float cover_phase(uint32_t title_hash);

// The number of grain specks on a cover of that size (one per 45 square
// units).
uint32_t cover_grain_count(float w, float h);

// The corner radius of a cover `width` wide: the card's 18 units, scaled
// with the card that lies over it, so that no corner of the cover shows
// beside the card's.
float cover_corner_radius(float width);

// The whole cover into a layer at (0, 0): background, glows, the design,
// shades and grain, clipped to its corners. Nothing without a spec.
void paint_cover_layer(const std::optional<CoverSpec>& spec, Canvas& canvas);

// One design into the rectangle, over what is there; no clip of its own.
void draw_mood_cover(Canvas& canvas, CoverDesign design, const RectF& rect, const std::array<Rgba, 3>& palette,
                     float phase, uint32_t seed);

}  // namespace velka
