#include <gtest/gtest.h>

#include <cmath>

#include "scene/bindings.h"
#include "comp/display_list.h"
#include "scene/fades.h"
#include "comp/geometry_source.h"
#include "scene/island_scene.h"
#include "scene/layers.h"
#include "comp/scene_frame.h"
#include "scene/shape_slots.h"
#include "comp/spring_animation.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

// A scene on a clock the test moves.
class Scene : public testing::Test {
 protected:
  void SetUp() override {
    auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    scene = std::move(*made);
    scene.compositor->set_clock([this] { return now; });
  }
  void at(double t) {
    now = t;
    scene.compositor->tick();
  }
  // The pill (or a numbered card) sized as a frame sizes it before anything
  // it clips shows: a card of no size clips away all it holds.
  void open_card(std::optional<uint32_t> slot = std::nullopt) {
    ASSERT_TRUE(comp_set_rounded_rect(scene, slot, {0, 0, 640, 520}, 0, {}, 0).has_value());
  }
  static void paint_word(void* env, Canvas& c) {
    auto* word = static_cast<const char*>(env);
    auto l = c.make_text_layout(word, TextStyle{}, TextAlign::Leading, 100, 20, false);
    if (l) c.draw_text_layout({0, 0}, **l, {1, 1, 1, 1});
  }
  LayerPaintCallback painter(const char* word) { return {const_cast<char*>(word), paint_word}; }

  double now = 50;
  IslandScene scene;
};

std::vector<const Visual*> children(const ContainerVisual& c) {
  std::vector<const Visual*> out;
  for (const auto& v : c.children().items()) out.push_back(v.get());
  return out;
}

TEST_F(Scene, TreeAfterInitBottomToTop) {
  EXPECT_EQ(scene.root->relative_size(), (Vec2{1, 1}));
  EXPECT_EQ(children(*scene.root),
            (std::vector<const Visual*>{scene.underlay.get(), scene.pill.visual.get(), scene.layer_root.get()}));
  EXPECT_EQ(children(*scene.layer_root),
            (std::vector<const Visual*>{scene.backdrop.get(), scene.media.get(), scene.caret.get()}));
  EXPECT_EQ(scene.underlay->relative_size(), (Vec2{1, 1}));
  EXPECT_EQ(scene.layer_root->relative_size(), (Vec2{1, 1}));
  EXPECT_EQ(scene.media->relative_size(), (Vec2{1, 1}));
  EXPECT_TRUE(children(*scene.underlay).empty());
  EXPECT_TRUE(children(*scene.media).empty());
  // layer_root is clipped by the pill's own geometry, so it follows the pill.
  ASSERT_TRUE(scene.layer_root->clip);
  EXPECT_EQ(scene.layer_root->clip->geometry().get(), scene.pill.geometry.get());
  EXPECT_EQ(scene.backdrop->opacity(), 0);
  EXPECT_EQ(scene.backdrop->brush, nullptr);
  EXPECT_EQ(scene.caret->opacity(), 0);
  auto* caret_brush = dynamic_cast<CompositionColorBrush*>(scene.caret->brush.get());
  ASSERT_NE(caret_brush, nullptr);
  EXPECT_EQ(caret_brush->colour(), (Rgba{0.851f, 0.467f, 0.341f, 1}));
  // The pill: widest shadow lowest, the body on top, all of size 0.
  ASSERT_EQ(scene.pill.visual->shapes.size(), 4u);
  ASSERT_EQ(scene.pill.shadows.size(), 3u);
  EXPECT_EQ(scene.pill.visual->shapes[0]->geometry(), scene.pill.shadows[2].geometry);
  EXPECT_EQ(scene.pill.visual->shapes[3], scene.pill.shape);
  EXPECT_EQ(scene.pill.shadows[2].spread, 10);
  auto* widest = dynamic_cast<CompositionColorBrush*>(scene.pill.visual->shapes[0]->fill_brush.get());
  EXPECT_FLOAT_EQ(widest->colour().a, 20.0f / 255);  // 0.08 x 255 = 20.4, truncated
  EXPECT_EQ(scene.rim_colour, (Rgba{1, 1, 1, 0.28f}));
  // Nothing is visible yet.
  EXPECT_TRUE(build_display_list(*scene.root, 640, 520).items.empty());
}

