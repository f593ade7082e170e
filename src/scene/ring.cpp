/*
 * Builds and updates the colour ring, keeping its visuals and the last spec drawn in scene.ring
 * between calls. comp_build_ring takes that state out of the scene, makes new visuals when there
 * are none or the pixel size has changed, and hands them to build. build compares the stored spec
 * with the new one and skips the painting, centre and spin steps whose inputs are the same. The
 * state returns to the scene only after every step has succeeded, so a later call never compares
 * against a half-applied spec. Specs are in panel units and visuals in pixels, with scene.scale
 * between them.
 */
#include "scene/ring.h"

#include <cmath>
#include <numbers>

#include "scene/bindings.h"
#include "scene/shape_slots.h"
#include "comp/spring_animation.h"
#include "gfx/shapes.h"

namespace velka {

namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

// With stops present, k must be below their count, which ring_palette_index guarantees. Without
// stops k is not used, so each piece of an empty palette gets the fallback colour.
Rgba palette_colour(std::span<const Rgba> stops, uint64_t k) { return stops.empty() ? kRingOrange : stops[k]; }

// Angle 0 is twelve o'clock and grows clockwise, hence sine for x and minus cosine for y. With w
// 100 and radius 33, angle 0 gives (50, 17) and a quarter turn gives (83, 50).
Point ring_point(float w, float angle, float radius) {
  return {w / 2 + std::sin(angle) * radius, w / 2 - std::cos(angle) * radius};
}

// Compares exactly, alpha included, because a difference in one channel already changes the
// painted pixels.
bool same_stops(const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i].r == b[i].r && a[i].g == b[i].g && a[i].b == b[i].b && a[i].a == b[i].a)) return false;
  return true;
}

// With both tags 0 the indexes are ignored, as nothing is filtered then. Tag 2 does not get this
// far: comp_build_ring returns before build and never stores such a spec.
bool same_highlight(const RingSpec& a, const RingSpec& b) {
  if (a.highlight_tag == 0 && b.highlight_tag == 0) return true;
  return a.highlight_tag == 1 && b.highlight_tag == 1 && a.highlight_index == b.highlight_index;
}

// The one key sits at the end, so no start value is given here. Callers that need a certain start,
// such as enter and swap_centre, set the property before they start the animation.
std::shared_ptr<KeyFrameAnimation> scalar_keys(Compositor& c, float value, uint64_t ms, uint64_t delay_ms) {
  auto a = c.create_key_frame_animation(1);
  (void)a->insert_key_frame(1.0f, value);
  a->set_duration_ticks(static_cast<int64_t>(ms) * kTicksPerMs);
  a->set_delay_ticks(static_cast<int64_t>(delay_ms) * kTicksPerMs);
  return a;
}

std::shared_ptr<KeyFrameAnimation> vector3_keys(Compositor& c, Vec3 value, uint64_t ms) {
  auto a = c.create_key_frame_animation(3);
  (void)a->insert_key_frame(1.0f, value);
  a->set_duration_ticks(static_cast<int64_t>(ms) * kTicksPerMs);
  return a;
}

// Ties the visual's angle to the main layer's by expression, so it needs no spin of its own and
// cannot drift out of step when the main layer's spin starts or stops.
CompResult follow_main_layer(IslandScene& scene, Visual& visual, const std::shared_ptr<SpriteVisual>& main) {
  auto turn = comp_bind_expression(scene, "s.RotationAngleInDegrees", {});
  if (!turn) return std::unexpected(turn.error());
  (*turn)->set_reference_parameter("s", main);
  return visual.start_animation("RotationAngleInDegrees", *turn);
}

// Borrows the spec's stops without owning them. It lives on repaint's stack, which is enough
// because the painter runs within that call.
struct Spark {
  float w;
  std::span<const Rgba> stops;
};
void paint_sparks(void* env, Canvas& c) {
  const auto* s = static_cast<const Spark*>(env);
  paint_ring_sparks(c, s->w, s->stops);
}

