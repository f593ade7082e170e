#pragma once
// Small fixed animations: fading visuals out (and queuing them for the
// sweep), fading them in, retiring layers, the window's scale pop and the
// blinking text caret. Durations are fixed; only the pop follows the
// motion scale. In instant mode fades take 1 ms and the rest is skipped.

#include <optional>

#include "scene/island_scene.h"

namespace velka {

inline constexpr uint32_t kMoodSlot = 25;  // the slot whose content can hold the text caret

// Fades the visual's opacity to 0 and queues it in `detached`; a visual
// whose fade fails to start is not queued.
CompResult comp_fade_out_and_retire(IslandScene& scene, const std::shared_ptr<Visual>& visual);
// From transparent to opaque after 30 ms over 200 ms; nothing when instant.
CompResult comp_fade_in(Compositor& c, bool instant, Visual& visual);
// Takes the slot's painted layer out, fades it and queues it in the slot's
// retired list; nothing for a missing slot or an empty one.
CompResult comp_fade_out_slot(IslandScene& scene, uint32_t slot);
// Marks every live named layer retired and fades it out.
CompResult comp_retire_all_layers(IslandScene& scene);
// A short scale pop of the whole tree about the rect's centre (panel units).
CompResult comp_scale_pop(IslandScene& scene, RectF rect);
// Shows the caret at the rect (panel units; inside slot 25 when `in_slot`),
// blinking, or hides it without a rect.
CompResult comp_blink_caret(IslandScene& scene, std::optional<RectF> caret, bool in_slot);

// The 90-ms (1 ms when instant) fade to transparent every retirement uses.
CompResult comp_fade_to_zero(Compositor& c, bool instant, Visual& visual);

}  // namespace velka