TEST_F(Scene, RoundedRectLimitsRadiusAndGrowsShadows) {
  struct Case {
    RectF rect;
    float radius, want_radius, widest_spread;
  } cases[] = {{{0, 0, 100, 40}, 30, 20, 10}, {{0, 0, 100, 40}, -4, 0, 10}, {{10, 10, 0.4f, 30}, 8, 0.2f, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, c.rect, c.radius, {}, 0).has_value());
    EXPECT_FLOAT_EQ(scene.pill.geometry->corner_radius().x, c.want_radius);
    const auto& widest = *scene.pill.shadows[2].geometry;
    EXPECT_EQ(widest.size(), (Vec2{c.rect.w + 2 * c.widest_spread, c.rect.h + 2 * c.widest_spread}));
    EXPECT_FLOAT_EQ(widest.corner_radius().x, c.want_radius + c.widest_spread);
  }
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {10, 10, 200, 60}, 30, {}, 0).has_value());
  const auto& widest = *scene.pill.shadows[2].geometry;
  EXPECT_EQ(widest.offset(), (Vec2{0, 0}));
  EXPECT_EQ(widest.size(), (Vec2{220, 80}));
  EXPECT_EQ(widest.corner_radius(), (Vec2{40, 40}));
}

TEST_F(Scene, SlotsAreMadeOnDemandBelowTheOlderOnes) {
  ASSERT_TRUE(comp_ensure_shape_slots(scene, 1).has_value());
  ASSERT_TRUE(comp_set_rounded_rect(scene, 5u, {0, 0, 50, 50}, 10, {}, 0).has_value());
  ASSERT_EQ(scene.slots.size(), 6u);
  auto order = children(*scene.root);
  // underlay, slot 5's shape, its container, ..., slot 0's shape, its container, pill, layer_root.
  ASSERT_EQ(order.size(), 3u + 12u);
  EXPECT_EQ(order[0], scene.underlay.get());
  EXPECT_EQ(order[1], scene.slots[5].visual.get());
  EXPECT_EQ(order[2], scene.slots[5].container.get());
  EXPECT_EQ(order[11], scene.slots[0].visual.get());
  EXPECT_EQ(order[12], scene.slots[0].container.get());
  EXPECT_EQ(scene.slots[5].container->clip->geometry(), scene.slots[5].geometry);
  EXPECT_EQ(scene.slots[0].shape->stroke_thickness(), 1);
  ASSERT_TRUE(comp_apply_colour(scene, {1, 0, 0, 0}).has_value());
  auto* rim = dynamic_cast<CompositionColorBrush*>(scene.slots[3].shape->stroke_brush.get());
  EXPECT_EQ(rim->colour().a, 0);  // hidden, thickness kept
  EXPECT_EQ(scene.slots[3].shape->stroke_thickness(), 1);
}

TEST_F(Scene, PillUsesTheMoveSpringAndInstantSetsAtOnce) {
  scene.move_spring = {true, 0.42f, 0.72f};
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 100, 40}, 10, {false, 0, 0}, 0).has_value());
  EXPECT_TRUE(scene.pill.geometry->is_animating("Size"));
  EXPECT_EQ(scene.pill.geometry->size(), (Vec2{0, 0}));
  at(now + 5);
  EXPECT_EQ(scene.pill.geometry->size(), (Vec2{100, 40}));
  // A numbered slot keeps the caller's spring (off here): at once.
  ASSERT_TRUE(comp_set_rounded_rect(scene, 0u, {0, 0, 30, 30}, 10, {false, 0.4f, 0.65f}, 0).has_value());
  EXPECT_FALSE(scene.slots[0].geometry->is_animating("Size"));
  scene.instant = true;
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 300, 40}, 10, {true, 0.4f, 0.65f}, 0).has_value());
  EXPECT_FALSE(scene.pill.geometry->is_animating("Size"));
  EXPECT_EQ(scene.pill.geometry->size(), (Vec2{300, 40}));
}