// A ring made afresh, not yet in layer_root.
Checked<RingState, CompError> new_ring(IslandScene& scene, float side) {
  Compositor& c = *scene.compositor;
  RingState state;
  state.side = side;
  state.ring_root = c.create_container_visual();
  state.ring_root->set_size({side, side});
  if (auto ok = state.ring_root->set("CenterPoint", Vec3{side / 2, side / 2, 0}); !ok) return std::unexpected(ok.error());
  // Insertion order is the stacking order: the glow goes in first and lies lowest, then sparks,
  // main and highlight each land on top of the one before. swap_centre later puts the centre
  // picture above them all.
  state.glow_sprite = c.create_sprite_visual();
  state.glow_sprite->set_size({side, side});
  if (auto ok = state.ring_root->children().insert_at_top(state.glow_sprite); !ok) return std::unexpected(ok.error());
  RingLayer* layers[] = {nullptr, nullptr, nullptr};
  RingLayer spark, main, highlight;
  layers[0] = &spark, layers[1] = &main, layers[2] = &highlight;
  for (RingLayer* l : layers) {
    auto made = comp_new_ring_layer(scene, side, *state.ring_root);
    if (!made) return std::unexpected(made.error());
    *l = std::move(*made);
  }
  state.spark_sprite = spark.sprite, state.spark_surface = spark.surface;
  state.main_sprite = main.sprite, state.main_surface = main.surface;
  state.highlight_sprite = highlight.sprite, state.highlight_surface = highlight.surface;
  // The highlight layer holds the segment that the main layer leaves out, so both must turn as one
  // or the segment would slide away from its gap.
  if (auto ok = follow_main_layer(scene, *state.highlight_sprite, state.main_sprite); !ok) return std::unexpected(ok.error());
  // The pulse of the beat bars sets this layer's scale; it glides.
  state.highlight_sprite->set_implicit_animations(comp_make_implicit_animation(c, 80, false));
  return state;
}

CompResult repaint(IslandScene& scene, RingState& state, const RingSpec& spec) {
  const float w = spec.rect.w;
  RingPaint base{w, spec.stops, spec.highlight_tag, spec.highlight_index};
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, *state.main_surface, {&base, paint_ring_base_layer}); !ok)
    return ok;
  // The XOR turns the base filter into its complement. Tag 1 with index 2 makes the base paint all
  // but segment 2 and this layer, with tag 2, segment 2 alone. Tag 0 becomes 3, which leaves this
  // layer empty.
  RingPaint high{w, spec.stops, spec.highlight_tag ^ 3, spec.highlight_index};
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, *state.highlight_surface,
                                       {&high, paint_ring_highlight_layer});
      !ok)
    return ok;
  Spark sparks{w, spec.stops};
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, *state.spark_surface, {&sparks, paint_sparks}); !ok)
    return ok;
  // The glow takes the first stop's colour only, or the fallback when the palette is empty.
  auto glow = comp_ring_glow_brush(*scene.compositor, spec.stops.empty() ? kRingOrange : spec.stops.front());
  if (!glow) return std::unexpected(glow.error());
  state.glow_sprite->brush = std::move(*glow);
  return {};
}

