#include "comp/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace velka {
namespace {

class Animations : public testing::Test {
 protected:
  void SetUp() override { comp.set_clock([this] { return now; }); }
  void at(double t) {
    now = t;
    comp.tick();
  }
  double now = 100;
  Compositor comp;
};

TEST_F(Animations, KeyFramesInterpolateWithTheirEasing) {
  auto v = comp.create_sprite_visual();
  v->set_opacity(0.2f);
  auto a = comp.create_key_frame_animation(1);
  ASSERT_TRUE(a->insert_key_frame(0.5f, 1.0f).has_value());
  ASSERT_TRUE(a->insert_key_frame(1.0f, 0.0f, Easing::cubic_bezier(0.3f, 0, 0.2f, 1)).has_value());
  a->set_duration_ticks(200 * kTicksPerMs);
  ASSERT_TRUE(v->start_animation("Opacity", a).has_value());
  at(100.05);  // a quarter: halfway from the starting 0.2 to the key 1
  EXPECT_NEAR(v->opacity(), 0.6f, 1e-5);
  at(100.15);  // halfway into the eased second half
  float eased = Easing::cubic_bezier(0.3f, 0, 0.2f, 1).apply(0.5f);
  EXPECT_NEAR(v->opacity(), 1.0f - eased, 1e-5);
  EXPECT_GT(eased, 0.5f);  // this curve is past the middle by then
  at(100.3);
  EXPECT_EQ(v->opacity(), 0.0f);
  EXPECT_FALSE(v->is_animating("Opacity"));
  EXPECT_FALSE(comp.animating());
}

TEST_F(Animations, DelayHoldsTheValueAndIterationsRepeat) {
  auto v = comp.create_container_visual();
  v->set_offset({0, 0, 0});
  auto a = comp.create_key_frame_animation(3);
  ASSERT_TRUE(a->insert_key_frame(0, Vec3{0, 0, 0}).has_value());
  ASSERT_TRUE(a->insert_key_frame(1, Vec3{10, 20, 0}).has_value());
  a->set_duration_ticks(100 * kTicksPerMs);
  a->set_delay_ticks(50 * kTicksPerMs);
  a->set_iteration_count(2);
  ASSERT_TRUE(v->start_animation("Offset", a).has_value());
  at(100.04);
  EXPECT_EQ(v->offset(), (Vec3{0, 0, 0}));
  EXPECT_NEAR(*comp.next_frame_time(), 100.05, 1e-9);  // nothing to draw before the delay ends
  at(100.1);
  EXPECT_NEAR(v->offset().x, 5, 1e-4);
  at(100.175);  // second iteration, a quarter in
  EXPECT_NEAR(v->offset().y, 5, 1e-3);
  at(100.26);
  EXPECT_EQ(v->offset(), (Vec3{10, 20, 0}));
  EXPECT_FALSE(comp.animating());
}

TEST_F(Animations, StepBlinkWakesOnlyAtItsSteps) {
  // The caret's blink: visible for the first half of every 1,060 ms.
  auto caret = comp.create_sprite_visual();
  auto a = comp.create_key_frame_animation(1);
  ASSERT_TRUE(a->insert_key_frame(0, 1.0f).has_value());
  ASSERT_TRUE(a->insert_key_frame(0.5f, 0.0f, Easing::step()).has_value());
  ASSERT_TRUE(a->insert_key_frame(1.0f, 1.0f, Easing::step()).has_value());
  a->set_duration_ticks(1060 * kTicksPerMs);
  a->set_forever(true);
  ASSERT_TRUE(caret->start_animation("Opacity", a).has_value());
  struct Sample {
    double t;
    float opacity;
    double next;
  } samples[] = {{100.0, 1, 100.53}, {100.2, 1, 100.53}, {100.531, 0, 101.06}, {101.0, 0, 101.06},
                 {101.061, 1, 101.59}, {110.7, 1, 111.13}, {111.2, 0, 111.66}};
  for (const Sample& s : samples) {
    at(s.t);
    EXPECT_EQ(caret->opacity(), s.opacity) << s.t;
    ASSERT_TRUE(comp.next_frame_time().has_value());
    EXPECT_NEAR(*comp.next_frame_time(), s.next, 1e-6) << s.t;
  }
  EXPECT_TRUE(comp.animating());
  caret->stop_animation("Opacity");
  EXPECT_FALSE(comp.animating());
}

TEST_F(Animations, ZeroDurationSetsTheValueAtOnce) {
  auto v = comp.create_sprite_visual();
  auto a = comp.create_key_frame_animation(1);
  ASSERT_TRUE(a->insert_key_frame(1, 0.3f).has_value());
  ASSERT_TRUE(v->start_animation("Opacity", a).has_value());
  EXPECT_EQ(v->opacity(), 0.3f);
  EXPECT_FALSE(comp.animating());
}

TEST_F(Animations, ImplicitAnimationEasesEveryAssignmentFromWhereItIs) {
  auto v = comp.create_sprite_visual();
  auto scale = comp.create_key_frame_animation(3);
  ASSERT_TRUE(scale->insert_expression_key_frame(1, "this.FinalValue").has_value());
  scale->set_duration_ticks(80 * kTicksPerMs);
  scale->set_target("Scale");
  auto implicit = std::make_shared<ImplicitAnimationCollection>();
  implicit->insert("Scale", scale);
  v->set_implicit_animations(implicit);
  ASSERT_TRUE(v->set("Scale", Vec3{2, 2, 1}).has_value());
  EXPECT_EQ(v->scale(), (Vec3{1, 1, 1}));  // eases, does not jump
  at(100.04);
  EXPECT_NEAR(v->scale().x, 1.5f, 1e-4);
  ASSERT_TRUE(v->set("Scale", Vec3{1, 1, 1}).has_value());  // retargets from 1.5
  at(100.08);
  EXPECT_NEAR(v->scale().x, 1.25f, 1e-4);
  at(100.2);
  EXPECT_NEAR(v->scale().x, 1.0f, 1e-6);
}

TEST_F(Animations, ComponentAnimationsAndTypeErrors) {
  auto v = comp.create_sprite_visual();
  v->set_offset({1, 2, 3});
  auto x = comp.create_key_frame_animation(1);
  ASSERT_TRUE(x->insert_key_frame(1, 9.0f).has_value());
  x->set_duration_ticks(kTicksPerMs);
  ASSERT_TRUE(v->start_animation("Offset.X", x).has_value());
  at(101);
  EXPECT_EQ(v->offset(), (Vec3{9, 2, 3}));

  EXPECT_FALSE(v->start_animation("Offset", x).has_value());  // a scalar cannot drive a Vector3
  EXPECT_FALSE(v->start_animation("Nonsense", x).has_value());
  EXPECT_FALSE(v->start_animation("Offset.Q", x).has_value());
  EXPECT_FALSE(v->set("Size", 3.0f).has_value());
  EXPECT_FALSE(x->insert_key_frame(1, Vec2{1, 1}).has_value());
  EXPECT_FALSE(x->insert_key_frame(1.5f, 1.0f).has_value());
  EXPECT_FALSE(x->insert_expression_key_frame(1, "this.StartingValue +").has_value());
  // An expression naming what the animation does not have is refused at the start.
  auto bad = comp.create_key_frame_animation(1);
  ASSERT_TRUE(bad->insert_expression_key_frame(1, "this.StartingValue + G").has_value());
  bad->set_duration_ticks(kTicksPerMs);
  EXPECT_FALSE(v->start_animation("Opacity", bad).has_value());
  EXPECT_FALSE(v->is_animating("Opacity"));
  EXPECT_FALSE(comp.create_expression_animation("Vector2(").has_value());
}

TEST_F(Animations, ExpressionsFollowKeyFramesInTheSameFrame) {
  auto w = comp.create_property_set();
  w->insert_scalar("R", 10);
  auto v = comp.create_sprite_visual();
  auto e = comp.create_expression_animation("Vector2(w.R, w.R * 2)");
  ASSERT_TRUE(e.has_value());
  (*e)->set_reference_parameter("w", w);
  ASSERT_TRUE(v->start_animation("Size", *e).has_value());
  auto grow = comp.create_key_frame_animation(1);
  ASSERT_TRUE(grow->insert_key_frame(1, 20.0f).has_value());
  grow->set_duration_ticks(100 * kTicksPerMs);
  ASSERT_TRUE(w->start_animation("R", grow).has_value());
  at(100.05);
  EXPECT_NEAR(v->size().x, 15, 1e-4);
  EXPECT_NEAR(v->size().y, 30, 1e-4);
  at(100.2);
  EXPECT_EQ(v->size(), (Vec2{20, 40}));
  // The binding alone asks for no frames once its input rests.
  EXPECT_FALSE(comp.animating());
}

// An expression is evaluated again only when something it reads changed
// (a dial's bubbles follow the dial at rest while its comets turn), and
// follows every change of what it reads: a referenced object, its own
// target, a parameter.
TEST_F(Animations, AnExpressionIsEvaluatedAgainOnlyWhenWhatItReadsChanged) {
  auto w = comp.create_property_set();
  w->insert_scalar("R", 10);
  auto clock = comp.create_property_set();
  clock->insert_scalar("T", 0);
  auto turn = comp.create_key_frame_animation(1);
  ASSERT_TRUE(turn->insert_key_frame(1, 1.0f).has_value());
  turn->set_duration_ticks(1000 * kTicksPerMs);
  turn->set_forever(true);
  ASSERT_TRUE(clock->start_animation("T", turn).has_value());
  auto comet = comp.create_sprite_visual();
  auto spin = comp.create_expression_animation("clock.T * 2");
  ASSERT_TRUE(spin.has_value());
  (*spin)->set_reference_parameter("clock", clock);
  ASSERT_TRUE(comet->start_animation("RotationAngle", *spin).has_value());
  std::vector<std::shared_ptr<SpriteVisual>> bubbles;
  std::vector<std::shared_ptr<ExpressionAnimation>> follows;
  for (int i = 0; i < 6; ++i) {
    auto b = comp.create_sprite_visual();
    ASSERT_TRUE(b->set("Size", Vec2{4, 4}).has_value());
    auto e = comp.create_expression_animation("Vector3(w.R * k, this.Target.Size.X, 0)");
    ASSERT_TRUE(e.has_value());
    (*e)->set_reference_parameter("w", w);
    (*e)->set_scalar_parameter("k", static_cast<float>(i));
    ASSERT_TRUE(b->start_animation("Offset", *e).has_value());
    bubbles.push_back(b);
    follows.push_back(*e);
  }
  at(100.01);
  const uint64_t first = comp.expressions_evaluated();
  for (int n = 2; n <= 31; ++n) at(100 + n / 100.0);
  EXPECT_EQ(comp.expressions_evaluated() - first, 30u) << "the comet's turn each frame, the bubbles never";
  EXPECT_NEAR(comet->rotation_angle(), 0.62f, 1e-4);

  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> followed;
  } cases[] = {
      {"what it references", [&] { w->insert_scalar("R", 12); },
       [&] { return bubbles[5]->offset().x == 60 && bubbles[1]->offset().x == 12; }},
      {"its own target", [&] { (void)bubbles[2]->set("Size", Vec2{9, 9}); },
       [&] { return bubbles[2]->offset().y == 9 && bubbles[2]->offset().x == 24; }},
      {"a parameter", [&] { follows[3]->set_scalar_parameter("k", 10); },
       [&] { return bubbles[3]->offset().x == 120; }},
  };
  for (const Case& c : cases) {
    c.change();
    at(now + 0.01);
    EXPECT_TRUE(c.followed()) << c.what;
  }
}