TEST_F(Scene, SpringBuildersWriteTheirKeysAndDuration) {
  open_card();
  Compositor& c = *scene.compositor;
  auto s = comp_spring_scalar(c, 1, 5, 0.3f, 1.0f);
  auto v3 = comp_spring_vector3(c, 1, {1, 2, 3}, 0.3f, 1.0f);
  ASSERT_TRUE(s && v3);
  EXPECT_EQ((*s)->keys().size(), 40u);
  EXPECT_EQ((*v3)->keys().size(), 32u);
  EXPECT_EQ((*s)->keys().back().expression->text(), "this.StartingValue + (F - this.StartingValue) * 1");
  EXPECT_EQ((*s)->duration_ticks(), secs_to_ticks(spring_keyframes(0.3f, 1.0f, 40).settle_secs));
  auto slow = comp_spring_scalar(c, 2, 5, 0.3f, 1.0f);
  EXPECT_EQ((*slow)->duration_ticks(), secs_to_ticks(spring_keyframes(0.6f, 1.0f, 40).settle_secs));
  // A spring started mid-way carries on from where the property is and ends on the target.
  auto v = c.create_sprite_visual();
  ASSERT_TRUE(scene.layer_root->children().insert_at_top(v).has_value());  // what no frame shows waits
  v->set_offset({10, 0, 0});
  ASSERT_TRUE(v->start_animation("Offset", *comp_spring_vector3(c, 1, {110, 0, 0}, 0.4f, 0.65f)).has_value());
  at(now + 0.05);
  float mid = v->offset().x;
  EXPECT_GT(mid, 10);
  EXPECT_LT(mid, 110);
  at(now + 5);
  EXPECT_EQ(v->offset().x, 110);
  // A motion scale of 0 (hand-written settings) jumps to the target.
  auto jump = comp_spring_scalar(c, 0, 0.7f, 0.3f, 1.0f);
  v->set_opacity(0.1f);
  ASSERT_TRUE(v->start_animation("Opacity", *jump).has_value());
  EXPECT_EQ(v->opacity(), 0.7f);
  EXPECT_FALSE(v->is_animating("Opacity"));
}

TEST_F(Scene, SlotLayerRepaintsWithinHalfAUnitAndReplacesBeyond) {
  open_card(24);
  ASSERT_TRUE(comp_update_layer(scene, 24, "Picker", {10, 10, 300, 100}, 0, painter("one")).has_value());
  ASSERT_TRUE(scene.slots[24].layer.has_value());
  auto first = scene.slots[24].layer->sprite;
  EXPECT_TRUE(first->is_animating("Opacity"));  // a new key fades in
  at(now + 2);
  // Same key and rect: repainted, nothing animated.
  ASSERT_TRUE(comp_update_layer(scene, 24, "Picker", {10, 10, 300, 100}, 0, painter("two")).has_value());
  EXPECT_FALSE(scene.compositor->animating());
  // Same key, 0.4 wider: the same surface, repainted.
  ASSERT_TRUE(comp_update_layer(scene, 24, "Picker", {10, 10, 300.4f, 100}, 0, painter("two")).has_value());
  EXPECT_EQ(scene.slots[24].layer->sprite, first);
  EXPECT_EQ(first->size(), (Vec2{300, 100}));
  EXPECT_FALSE(first->is_animating("Opacity"));
  // Moved by 10: one Offset spring, the surface kept.
  ASSERT_TRUE(comp_update_layer(scene, 24, "Picker", {20, 10, 300.4f, 100}, 0, painter("two")).has_value());
  EXPECT_EQ(scene.slots[24].layer->sprite, first);
  EXPECT_TRUE(first->is_animating("Offset"));
  at(now + 2);
  // 0.5 wider: replaced at once by a new surface, no entrance.
  ASSERT_TRUE(comp_update_layer(scene, 24, "Picker", {20, 10, 300.9f, 100}, 0, painter("three")).has_value());
  auto second = scene.slots[24].layer->sprite;
  EXPECT_NE(second, first);
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_FALSE(second->is_animating("Opacity"));
  EXPECT_EQ(children(*scene.slots[24].container), (std::vector<const Visual*>{second.get()}));
  EXPECT_EQ(second->size(), (Vec2{301, 100}));
  // Another key: replaced and brought in.
  ASSERT_TRUE(comp_update_layer(scene, 24, "Other", {20, 10, 300.9f, 100}, 0, painter("four")).has_value());
  EXPECT_TRUE(scene.slots[24].layer->sprite->is_animating("Opacity"));
  // No key: removed at once; on an empty slot, nothing at all.
  ASSERT_TRUE(comp_update_layer(scene, 24, std::nullopt, {}, 0, {}).has_value());
  EXPECT_TRUE(children(*scene.slots[24].container).empty());
  ASSERT_TRUE(comp_update_layer(scene, 24, std::nullopt, {}, 0, {}).has_value());
}

