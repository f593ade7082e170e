/*
 * Keeps the mood view's compositor pieces in step with the model: a drifting cover, a running
 * caption and the shapes behind the controls. update_mood_composition settles them in that order,
 * and the first failure ends the call. Each piece is compared with what scene.mood recorded for
 * it, so a frame in which nothing changed rebuilds nothing. A changed key replaces the cover or
 * caption by fading the old layer out and a new one in, while control shapes are matched by key
 * and animated from their old place and colour to the new. Input is in island units; scene.scale
 * turns it into pixels here.
 */
#include "frame/mood_composition.h"

#include <algorithm>
#include <cmath>

#include "cards/cover.h"
#include "scene/fades.h"
#include "scene/layers.h"
#include "scene/shape_slots.h"
#include "comp/spring_animation.h"
#include "gfx/text.h"
#include "mood/records.h"
#include "panels/mood_controls.h"
#include "panels/view_size.h"

namespace velka {

namespace {

constexpr uint32_t kControlsSlot = 25;
constexpr float kCaptionRestSeconds = 2.2f;
constexpr float kCaptionUnitsPerSecond = 30;

Vec2 vec2(float x, float y) { return {x, y}; }

// The cover keeps a 16 unit margin and a fixed shape: an island 440 wide gives 408 by 184.
RectF cover_rect(const RectF& island) {
  const float w = island.w - 32;
  return {island.x + 16, island.y + 16, w, w * 184 / 408};
}

// ---- The cover ----

struct CoverPaint {
  CoverSpec spec;
};
// `env` points to a CoverPaint on update_cover's stack, so the painting has to be over before that
// function returns.
void paint_cover(void* env, Canvas& c) { paint_cover_layer(static_cast<CoverPaint*>(env)->spec, c); }

// The record is cleared even when the fade reports a failure, so the next build starts from an
// empty layer. The visual has to be handed to the fade first, since clearing drops the layer's
// hold on it.
CompResult retire(IslandScene& scene, MoodSceneLayer& layer) {
  if (!layer.visual) return {};
  auto ok = comp_fade_out_and_retire(scene, layer.visual);
  layer = {};
  return ok;
}

// The layer's parts for `rect` (panel units): an outer visual at its place
// and a sprite inside it, `inner_w` by `inner_h` pixels, painted (`once`:
// into pixels, for what only moves once painted).
CompResult build_layer(IslandScene& scene, MoodSceneLayer& layer, const RectF& rect, float inner_w, float inner_h,
                       const LayerPaintCallback& paint, bool once = false) {
  Compositor& c = *scene.compositor;
  const float k = scene.scale;
  layer.visual = c.create_container_visual();
  // Places are rounded and sizes rounded up to whole pixels: at scale 1.25, x 13 becomes 16.25 and
  // then 16, while a width of 13 becomes 17, so no part of the content is cut off.
  layer.visual->set_offset({std::round(rect.x * k), std::round(rect.y * k), 0});
  layer.visual->set_size(vec2(std::ceil(rect.w * k), std::ceil(rect.h * k)));
  // The surface is at least one pixel each way, even for an empty rectangle.
  layer.surface = c.create_drawing_surface(static_cast<uint32_t>(std::max(inner_w, 1.0f)),
                                           static_cast<uint32_t>(std::max(inner_h, 1.0f)));
  layer.sprite = c.create_sprite_visual();
  layer.sprite->brush = c.create_surface_brush(layer.surface);
  // The sprite may be larger than the visual around it, as the caption's is; the clip that the
  // caller sets then cuts it to the visible part.
  layer.sprite->set_size(vec2(inner_w, inner_h));
  if (auto ok = layer.visual->children().insert_at_top(layer.sprite); !ok) return ok;
  if (auto ok = once ? comp_draw_into_surface_once(scene, *layer.surface, paint)
                     : comp_draw_into_surface(k, *scene.text, *layer.surface, paint);
      !ok)
    return ok;
  // Only the rectangle is recorded here. The key is left to the caller, which still has to clip,
  // place and fade in the layer.
  layer.rect = rect;
  return {};
}

// The clip `inset` pixels inside the rounded rectangle of that size.
CompResult clip_to_rounded_rect(IslandScene& scene, Visual& visual, Vec2 size, float radius, float inset = 0) {
  Compositor& c = *scene.compositor;
  auto g = c.create_rounded_rectangle_geometry();
  if (inset > 0)
    if (auto ok = g->set("Offset", vec2(inset, inset)); !ok) return ok;
  // The inset comes off both sides: 100 by 40 with inset 1 becomes 98 by 38 placed at 1, 1. A
  // radius of 12 becomes 11, which keeps the corners concentric. Clamping at zero keeps a tiny
  // rectangle from turning negative.
  if (auto ok = g->set("Size", vec2(std::max(size.x - 2 * inset, 0.0f), std::max(size.y - 2 * inset, 0.0f))); !ok)
    return ok;
  const float r = std::max(radius - inset, 0.0f);
  if (auto ok = g->set("CornerRadius", vec2(r, r)); !ok) return ok;
  visual.clip = c.create_geometric_clip(g);
  return {};
}

// Grows and shifts the cover without baring an edge of its frame. At 1.08 about the centre each
// side overhangs by 4% of the size, more than the shift of 3% across and 2.5% down. Both
// animations share easing and duration, so this also holds on the way: at 400 pixels wide, 16 of
// overhang against 12 of shift. Raising a shift means raising the scale too.
CompResult start_drift(IslandScene& scene, SpriteVisual& sprite, float w, float h) {
  Compositor& c = *scene.compositor;
  const Easing ease = Easing::cubic_bezier(0.45f, 0, 0.55f, 1);
  // There and back over twice the duration: the easing is symmetric, so the
  // way back is the way there reversed.
  const auto ticks = static_cast<int64_t>(2 * 11.0 * scene.motion_scale * kTicksPerSec);
  // Starts and ends on the same value, so the endless loop has no jump. At motion scale 1 a round
  // lasts 22 seconds and reaches `to` after 11.
  auto there_and_back = [&](const Value& from, const Value& to) -> Checked<std::shared_ptr<KeyFrameAnimation>, CompError> {
    auto a = c.create_key_frame_animation(3);
    if (auto ok = a->insert_key_frame(0, from); !ok) return std::unexpected(ok.error());
    if (auto ok = a->insert_key_frame(0.5f, to, ease); !ok) return std::unexpected(ok.error());
    if (auto ok = a->insert_key_frame(1, from, ease); !ok) return std::unexpected(ok.error());
    a->set_duration_ticks(ticks);
    a->set_forever(true);
    return a;
  };
  auto scale = there_and_back(Vec3{1, 1, 1}, Vec3{1.08f, 1.08f, 1});
  if (!scale) return std::unexpected(scale.error());
  if (auto ok = sprite.start_animation("Scale", *scale); !ok) return ok;
  auto offset = there_and_back(Vec3{0, 0, 0}, Vec3{-0.03f * w, 0.025f * h, 0});
  if (!offset) return std::unexpected(offset.error());
  return sprite.start_animation("Offset", *offset);
}

CompResult update_cover(IslandScene& scene, const Playlist* shown, const RectF& island) {
  MoodSceneLayer& cover = scene.mood.cover;
  if (!shown) return retire(scene, cover);
  const std::string key = mood_cover_key(*shown);
  const RectF rect = cover_rect(island);
  const bool same = cover.key == key;
  if (same && cover.rect == rect) return {};
  // The same cover at the same size only moves: its pixels, clip and running drift stay as they
  // are. A new size falls through to a rebuild, because the surface was painted for the old one.
  if (same && cover.visual && cover.rect.w == rect.w && cover.rect.h == rect.h) {
    const float k = scene.scale;
    cover.visual->set_offset({std::round(rect.x * k), std::round(rect.y * k), 0});
    cover.rect = rect;
    return {};
  }
  if (auto ok = retire(scene, cover); !ok) return ok;
  const float k = scene.scale;
  const float pw = std::ceil(rect.w * k), ph = std::ceil(rect.h * k);
  CoverPaint paint{CoverSpec{rect.w, rect.h, shown->title, shown->palette, shown->design}};
  // Its gradients, glows and thousands of grain specks cost the device
  // more than anything else in the view: drawn once, as a surface's
  // pixels, not again in each frame of the panel's entrance and in the
  // rasters its drift is put together from.
  if (auto ok = build_layer(scene, cover, rect, pw, ph, {&paint, paint_cover}, true); !ok) return ok;
  // The card over the cover has the same corners, but its edge and the
  // clip's are shaded by different hands (the card's drawing and the
  // compositor), so a clip as large as the card leaves the cover showing in
  // pixels of a corner's rim that the card barely covers. A pixel inside
  // the card's own outline (and not the layer's whole rounded-up pixels),
  // the cover shows only where the card lets it through.
  if (auto ok = clip_to_rounded_rect(scene, *cover.visual, vec2(rect.w * k, rect.h * k), cover_corner_radius(rect.w) * k, 1);
      !ok)
    return ok;
  // The drift scales about this point, so it has to be the middle; growing from a corner would put
  // all the overhang on two sides.
  if (auto ok = cover.sprite->set("CenterPoint", Vec3{pw / 2, ph / 2, 0}); !ok) return ok;
  if (!scene.instant)
    if (auto ok = start_drift(scene, *cover.sprite, pw, ph); !ok) return ok;
  // Under the panel layer, whose card lies over it.
  if (auto ok = scene.layer_root->children().insert_above(cover.visual, *scene.backdrop); !ok) return ok;
  if (auto ok = comp_fade_in(*scene.compositor, scene.instant, *cover.visual); !ok) return ok;
  // Written last, so that after a failure above the next frame finds no match, retires the
  // half-built layer and tries again.
  cover.key = key;
  return {};
}

// ---- The caption ----

struct CaptionPaint {
  // A view into the playlist's own text, which has to outlive the painting.
  std::string_view text;
  float cycle, text_width, height;
  TextStyle style;
  Rgba colour;
};
void paint_caption(void* env, Canvas& c) {
  const auto* p = static_cast<CaptionPaint*>(env);
  // Two copies, one cycle apart: when the strip has moved by a full cycle the second stands where
  // the first began, so the jump back to the start does not show.
  for (float x : {0.0f, p->cycle})
    draw_text_box(c, p->text, {x, 0, p->text_width + 2, p->height}, p->style, p->colour);
}

CompResult update_caption(IslandScene& scene, const Playlist* shown, const RectF& island) {
  MoodSceneLayer& caption = scene.mood.caption;
  std::optional<CaptionSlot> slot;
  std::optional<CaptionScroll> scroll;
  if (shown) {
    const RectF card = cover_rect(island);
    // The card is given at its place inside the island, so the slot is relative to the island too,
    // and the island's origin is added further down.
    slot = card_caption_slot(static_cast<uint8_t>(shown->card), {16, 16, card.w, card.h});
    if (slot) scroll = mood_caption_scroll(slot->rect.w, scene.text->measure_text(shown->vibe, slot->style));
  }
  // There is nothing to scroll without a playlist, with a card style that has no caption slot, or
  // when the text fits its slot. A caption layer left from before is then faded out.
  if (!scroll) return retire(scene, caption);
  const RectF rect{island.x + slot->rect.x, island.y + slot->rect.y, slot->rect.w, slot->rect.h};
  // Card style and text belong to the key because the style decides the slot and the lettering,
  // and either change needs new pixels.
  const std::string key = mood_cover_key(*shown) + "#" + std::string(card_style_name(shown->card)) + "#" + shown->vibe;
  const float k = scene.scale;
  if (caption.key == key) {
    if (!(caption.rect == rect)) {
      caption.visual->set_offset({std::round(rect.x * k), std::round(rect.y * k), 0});
      caption.rect = rect;
    }
  } else {
    if (auto ok = retire(scene, caption); !ok) return ok;
    CaptionPaint paint{shown->vibe, scroll->cycle, scroll->text_width, rect.h, slot->style, slot->colour};
    // Wide enough for both copies of the text, hence two cycles.
    if (auto ok = build_layer(scene, caption, rect, std::ceil(2 * scroll->cycle * k), std::ceil(rect.h * k),
                              {&paint, paint_caption});
        !ok)
      return ok;
    // The strip is much wider than the slot, so a square-cornered clip of the visual's own size
    // hides the rest.
    if (auto ok = clip_to_rounded_rect(scene, *caption.visual, caption.visual->size(), 0); !ok) return ok;
    if (!scene.instant) {
      auto a = scene.compositor->create_key_frame_animation(1);
      if (auto ok = a->insert_key_frame(0, 0.0f); !ok) return ok;
      // Holds the text still for the rest at the start of each round: with a period of 12.2
      // seconds this key frame sits at 2.2 / 12.2, about 0.18.
      if (auto ok = a->insert_key_frame(kCaptionRestSeconds / scroll->period, 0.0f); !ok) return ok;
      // A whole number of pixels, so that the strip ends its run on the pixel grid: a cycle of 300
      // at scale 1.25 moves it by 375.
      if (auto ok = a->insert_key_frame(1, -std::round(scroll->cycle * k)); !ok) return ok;
      a->set_duration_ticks(static_cast<int64_t>(scroll->period * kTicksPerSec));
      a->set_forever(true);
      if (auto ok = caption.sprite->start_animation("Offset.X", a); !ok) return ok;
    }
    if (auto ok = scene.layer_root->children().insert_at_top(caption.visual); !ok) return ok;
    if (auto ok = comp_fade_in(*scene.compositor, scene.instant, *caption.visual); !ok) return ok;
    caption.key = key;
  }
  // Over the card: a panel layer made later must not cover it.
  auto& items = scene.layer_root->children().items();
  // The last item is the topmost. The check runs on each frame with a caption, also when the
  // caption itself did not change, and reorders only if something else has come to lie on top.
  if (!items.empty() && items.back() != caption.visual) {
    scene.layer_root->children().remove(*caption.visual);
    if (auto ok = scene.layer_root->children().insert_at_top(caption.visual); !ok) return ok;
  }
  return {};
}

// ---- The control shapes ----

CompResult drop_controls(IslandScene& scene) {
  MoodScene& mood = scene.mood;
  if (!mood.container) return {};
  // Only the records go. The container's own list still holds the shapes, so they stay visible
  // while it fades out.
  mood.shapes.clear();
  auto ok = comp_fade_out_and_retire(scene, mood.container);
  mood.container.reset();
  return ok;
}

CompResult place_container(IslandScene& scene, bool apart) {
  MoodScene& mood = scene.mood;
  Compositor& c = *scene.compositor;
  const bool made = !mood.container;
  if (made) {
    mood.container = c.create_shape_visual();
    // Follows the parent's size, so neither a resize of the island nor a change of parent needs a
    // new size here.
    mood.container->set_relative_size({1, 1});
    if (auto ok = mood.container->set("Scale", Vec3{1, 1, 1}); !ok) return ok;
  } else if (mood.apart == apart) {
    return {};
  } else if (ContainerVisual* parent = mood.container->parent()) {
    // An existing container that changes place leaves its old parent before it is put under the
    // new one.
    parent->children().remove(*mood.container);
  }
  // Apart: under the controls' own painted layer in their card; else under
  // the panel layer that paints the labels.
  CompResult ok = apart ? comp_slot_visual(kControlsSlot, scene, mood.container)
                        : scene.layer_root->children().insert_above(mood.container, *scene.backdrop);
  if (!ok) return ok;
  mood.apart = apart;
  // Only a new container fades in; one that merely changed parent is already on screen.
  if (made) return comp_fade_in(c, scene.instant, *mood.container);
  return {};
}

CompResult set_geometry(IslandScene& scene, CompositionRoundedRectangleGeometry& g, const RectF& r, float radius,
                        bool animate) {
  const float k = scene.scale;
  const std::pair<const char*, Vec2> values[] = {
      {"Size", vec2(r.w * k, r.h * k)}, {"Offset", vec2(r.x * k, r.y * k)}, {"CornerRadius", vec2(radius * k, radius * k)}};
  for (const auto& [name, v] : values) {
    if (!animate) {
      if (auto ok = g.set(name, v); !ok) return ok;
      continue;
    }
    // The spring runs from wherever the value is now, so a change in mid-movement carries on
    // without a jump.
    auto a = comp_spring_vector2(*scene.compositor, scene.motion_scale, v, 0.3f, 0.8f);
    if (!a) return std::unexpected(a.error());
    if (auto ok = g.start_animation(name, *a); !ok) return ok;
  }
  return {};
}

// Brings the drawn shapes in line with `wanted`, matching by key: missing ones go, new ones appear
// in place, known ones move. The records in mood.shapes and the container's own list have to
// change together, as the first says what the second shows.
CompResult apply_controls(IslandScene& scene, const std::vector<ControlShape>& wanted, bool apart) {
  if (auto ok = place_container(scene, apart); !ok) return ok;
  MoodScene& mood = scene.mood;
  Compositor& c = *scene.compositor;
  auto& drawn = mood.container->shapes;
  std::erase_if(mood.shapes, [&](const MoodControlVisual& v) {
    const bool gone = std::none_of(wanted.begin(), wanted.end(), [&](const ControlShape& s) { return s.key == v.key; });
    if (gone) std::erase(drawn, v.shape);
    return gone;
  });
  for (const ControlShape& s : wanted) {
    auto it = std::find_if(mood.shapes.begin(), mood.shapes.end(), [&](const MoodControlVisual& v) { return v.key == s.key; });
    if (it == mood.shapes.end()) {
      MoodControlVisual v;
      v.key = s.key;
      v.geometry = c.create_rounded_rectangle_geometry();
      v.brush = c.create_color_brush(platform_colour(s.colour));
      v.shape = c.create_sprite_shape(v.geometry);
      v.shape->fill_brush = v.brush;
      // A new shape has no earlier place to come from, so it is set directly, without a spring.
      if (auto ok = set_geometry(scene, *v.geometry, s.rect, s.radius, false); !ok) return ok;
      v.rect = s.rect, v.radius = s.radius, v.colour = s.colour;
      // Shapes draw in list order, later ones on top, so `wanted` has to name a track before the
      // knob or segment that lies on it. Both lists take the shape only once its geometry is set;
      // after a failure the next frame makes it anew.
      drawn.push_back(v.shape);
      mood.shapes.push_back(std::move(v));
      continue;
    }
    // The record holds the target, not the value in mid-animation, so frames that ask for the same
    // target do not restart a running spring.
    if (!(it->rect == s.rect) || it->radius != s.radius) {
      if (auto ok = set_geometry(scene, *it->geometry, s.rect, s.radius, !scene.instant); !ok) return ok;
      it->rect = s.rect, it->radius = s.radius;
    }
    if (!(it->colour == s.colour)) {
      const Rgba target = platform_colour(s.colour);
      if (scene.instant) {
        if (auto ok = it->brush->set("Color", target); !ok) return ok;
      } else {
        auto a = c.create_key_frame_animation(4);
        // With no key frame at 0 the fade starts from the colour now showing. It takes 200 ms at
        // motion scale 1.
        if (auto ok = a->insert_key_frame(1, target); !ok) return ok;
        a->set_duration_ticks(static_cast<int64_t>(200 * scene.motion_scale * kTicksPerMs));
        if (auto ok = it->brush->start_animation("Color", a); !ok) return ok;
      }
      it->colour = s.colour;
    }
  }
  return {};
}

}  // namespace

// Lays the shapes out from 0, 0 in units and moves them all to `origin` at the end. Keys stay the
// same from frame to frame, which lets apply_controls animate a shape rather than replace it.
std::vector<ControlShape> mood_control_shapes(Typesetter& text, const App& app, float width, Point origin) {
  std::vector<ControlShape> out;
  const bool on = app.config.mood_routine;
  const float p = text.measure_text("Routine", text_style(12)) + 64;
  // With a label 40 wide in a width of 440, the pill is 104 wide and runs from 320 to 424, and the
  // track from 388 to 414.
  const RectF pill{width - 16 - p, 21, p, 24};
  const RectF track{pill.right() - 36, 26, 26, 14};
  out.push_back({"routine:pill", pill, 12, rgb8(28, 28, 30)});
  out.push_back({"routine:track", track, 7, on ? rgb8(48, 209, 88) : rgb8(72, 72, 74)});
  // The knob keeps 1.5 units from the track's edge at either end: in a track from 388 to 414 it
  // covers 389.5 to 400.5 when off and 401.5 to 412.5 when on.
  out.push_back({"routine:knob", {track.x + (on ? 13.5f : 1.5f), 27.5f, 11, 11}, 5.5f, rgb8(255, 255, 255, 0.95f)});
  auto row = [&](std::string_view label, std::span<const std::string_view> options, float y,
                 std::optional<size_t> chosen) {
    const MoodChipRow laid = layout_mood_chip_row(text, options, y);
    const std::string key = "seg:" + std::string(label);
    out.push_back({key + ":track", laid.track, 13, rgb8(28, 28, 30)});
    // The key names the row, not the chip, so another choice slides the same segment across. With
    // no choice, or an index beyond the chips, only the track is listed and apply_controls removes
    // the segment.
    if (chosen && *chosen < laid.chips.size()) out.push_back({key, laid.chips[*chosen], 11, rgb8(58, 58, 60)});
  };
  row("Songs", kMoodSongOptions, kMoodSongsRowY, chosen_songs_chip(app));
  row("Energy", kMoodEnergyOptions, kMoodEnergyRowY, chosen_energy_chip(app));
  for (ControlShape& s : out) s.rect = {s.rect.x + origin.x, s.rect.y + origin.y, s.rect.w, s.rect.h};
  return out;
}

std::string mood_cover_key(const Playlist& playlist) {
  return playlist.title + "#" + std::string(cover_design_name(playlist.design));
}

std::optional<CaptionScroll> mood_caption_scroll(float slot_width, float text_width) {
  // Text exactly as wide as the slot still counts as fitting.
  if (!(text_width > slot_width)) return std::nullopt;
  const float cycle = text_width + 48;
  // The period is the travel time plus the rest: text 252 wide with the gap of 48 makes a cycle of
  // 300, which takes 10 seconds at 30 units a second, 12.2 with the rest.
  return CaptionScroll{text_width, cycle, cycle / kCaptionUnitsPerSecond + kCaptionRestSeconds};
}

CompResult update_mood_composition(App& app, IslandScene& scene, bool view_is_mood, const RectF& island) {
  // In the mood view without a ready playlist this is null: cover and caption fade out, but the
  // controls stay.
  const Playlist* shown = view_is_mood ? app.mood.ready_playlist() : nullptr;
  if (auto ok = update_cover(scene, shown, island); !ok) return ok;
  if (auto ok = update_caption(scene, shown, island); !ok) return ok;
  if (!view_is_mood) return drop_controls(scene);
  const bool apart = app.frame.mood_controls_rect.shown;
  // Controls in a card of their own are placed by that card's rectangle, which has to be laid out
  // before this call; otherwise they share the island's origin. The width is the island's in both
  // cases.
  const RectF& at = apart ? app.frame.mood_controls_rect.rect : island;
  return apply_controls(scene, mood_control_shapes(*scene.text, app, island.w, {at.x, at.y}), apart);
}

}  // namespace velka
