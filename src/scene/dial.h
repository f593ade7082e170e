#pragma once
// The corner dial: a ring that unfolds out of the docked disc, with a faint
// track, two comets circling it, a marker dot, chords between the bubbles
// that are not neighbours and a slowly turning star. Everything is bound by
// expression to the property set "w" (Cx, Cy, R in pixels, Angle in
// radians) and the clock "c" (T), so opening, following, turning and
// collapsing only spring four scalars.

#include <span>
#include <string_view>

#include "base/checked.h"
#include "scene/island_scene.h"

namespace velka {

// A circle in panel units: the docked disc the dial grows out of, or the
// island it collapses onto.
struct DialCircle {
  float x = 0, y = 0, radius = 0;
};

// The colour of an empty stop list.
inline constexpr Rgba kDialOrange{1.0f, 0.6235f, 0.0392f, 1.0f};

// Sets one scalar of the set at once, stopping its animation.
CompResult comp_set_scalar(CompositionPropertySet& set, std::string_view name, float value);

// A circle whose centre and radius follow "w" (the scene must have a dial).
Checked<std::shared_ptr<CompositionEllipseGeometry>, CompError> comp_bind_ring_geometry(IslandScene& scene);

// Opens the dial or follows it while open (centre and radius in panel
// units, angles in radians). Only the first stop is used. Rebuilds the
// ring ornaments when the colour or marker changed and the overlay when
// the layout changed or the dial appears; springs only the scalars whose
// targets moved. The dial counts as shown only once every step succeeded.
CompResult comp_show_dial(IslandScene& scene, float cx, float cy, float r, float angle, float marker_angle,
                          std::span<const Rgba> stops, std::span<const DialBubbleInfo> layout, DialCircle origin);

// Turns the open dial through `angles` (radians, at even steps of
// `seconds`; the last is where it stops), or sets the last one at once in
// instant mode. The stop is remembered as the dial's angle, so the next
// frame leaves the turn alone.
CompResult comp_spin_dial(IslandScene& scene, std::span<const float> angles, float seconds);

// Collapses the dial onto the target and shrinks the bound bubbles, once
// per opening; nothing when there is no open dial.
CompResult comp_collapse_dial(IslandScene& scene, DialCircle target);

// The pairs (i, j), i < j, of n bubbles joined by a chord: every pair at a
// circular distance of at least 2, in ascending order.
std::vector<std::pair<size_t, size_t>> dial_chord_pairs(size_t n);

}  // namespace velka