TEST_F(Scene, NamedLayersSwapRetireAndSweep) {
  open_card();
  ASSERT_TRUE(comp_move_layer(scene, "Home", {0, 0, 200, 60}, painter("home")).has_value());
  ASSERT_EQ(scene.layers.size(), 1u);
  auto a = scene.layers[0].sprite;
  EXPECT_EQ(children(*scene.layer_root).at(2), a.get());  // just below the caret
  at(now + 2);
  ASSERT_TRUE(comp_move_layer(scene, "Home", {0, 0, 200, 60}, painter("home")).has_value());
  EXPECT_FALSE(scene.compositor->animating());  // same key, same rect: repainted only

  scene.transition_kind = static_cast<int32_t>(LayerTransition::Slide);
  scene.transition_amount = 1;
  ASSERT_TRUE(comp_move_layer(scene, "Claude", {0, 0, 200, 60}, painter("claude")).has_value());
  EXPECT_EQ(scene.transition_kind, 0);
  ASSERT_EQ(scene.layers.size(), 2u);
  EXPECT_TRUE(scene.layers[0].retired);
  auto b = scene.layers[1].sprite;
  EXPECT_EQ(b->offset().x, 30);  // enters from the right
  at(now + 0.02);
  EXPECT_LT(a->offset().x, 0);  // the old one leaves to the left
  // A, then B, then A again: a third layer, the retired A never reused.
  ASSERT_TRUE(comp_move_layer(scene, "Home", {0, 0, 200, 60}, painter("home")).has_value());
  ASSERT_EQ(scene.layers.size(), 3u);
  EXPECT_NE(scene.layers[2].sprite, a);
  at(now + 1);
  ASSERT_TRUE(comp_sweep_retired(scene).has_value());
  ASSERT_EQ(scene.layers.size(), 1u);
  EXPECT_EQ(scene.layers[0].key, "Home");
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_EQ(children(*scene.layer_root).size(), 4u);  // backdrop, media, the new Home, caret
}

// A named layer whose key stays while its size changes (a panel growing
// while it is shown) keeps its sprite at full strength and shows the new
// size at once; an entrance still under way carries on.
TEST_F(Scene, NamedLayerThatOnlyChangesSizeGrowsInPlace) {
  open_card();
  scene.transition_kind = static_cast<int32_t>(LayerTransition::Pop);
  ASSERT_TRUE(comp_move_layer(scene, "Chat", {0, 0, 520, 120}, painter("q")).has_value());
  auto sprite = scene.layers[0].sprite;
  at(now + 0.1);  // half-way into its entrance
  const float entering = sprite->opacity();
  ASSERT_GT(entering, 0);
  ASSERT_LT(entering, 1);
  scene.transition_kind = static_cast<int32_t>(LayerTransition::Slide);
  scene.transition_amount = 1;
  ASSERT_TRUE(comp_move_layer(scene, "Chat", {0, 0, 520, 140.5f}, painter("q and a")).has_value());
  ASSERT_EQ(scene.layers.size(), 1u) << "nothing retired, nothing new";
  EXPECT_EQ(scene.layers[0].sprite, sprite);
  EXPECT_FALSE(scene.layers[0].retired);
  EXPECT_EQ(scene.transition_kind, static_cast<int32_t>(LayerTransition::Slide)) << "left for the next new layer";
  EXPECT_EQ(sprite->size(), (Vec2{520, 141}));
  EXPECT_EQ(scene.layers[0].surface->height(), 141u);
  const auto* brush = dynamic_cast<const CompositionSurfaceBrush*>(sprite->brush.get());
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->surface(), scene.layers[0].surface) << "the sprite shows the new surface";
  EXPECT_EQ(sprite->center_point(), (Vec3{260, 70.5f, 0})) << "the pop's centre stays the middle";
  at(now + 0.01);
  EXPECT_GT(sprite->opacity(), entering) << "the entrance goes on";
  at(now + 1);
  EXPECT_EQ(sprite->opacity(), 1);

  // Settled: a growth starts no animation at all, and a narrower one too.
  ASSERT_TRUE(comp_move_layer(scene, "Chat", {0, 0, 520, 200}, painter("more")).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Chat", {0, 0, 500, 200}, painter("more")).has_value());
  EXPECT_FALSE(scene.compositor->animating());
  EXPECT_EQ(sprite->size(), (Vec2{500, 200}));
  EXPECT_EQ(sprite->opacity(), 1);
  // Grown and moved (a panel at the bottom grows upwards): one Offset spring.
  scene.move_spring = SpringParams{true, 0.42f, 0.72f};
  ASSERT_TRUE(comp_move_layer(scene, "Chat", {0, -40, 500, 240}, painter("more")).has_value());
  EXPECT_TRUE(sprite->is_animating("Offset"));
  EXPECT_FALSE(sprite->is_animating("Opacity"));
  EXPECT_EQ(scene.layers.size(), 1u);
}

