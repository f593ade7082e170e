/*
 * Paints content into drawing surfaces, shows them on sprites, and moves, replaces and removes
 * those sprites. Named layers go through comp_move_layer, which reuses the newest live one if its
 * key matches; otherwise it paints a new layer, retires the old ones and plays the entrance.
 * Numbered cards go through comp_update_layer, which keeps one layer per slot and replaces it
 * without a fade-out. Retired visuals stay in the tree until comp_sweep_retired removes them and
 * stops their animations. The pending transition in the scene is used up by the next new named
 * layer.
 */
#include "scene/layers.h"

#include <cmath>

#include "scene/fades.h"
#include "comp/picture.h"
#include "comp/raster_frames.h"
#include "scene/shape_slots.h"
#include "comp/spring_animation.h"

namespace velka {

namespace {

// Rounds up so the surface covers the whole rect: 100.2 units at scale 1.5 are 150.3, so 151
// pixels. The limits are applied before the cast, because converting a float outside the range of
// uint32_t is undefined.
uint32_t pixels(float units, float scale) {
  float px = std::ceil(units * scale);
  if (!(px >= 1)) return 1;  // also NaN
  if (px > 16384) return 16384;
  return static_cast<uint32_t>(px);
}

// Whole pixels keep a surface's pixels in line with the window's: 10.3 units at scale 1.5 are
// 15.45, placed at 15.
Vec3 pixel_offset(RectF r, float scale) { return {std::round(r.x * scale), std::round(r.y * scale), 0}; }

// Gives the spring a target but no starting value, so an entrance sets the property to its start
// before calling this.
CompResult spring_to(IslandScene& scene, Visual& v, const char* property, Vec3 target, float period, float damping,
                     uint64_t delay_ms) {
  auto a = comp_spring_vector3(*scene.compositor, scene.motion_scale, target, period, damping);
  if (!a) return std::unexpected(a.error());
  if (delay_ms > 0) (*a)->set_delay_ticks(static_cast<int64_t>(delay_ms) * kTicksPerMs);
  return v.start_animation(property, *a);
}

// Widths of 100 and 100.4 count as the same, 100 and 100.5 do not. The position is not compared,
// and a NaN size never matches.
bool same_size(const RectF& a, const RectF& b) { return std::fabs(a.w - b.w) < 0.5f && std::fabs(a.h - b.h) < 0.5f; }

// Removes a visual from its parent when a step after its insertion failed,
// so failing frames cannot pile visuals up in the tree.
class InsertedGuard {
 public:
  explicit InsertedGuard(Visual& v) : v_(&v) {}
  ~InsertedGuard() {
    if (v_ && v_->parent()) v_->parent()->children().remove(*v_);
  }
  void keep() { v_ = nullptr; }

 private:
  // Not owned. Both callers declare `made` before the guard, so the sprite still exists when the
  // guard's destructor runs.
  Visual* v_;
};

}  // namespace

CompResult comp_draw_into_surface(float scale, Typesetter& text, DrawingSurface& surface,
                                  const LayerPaintCallback& paint) {
  PictureRecorder recorder(text);
  if (paint.paint) paint.paint(paint.env, recorder);
  surface.set_picture(recorder.finish(), scale);
  return {};
}

// Replaces the recorded drawing with a single image of its pixels, so showing the surface no
// longer means replaying the painter's drawing steps.
CompResult comp_draw_into_surface_once(IslandScene& scene, DrawingSurface& surface, const LayerPaintCallback& paint) {
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, surface, paint); !ok) return ok;
  const std::shared_ptr<const Picture> drawing = surface.picture();
  PixelBlock pixels;
  // If there is no target or the pixels don't come out at exactly the surface's size, the recorded
  // drawing stays in place and the call still succeeds. The count check also matters because the
  // image below is a plain view of width x height x 4 bytes.
  if (!drawing || !scene.window_target ||
      !scene.window_target->paint_pixels(drawing, scene.scale, surface.width(), surface.height(), pixels) ||
      pixels.width != surface.width() || pixels.height != surface.height() ||
      pixels.pixels.size() != size_t{pixels.width} * pixels.height)
    return {};
  // Drawn one to one at the surface's scale, the image gives the drawing's
  // own pixels; moved by whole pixels it stays exact.
  PictureRecorder image(*scene.text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.pixels.data());
  // The rect is in panel units, as the surface applies the scale again: 300 pixels at scale 1.5
  // become 200 units and are drawn over 300 pixels.
  const RectF whole{0, 0, static_cast<float>(pixels.width) / scene.scale,
                    static_cast<float>(pixels.height) / scene.scale};
  image.draw_image(ImageRef{{bytes, pixels.pixels.size() * 4}, pixels.width, pixels.height}, whole, 1);
  surface.set_picture(image.finish(), scene.scale);
  return {};
}

