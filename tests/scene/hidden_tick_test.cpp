// What no frame can show is not evaluated by the tick, and takes up its
// animations at their own time once it shows again; the frame clock looks
// at the tree only when what it reaches changed.

#include <gtest/gtest.h>

#include "clocked_scene.h"
#include "scene/dial.h"
#include "comp/scene_frame.h"
#include "scene/shape_slots.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

class HiddenTick : public ClockedScene {
 protected:
  void SetUp() override { make(1.0f, 100); }

  // A holder in the tree (in layer_root, or in card `slot`'s container)
  // with a sprite whose Offset.X follows "f.X" by expression and whose
  // Opacity fades linearly from 1 to 0 over 10 s.
  void build(std::optional<uint32_t> slot = std::nullopt) {
    Compositor& c = *scene.compositor;
    holder = c.create_container_visual();
    if (slot) {
      ASSERT_TRUE(comp_slot_visual(slot, scene, holder).has_value());
    } else {
      ASSERT_TRUE(scene.layer_root->children().insert_at_top(holder).has_value());
    }
    follower = c.create_sprite_visual();
    follower->brush = c.create_color_brush({1, 1, 1, 1});
    follower->set_size({20, 20});
    ASSERT_TRUE(holder->children().insert_at_top(follower).has_value());
    f = c.create_property_set();
    f->insert_scalar("X", 5);
    auto e = c.create_expression_animation("f.X * 2");
    ASSERT_TRUE(e.has_value());
    (*e)->set_reference_parameter("f", f);
    ASSERT_TRUE(follower->start_animation("Offset.X", *e).has_value());
    auto fade = c.create_key_frame_animation(1);
    ASSERT_TRUE(fade->insert_key_frame(0, 1.0f).has_value());
    ASSERT_TRUE(fade->insert_key_frame(1, 0.0f).has_value());
    fade->set_duration_ticks(10'000 * kTicksPerMs);
    ASSERT_TRUE(follower->start_animation("Opacity", fade).has_value());
    at(now);
  }
  float x() const { return follower->offset().x; }

  std::shared_ptr<ContainerVisual> holder;
  std::shared_ptr<SpriteVisual> follower;
  std::shared_ptr<CompositionPropertySet> f;
};

TEST_F(HiddenTick, HiddenSubtreesWaitAndResumeAtTheirOwnTime) {
  struct Case {
    const char* what;
    void (*hide)(IslandScene&, ContainerVisual&);
    void (*show)(IslandScene&, ContainerVisual&);
  } cases[] = {
      {"hidden", [](IslandScene&, ContainerVisual& h) { h.set_visible(false); },
       [](IslandScene&, ContainerVisual& h) { h.set_visible(true); }},
      {"under a transparent parent", [](IslandScene&, ContainerVisual& h) { h.set_opacity(0); },
       [](IslandScene&, ContainerVisual& h) { h.set_opacity(1); }},
      {"detached", [](IslandScene& s, ContainerVisual& h) { s.layer_root->children().remove(h); },
       [](IslandScene& s, ContainerVisual& h) {
         (void)s.layer_root->children().insert_at_top(std::static_pointer_cast<Visual>(h.shared_from_this()));
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    build();
    EXPECT_FLOAT_EQ(x(), 10) << c.what << ": shown, it follows";
    c.hide(scene, *holder);
    f->insert_scalar("X", 7);
    at(now + 4);
    EXPECT_FLOAT_EQ(x(), 10) << c.what << ": hidden, its expression is not evaluated";
    EXPECT_FLOAT_EQ(follower->opacity(), 1) << c.what << ": nor its fade";
    EXPECT_TRUE(follower->is_animating("Opacity") && follower->is_animating("Offset.X")) << c.what;
    c.show(scene, *holder);
    at(now + 1);
    EXPECT_FLOAT_EQ(x(), 14) << c.what << ": shown again, it follows at once";
    EXPECT_NEAR(follower->opacity(), 0.5f, 1e-4) << c.what << ": the fade is where its own time puts it";
    at(now + 6);
    EXPECT_FLOAT_EQ(follower->opacity(), 0) << c.what;
    EXPECT_FALSE(follower->is_animating("Opacity")) << c.what << ": and it ends";
  }
}

// A card shrunk to nothing (a collapsed bubble, the pill before it first
// grows) clips away all it holds; what it holds waits until the card grows
// again, and follows from the growth's first frame.
TEST_F(HiddenTick, WhatACollapsedCardHoldsWaitsUntilItGrows) {
  const SpringParams spring{true, 0.3f, 0.8f};
  for (const std::optional<uint32_t> slot : {std::optional<uint32_t>{2}, std::optional<uint32_t>{}}) {
    const char* what = slot ? "a bubble's card" : "the pill";
    SetUp();
    ASSERT_TRUE(comp_set_rounded_rect(scene, slot, {10, 10, 40, 30}, 8, spring, 0).has_value());
    build(slot);
    at(now + 2);
    EXPECT_FLOAT_EQ(x(), 10) << what << ": shown, it follows";
    ASSERT_TRUE(comp_set_rounded_rect(scene, slot, {30, 25, 0, 0}, 8, spring, 0).has_value());
    f->insert_scalar("X", 6);
    at(now + 0.05);
    EXPECT_FLOAT_EQ(x(), 12) << what << ": it follows while its card shrinks";
    at(now + 2);
    const uint64_t before = scene.compositor->evaluations();
    f->insert_scalar("X", 7);
    at(now + 1);
    EXPECT_FLOAT_EQ(x(), 12) << what << ": collapsed, its expression is not evaluated";
    EXPECT_GT(follower->opacity(), 0.5f) << what << ": nor its fade";
    EXPECT_EQ(scene.compositor->evaluations(), before) << what << ": nothing is evaluated";
    EXPECT_EQ(scene.compositor->next_frame_time(), std::nullopt) << what << ": and no frame is asked for";
    // A card of no width but some height clips everything away as well.
    ASSERT_TRUE(comp_set_rounded_rect(scene, slot, {30, 25, 0, 30}, 8, {}, 0).has_value());
    at(now + 1);
    EXPECT_FLOAT_EQ(x(), 12) << what;
    ASSERT_TRUE(comp_set_rounded_rect(scene, slot, {10, 10, 40, 30}, 8, spring, 150).has_value());
    at(now + 0.05);
    EXPECT_FLOAT_EQ(x(), 14) << what << ": the card is about to grow, so it follows again";
    EXPECT_NEAR(follower->opacity(), 1 - (now - 100) / 10, 1e-3) << what << ": its fade at its own time";
  }
}

TEST_F(HiddenTick, ATransparentParentThatFadesInIsEvaluated) {
  build();
  holder->set_opacity(0);
  auto fade = scene.compositor->create_key_frame_animation(1);
  ASSERT_TRUE(fade->insert_key_frame(1, 1.0f).has_value());
  fade->set_duration_ticks(1000 * kTicksPerMs);
  ASSERT_TRUE(holder->start_animation("Opacity", fade).has_value());
  f->insert_scalar("X", 9);
  at(now + 0.1);
  EXPECT_FLOAT_EQ(x(), 18) << "what fades in moves as it shows";
}

TEST_F(HiddenTick, ExpressionsReadByShownOnesAreEvaluated) {
  // The set a shown expression reads is evaluated though it is in no tree.
  build();
  auto spring = scene.compositor->create_key_frame_animation(1);
  ASSERT_TRUE(spring->insert_key_frame(1, 25.0f).has_value());
  spring->set_duration_ticks(1000 * kTicksPerMs);
  ASSERT_TRUE(f->start_animation("X", spring).has_value());
  at(now + 2);
  EXPECT_FLOAT_EQ(f->get("X")->scalar(), 25);
  EXPECT_FLOAT_EQ(x(), 50);
}

class HiddenDial : public ClockedScene {
 protected:
  void SetUp() override { make(2.0f, 5); }
  CompResult show() {
    std::vector<DialBubbleInfo> layout;
    for (int i = 0; i < 5; ++i) layout.push_back({static_cast<float>(i) * 1.25f, Rgba{0.2f, 0.6f, 1, 1}});
    return comp_show_dial(scene, 100, 80, 52, 0, 0, {}, layout, {30, 30, 23});
  }
  // The turning comets' centre points, bound to "w".
  std::vector<float> comet_centres() const {
    std::vector<float> out;
    for (const auto& shape : scene.dial->dial_visual->shapes) out.push_back(shape->center_point().x);
    return out;
  }
};

TEST_F(HiddenDial, ACollapsedDialIsNotEvaluatedAndFollowsAgainWhenShown) {
  ASSERT_TRUE(show().has_value());
  at(8);
  ASSERT_TRUE(comp_collapse_dial(scene, {30, 30, 23}).has_value());
  at(12);
  ASSERT_FLOAT_EQ(scene.dial->dial_visual->opacity(), 0);
  const std::vector<float> collapsed = comet_centres();
  // Nothing the collapsed dial reads should cost a tick: moving its centre
  // must leave every bound shape as it was.
  ASSERT_TRUE(comp_set_scalar(*scene.dial->w, "Cx", 500).has_value());
  at(13);
  EXPECT_EQ(comet_centres(), collapsed);
  EXPECT_EQ(scene.compositor->next_frame_time(), std::nullopt);

  // Shown again, the bound shapes follow "w" from the first frame.
  ASSERT_TRUE(show().has_value());
  at(13.05);
  const float cx = scene.dial->w->get("Cx")->scalar();
  size_t bound = 0;
  for (float c : comet_centres())
    if (c == cx) ++bound;
  EXPECT_GE(bound, 8u) << "the comet arcs follow the centre";
}

// Frames as the window draws them, counting the compositor's walks: while
// only values move (a fade, an expression following the clock) the tick
// keeps its walk of the tree; a change walks it once.
TEST_F(HiddenTick, TheFrameClockWalksTheTreeOnlyWhenWhatAFrameReachesChanged) {
  build();
  SceneFrames frames;
  RecordingCanvas canvas;
  std::optional<uint32_t> delay = 0;
  int drawn = 0;
  uint64_t walks0 = 0, walks_changed = 0;
  while (delay && drawn < 120) {
    now += *delay / 1000.0;
    if (drawn == 1) walks0 = scene.compositor->walks();  // the first frame's clock had no frame before it
    if (drawn == 60) {
      walks_changed = scene.compositor->walks();
      f->insert_scalar("X", 8);
    }
    const bool moving = scene.compositor->frame_expected();
    canvas.reset();
    frames.draw(canvas, frames.prepare(scene, 640, 520));
    ++drawn;
    delay = comp_after_frame_delay_ms(scene, moving);
    (void)scene.compositor->animating();  // as the window asks after each frame
  }
  ASSERT_EQ(drawn, 120) << "the fade keeps the clock going";
  EXPECT_FLOAT_EQ(x(), 16) << "the expression follows the change";
  EXPECT_EQ(walks_changed - walks0, 0u) << "values that only move keep the walk";
  EXPECT_EQ(scene.compositor->walks() - walks_changed, 1u) << "a change is walked once";
}

// An animation that ends can take away what a frame reaches (a fade to
// nothing, a card closing to no size): the next tick walks the tree again,
// though nothing else changed, and what it hid is no longer evaluated.
TEST_F(HiddenTick, WhatAnEndingAnimationHidesIsNoLongerEvaluated) {
  const SpringParams spring{true, 0.3f, 0.8f};
  struct Case {
    const char* what;
    std::optional<uint32_t> slot;
  } cases[] = {{"a fade to nothing", std::nullopt}, {"a card closing", 2}};
  for (const Case& c : cases) {
    SetUp();
    if (c.slot) {
      ASSERT_TRUE(comp_set_rounded_rect(scene, c.slot, {10, 10, 40, 30}, 8, spring, 0).has_value());
    }
    build(c.slot);
    at(now + 2);
    if (c.slot) {
      ASSERT_TRUE(comp_set_rounded_rect(scene, c.slot, {30, 25, 0, 0}, 8, spring, 0).has_value());
    } else {
      auto fade = scene.compositor->create_key_frame_animation(1);
      ASSERT_TRUE(fade->insert_key_frame(1, 0.0f).has_value());
      fade->set_duration_ticks(500 * kTicksPerMs);
      ASSERT_TRUE(holder->start_animation("Opacity", fade).has_value());
    }
    for (int k = 0; k < 180; ++k) at(now + 1.0 / 60);  // it ends on the way
    ASSERT_TRUE(follower->is_animating("Opacity")) << c.what << ": the follower's own fade still runs";
    const uint64_t before = scene.compositor->evaluations();
    for (int k = 0; k < 10; ++k) at(now + 1.0 / 60);
    EXPECT_EQ(scene.compositor->evaluations(), before) << c.what << ": nothing hidden is evaluated";
    EXPECT_EQ(scene.compositor->frame_due(), std::nullopt) << c.what << ": and the frame clock asks for nothing";
  }
}

}  // namespace
}  // namespace velka