TEST_F(Scene, AFailedSwapLeavesNothingBehind) {
  ASSERT_TRUE(comp_move_layer(scene, "Home", {0, 0, 200, 60}, painter("home")).has_value());
  scene.transition_kind = static_cast<int32_t>(LayerTransition::Pop);
  // The caret has left layer_root (another owner took it), so the new
  // layer cannot be placed below it: the frame fails, again and again.
  scene.layer_root->children().remove(*scene.caret);
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(comp_move_layer(scene, "Claude", {0, 0, 200, 60}, painter("claude")).has_value());
  EXPECT_EQ(children(*scene.layer_root).size(), 3u);  // backdrop, media, Home: nothing piled up
  EXPECT_EQ(scene.layers.size(), 1u);
}

TEST_F(Scene, InstantModeSetsEverythingAtOnce) {
  open_card();
  scene.instant = true;
  scene.transition_kind = static_cast<int32_t>(LayerTransition::Slide);
  scene.transition_amount = 1;
  ASSERT_TRUE(comp_move_layer(scene, "Home", {0, 0, 200, 60}, painter("home")).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Claude", {5, 0, 200, 60}, painter("claude")).has_value());
  EXPECT_EQ(scene.layers[1].sprite->opacity(), 1);
  EXPECT_EQ(scene.layers[1].sprite->offset().x, 5);
  EXPECT_TRUE(scene.layers[0].retired);
  at(now + 0.002);  // the retire fade takes 1 ms
  EXPECT_EQ(scene.layers[0].sprite->opacity(), 0);
  ASSERT_TRUE(comp_update_layer(scene, 3, "x", {0, 0, 10, 10}, 40, painter("x")).has_value());
  EXPECT_FALSE(scene.slots[3].layer->sprite->is_animating("Opacity"));
  auto v = scene.compositor->create_sprite_visual();
  v->set_opacity(0.6f);
  ASSERT_TRUE(comp_fade_in(*scene.compositor, true, *v).has_value());
  EXPECT_EQ(v->opacity(), 0.6f);
  ASSERT_TRUE(comp_scale_pop(scene, {0, 0, 100, 40}).has_value());
  EXPECT_FALSE(scene.root->is_animating("Scale"));
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 80, 30}, 15, {true, 0.3f, 1}, 0).has_value());
  EXPECT_FALSE(scene.compositor->animating());
}

TEST_F(Scene, RetireAllOnceAndFadeOutSlot) {
  ASSERT_TRUE(comp_move_layer(scene, "Home", {0, 0, 200, 60}, painter("home")).has_value());
  ASSERT_TRUE(comp_retire_all_layers(scene).has_value());
  at(now + 0.045);
  float halfway = scene.layers[0].sprite->opacity();
  ASSERT_TRUE(comp_retire_all_layers(scene).has_value());  // no second fade restarting it
  at(now + 0.001);
  EXPECT_LE(scene.layers[0].sprite->opacity(), halfway);

  ASSERT_TRUE(comp_fade_out_slot(scene, 40).has_value());  // no such slot
  ASSERT_TRUE(comp_update_layer(scene, 2, "glyph", {0, 0, 10, 10}, 0, painter("g")).has_value());
  auto glyph = scene.slots[2].layer->sprite;
  ASSERT_TRUE(comp_fade_out_slot(scene, 2).has_value());
  EXPECT_FALSE(scene.slots[2].layer.has_value());
  EXPECT_EQ(scene.slots[2].retired.size(), 1u);
  ASSERT_TRUE(comp_fade_out_slot(scene, 2).has_value());  // empty now: nothing
  ASSERT_TRUE(comp_sweep_retired(scene).has_value());
  EXPECT_EQ(glyph->parent(), nullptr);
  EXPECT_TRUE(scene.slots[2].retired.empty());
}