CompResult swap_centre(IslandScene& scene, RingState& state, const RingSpec& spec, bool fresh,
                       const LayerPaintCallback& centre) {
  Compositor& c = *scene.compositor;
  ContainerVisual& root = *state.ring_root;
  // Sprites retired by the previous swap are dropped here whether or not their exit has finished,
  // so quick changes of picture do not pile up old sprites under the root.
  for (const auto& old : state.retired_centres) root.children().remove(*old);
  state.retired_centres.clear();
  // The move leaves centre_sprite null, so a spec with an empty centre key ends up with no centre
  // at all once the old one has been dealt with.
  if (auto old = std::move(state.centre_sprite)) {
    if (fresh || scene.instant) {
      root.children().remove(*old);
    } else {
      if (auto ok = old->start_animation("Scale", vector3_keys(c, {0.55f, 0.55f, 1}, 160)); !ok) return ok;
      if (auto ok = old->start_animation("Opacity", scalar_keys(c, 0, 130, 0)); !ok) return ok;
      // The leaving sprite stays a child of the root to show its exit; this list keeps hold of it
      // until the next swap removes it.
      state.retired_centres.push_back(std::move(old));
    }
  }
  if (spec.centre_key.empty()) return {};
  const float side = state.side;
  auto surface = c.create_drawing_surface(static_cast<uint32_t>(side), static_cast<uint32_t>(side));
  if (auto ok = comp_draw_into_surface(scene.scale, *scene.text, *surface, centre); !ok) return ok;
  auto sprite = c.create_sprite_visual();
  sprite->brush = c.create_surface_brush(surface);
  sprite->set_size({side, side});
  if (auto ok = sprite->set("CenterPoint", Vec3{side / 2, side / 2, 0}); !ok) return ok;
  if (auto ok = root.children().insert_at_top(sprite); !ok) return ok;
  state.centre_sprite = sprite;  // in the tree now: kept even when what follows fails
  if (spec.centre_motion == CentreMotion::Spin) {
    if (auto ok = comp_spin_visual(c, *sprite, 9000, 360, !scene.instant); !ok) return ok;
  } else if (spec.centre_motion == CentreMotion::Turn) {
    if (auto ok = follow_main_layer(scene, *sprite, state.main_sprite); !ok) return ok;
  }
  // A fresh ring fades and scales as a whole in enter, so its centre needs no entrance of its own
  // on top of that.
  if (fresh || scene.instant) return {};
  // Opacity and scale are put at their starting values first, because both animations wait 70 ms
  // and the new picture would otherwise show at full size during the delay. The wait also lets the
  // old one begin shrinking.
  sprite->set_opacity(0);
  if (auto ok = sprite->start_animation("Opacity", scalar_keys(c, 1, 160, 70)); !ok) return ok;
  if (auto ok = sprite->set("Scale", Vec3{0.55f, 0.55f, 1}); !ok) return ok;
  auto grow = comp_spring_vector3(c, scene.motion_scale, {1, 1, 1}, 0.4f, 0.65f);
  if (!grow) return std::unexpected(grow.error());
  (*grow)->set_delay_ticks(70 * kTicksPerMs);
  return sprite->start_animation("Scale", *grow);
}

CompResult place(IslandScene& scene, RingState& state, const RingSpec& spec, bool fresh) {
  // Rounded to whole pixels so that the painted surfaces stay sharp at rest: x 10.3 at scale 1.5
  // is 15.45 and becomes 15.
  const Vec3 target{std::round(spec.rect.x * scene.scale), std::round(spec.rect.y * scene.scale), 0};
  const SpringParams& move = scene.move_spring;
  // state.spec is still the spec of the last successful build here, so this asks whether the rect
  // has changed since then. A fresh ring has no earlier place to glide from and is set directly.
  if (!fresh && move.enabled && !scene.instant && !(spec.rect == state.spec.rect)) {
    auto spring = comp_spring_vector3(*scene.compositor, scene.motion_scale, target, move.period, move.damping);
    if (!spring) return std::unexpected(spring.error());
    return state.ring_root->start_animation("Offset", *spring);
  }
  return state.ring_root->set("Offset", target);
}

CompResult enter(IslandScene& scene, RingState& state, bool entering) {
  Compositor& c = *scene.compositor;
  Visual& root = *state.ring_root;
  // An entering ring falls in from 2.4 times its size after 60 ms; any other fresh ring grows from
  // 0.6 at once.
  const float start = entering ? 2.4f : 0.6f;
  const uint64_t delay = entering ? 60 : 0;
  // Set before the delayed fade starts, so the large first frame stays hidden during the wait.
  root.set_opacity(0);
  if (auto ok = root.start_animation("Opacity", scalar_keys(c, 1, 220, delay)); !ok) return ok;
  if (auto ok = root.set("Scale", Vec3{start, start, 1}); !ok) return ok;
  auto grow = entering ? comp_spring_vector3(c, scene.motion_scale, {1, 1, 1}, 0.36f, 0.8f)
                       : comp_spring_vector3(c, scene.motion_scale, {1, 1, 1}, 0.4f, 0.65f);
  if (!grow) return std::unexpected(grow.error());
  (*grow)->set_delay_ticks(static_cast<int64_t>(delay) * kTicksPerMs);
  return root.start_animation("Scale", *grow);
}

