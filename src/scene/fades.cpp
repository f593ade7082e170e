/*
 * Starts fades, the pop and the caret's blink, and hands what is fading out to lists that
 * comp_sweep_retired empties later. The retirements here share comp_fade_to_zero and leave the
 * visual in the tree, so the fade can be seen. Named layers are marked, slot sprites join their
 * slot's list and other visuals go to `detached`. The caret is one of two sprites, the scene's own
 * or one inside slot 25, and comp_blink_caret hides or drops the one not in use.
 */
#include "scene/fades.h"

#include <cmath>

#include "scene/shape_slots.h"

namespace velka {

namespace {

constexpr Easing kPopEasing = Easing::cubic_bezier(0.3f, 0, 0.2f, 1);

}  // namespace

CompResult comp_fade_to_zero(Compositor& c, bool instant, Visual& visual) {
  auto a = c.create_key_frame_animation(1);
  if (auto ok = a->insert_key_frame(1.0f, 0.0f); !ok) return ok;
  a->set_duration_ticks((instant ? 1 : 90) * kTicksPerMs);
  return visual.start_animation("Opacity", a);
}

// A null visual counts as success. The copy in `detached` keeps the visual alive until the sweep,
// even if the caller lets go of its own.
CompResult comp_fade_out_and_retire(IslandScene& scene, const std::shared_ptr<Visual>& visual) {
  if (!visual) return {};
  if (auto ok = comp_fade_to_zero(*scene.compositor, scene.instant, *visual); !ok) return ok;
  scene.detached.push_back(visual);
  return {};
}

CompResult comp_fade_in(Compositor& c, bool instant, Visual& visual) {
  if (instant) return {};
  // The animation waits 30 ms and has no key at 0, so the visual is made transparent beforehand.
  visual.set_opacity(0);
  auto a = c.create_key_frame_animation(1);
  if (auto ok = a->insert_key_frame(1.0f, 1.0f); !ok) return ok;
  a->set_delay_ticks(30 * kTicksPerMs);
  a->set_duration_ticks(200 * kTicksPerMs);
  return visual.start_animation("Opacity", a);
}

CompResult comp_fade_out_slot(IslandScene& scene, uint32_t slot_number) {
  if (slot_number >= scene.slots.size()) return {};
  NumberedSlot& slot = scene.slots[slot_number];
  if (!slot.layer) return {};
  Layer layer = std::move(*slot.layer);
  // A moved-from optional still holds a value; only reset() makes the slot count as empty.
  slot.layer.reset();
  if (auto ok = comp_fade_to_zero(*scene.compositor, scene.instant, *layer.sprite); !ok) return ok;
  slot.retired.push_back(layer.sprite);
  return {};
}

CompResult comp_retire_all_layers(IslandScene& scene) {
  for (Layer& layer : scene.layers) {
    if (layer.retired) continue;
    // Marked before the fade, so a layer whose fade fails to start is still swept, and a second
    // call passes it over.
    layer.retired = true;
    if (auto ok = comp_fade_to_zero(*scene.compositor, scene.instant, *layer.sprite); !ok) return ok;
  }
  return {};
}

CompResult comp_scale_pop(IslandScene& scene, RectF rect) {
  if (scene.instant) return {};
  const float k = scene.scale;
  if (auto ok = scene.root->set("CenterPoint", Vec3{(rect.x + rect.w / 2) * k, (rect.y + rect.h / 2) * k, 0}); !ok)
    return ok;
  auto a = scene.compositor->create_key_frame_animation(3);
  struct Key {
    float progress;
    Vec3 value;
  };
  for (Key key : {Key{0, {1, 1, 1}}, Key{0.32f, {1.08f, 1.08f, 1}}, Key{0.62f, {0.98f, 0.98f, 1}}, Key{1, {1, 1, 1}}})
    if (auto ok = a->insert_key_frame(key.progress, key.value, key.progress > 0 ? kPopEasing : Easing::linear()); !ok)
      return ok;
  // At motion scale 1 the peak comes at 147 ms and the dip at 285 ms; at 0.5 the whole pop takes
  // 230 ms.
  auto ms = static_cast<int64_t>(460.0f * scene.motion_scale);
  a->set_duration_ticks(ms * kTicksPerMs);
  return scene.root->start_animation("Scale", a);
}

CompResult comp_blink_caret(IslandScene& scene, std::optional<RectF> caret, bool in_slot) {
  Compositor& c = *scene.compositor;
  if (caret && in_slot) {
    if (auto ok = comp_ensure_shape_slots(scene, kMoodSlot); !ok) return ok;
    if (!scene.slot_caret) {
      scene.slot_caret = c.create_sprite_visual();
      scene.slot_caret->brush = c.create_color_brush(kCaretColour);
    }
    ContainerVisual& container = *scene.slots[kMoodSlot].container;
    if (scene.slot_caret->parent() != &container) {
      if (ContainerVisual* p = scene.slot_caret->parent()) p->children().remove(*scene.slot_caret);
      if (auto ok = container.children().insert_at_top(scene.slot_caret); !ok) return ok;
    }
  } else if (scene.slot_caret) {
    scene.slot_caret->stop_animation("Opacity");
    if (ContainerVisual* p = scene.slot_caret->parent()) p->children().remove(*scene.slot_caret);
    scene.slot_caret.reset();
  }
  // Without a caret the slot's sprite was dropped above, so even with `in_slot` the target is the
  // scene's caret, which is then hidden.
  SpriteVisual& target = (scene.slot_caret && in_slot) ? *scene.slot_caret : *scene.caret;
  if (&target != scene.caret.get()) {
    scene.caret->stop_animation("Opacity");
    scene.caret->set_opacity(0);
  }
  if (!caret) {
    target.stop_animation("Opacity");
    target.set_opacity(0);
    return {};
  }
  const float k = scene.scale;
  target.set_offset({std::round(caret->x * k), std::round(caret->y * k), 0});
  target.set_size({std::round(std::max(caret->w * k, 1.0f)), std::round(caret->h * k)});
  // Step easing switches the caret instead of fading it, with keys at 0, 530 and 1060 ms. The last
  // value equals the first, so the loop has no jump.
  auto blink = c.create_key_frame_animation(1);
  if (auto ok = blink->insert_key_frame(0, 1.0f); !ok) return ok;
  if (auto ok = blink->insert_key_frame(0.5f, 0.0f, Easing::step()); !ok) return ok;
  if (auto ok = blink->insert_key_frame(1.0f, 1.0f, Easing::step()); !ok) return ok;
  blink->set_duration_ticks(1060 * kTicksPerMs);
  blink->set_forever(true);
  return target.start_animation("Opacity", blink);
}

}  // namespace velka