// The sprite is not in the tree yet and its surface is unpainted; the caller does both, painting
// first.
Checked<Layer, CompError> comp_new_layer(IslandScene& scene, std::string_view key, RectF rect) {
  Compositor& c = *scene.compositor;
  const uint32_t pw = pixels(rect.w, scene.scale), ph = pixels(rect.h, scene.scale);
  Layer layer;
  layer.key = std::string(key);
  layer.surface = c.create_drawing_surface(pw, ph);
  layer.sprite = c.create_sprite_visual();
  layer.sprite->brush = c.create_surface_brush(layer.surface);
  layer.sprite->set_size({static_cast<float>(pw), static_cast<float>(ph)});
  layer.sprite->set_offset(pixel_offset(rect, scene.scale));
  // The middle of the top edge, (100, 0) for a sprite 200 pixels wide, so the scaling in
  // comp_layer_fade_in leaves the top edge in place. The pop and zoom transitions set the true
  // centre instead.
  if (auto ok = layer.sprite->set("CenterPoint", Vec3{static_cast<float>(pw) * 0.5f, 0, 0}); !ok)
    return std::unexpected(ok.error());
  layer.rect = rect;
  return layer;
}

CompResult comp_layer_fade_in(IslandScene& scene, Visual& visual, uint64_t delay_ms) {
  if (scene.instant) return {};
  Compositor& c = *scene.compositor;
  visual.set_opacity(0);
  auto fade = c.create_key_frame_animation(1);
  if (auto ok = fade->insert_key_frame(0.0f, 0.0f); !ok) return ok;
  if (auto ok = fade->insert_key_frame(1.0f, 1.0f); !ok) return ok;
  // The fade starts 30 ms after the scale spring: with a delay of 70 ms it runs from 100 to 250
  // ms.
  fade->set_delay_ticks(static_cast<int64_t>(delay_ms + 30) * kTicksPerMs);
  fade->set_duration_ticks(150 * kTicksPerMs);
  if (auto ok = visual.start_animation("Opacity", fade); !ok) return ok;
  if (auto ok = visual.set("Scale", Vec3{0.94f, 0.94f, 1}); !ok) return ok;
  return spring_to(scene, visual, "Scale", {1, 1, 1}, 0.26f, 0.8f, delay_ms);
}

CompResult comp_update_layer(IslandScene& scene, uint32_t index, std::optional<std::string_view> key, RectF rect,
                             uint64_t delay_ms, const LayerPaintCallback& paint) {
  if (auto ok = comp_ensure_shape_slots(scene, index); !ok) return ok;
  NumberedSlot& slot = scene.slots[index];
  auto drop_old = [&] {
    if (slot.layer) slot.container->children().remove(*slot.layer->sprite);
    slot.layer.reset();
  };
  if (!key) {
    drop_old();
    return {};
  }
  // Same key and size: the sprite and surface are kept and only repainted, so nothing flickers and
  // an entrance under way goes on.
  if (slot.layer && slot.layer->key == *key && same_size(slot.layer->rect, rect)) {
    Layer& layer = *slot.layer;
    if (!(layer.rect == rect)) {
      // Storing the target keeps later calls with the same rect from starting the spring again.
      layer.rect = rect;
      Vec3 target = pixel_offset(rect, scene.scale);
      if (scene.instant) layer.sprite->set_offset(target);
      else if (auto ok = spring_to(scene, *layer.sprite, "Offset", target, 0.4f, 0.65f, delay_ms); !ok)
        return ok;
    }
    return comp_draw_into_surface(scene.scale, *scene.text, *layer.surface, paint);
  }
  // Must be read before drop_old, which empties the slot.
  const bool same_key = slot.layer && slot.layer->key == *key;
  drop_old();  // replaced at once, no fade
  auto made = comp_new_layer(scene, *key, rect);
  if (!made) return std::unexpected(made.error());
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, *made->surface, paint); !ok) return ok;
  if (auto ok = slot.container->children().insert_at_top(made->sprite); !ok) return ok;
  // From here a failure takes the sprite out again and leaves the slot empty, since the old layer
  // is already gone.
  InsertedGuard guard(*made->sprite);
  // The same content at another size appears at once; only a new key gets an entrance.
  if (!same_key)
    if (auto ok = comp_layer_fade_in(scene, *made->sprite, delay_ms); !ok) return ok;
  guard.keep();
  slot.layer = std::move(*made);
  return {};
}