// The ring bursts out and is swept later, or goes at once when instant.
CompResult burst(IslandScene& scene, RingState& state) {
  if (scene.instant) {
    scene.layer_root->children().remove(*state.ring_root);
    return {};
  }
  Compositor& c = *scene.compositor;
  // Retired before the animations start, so the sweep can still find the ring if starting one
  // fails. The reference kept here also outlives the caller's state, which is destroyed when
  // comp_build_ring returns.
  scene.root_retired.push_back(state.ring_root);
  if (auto ok = state.ring_root->start_animation("Scale", vector3_keys(c, {2.6f, 2.6f, 1}, 260)); !ok) return ok;
  return state.ring_root->start_animation("Opacity", scalar_keys(c, 0, 260, 0));
}

// Everything a successful build does to a ring state, in order.
CompResult build(IslandScene& scene, RingState& state, const RingSpec& spec, bool fresh,
                 const LayerPaintCallback& centre) {
  // A reference to the previous spec, which holds through all the steps because comp_build_ring
  // stores the new one only afterwards. For a fresh ring it means nothing, so each comparison is
  // preceded by the fresh test.
  const RingSpec& old = state.spec;
  if (fresh || !same_stops(old.stops, spec.stops) || !same_highlight(old, spec))
    if (auto ok = repaint(scene, state, spec); !ok) return ok;
  if (fresh || old.centre_key != spec.centre_key || old.centre_motion != spec.centre_motion)
    if (auto ok = swap_centre(scene, state, spec, fresh, centre); !ok) return ok;
  if (auto ok = place(scene, state, spec, fresh); !ok) return ok;
  // Restarted only on a change, since restarting the spins on each frame would begin their periods
  // again. The sparks turn the other way and more slowly than the main layer.
  if (fresh || old.animations_allowed != spec.animations_allowed) {
    const bool spin = spec.animations_allowed && !scene.instant;
    if (auto ok = comp_spin_visual(*scene.compositor, *state.main_sprite, 5200, 360, spin); !ok) return ok;
    if (auto ok = comp_spin_visual(*scene.compositor, *state.spark_sprite, 8600, -360, spin); !ok) return ok;
  }
  if (fresh && !scene.instant)
    if (auto ok = enter(scene, state, spec.entering); !ok) return ok;
  return {};
}

// The pulse form of the beat bars scales the ring's highlight layer: it
// follows whichever ring is live.
void rebind_pulse(IslandScene& scene, const RingState* state) {
  // With any other form of beat bars, beat_pulse is left untouched.
  if (scene.beat_spec.tag != BeatSpec::Tag::Pulse) return;
  scene.beat_pulse = state ? state->highlight_sprite : nullptr;
}

}  // namespace

// The maximum keeps a blue already above 0.9 from being pulled down. With t 0.35 the fallback
// orange's green goes from 0.6235 to about 0.755 and its blue from 0.0392 to about 0.34.
Rgba ring_lighten(const Rgba& c, float t) {
  return {c.r + t * (1 - c.r), c.g + t * (1 - c.g), c.b + t * std::max(0.9f - c.b, 0.0f), c.a};
}

bool ring_filter_passes(uint64_t tag, uint64_t index, uint64_t k) {
  if (tag == 0) return true;
  if (tag == 1) return k != index;
  return k == index;
}

uint64_t ring_palette_index(float angle, size_t count) {
  const size_t c = std::max<size_t>(count, 1);
  // Subtracting the floor wraps negative angles and those past a full turn into one turn: half a
  // turn among 4 colours gives index 2. A tiny negative angle can round up to exactly 1, and the
  // final modulo then brings the index back to 0.
  float f = angle / kTau;
  f -= std::floor(f);
  return static_cast<uint64_t>(f * static_cast<float>(c)) % c;
}

