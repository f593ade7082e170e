/*
 * Makes the rounded cards, each a black shape over its shadow shapes, and moves, outlines and
 * fills them with visuals. Calls without a slot number act on the pill or layer_root, while
 * numbered calls first create slots up to that number, so callers need not prepare them. Card and
 * shadow geometries go through one helper that either sets them or springs them together. The rim
 * colour is kept in the scene, so slots made later match those already outlined.
 */
#include "scene/shape_slots.h"

#include <algorithm>
#include <cmath>

#include "comp/spring_animation.h"
#include "gfx/shapes.h"

namespace velka {

// Each channel passes through one byte of a packed value, so the result has 256 levels per
// channel.
Rgba platform_colour(const Rgba& c) {
  uint32_t argb = argb_from_rgba(c);
  auto ch = [&](int shift) { return static_cast<float>((argb >> shift) & 0xff) / 255.0f; };
  return {ch(8), ch(16), ch(24), ch(0)};
}

namespace {


CompResult move_geometry(IslandScene& scene, CompositionRoundedRectangleGeometry& g, RectF r, float radius,
                         const SpringParams& spring, uint64_t delay_ms) {
  const float k = scene.scale;
  const Vec2 size{r.w * k, r.h * k}, offset{r.x * k, r.y * k}, corner{radius * k, radius * k};
  // When set directly, the delay is ignored as well. Otherwise size, offset and corner radius get
  // the same spring and delay, so the card keeps its shape while moving.
  if (scene.instant || !spring.enabled) {
    for (auto [name, v] : {std::pair{"Size", size}, std::pair{"Offset", offset}, std::pair{"CornerRadius", corner}})
      if (auto ok = g.set(name, v); !ok) return ok;
    return {};
  }
  for (auto [name, v] : {std::pair{"Size", size}, std::pair{"Offset", offset}, std::pair{"CornerRadius", corner}}) {
    auto a = comp_spring_vector2(*scene.compositor, scene.motion_scale, v, spring.period, spring.damping);
    if (!a) return std::unexpected(a.error());
    if (delay_ms > 0) (*a)->set_delay_ticks(static_cast<int64_t>(delay_ms) * kTicksPerMs);
    if (auto ok = g.start_animation(name, *a); !ok) return ok;
  }
  return {};
}

}  // namespace

// A whole number of pixels, never below one: scale 1 gives 1 and scale 2 gives 1.5, rounded to 2.
float comp_rim_thickness(float scale) { return std::round(std::max(0.75f * scale, 1.0f)); }

Checked<ShapeSlot, CompError> comp_new_shape_slot(Compositor& c,
                                                        std::span<const std::pair<float, float>> pairs) {
  ShapeSlot slot;
  slot.visual = c.create_shape_visual();
  slot.visual->set_relative_size({1, 1});
  // The widest shadow (the last pair) lies lowest.
  slot.shadows.resize(pairs.size());
  // Shapes are appended from last pair to first, yet each shadow is stored at its pair's own
  // index. The black card follows after the loop and covers them.
  for (size_t i = pairs.size(); i-- > 0;) {
    auto [spread, alpha] = pairs[i];
    auto g = c.create_rounded_rectangle_geometry();
    auto shape = c.create_sprite_shape(g);
    shape->fill_brush = c.create_color_brush(platform_colour({0, 0, 0, alpha}));
    slot.visual->shapes.push_back(shape);
    slot.shadows[i] = {g, spread};
  }
  slot.geometry = c.create_rounded_rectangle_geometry();
  slot.shape = c.create_sprite_shape(slot.geometry);
  slot.shape->fill_brush = c.create_color_brush({0, 0, 0, 1});
  slot.visual->shapes.push_back(slot.shape);
  return slot;
}

CompResult comp_ensure_shape_slots(IslandScene& scene, uint32_t n) {
  Compositor& c = *scene.compositor;
  // n is an index, not a count: asking for 2 when there are none makes slots 0, 1 and 2.
  while (scene.slots.size() <= n) {
    auto made = comp_new_shape_slot(c, kSlotShadows);
    if (!made) return std::unexpected(made.error());
    NumberedSlot slot;
    // Fills only the ShapeSlot part; the container is added below.
    static_cast<ShapeSlot&>(slot) = std::move(*made);
    slot.container = c.create_container_visual();
    slot.container->set_relative_size({1, 1});
    // The clip shares the card's own geometry, so the contents stay cut to the card while it
    // springs, with no second animation.
    slot.container->clip = c.create_geometric_clip(slot.geometry);
    // Container, then the shape just under it; each newer slot lies below
    // the older ones.
    if (auto ok = scene.root->children().insert_above(slot.container, *scene.underlay); !ok) return ok;
    if (auto ok = scene.root->children().insert_above(slot.visual, *scene.underlay); !ok) return ok;
    slot.shape->stroke_brush = c.create_color_brush(platform_colour(scene.rim_colour));
    if (auto ok = slot.shape->set("StrokeThickness", comp_rim_thickness(scene.scale)); !ok) return ok;
    scene.slots.push_back(std::move(slot));
  }
  return {};
}

CompResult comp_set_rounded_rect(IslandScene& scene, std::optional<uint32_t> slot_number, RectF rect, float radius,
                                 SpringParams spring, uint64_t delay_ms) {
  ShapeSlot* card = &scene.pill;
  if (!slot_number) {
    // For the pill, an enabled move_spring replaces the spring passed in.
    if (scene.move_spring.enabled) spring = scene.move_spring;
  } else {
    if (auto ok = comp_ensure_shape_slots(scene, *slot_number); !ok) return ok;
    card = &scene.slots[*slot_number];
  }
  // Limited to half the shorter side: radius 16 on a 100 by 20 card becomes 10. The negated test
  // below also turns NaN into 0.
  float r = std::min({radius, rect.w / 2, rect.h / 2});
  if (!(r > 0)) r = 0;
  if (auto ok = move_geometry(scene, *card->geometry, rect, r, spring, delay_ms); !ok) return ok;
  // A collapsed card has no shadow.
  const bool open = rect.w > 0.5f && rect.h > 0.5f;
  for (const ShapeSlot::Shadow& sh : card->shadows) {
    // The spread is added to the rect and to the radius alike, so shadow corners stay concentric
    // with the card's: spread 4 on radius 10 gives 14.
    float s = open ? sh.spread : 0;
    if (auto ok = move_geometry(scene, *sh.geometry, rect.inflated(s), r + s, spring, delay_ms); !ok) return ok;
  }
  card->rect = rect;
  if (slot_number && scene.dial) {
    auto& b = scene.dial->bubble_slots;
    // Giving a numbered card a rect drops every bubble_slots entry under that number.
    b.erase(std::remove_if(b.begin(), b.end(), [&](const auto& e) { return e.first == *slot_number; }), b.end());
  }
  return {};
}

CompResult comp_slot_visual(std::optional<uint32_t> slot_number, IslandScene& scene, std::shared_ptr<Visual> visual) {
  if (!slot_number) return scene.layer_root->children().insert_above(std::move(visual), *scene.media);
  if (auto ok = comp_ensure_shape_slots(scene, *slot_number); !ok) return ok;
  // Goes in at the bottom, so it lies beneath what the card already holds.
  return scene.slots[*slot_number].container->children().insert_at_bottom(std::move(visual));
}

CompResult comp_apply_colour(IslandScene& scene, const Rgba& colour) {
  // Stored before outlining because comp_ensure_shape_slots reads it for slots made later.
  // Thickness is set again too, as it depends on the current scale.
  scene.rim_colour = colour;
  auto brush = scene.compositor->create_color_brush(platform_colour(colour));
  const float thickness = comp_rim_thickness(scene.scale);
  auto outline = [&](CompositionSpriteShape& shape) -> CompResult {
    shape.stroke_brush = brush;
    return shape.set("StrokeThickness", thickness);
  };
  if (auto ok = outline(*scene.pill.shape); !ok) return ok;
  for (NumberedSlot& s : scene.slots)
    if (auto ok = outline(*s.shape); !ok) return ok;
  // The drip's neck joins the picker's outline, so it follows the rim too.
  if (scene.drip)
    if (auto ok = outline(*scene.drip->outline_shape); !ok) return ok;
  return {};
}

}  // namespace velka
