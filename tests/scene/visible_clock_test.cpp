// The frame clock follows what a frame shows: how often frames come for
// movements of different speeds, that hidden movements ask for none, and
// that a change between frames asks for one.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "clocked_scene.h"
#include "scene/fades.h"
#include "scene/layers.h"
#include "scene/ring.h"
#include "comp/scene_frame.h"
#include "comp/picture.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class VisibleClock : public ClockedScene {
 protected:
  void SetUp() override { make(1.0f, 100); }

  // Frames drawn over `seconds` as the window's frame timer draws them.
  int run(double seconds) {
    const double end = now + seconds;
    std::optional<uint32_t> delay = 0;
    int n = 0;
    while (delay && now + *delay / 1000.0 <= end) {
      now += *delay / 1000.0;
      const bool moving = scene.compositor->frame_expected();
      canvas.reset();
      frames.draw(canvas, frames.prepare(scene, 640, 520));
      ++n;
      delay = comp_after_frame_delay_ms(scene, moving);
    }
    now = end;
    return n;
  }

  // A sprite showing a ring of radius r drawn on a side x side surface,
  // in the tree and turning about its centre.
  std::shared_ptr<SpriteVisual> turning_ring(float side, float r, uint64_t period_ms) {
    Compositor& c = *scene.compositor;
    auto surface = c.create_drawing_surface(static_cast<uint32_t>(side), static_cast<uint32_t>(side));
    PictureRecorder rec(*scene.text);
    // Drawn as the ring painter draws it: short chords round the circle.
    for (int i = 0; i < 96; ++i) {
      const float a0 = 2 * kPi * static_cast<float>(i) / 96, a1 = 2 * kPi * static_cast<float>(i + 1) / 96;
      rec.draw_line({side / 2 + r * std::sin(a0), side / 2 - r * std::cos(a0)},
                    {side / 2 + r * std::sin(a1), side / 2 - r * std::cos(a1)}, Brush(Rgba{1, 0.5f, 0, 1}), 1.3f,
                    nullptr);
    }
    surface->set_picture(rec.finish(), 1);
    auto sprite = c.create_sprite_visual();
    sprite->brush = c.create_surface_brush(surface);
    sprite->set_size({side, side});
    (void)sprite->set("CenterPoint", Vec3{side / 2, side / 2, 0});
    EXPECT_TRUE(scene.layer_root->children().insert_at_top(sprite).has_value());
    EXPECT_TRUE(comp_spin_visual(c, *sprite, period_ms, 360, true).has_value());
    return sprite;
  }

  SceneFrames frames;
  RecordingCanvas canvas;
};

TEST_F(VisibleClock, SlowTurnsDrawAsOftenAsTheirPixelsMove) {
  // Frames a second: the drawn radius times the turn's speed over half a
  // pixel, on the display's beat (a whole number of its intervals apart),
  // never more than the display rate.
  struct Case {
    const char* what;
    float side, radius;
    uint64_t period_ms;
    float scale;
    double fps;
  } cases[] = {
      {"the colour ring", 46, 15.2f, 5200, 1, 2 * kPi * 15.85 / 5.2 / 0.5},
      {"a 30 s ornament", 46, 15.2f, 30000, 1, 2 * kPi * 15.85 / 30 / 0.5},
      {"the ring at twice the scale", 46, 15.2f, 5200, 2, 2 * 2 * kPi * 15.85 / 5.2 / 0.5},
      {"a fast turn: the display rate", 200, 90, 2000, 1, 600},
  };
  for (const Case& c : cases) {
    SetUp();
    frames = {};
    ASSERT_TRUE(scene.root->set("Scale", Vec3{c.scale, c.scale, 1}));
    turning_ring(c.side, c.radius, c.period_ms);
    const double want = 60 / std::ceil(60 / c.fps - 0.05);
    const double fps = run(10) / 10.0;
    EXPECT_NEAR(fps, want, want * 0.15 + 0.3) << c.what;
  }
}

// A figure in a shape visual the size of the window (the dial's turning
// ornament) asks for frames as its own pixels move, not the window's corner.
TEST_F(VisibleClock, AFigureTurnsAsOftenAsItsOwnPixelsMove) {
  Compositor& c = *scene.compositor;
  auto v = c.create_shape_visual();
  v->set_relative_size({1, 1});
  const Point centre{200, 150};
  auto line = c.create_line_geometry();
  ASSERT_TRUE(line->set("Start", Vec2{centre.x - 15.2f, centre.y}));
  ASSERT_TRUE(line->set("End", Vec2{centre.x + 15.2f, centre.y}));
  auto stroke = c.create_sprite_shape(line);
  stroke->stroke_brush = c.create_color_brush({1, 0.6f, 0.2f, 0.4f});
  ASSERT_TRUE(stroke->set("StrokeThickness", 1.3f));
  v->shapes.push_back(stroke);
  ASSERT_TRUE(v->set("CenterPoint", Vec3{centre.x, centre.y, 0}));
  ASSERT_TRUE(scene.layer_root->children().insert_at_top(v).has_value());
  ASSERT_TRUE(comp_spin_visual(c, *v, 30000, 360, true).has_value());
  const double want = 60 / std::ceil(60 / (2 * kPi * 15.85 / 30 / 0.5) - 0.05);
  const double fps = run(10) / 10.0;
  EXPECT_NEAR(fps, want, want * 0.15 + 0.3);
}