void paint_colour_ring(Canvas& canvas, float w, std::span<const Rgba> stops, uint64_t tag, uint64_t index) {
  const StrokeStyle& round = round_stroke();
  const float radius = 0.33f * w;
  for (int i = 0; i < 96; ++i) {
    const float a0 = static_cast<float>(i) / 96 * kTau, a1 = static_cast<float>(i + 1) / 96 * kTau;
    // A chord takes its colour from its starting angle. With two stops, chords 0 to 47 use the
    // first and 48 to 95 the second.
    const uint64_t k = ring_palette_index(a0, stops.size());
    if (!ring_filter_passes(tag, index, k)) continue;
    canvas.draw_line(ring_point(w, a0, radius), ring_point(w, a1, radius), ring_lighten(palette_colour(stops, k), 0.35f),
                     1.3f, &round);
  }
  for (uint32_t j = 0; j < 64; ++j) {
    // Each value depends only on the seed and j, not on earlier draws. Glints skipped by the
    // filter therefore do not shift the others, and the base and highlight layers agree on where
    // each one lies.
    auto u = [j](uint32_t seed) { return hash_unit(seed, j); };
    const float m = (u(1) + static_cast<float>(j)) / 64 * kTau;
    const uint64_t k = ring_palette_index(m, stops.size());
    if (!ring_filter_passes(tag, index, k)) continue;
    const float v = radius + (u(2) - 0.5f) * 3.4f;
    // Turns a length along the arc into half an angle by dividing by the glint's own radius. A
    // length of 2.9 at radius 33 gives about 0.044 radians to each side of m.
    const float half = (1.2f + 3.4f * u(3)) / v * 0.5f;
    const Rgba b = palette_colour(stops, k);
    const Rgba colour = ring_lighten(b, 0.5f * u(6)).with_alpha(b.a * (0.35f + 0.65f * u(4)));
    canvas.draw_line(ring_point(w, m - half, v), ring_point(w, m + half, v), colour, 0.8f + u(5), &round);
  }
}

void paint_ring_base_layer(void* ring_paint, Canvas& canvas) {
  const auto* p = static_cast<const RingPaint*>(ring_paint);
  paint_colour_ring(canvas, p->w, p->stops, p->tag, p->index);
}

void paint_ring_highlight_layer(void* ring_paint, Canvas& canvas) {
  const auto* p = static_cast<const RingPaint*>(ring_paint);
  // Needed because ring_filter_passes treats 3 like 2 and would paint the indexed segment although
  // nothing is highlighted.
  if (p->tag == 3) return;
  paint_colour_ring(canvas, p->w, p->stops, p->tag, p->index);
}

Checked<RingLayer, CompError> comp_new_ring_layer(IslandScene& scene, float side, ContainerVisual& root) {
  Compositor& c = *scene.compositor;
  RingLayer layer;
  layer.surface = c.create_drawing_surface(static_cast<uint32_t>(side), static_cast<uint32_t>(side));
  layer.sprite = c.create_sprite_visual();
  layer.sprite->brush = c.create_surface_brush(layer.surface);
  layer.sprite->set_size({side, side});
  // The pivot is the middle, so spins and pulses keep the layer concentric with the ring.
  if (auto ok = layer.sprite->set("CenterPoint", Vec3{side / 2, side / 2, 0}); !ok) return std::unexpected(ok.error());
  if (auto ok = root.children().insert_at_top(layer.sprite); !ok) return std::unexpected(ok.error());
  return layer;
}

Checked<std::shared_ptr<CompositionBrush>, CompError> comp_ring_glow_brush(Compositor& c, const Rgba& colour) {
  auto brush = c.create_radial_gradient_brush();
  // Offsets are fractions of the half side. The peak at 0.66 equals 0.33 of the full width, the
  // radius used in paint_colour_ring, so changing one calls for changing the other.
  static constexpr std::pair<float, float> kStops[] = {{0.0f, 0.0f}, {0.48f, 0.0f}, {0.66f, 0.34f}, {0.86f, 0.0f}};
  for (auto [offset, alpha] : kStops) brush->stops.push_back({offset, platform_colour(colour.with_alpha(alpha))});
  return brush;
}

