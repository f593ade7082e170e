#pragma once
// Painted layers: drawing surfaces filled by a painter through the Canvas
// and shown by sprites; slot layers inside numbered cards; named layers in
// layer_root swapped with transitions; the sweep that takes retired visuals
// out of the tree.

#include <optional>
#include <string_view>

#include "base/checked.h"
#include "scene/island_scene.h"
#include "gfx/canvas.h"

namespace velka {

// A paint function with its environment (owned by the caller for the
// call). It draws in panel units with the origin at the layer's top-left
// corner; the surface is transparent before the call.
struct LayerPaintCallback {
  void* env = nullptr;
  void (*paint)(void* env, Canvas& canvas) = nullptr;
};

// Paints the whole surface once at `scale` pixels per unit.
CompResult comp_draw_into_surface(float scale, Typesetter& text, DrawingSurface& surface,
                                  const LayerPaintCallback& paint);

// The same for a drawing that only moves, scales or fades once painted (a
// cover that drifts): drawn into pixels once through the scene's window,
// and the surface holds those pixels, as a compositor's surface does, so
// that no frame draws the drawing again, whether it goes through the device
// or is put together from kept rasters. Without a window to draw with, the
// surface holds the drawing.
CompResult comp_draw_into_surface_once(IslandScene& scene, DrawingSurface& surface, const LayerPaintCallback& paint);

// A layer for `rect` (panel units): a surface of max(ceil(w x scale), 1) by
// max(ceil(h x scale), 1) pixels and its sprite, placed, not yet in the
// tree nor painted.
Checked<Layer, CompError> comp_new_layer(IslandScene& scene, std::string_view key, RectF rect);


// Shows slot layer `key` in slot `index` at `rect` (painted by `paint`), or
// removes the slot's layer when there is no key.
CompResult comp_update_layer(IslandScene& scene, uint32_t index, std::optional<std::string_view> key, RectF rect,
                             uint64_t delay_ms, const LayerPaintCallback& paint);

// The entrance of a new layer: fades in after delay + 30 ms over 150 ms
// while springing from 0.94 to full scale; nothing when instant.
CompResult comp_layer_fade_in(IslandScene& scene, Visual& visual, uint64_t delay_ms);

// Shows the named layer `key` at `rect`: the newest live layer is reused
// when its key matches and its size is within half a unit; otherwise a new
// layer comes in with the pending transition and the old ones leave.
CompResult comp_move_layer(IslandScene& scene, std::string_view key, RectF rect, const LayerPaintCallback& paint);

// The exit of the live named layers for a transition, ending with every
// one of them retired.
CompResult comp_offset_scale_spring(IslandScene& scene, int32_t kind, float amount);

// The directional part of a new named layer's entrance.
CompResult comp_layer_enter_transition(IslandScene& scene, Layer& layer, int32_t kind, float amount);

// Takes everything retired out of the tree, stopping its animations, and
// stops the dial's clock when the dial is not shown.
CompResult comp_sweep_retired(IslandScene& scene);

// Stops every animation of a visual, its clip, brush, shapes and children.
void comp_stop_tree_animations(Visual& v);

}  // namespace velka
