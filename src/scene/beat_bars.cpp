/*
 * Turns a BeatSpec into composition visuals, then moves them to the beat by assigning Scale and
 * Opacity. comp_build_beat_bars compares the spec with scene.beat_spec, clears what stood before
 * and fills scene.beat_pulse, scene.beat_bar or scene.beat_rows. comp_apply_beat_levels picks its
 * branch by which of these is set, not by the tag, so a build has to start from cleared state. The
 * builders give the bar and the field implicit animations, so a beat assigns plain values and the
 * compositor eases them. Specs are in panel units; scene.scale turns them into pixels here.
 */
#include "scene/beat_bars.h"

#include <algorithm>
#include <cmath>

#include "scene/bindings.h"
#include "scene/layers.h"
#include "gfx/shapes.h"

namespace velka {

namespace {

bool same_rect(const RectF& a, const RectF& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool same_colour(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// "this.FinalValue" eased over `ms`, for the named property.
std::shared_ptr<ImplicitAnimationCollection> implicit_final(Compositor& c, const char* property, uint8_t width,
                                                            uint64_t ms) {
  // `width` is the number of components, 1 for a scalar such as Opacity. With its one key frame at
  // the end, the animation starts from the value on screen at the time of the assignment.
  auto a = c.create_key_frame_animation(width);
  (void)a->insert_expression_key_frame(1.0f, "this.FinalValue");
  a->set_duration_ticks(static_cast<int64_t>(ms) * kTicksPerMs);
  a->set_target(property);
  auto collection = std::make_shared<ImplicitAnimationCollection>();
  collection->insert(property, std::move(a));
  return collection;
}

// The pulse sprite belongs to the ring, so it is only put back to scale 1 and let go, while the
// bar, rows and cover leave with media's children. The backdrop stays in the scene and is hidden
// by its opacity. The history is emptied so that a new field does not open with the beats of an
// old one.
void clear_beat_visuals(IslandScene& scene) {
  scene.media->children().remove_all();
  scene.beat_bar.reset();
  if (scene.beat_pulse) {
    (void)scene.beat_pulse->set("Scale", Vec3{1, 1, 1});
    scene.beat_pulse.reset();
  }
  scene.beat_rows.clear();
  scene.beat_cover.reset();
  scene.beat_history.clear();
  scene.backdrop->set_opacity(0);
}

// The bar moves along its longer side: a rect of 6 x 40 is vertical and rests at scale (1, 0.12),
// while a square counts as horizontal. CenterPoint is the middle of the bar, so it grows both
// ways. beat_bar is stored last; after a failure it stays null and beats pass it by.
CompResult build_bar(IslandScene& scene, const BeatSpec& spec) {
  Compositor& c = *scene.compositor;
  const float s = scene.scale;
  const RectF& r = spec.rect;
  auto visual = c.create_shape_visual();
  visual->set_relative_size({1, 1});
  scene.beat_vertical = r.h > r.w;
  auto bar = comp_bar_shape(c, s, r, c.create_color_brush(spec.colour));
  if (auto ok = bar->set("CenterPoint", Vec2{r.w / 2 * s, r.h / 2 * s}); !ok) return ok;
  if (auto ok = bar->set("Scale", scene.beat_vertical ? Vec2{1, 0.12f} : Vec2{0.12f, 1}); !ok) return ok;
  // Attached after the resting scale is set, so that first value applies at once and only later
  // ones are eased.
  bar->set_implicit_animations(comp_make_implicit_animation(c, 80, true));
  visual->shapes.push_back(bar);
  if (auto ok = scene.media->children().insert_at_top(visual); !ok) return ok;
  scene.beat_bar = std::move(bar);
  return {};
}

CompResult build_field(IslandScene& scene, const BeatSpec& spec, const ImageRef* cover) {
  Compositor& c = *scene.compositor;
  const float s = scene.scale;
  const auto [x, y, w, h] = spec.rect;
  const auto [cx, cy, cw, ch] = spec.cover;
  const Rgba& rgb = spec.colour;

  // Depth vanishes towards (0.5 w, 0.42 h) at a viewing distance of 420 units.
  auto field = c.create_container_visual();
  field->set_offset({x * s, y * s, 0});
  field->set_size({w * s, h * s});
  field->transform_matrix = kIdentity4x4;
  // The third row acts on z, which is in pixels: row k at z = -55 s k is divided by 1 + 55 k /
  // 420, so the hindmost row (k = 4) shrinks to about 0.66. Elements 8 and 9 shift x and y by just
  // enough to keep the vanishing point still. They carry no s because it cancels out, whereas
  // element 11 needs it.
  field->transform_matrix[8] = -0.5f * w / 420;
  field->transform_matrix[9] = -0.42f * h / 420;
  field->transform_matrix[11] = -1 / (420 * s);
  if (auto ok = scene.media->children().insert_at_top(field); !ok) return ok;

  auto grow = comp_make_implicit_animation(c, 90, true);
  // 20 units stay free at each end. For w = 260 the step is 10 and a bar is 6 wide, so the bars
  // run from 22 to 238. The 22 here has to agree with kBeatBarsPerRow.
  const float step = (w - 40) / 22, bw = 0.6f * step, bh = 0.48f * h;
  scene.beat_rows.assign(kBeatRows, {});
  // Runs from 4 down to 0, testing before it decrements, so the body never sees a wrapped index.
  // Inserting at the top puts nearer rows over farther ones, and the opacity falls from 0.46 in
  // front to 0.156 at the back.
  for (size_t back = kBeatRows; back-- > 0;) {
    const float k = static_cast<float>(back);
    auto row = c.create_shape_visual();
    row->set_size({w * s, h * s});
    row->set_offset({0, 0, -55 * s * k});
    auto brush = c.create_color_brush({rgb.r, rgb.g, rgb.b, 0.08f + 0.38f * (1 - k / 5)});
    auto& bars = scene.beat_rows[back];
    for (size_t i = 0; i < kBeatBarsPerRow; ++i) {
      const RectF rect{20 + (static_cast<float>(i) + 0.5f) * step - bw / 2, h - 8 - bh, bw, bh};
      auto bar = comp_bar_shape(c, s, rect, brush);
      // The centre is on the bar's lower edge, so scaling y raises the bar from a fixed base 8
      // units above the field's bottom.
      if (auto ok = bar->set("CenterPoint", Vec2{bw / 2 * s, bh * s}); !ok) return ok;
      if (auto ok = bar->set("Scale", Vec2{1, 0.04f}); !ok) return ok;
      bar->set_implicit_animations(grow);
      row->shapes.push_back(bar);
      bars.push_back(std::move(bar));
    }
    if (auto ok = field->children().insert_at_top(row); !ok) return ok;
  }

  // Without a usable image there is no cover and beat_cover stays null, but the glow is still
  // built. The surface is rounded up to whole pixels, so 45 units at scale 1.25 (56.25) get 57 and
  // the last part of a pixel is not cut off.
  if (cover && cover->width > 0 && cover->height > 0) {
    const float pw = std::ceil(cw * s), ph = std::ceil(ch * s);
    auto surface = c.create_drawing_surface(static_cast<uint32_t>(pw), static_cast<uint32_t>(ph));
    BeatCoverPaint paint{*cover, cw, ch};
    if (auto ok = comp_draw_into_surface(s, *scene.text, *surface, {&paint, paint_beat_cover}); !ok) return ok;
    auto sprite = c.create_sprite_visual();
    sprite->brush = c.create_surface_brush(surface);
    sprite->set_size({pw, ph});
    sprite->set_offset({(cx - x) * s, (cy - y) * s, 0});
    if (auto ok = sprite->set("CenterPoint", Vec3{pw / 2, ph / 2, 0}); !ok) return ok;
    if (auto ok = sprite->set("RotationAxis", Vec3{0, 1, 0}); !ok) return ok;
    if (!scene.instant) {
      // It sways 9 degrees to each side about its upright axis.
      auto sway = c.create_key_frame_animation(1);
      (void)sway->insert_key_frame(0.0f, -9.0f);
      (void)sway->insert_key_frame(0.5f, 9.0f);
      (void)sway->insert_key_frame(1.0f, -9.0f);
      sway->set_duration_ticks(7000 * kTicksPerMs);
      sway->set_forever(true);
      if (auto ok = sprite->start_animation("RotationAngleInDegrees", sway); !ok) return ok;
    }
    sprite->set_implicit_animations(comp_make_implicit_animation(c, 110, false));
    if (auto ok = field->children().insert_at_top(sprite); !ok) return ok;
    scene.beat_cover = std::move(sprite);
  }

  // The glow behind, centred where the cover is (or would be).
  auto glow = c.create_radial_gradient_brush();
  glow->stops = {{0, {rgb.r, rgb.g, rgb.b, 0.55f}}, {1, {rgb.r, rgb.g, rgb.b, 0}}};
  // The centre is a fraction of the backdrop: a cover 40 wide that starts 130 into a field 300
  // wide gives (130 + 20) / 300 = 0.5.
  if (auto ok = glow->set("EllipseCenter", Vec2{(cx + cw / 2 - x) / w, (cy + ch / 2 - y) / h}); !ok) return ok;
  if (auto ok = glow->set("EllipseRadius", Vec2{0.6f, 1.0f}); !ok) return ok;
  scene.backdrop->brush = glow;
  scene.backdrop->set_offset({x * s, y * s, 0});
  scene.backdrop->set_size({w * s, h * s});
  // Attached before the opacity is assigned, so the glow eases to 0.3 over 120 ms instead of
  // jumping there.
  scene.backdrop->set_implicit_animations(implicit_final(c, "Opacity", 1, 120));
  scene.backdrop->set_opacity(0.3f);
  return {};
}

}  // namespace

// Compares just the fields that the tag's builder uses. The image itself is not looked at: a new
// cover has to come with a new cover_key, or the field keeps the old picture.
bool beat_spec_equal(const BeatSpec& a, const BeatSpec& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case BeatSpec::Tag::Bar: return same_rect(a.rect, b.rect) && same_colour(a.colour, b.colour);
    case BeatSpec::Tag::Field:
      return a.cover_key == b.cover_key && same_rect(a.rect, b.rect) && same_colour(a.colour, b.colour) &&
             same_rect(a.cover, b.cover);
    case BeatSpec::Tag::Pulse:
    case BeatSpec::Tag::None: return true;
  }
  return false;
}

// The geometry starts at its own origin and Offset moves it into place, so a CenterPoint set by a
// caller counts from the bar's corner. The radius is half the shorter side: 3 units for a 6 x 40
// rect.
std::shared_ptr<CompositionSpriteShape> comp_bar_shape(Compositor& c, float scale, const RectF& rect,
                                                       std::shared_ptr<CompositionBrush> brush) {
  auto g = c.create_rounded_rectangle_geometry();
  const float radius = std::min(rect.w, rect.h) / 2 * scale;
  (void)g->set("Size", Vec2{rect.w * scale, rect.h * scale});
  (void)g->set("CornerRadius", Vec2{radius, radius});
  auto shape = c.create_sprite_shape(g);
  shape->fill_brush = std::move(brush);
  (void)shape->set("Offset", Vec2{rect.x * scale, rect.y * scale});
  return shape;
}

void paint_beat_cover(void* beat_cover_paint, Canvas& canvas) {
  const auto* p = static_cast<const BeatCoverPaint*>(beat_cover_paint);
  draw_image_rounded(canvas, p->image, {0, 0, p->w, p->h}, 14);
}

CompResult comp_build_beat_bars(IslandScene& scene, const BeatSpec& spec, const ImageRef* cover) {
  if (beat_spec_equal(spec, scene.beat_spec)) return {};
  scene.beat_spec = spec;
  clear_beat_visuals(scene);
  switch (spec.tag) {
    case BeatSpec::Tag::None: return {};
    case BeatSpec::Tag::Pulse:
      // Nothing is built for a pulse; it borrows the ring's sprite. Without a ring the handle
      // stays null and beats change nothing.
      if (scene.ring) scene.beat_pulse = scene.ring->highlight_sprite;
      return {};
    case BeatSpec::Tag::Bar: return build_bar(scene, spec);
    case BeatSpec::Tag::Field: return build_field(scene, spec, cover);
  }
  return {};
}

// Bar 0 shows band 0 and bar 21 band 11. Bar 10 falls at 10 / 21 x 11 = 5.24 and mixes 0.76 of
// band 5 with 0.24 of band 6. The clamp on i1 keeps the last bar from reading past the array.
float beat_bar_band_level(const BandLevelArray& levels, size_t j) {
  const float p = static_cast<float>(j) / static_cast<float>(kBeatBarsPerRow - 1) * 11;
  const size_t i0 = std::min<size_t>(static_cast<size_t>(std::floor(p)), 11), i1 = std::min<size_t>(i0 + 1, 11);
  const float f = p - std::trunc(p);
  return (1 - f) * levels[i0] + f * levels[i1];
}

void comp_apply_beat_levels(IslandScene& scene, const BandLevelArray& levels) {
  const float low = levels[0];
  if (scene.beat_pulse) {
    (void)scene.beat_pulse->set("Scale", Vec3{1 + 0.2f * low, 1 + 0.2f * low, 1});
    return;
  }
  if (scene.beat_bar) {
    // Silence gives 0.12, the resting scale from build_bar, and a full band gives the bar's whole
    // length.
    const float v = 0.12f + 0.88f * low;
    (void)scene.beat_bar->set("Scale", scene.beat_vertical ? Vec2{1, v} : Vec2{v, 1});
    return;
  }
  if (scene.beat_rows.empty()) return;
  auto& history = scene.beat_history;
  // Newest first, and no longer than there are rows. In a new field the history is still short, so
  // the rows behind wait at their resting scale until beats reach them.
  history.insert(history.begin(), levels);
  if (history.size() > scene.beat_rows.size()) history.resize(scene.beat_rows.size());
  // Row k shows the levels of k beats ago.
  for (size_t k = 0; k < history.size(); ++k) {
    // Goes by the row's own size, because a build that failed part way leaves rows short or empty.
    const auto& row = scene.beat_rows[k];
    for (size_t j = 0; j < row.size(); ++j)
      (void)row[j]->set("Scale", Vec2{1, 0.04f + 0.96f * beat_bar_band_level(history[k], j)});
  }
  // Levels of 0.9, 0.6 and 0.3 give a bass of 0.6, hence a glow of 0.68 and a cover scale of
  // 1.042.
  const float bass = (levels[0] + levels[1] + levels[2]) / 3;
  scene.backdrop->set_opacity(0.2f + 0.8f * bass);
  if (scene.beat_cover) (void)scene.beat_cover->set("Scale", Vec3{1 + 0.07f * bass, 1 + 0.07f * bass, 1});
}

}  // namespace velka
