#pragma once
// The colour ring round a collapsed corner island (and round a watch
// window's session pip): painted layers of colour segments, glints and
// sparks over a soft glow, a centre picture, spins, a spring when it
// moves, an entrance and a burst when it goes. Cheap on frames where
// nothing changed: every step looks at its own cause.

#include <cstdint>
#include <span>

#include "base/checked.h"
#include "scene/island_scene.h"
#include "scene/layers.h"
#include "gfx/canvas.h"

namespace velka {

// The colour of an empty palette.
inline constexpr Rgba kRingOrange{1.0f, 0.6235f, 0.0392f, 1.0f};

// Lifted towards white by t, blue only up to 0.9; alpha kept. The ring's
// and the dial's colours are lightened this way.
Rgba ring_lighten(const Rgba& c, float t);

// Which palette entries a highlight filter lets through: all for tag 0,
// all but `index` for tag 1, only `index` for tag 2 or more.
bool ring_filter_passes(uint64_t tag, uint64_t index, uint64_t k);

// The palette index of an angle (radians clockwise from twelve o'clock)
// among `count` colours (at least one).
uint64_t ring_palette_index(float angle, size_t count);

// 96 chords at 0.33 w and 64 jittered glints, coloured by the palette in
// equal arcs from twelve o'clock, filtered by the highlight. The same
// inputs always draw the same lines.
void paint_colour_ring(Canvas& canvas, float w, std::span<const Rgba> stops, uint64_t tag, uint64_t index);

// The paint functions of the main and highlight layers (a LayerPaintCallback
// environment each). The highlight layer's tag is the RingSpec's XOR 3: 3 paints
// nothing, 2 only the highlighted segment.
struct RingPaint {
  float w = 0;
  std::span<const Rgba> stops;
  uint64_t tag = 0;
  uint64_t index = 0;
};
void paint_ring_base_layer(void* ring_paint, Canvas& canvas);
void paint_ring_highlight_layer(void* ring_paint, Canvas& canvas);

// A layer of side S pixels on top of `root`: a premultiplied surface and
// its sprite, centred for turning.
struct RingLayer {
  std::shared_ptr<SpriteVisual> sprite;
  std::shared_ptr<DrawingSurface> surface;
};
Checked<RingLayer, CompError> comp_new_ring_layer(IslandScene& scene, float side, ContainerVisual& root);

// A radial halo in the colour (its own alpha unused) peaking at 66 % of
// the half side, where the ring lies.
Checked<std::shared_ptr<CompositionBrush>, CompError> comp_ring_glow_brush(Compositor& c, const Rgba& colour);

// Turns the visual for ever by `degrees` every `period_ms`, from wherever it
// stands; not enabled: stops the turn where it is.
CompResult comp_spin_visual(Compositor& c, Visual& visual, uint64_t period_ms, float degrees, bool enabled);

// The ring for this frame (`highlight_tag` 2: no ring). `centre` paints the
// centre picture in a square of side rect.w. A failure leaves no ring state
// and nothing of the failed ring in layer_root; the next call builds afresh.
CompResult comp_build_ring(IslandScene& scene, const RingSpec& spec, const LayerPaintCallback& centre);

// The live ring leaves towards `centre` (panel units): it springs there,
// shrinks to 0.3 and fades out after 60 ms over 220 ms (at once when
// instant). It stays in the scene, invisible, until the scene goes.
CompResult comp_ring_leave(IslandScene& scene, Point centre);

}  // namespace velka