// An outline that changes its size or place (a card whose height springs,
// its shadows, the clip of what it holds) asks for a frame once its edge
// has moved half a pixel where it is drawn largest, as a turn does, not at
// every display interval: a spring's tail, moving a few hundredths of a
// pixel a frame, asks for a frame at its end. What cannot be measured (an
// outline drawn in more than two places, a trim) asks for every interval.
TEST_F(Animations, AnOutlineAsksForAFrameEachHalfPixelItsEdgeMoves) {
  struct Case {
    const char* what;
    const char* property;
    float shape_scale;  // the shape that draws it
    float clip_scale;   // a visual whose clip it is as well; 0: none
    int shapes;         // shapes drawing it
    double fps;
  } cases[] = {
      {"its height at 6 px a second", "Size", 1, 0, 1, 12},
      {"its place at 6 px a second", "Offset", 1, 0, 1, 12},
      {"drawn at twice the size", "Size", 2, 0, 1, 24},
      {"the clip of a visual twice the size", "Size", 1, 2, 1, 24},
      {"in three places: every interval", "Size", 1, 2, 2, 60},
      {"trimmed: every interval", "TrimEnd", 1, 0, 1, 60},
  };
  for (const Case& c : cases) {
    Compositor comp;
    double t = 100;
    comp.set_clock([&t] { return t; });
    auto root = comp.create_container_visual();
    comp.set_root(root);
    auto card = comp.create_shape_visual();
    card->set_size({400, 400});
    ASSERT_TRUE(root->children().insert_at_top(card).has_value());
    auto g = comp.create_rounded_rectangle_geometry();
    ASSERT_TRUE(g->set("Size", Vec2{200, 100}).has_value());
    ASSERT_TRUE(g->set("CornerRadius", Vec2{12, 12}).has_value());
    for (int n = 0; n < c.shapes; ++n) {
      auto shape = comp.create_sprite_shape(g);
      shape->fill_brush = comp.create_color_brush({0, 0, 0, 1});
      ASSERT_TRUE(shape->set("Scale", Vec2{c.shape_scale, c.shape_scale}).has_value());
      card->shapes.push_back(shape);
    }
    if (c.clip_scale > 0) {
      auto held = comp.create_sprite_visual();
      held->brush = comp.create_color_brush({1, 1, 1, 1});
      held->set_size({400, 400});
      ASSERT_TRUE(held->set("Scale", Vec3{c.clip_scale, c.clip_scale, 1}).has_value());
      held->clip = comp.create_geometric_clip(g);
      ASSERT_TRUE(root->children().insert_at_top(held).has_value());
    }
    const bool trim = std::string_view(c.property) == "TrimEnd";
    auto a = comp.create_key_frame_animation(trim ? 1 : 2);
    const Vec2 to = std::string_view(c.property) == "Offset" ? Vec2{0, 60} : Vec2{200, 160};
    ASSERT_TRUE((trim ? a->insert_key_frame(1, 0.5f) : a->insert_key_frame(1, to)).has_value());
    a->set_duration_ticks(10'000 * kTicksPerMs);  // 60 px in 10 s
    ASSERT_TRUE(g->start_animation(c.property, a).has_value());
    // Frames as the frame clock draws them: when due, a display interval
    // after the last at the soonest.
    int frames = 0;
    for (const double end = t + 4; t < end; ++frames) {
      comp.tick();
      const auto due = comp.frame_due();
      ASSERT_TRUE(due.has_value()) << c.what;
      t = std::max(*due, t + 1.0 / 60);
    }
    // On the display's beat: a whole number of its intervals apart.
    const double want = 60 / std::ceil(60 / c.fps - 0.05);
    EXPECT_NEAR(frames / 4.0, want, want * 0.1 + 0.5) << c.what;
  }
}

TEST(VisualCollection, InsertsWhereAskedAndRefusesSecondParents) {
  Compositor comp;
  auto root = comp.create_container_visual();
  auto a = comp.create_sprite_visual(), b = comp.create_sprite_visual(), c = comp.create_sprite_visual(),
       d = comp.create_sprite_visual();
  ASSERT_TRUE(root->children().insert_at_top(a).has_value());
  ASSERT_TRUE(root->children().insert_at_bottom(b).has_value());
  ASSERT_TRUE(root->children().insert_above(c, *b).has_value());
  ASSERT_TRUE(root->children().insert_below(d, *a).has_value());
  std::vector<Visual*> order;
  for (auto& v : root->children().items()) order.push_back(v.get());
  EXPECT_EQ(order, (std::vector<Visual*>{b.get(), c.get(), d.get(), a.get()}));
  EXPECT_EQ(a->parent(), root.get());

  auto other = comp.create_container_visual();
  EXPECT_FALSE(other->children().insert_at_top(a).has_value());
  EXPECT_FALSE(other->children().insert_above(comp.create_sprite_visual(), *a).has_value());
  EXPECT_FALSE(a->children().insert_at_top(root).has_value());  // no cycles
  root->children().remove(*a);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_TRUE(other->children().insert_at_top(a).has_value());
  root.reset();  // children outlive their parent without a dangling parent
  EXPECT_EQ(b->parent(), nullptr);
}

TEST(Easing, CubicBezierEndsAndLinearCase) {
  Easing lin = Easing::cubic_bezier(0.25f, 0.25f, 0.75f, 0.75f);
  for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(lin.apply(t), t, 1e-5);
  Easing pop = Easing::cubic_bezier(0.3f, 0, 0.2f, 1);
  EXPECT_EQ(pop.apply(0), 0);
  EXPECT_EQ(pop.apply(1), 1);
  EXPECT_EQ(pop.apply(std::nanf("")), 0);
  EXPECT_EQ(Easing::step().apply(0.99f), 0);
  EXPECT_EQ(Easing::step(4).apply(0.5f), 0.5f);
}

}  // namespace
}  // namespace velka