// Moves the live layers out and retires them. Zoom shrinks them about their centre, Slide shifts
// them sideways, and other kinds leave just the fade.
CompResult comp_offset_scale_spring(IslandScene& scene, int32_t kind, float amount) {
  if (!scene.instant) {
    for (Layer& layer : scene.layers) {
      if (layer.retired) continue;
      SpriteVisual& s = *layer.sprite;
      if (kind == static_cast<int32_t>(LayerTransition::Zoom)) {
        Vec2 size = s.size();
        if (auto ok = s.set("CenterPoint", Vec3{size.x / 2, size.y / 2, 0}); !ok) return ok;
        if (auto ok = spring_to(scene, s, "Scale", {0.82f, 0.82f, 1}, 0.28f, 1.0f, 0); !ok) return ok;
      } else if (kind >= static_cast<int32_t>(LayerTransition::Slide)) {
        Vec3 o = s.offset();
        // The sign of `amount` is the direction: 1 at scale 1.5 moves the old layer 33 pixels
        // left, while the new one starts 45 pixels to the right and springs home, so both travel
        // the same way.
        Vec3 to{o.x - amount * 22 * scene.scale, o.y, o.z};
        if (auto ok = spring_to(scene, s, "Offset", to, 0.28f, 1.0f, 0); !ok) return ok;
      }
    }
  }
  // Comes last because the loop above skips retired layers. In instant mode it is the only step.
  return comp_retire_all_layers(scene);
}

CompResult comp_layer_enter_transition(IslandScene& scene, Layer& layer, int32_t kind, float amount) {
  if (scene.instant) return {};
  SpriteVisual& s = *layer.sprite;
  // The resting place, read before the sprite is shifted, so that it can serve as the spring's
  // target.
  const Vec3 o = s.offset();
  if (kind == static_cast<int32_t>(LayerTransition::Pop)) {
    Vec2 size = s.size();
    // Runs after comp_layer_fade_in and replaces its centre point and its scale start of 0.94.
    if (auto ok = s.set("CenterPoint", Vec3{size.x / 2, size.y / 2, 0}); !ok) return ok;
    if (auto ok = s.set("Scale", Vec3{0.8f, 0.8f, 1}); !ok) return ok;
    if (auto ok = spring_to(scene, s, "Scale", {1, 1, 1}, 0.34f, 0.82f, 70); !ok) return ok;
    s.set_offset({o.x, o.y - 8 * scene.scale, o.z});
    return spring_to(scene, s, "Offset", o, 0.34f, 0.82f, 70);
  }
  if (kind == static_cast<int32_t>(LayerTransition::Slide)) {
    s.set_offset({o.x + amount * 30 * scene.scale, o.y, o.z});
    return spring_to(scene, s, "Offset", o, 0.26f, 0.8f, 30);
  }
  // Zoom and None add nothing to the fade already started.
  return {};
}

namespace {

// The same layer at another size: a surface of the new size on the same
// sprite, so what it shows stays at full strength and any entrance still
// under way carries on. The centre point keeps its place relative to the
// sprite's size.
CompResult resize_layer_surface(IslandScene& scene, Layer& layer, RectF rect) {
  Compositor& c = *scene.compositor;
  const uint32_t pw = pixels(rect.w, scene.scale), ph = pixels(rect.h, scene.scale);
  const Vec2 old_size = layer.sprite->size();
  const Vec2 new_size{static_cast<float>(pw), static_cast<float>(ph)};
  // The new surface has no drawing yet; comp_move_layer paints it later in the same call.
  layer.surface = c.create_drawing_surface(pw, ph);
  layer.sprite->brush = c.create_surface_brush(layer.surface);
  layer.sprite->set_size(new_size);
  // A zero or NaN old size would spoil the division below.
  if (!(old_size.x > 0) || !(old_size.y > 0)) return {};
  const Vec3 centre = layer.sprite->center_point();
  // For example, a centre of (100, 50) in a 200 x 100 sprite becomes (150, 60) at 300 x 120.
  return layer.sprite->set("CenterPoint",
                           Vec3{centre.x * new_size.x / old_size.x, centre.y * new_size.y / old_size.y, centre.z});
}

}  // namespace