TEST_F(Scene, PopFollowsTheMotionScale) {
  scene.motion_scale = 0.5f;
  ASSERT_TRUE(comp_scale_pop(scene, {10, 10, 100, 40}).has_value());
  EXPECT_EQ(scene.root->center_point(), (Vec3{60, 30, 0}));
  at(now + 0.23 * 0.32);
  EXPECT_NEAR(scene.root->scale().x, 1.08f, 1e-3);
  at(now + 0.23);
  EXPECT_FALSE(scene.root->is_animating("Scale"));
}

TEST_F(Scene, CaretMovesBetweenThePillAndSlot25) {
  open_card();
  scene.scale = 1.5f;
  ASSERT_TRUE(comp_blink_caret(scene, RectF{10, 4, 0.3f, 20}, true).has_value());
  ASSERT_TRUE(scene.slot_caret);
  EXPECT_EQ(scene.slot_caret->parent(), scene.slots[25].container.get());
  EXPECT_EQ(scene.slot_caret->size(), (Vec2{1, 30}));
  EXPECT_EQ(scene.slot_caret->offset(), (Vec3{15, 6, 0}));
  EXPECT_TRUE(scene.slot_caret->is_animating("Opacity"));
  auto old = scene.slot_caret;
  ASSERT_TRUE(comp_blink_caret(scene, RectF{2, 2, 1.5f, 18}, false).has_value());
  EXPECT_EQ(scene.slot_caret, nullptr);
  EXPECT_EQ(old->parent(), nullptr);
  EXPECT_TRUE(scene.caret->is_animating("Opacity"));
  EXPECT_EQ(scene.caret->opacity(), 1);
  // A blinking caret wakes the frame clock only at its steps.
  ASSERT_TRUE(comp_next_frame_delay_ms(scene).has_value());
  EXPECT_NEAR(*comp_next_frame_delay_ms(scene), 530, 1);
  ASSERT_TRUE(comp_blink_caret(scene, std::nullopt, false).has_value());
  EXPECT_EQ(scene.caret->opacity(), 0);
  EXPECT_EQ(comp_next_frame_delay_ms(scene), std::nullopt);
}

TEST_F(Scene, BindingsImplicitAndTrim) {
  open_card();
  std::vector<ScalarParam> none;
  auto half = comp_bind_expression(scene, "this.Target.Size * 0.5", none);
  ASSERT_TRUE(half.has_value());
  auto g = scene.compositor->create_rounded_rectangle_geometry();
  // Shown, so that the tick evaluates it.
  auto holder = scene.compositor->create_shape_visual();
  holder->shapes.push_back(scene.compositor->create_sprite_shape(g));
  ASSERT_TRUE(scene.layer_root->children().insert_at_top(holder).has_value());
  ASSERT_TRUE(g->set("Size", Vec2{37, 20}).has_value());
  ASSERT_TRUE(g->start_animation("CornerRadius", *half).has_value());
  at(now);
  EXPECT_EQ(g->corner_radius(), (Vec2{18.5f, 10}));
  EXPECT_FALSE(comp_bind_expression(scene, "Vector2(w.Cx,", none).has_value());

  ASSERT_TRUE(comp_trim_end_animation(false, *scene.compositor, *g, 0).has_value());
  EXPECT_FALSE(g->is_animating("TrimEnd"));
  ASSERT_TRUE(comp_trim_end_animation(true, *scene.compositor, *g, 10).has_value());
  EXPECT_EQ(g->trim_end(), 0);
  at(now + 0.259);
  EXPECT_EQ(g->trim_end(), 0);  // index 10 waits 260 ms
  at(now + 0.001 + 0.21);
  EXPECT_NEAR(g->trim_end(), 0.5f, 0.01f);

  auto implicit = comp_make_implicit_animation(*scene.compositor, 80, false);
  auto v = scene.compositor->create_sprite_visual();
  ASSERT_TRUE(scene.layer_root->children().insert_at_top(v).has_value());
  v->set_implicit_animations(implicit);
  ASSERT_TRUE(v->set("Scale", Vec3{2, 2, 1}).has_value());
  at(now + 0.08);
  EXPECT_EQ(v->scale(), (Vec3{2, 2, 1}));
}