CompResult comp_spin_visual(Compositor& c, Visual& visual, uint64_t period_ms, float degrees, bool enabled) {
  if (!enabled) {
    visual.stop_animation("RotationAngleInDegrees");
    return {};
  }
  auto a = c.create_key_frame_animation(1);
  // Both keys are relative to the angle at the start, so a spin begins without a jump. Repeating
  // is seamless only for whole turns, since each cycle goes back to the first key.
  if (auto ok = a->insert_expression_key_frame(0.0f, "this.StartingValue"); !ok) return ok;
  if (auto ok = a->insert_expression_key_frame(1.0f, "this.StartingValue + " + spring_key_text(degrees)); !ok)
    return ok;
  a->set_duration_ticks(static_cast<int64_t>(period_ms) * kTicksPerMs);
  a->set_forever(true);
  return visual.start_animation("RotationAngleInDegrees", a);
}

CompResult comp_build_ring(IslandScene& scene, const RingSpec& spec, const LayerPaintCallback& centre) {
  std::optional<RingState> taken = std::move(scene.ring);
  // Moving from an optional leaves it engaged with a moved-from value, so it must be emptied
  // explicitly. From here on, each early return leaves the scene without a ring state.
  scene.ring.reset();
  if (spec.highlight_tag == 2) {
    rebind_pulse(scene, nullptr);
    if (!taken) return {};
    return burst(scene, *taken);
  }
  const float side = std::max(std::round(spec.rect.w * scene.scale), 1.0f);
  // Both sides are whole pixels, so this means a change of at least one. At scale 1.5, widths 40
  // and 40.2 both give 60 and keep the ring, while 41 gives 62 and replaces it.
  if (taken && std::abs(taken->side - side) > 0.5f) {
    scene.layer_root->children().remove(*taken->ring_root);
    taken.reset();
  }
  const bool fresh = !taken;
  if (fresh) {
    auto made = new_ring(scene, side);
    if (!made) return std::unexpected(made.error());
    if (auto ok = scene.layer_root->children().insert_at_bottom(made->ring_root); !ok) return ok;
    taken = std::move(*made);
  }
  if (auto ok = build(scene, *taken, spec, fresh, centre); !ok) {
    // The state is gone, so its visuals go too: the next frame builds a
    // whole ring afresh instead of stacking one on a stale one.
    scene.layer_root->children().remove(*taken->ring_root);
    rebind_pulse(scene, nullptr);
    return ok;
  }
  taken->spec = spec;
  scene.ring = std::move(taken);
  // Only a fresh ring brings a new highlight sprite; a reused one keeps the sprite already bound.
  if (fresh) rebind_pulse(scene, &*scene.ring);
  return {};
}

CompResult comp_ring_leave(IslandScene& scene, Point centre) {
  if (!scene.ring) return {};
  RingState& state = *scene.ring;
  Visual& root = *state.ring_root;
  if (scene.instant) {
    root.set_opacity(0);
    return {};
  }
  Compositor& c = *scene.compositor;
  // Offset places the top-left corner, so half the side is taken off: centre x 100 at scale 1.5
  // with side 60 gives 120. Shrinking about the middle then keeps the ring centred on the target.
  const Vec3 to{std::round(centre.x * scene.scale - state.side / 2), std::round(centre.y * scene.scale - state.side / 2),
                0};
  auto move = comp_spring_vector3(c, scene.motion_scale, to, 0.3f, 0.9f);
  if (!move) return std::unexpected(move.error());
  if (auto ok = root.start_animation("Offset", *move); !ok) return ok;
  auto shrink = comp_spring_vector3(c, scene.motion_scale, {0.3f, 0.3f, 1}, 0.28f, 1.0f);
  if (!shrink) return std::unexpected(shrink.error());
  if (auto ok = root.start_animation("Scale", *shrink); !ok) return ok;
  return root.start_animation("Opacity", scalar_keys(c, 0, 220, 60));
}

}  // namespace velka