CompResult comp_move_layer(IslandScene& scene, std::string_view key, RectF rect, const LayerPaintCallback& paint) {
  // Only the newest live layer is ever reused.
  for (auto it = scene.layers.rbegin(); it != scene.layers.rend(); ++it) {
    // A view that returns while its old layer is still fading out therefore gets a new layer.
    if (it->retired) continue;
    Layer& layer = *it;
    if (layer.key != key) break;
    // Only its size changed (a panel growing while it is shown): the same
    // view, so no entrance and no crossfade.
    if (!same_size(layer.rect, rect))
      if (auto ok = resize_layer_surface(scene, layer, rect); !ok) return ok;
    if (!(layer.rect == rect)) {
      Vec3 target = pixel_offset(rect, scene.scale);
      if (!scene.move_spring.enabled || scene.instant) {
        layer.sprite->set_offset(target);
      } else if (auto ok = spring_to(scene, *layer.sprite, "Offset", target, scene.move_spring.period,
                                     scene.move_spring.damping, 0);
                 !ok) {
        return ok;
      }
      // Stored only once the move has been set or started, so after a failure the next call tries
      // again.
      layer.rect = rect;
    }
    return comp_draw_into_surface(scene.scale, *scene.text, *layer.surface, paint);
  }

  // A new layer; the old ones stay live until it is made and painted.
  auto made = comp_new_layer(scene, key, rect);
  if (!made) return std::unexpected(made.error());
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, *made->surface, paint); !ok) return ok;
  const int32_t kind = scene.transition_kind;
  const float amount = scene.transition_amount;
  // Cleared before the steps that can fail, so one request never plays on two layers.
  scene.transition_kind = static_cast<int32_t>(LayerTransition::None);
  // The new layer is not in scene.layers yet, otherwise it would be retired along with the old
  // ones.
  if (auto ok = comp_offset_scale_spring(scene, kind, amount); !ok) return ok;
  if (auto ok = scene.layer_root->children().insert_below(made->sprite, *scene.caret); !ok) return ok;
  // From here on the new sprite is in the tree: a failure takes it out
  // again at once instead of leaving it behind, unlisted and never swept.
  InsertedGuard guard(*made->sprite);
  if (auto ok = comp_layer_fade_in(scene, *made->sprite, 0); !ok) return ok;
  if (auto ok = comp_layer_enter_transition(scene, *made, kind, amount); !ok) return ok;
  guard.keep();
  scene.layers.push_back(std::move(*made));
  return {};
}

// Stops a visual, its clip, brushes, shapes and then its children, depth first. These objects are
// stopped themselves, so a brush or geometry shared with a visual that stays would stop there too.
void comp_stop_tree_animations(Visual& v) {
  v.stop_all_animations();
  if (v.clip) {
    v.clip->stop_all_animations();
    if (v.clip->geometry()) v.clip->geometry()->stop_all_animations();
  }
  if (v.kind() == Visual::Kind::Sprite) {
    if (auto& b = static_cast<SpriteVisual&>(v).brush) b->stop_all_animations();
  } else if (v.kind() == Visual::Kind::Shape) {
    for (const auto& shape : static_cast<ShapeVisual&>(v).shapes) {
      if (!shape) continue;
      shape->stop_all_animations();
      if (shape->geometry()) shape->geometry()->stop_all_animations();
      if (shape->fill_brush) shape->fill_brush->stop_all_animations();
      if (shape->stroke_brush) shape->stroke_brush->stop_all_animations();
    }
  }
  for (const auto& child : static_cast<ContainerVisual&>(v).children().items()) comp_stop_tree_animations(*child);
}

// Removes everything queued without checking whether its fade has ended, so a call that comes too
// early cuts the fade short.
CompResult comp_sweep_retired(IslandScene& scene) {
  // What leaves the tree moves no more: its endless animations would keep
  // nothing but the clock running.
  auto sweep = [](ContainerVisual& from, Visual& v) {
    from.children().remove(v);
    comp_stop_tree_animations(v);
  };
  for (const Layer& layer : scene.layers)
    if (layer.retired) sweep(*scene.layer_root, *layer.sprite);
  // Only after the loop above, which needs the records to find the sprites.
  std::erase_if(scene.layers, [](const Layer& l) { return l.retired; });
  for (NumberedSlot& slot : scene.slots) {
    for (const auto& v : slot.retired) sweep(*slot.container, *v);
    slot.retired.clear();
  }
  for (const auto& v : scene.root_retired) sweep(*scene.layer_root, *v);
  scene.root_retired.clear();
  // The parent is looked up now, since these visuals may hang anywhere; one already out of the
  // tree is just released.
  for (const auto& v : scene.detached)
    if (ContainerVisual* p = v->parent()) sweep(*p, *v);
  scene.detached.clear();
  // The dial outlives its closing, and "T" runs on a property set that the tree walk doesn't
  // reach, so it is stopped here while the dial is hidden.
  if (scene.dial && !scene.dial->shown && scene.dial->c) scene.dial->c->stop_animation("T");
  return {};
}

}  // namespace velka