TEST(GeometrySource, FiguresBecomeAScaledFlippedWindingPath) {
  GeometrySource::Figure closed{{{0, {5, 4}, {}, {}}}, {3, 4}, true};
  GeometrySource::Figure open{{{1, {4, 0}, {6, 2}, {8, 8}}}, {0, 0}, false};
  Path p = build_path_geometry({closed, open}, 2, true);
  EXPECT_EQ(p.fill_mode, FillMode::Winding);
  ASSERT_EQ(p.figures.size(), 2u);
  EXPECT_EQ(p.figures[0].start, (Point{6, -8}));
  EXPECT_TRUE(p.figures[0].closed);
  EXPECT_TRUE(p.figures[0].filled);
  EXPECT_EQ(p.figures[0].segments[0].to, (Point{10, -8}));
  EXPECT_FALSE(p.figures[1].filled);
  EXPECT_FALSE(p.figures[1].closed);
  EXPECT_EQ(p.figures[1].segments[0].kind, PathSegment::Kind::Bezier);
  EXPECT_EQ(p.figures[1].segments[0].to, (Point{16, -16}));
  EXPECT_TRUE(build_path_geometry({}, 1, false).figures.empty());
  EXPECT_EQ(comp_path_from_geometry(1, false, {closed})->path.figures.size(), 1u);
}

TEST_F(Scene, FramesDrawOnlyWhatChanged) {
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {20, 20, 200, 60}, 30, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Home", {20, 20, 200, 60}, painter("home")).has_value());
  SceneFrames frames;
  RecordingCanvas c;
  RectF first = frames.prepare(scene, 640, 520);
  EXPECT_EQ(first, (RectF{0, 0, 640, 520}));
  frames.draw(c, first);
  EXPECT_EQ(c.find_text("home"), nullptr);  // still transparent: the fade-in waits 30 ms
  // Nothing of the layer shows before its fade begins.
  ASSERT_TRUE(comp_next_frame_delay_ms(scene).has_value());
  EXPECT_NEAR(*comp_next_frame_delay_ms(scene), 30, 1);
  at(now + 1);  // the fade-in is over
  frames.draw(c, frames.prepare(scene, 640, 520));
  EXPECT_NE(c.find_text("home"), nullptr);
  EXPECT_EQ(frames.prepare(scene, 640, 520).w, 0);  // idle: nothing to draw
  EXPECT_EQ(comp_next_frame_delay_ms(scene), std::nullopt);
  ASSERT_TRUE(comp_move_layer(scene, "Home", {20, 20, 200, 60}, painter("away")).has_value());
  RectF d = frames.prepare(scene, 640, 520);
  EXPECT_GT(d.w, 0);
  EXPECT_LE(d.right(), 222);
  EXPECT_LE(d.bottom(), 82);
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST_F(Scene, AFrameSlowerThanTheLastSpringIsFollowedByTheFinalOne) {
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {20, 20, 200, 60}, 30, {}, 0).has_value());
  at(now + 1);
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {20, 20, 400, 200}, 30, {true, 0.34f, 0.82f}, 0).has_value());
  SceneFrames frames;
  RecordingCanvas c;
  // A frame drawn 0.1 s into the spring that takes 5 s to draw: when it is
  // done the spring is over, but the picture shows it mid-way.
  at(now + 0.1);
  const bool moving = scene.compositor->animating();
  frames.draw(c, frames.prepare(scene, 640, 520));
  const float drawn = scene.pill.geometry->size().x;
  EXPECT_LT(drawn, 399);
  now += 5;
  EXPECT_EQ(comp_next_frame_delay_ms(scene), std::nullopt);
  EXPECT_EQ(comp_after_frame_delay_ms(scene, moving), 0u) << "one more frame draws where the spring ended";
  // That frame shows the end; then the clock stops.
  const bool still = scene.compositor->animating();
  frames.draw(c, frames.prepare(scene, 640, 520));
  EXPECT_FLOAT_EQ(scene.pill.geometry->size().x, 400);
  EXPECT_EQ(comp_after_frame_delay_ms(scene, still), std::nullopt);
}

}  // namespace
}  // namespace velka
