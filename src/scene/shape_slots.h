#pragma once
// Rounded cards: the pill and the numbered slots around it, each with its
// shadow; moving and resizing them by springs or at once; their content
// and their outline colour.

#include <optional>
#include <span>
#include <utility>

#include "base/checked.h"
#include "scene/island_scene.h"

namespace velka {

// (spread, alpha) pairs of the shadow layers.
inline constexpr std::pair<float, float> kPillShadows[] = {{2, 0.3f}, {5, 0.16f}, {10, 0.08f}};
inline constexpr std::pair<float, float> kSlotShadows[] = {{2, 0.28f}, {5, 0.12f}};

Checked<ShapeSlot, CompError> comp_new_shape_slot(Compositor& c, std::span<const std::pair<float, float>> pairs);

// Makes numbered slots until slot n exists; slots made before a failure stay.
CompResult comp_ensure_shape_slots(IslandScene& scene, uint32_t n);

// Moves the card (none: the pill) to `rect` (panel units) with the corner
// radius, by the spring (the scene's move spring for the pill when it is
// enabled) after `delay_ms`, or at once when instant or the spring is off.
CompResult comp_set_rounded_rect(IslandScene& scene, std::optional<uint32_t> slot, RectF rect, float radius,
                                 SpringParams spring, uint64_t delay_ms);

// Inserts the visual at the bottom of the slot's container (made when
// missing), or without a slot into layer_root just above `media`.
CompResult comp_slot_visual(std::optional<uint32_t> slot, IslandScene& scene, std::shared_ptr<Visual> visual);

// The outline colour of the pill and every numbered slot.
CompResult comp_apply_colour(IslandScene& scene, const Rgba& colour);

// The colour as the 8-bit channels a platform colour holds (each channel
// times 255, limited to 0..255, truncated).
Rgba platform_colour(const Rgba& c);

// The outline width in pixels at a scale: round(max(0.75 x scale, 1)).
float comp_rim_thickness(float scale);

}  // namespace velka