// A clock that only expressions read moves what the frame clock cannot
// measure: it asks for every display frame unless its owner gives it a
// beat, and then for a frame on each beat.
TEST_F(VisibleClock, AClockReadByExpressionsAsksForItsBeat) {
  struct Case {
    const char* what;
    double beat;
    double fps;
  } cases[] = {
      {"no beat: the display rate", 0, 60},
      {"30 a second", 1.0 / 30, 30},
      {"40 a second", 1.0 / 40, 40},
  };
  for (const Case& k : cases) {
    SetUp();
    frames = {};
    Compositor& c = *scene.compositor;
    auto clock = c.create_property_set();
    clock->insert_scalar("T", 0.0f);
    auto turn = c.create_key_frame_animation(1);
    ASSERT_TRUE(turn->insert_key_frame(0, 0.0f).has_value());
    ASSERT_TRUE(turn->insert_key_frame(1, 6.2831855f).has_value());
    turn->set_duration_ticks(7000 * kTicksPerMs);
    turn->set_forever(true);
    turn->set_frame_interval(k.beat);
    ASSERT_TRUE(clock->start_animation("T", turn).has_value());
    auto sprite = c.create_sprite_visual();
    sprite->brush = c.create_color_brush({1, 1, 1, 1});
    sprite->set_size({40, 4});
    ASSERT_TRUE(scene.layer_root->children().insert_at_top(sprite).has_value());
    auto e = c.create_expression_animation("c.T * 2");
    ASSERT_TRUE(e.has_value());
    (*e)->set_reference_parameter("c", clock);
    ASSERT_TRUE(sprite->start_animation("RotationAngle", *e).has_value());
    const double fps = run(5) / 5.0;
    EXPECT_NEAR(fps, k.fps, k.fps * 0.05) << k.what;
  }
}

TEST_F(VisibleClock, HiddenMovementsAskForNoFrame) {
  struct Case {
    const char* what;
    void (*hide)(IslandScene&, ContainerVisual& holder);
  } cases[] = {
      {"under a transparent parent", [](IslandScene&, ContainerVisual& h) { h.set_opacity(0); }},
      {"under a hidden parent", [](IslandScene&, ContainerVisual& h) { h.set_visible(false); }},
      {"out of the tree", [](IslandScene& s, ContainerVisual& h) { s.layer_root->children().remove(h); }},
  };
  for (const Case& c : cases) {
    SetUp();
    auto holder = scene.compositor->create_container_visual();
    ASSERT_TRUE(scene.layer_root->children().insert_at_top(holder).has_value());
    auto sprite = scene.compositor->create_sprite_visual();
    sprite->brush = scene.compositor->create_color_brush({1, 1, 1, 1});
    sprite->set_size({40, 40});
    ASSERT_TRUE(holder->children().insert_at_top(sprite).has_value());
    ASSERT_TRUE(comp_spin_visual(*scene.compositor, *sprite, 1000, 360, true).has_value());
    ASSERT_TRUE(scene.compositor->next_frame_time().has_value()) << c.what << ": shown, it moves";
    c.hide(scene, *holder);
    EXPECT_EQ(scene.compositor->next_frame_time(), std::nullopt) << c.what;
    EXPECT_EQ(run(5), 1) << c.what << ": the frame that hides it, then none";
  }

  // A fade that brings a transparent visual back counts.
  SetUp();
  auto sprite = scene.compositor->create_sprite_visual();
  sprite->set_size({40, 40});
  ASSERT_TRUE(scene.layer_root->children().insert_at_top(sprite).has_value());
  ASSERT_TRUE(comp_fade_in(*scene.compositor, false, *sprite).has_value());
  ASSERT_TRUE(scene.compositor->next_frame_time().has_value());
}

TEST_F(VisibleClock, TheCaretDrawsAtItsStepsOnly) {
  ASSERT_TRUE(comp_blink_caret(scene, RectF{20, 20, 2, 16}, false).has_value());
  // The first frame, then two changes every 1,060 ms.
  EXPECT_EQ(run(5.0), 1 + 9);
}

TEST_F(VisibleClock, ASweptLayerStopsMoving) {
  auto sprite = turning_ring(46, 15, 5200);
  ASSERT_TRUE(comp_fade_out_and_retire(scene, sprite).has_value());
  ASSERT_TRUE(comp_sweep_retired(scene).has_value());
  EXPECT_FALSE(sprite->any_animation());
  EXPECT_EQ(scene.compositor->next_frame_time(), std::nullopt);
}

TEST_F(VisibleClock, AChangeBetweenFramesAsksForOneFrame) {
  int asked = 0;
  scene.compositor->set_change_hook([&] { ++asked; });
  scene.caret->set_opacity(1);
  scene.backdrop->set_opacity(0.5f);
  EXPECT_EQ(asked, 1) << "once until the frame is drawn";
  at(now + 0.016);
  auto fade = scene.compositor->create_key_frame_animation(1);
  ASSERT_TRUE(fade->insert_key_frame(1, 0.0f).has_value());
  fade->set_duration_ticks(100 * kTicksPerMs);
  ASSERT_TRUE(scene.caret->start_animation("Opacity", fade).has_value());
  EXPECT_EQ(asked, 2) << "an animation that starts asks too";
  at(now + 0.05);  // the frame clock's own writes ask for nothing
  at(now + 0.05);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace velka
