// What the compositor's lines, arcs, gradients, moving outlines, turns in
// degrees and perspective depth come to in a frame's drawing list.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "comp/display_list.h"
#include "comp/geometry_source.h"

namespace velka {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Holds one compositor, a 400 by 300 root visual and a clock that tests move by hand. A test hangs
// visuals under the root, changes `now` where time matters, and reads the outcome through items()
// or from the animated objects.
struct Frame : testing::Test {
  Compositor comp;
  double now = 0;
  // Made by comp, so it must stay declared after it: members are initialised in declaration order.
  std::shared_ptr<ContainerVisual> root = comp.create_container_visual();
  Frame() {
    // The clock reads `now` through `this`, so assigning `now` is enough to move time; tests then
    // tick to have it applied.
    comp.set_clock([this] { return now; });
    root->set_size({400, 300});
  }
  // Ticks before building the list, then keeps only fills and strokes, in list order. Dropping the
  // other kinds lets tests count and index drawn shapes without regard to them.
  std::vector<DisplayItem> items() {
    comp.tick();
    std::vector<DisplayItem> out;
    // The list is a temporary, but the loop binds to its member directly, which keeps the whole
    // object alive until the loop ends. Its items can therefore be moved out.
    for (DisplayItem& i : build_display_list(*root, 400, 300).items)
      if (i.kind == DisplayItem::Kind::Fill || i.kind == DisplayItem::Kind::Stroke) out.push_back(std::move(i));
    return out;
  }
  // Puts a shape with a white stroke 2 thick under the root and returns it, so that a test can
  // still change its caps or brush. The geometry stays shared with the caller, whose later trims
  // show in the next items().
  std::shared_ptr<CompositionSpriteShape> stroked_shape(std::shared_ptr<CompositionGeometry> g) {
    auto v = comp.create_shape_visual();
    v->set_relative_size({1, 1});
    auto s = comp.create_sprite_shape(std::move(g));
    s->stroke_brush = comp.create_color_brush({1, 1, 1, 1});
    (void)s->set("StrokeThickness", 2.0f);
    v->shapes.push_back(s);
    (void)root->children().insert_at_top(v);
    return s;
  }
};

TEST_F(Frame, TrimmedEllipseIsAnOpenArcAndWholeOneACircle) {
  auto e = comp.create_ellipse_geometry();
  (void)e->set("Center", Vec2{100, 100});
  (void)e->set("Radius", Vec2{50, 50});
  auto shape = stroked_shape(e);
  shape->stroke_start_cap = shape->stroke_end_cap = CapStyle::Round;
  // Untrimmed, the geometry stays an ellipse; only a trim turns it into a path with ends for the
  // caps to sit on.
  EXPECT_EQ(items().at(0).geometry.kind, Geometry::Kind::Ellipse);

  // The last quarter: from twelve o'clock (0.75 of a turn from three
  // o'clock, clockwise on the screen) back to three o'clock.
  (void)e->set("TrimStart", 0.75f);
  auto arc = items();
  ASSERT_EQ(arc.size(), 1u);
  ASSERT_EQ(arc[0].geometry.kind, Geometry::Kind::Path);
  // This refers into `arc`, so `arc` must outlive it; items() returns a fresh vector on each call.
  const PathFigure& f = arc[0].geometry.path.figures.at(0);
  EXPECT_FALSE(f.closed);
  EXPECT_NEAR(f.start.x, 100, 1e-3);
  EXPECT_NEAR(f.start.y, 50, 1e-3);
  EXPECT_NEAR(f.segments.back().to.x, 150, 1e-3);
  EXPECT_NEAR(f.segments.back().to.y, 100, 1e-3);
  ASSERT_TRUE(arc[0].stroke_style.has_value());
  EXPECT_EQ(arc[0].stroke_style->end_cap, CapStyle::Round);
  // Nothing left: nothing drawn.
  (void)e->set("TrimEnd", 0.5f);
  // The end at 0.5 now lies before the start at 0.75. Such a range counts as empty and does not
  // wrap round through the full turn.
  EXPECT_TRUE(items().empty());
}

TEST_F(Frame, LineGrowsWithItsTrimEnd) {
  auto line = comp.create_line_geometry();
  (void)line->set("Start", Vec2{10, 10});
  (void)line->set("End", Vec2{110, 10});
  stroked_shape(line);
  (void)line->set("TrimEnd", 0.25f);
  auto drawn = items();
  ASSERT_EQ(drawn.size(), 1u);
  const PathFigure& f = drawn[0].geometry.path.figures.at(0);
  EXPECT_EQ(f.start, (Point{10, 10}));
  // The line is 100 long, so a quarter of it ends at 10 + 0.25 * 100 = 35.
  EXPECT_EQ(f.segments.at(0).to, (Point{35, 10}));
  (void)line->set("TrimEnd", 0.0f);
  EXPECT_TRUE(items().empty());
}

TEST_F(Frame, GradientsMapToWhatTheyPaint) {
  // A radial glow on a sprite: relative to the sprite's size.
  auto glow = comp.create_sprite_visual();
  glow->set_size({80, 40});
  auto radial = comp.create_radial_gradient_brush();
  radial->stops = {{0, {1, 0, 0, 1}}, {1, {1, 0, 0, 0}}};
  glow->brush = radial;
  (void)root->children().insert_at_top(glow);
  // An absolute linear gradient on a line.
  auto line = comp.create_line_geometry();
  (void)line->set("Start", Vec2{0, 0});
  (void)line->set("End", Vec2{50, 0});
  auto shape = stroked_shape(line);
  auto linear = comp.create_linear_gradient_brush();
  // The end point is then taken as it stands, so 50 stays 50 in the drawn brush.
  linear->absolute = true;
  (void)linear->set("StartPoint", Vec2{0, 0});
  (void)linear->set("EndPoint", Vec2{50, 0});
  linear->stops = {{0, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}};
  shape->stroke_brush = linear;

  auto drawn = items();
  ASSERT_EQ(drawn.size(), 2u);
  // The sprite went in first and the line on top of it, so the sprite comes first in the list.
  // With no centre or radius set, the glow sits in the middle of the 80 by 40 sprite and reaches
  // its edges: centre (40, 20), radii 40 and 20.
  EXPECT_EQ(drawn[0].brush.kind, Brush::Kind::Radial);
  EXPECT_EQ(drawn[0].brush.centre, (Point{40, 20}));
  EXPECT_EQ(drawn[0].brush.rx, 40);
  EXPECT_EQ(drawn[0].brush.ry, 20);
  EXPECT_EQ(drawn[1].brush.kind, Brush::Kind::Linear);
  EXPECT_EQ(drawn[1].brush.end, (Point{50, 0}));

  // Fully transparent stops draw nothing.
  radial->stops = {{0, {1, 0, 0, 0}}};
  // The one item left is the line's stroke.
  EXPECT_EQ(items().size(), 1u);
}

TEST_F(Frame, PathKeyFramesBlendPointByPoint) {
  auto from = comp_path_from_geometry(1, false, {{{{0, {10, 0}, {}, {}}}, {0, 0}, false}});
  auto to = comp_path_from_geometry(1, false, {{{{0, {30, 20}, {}, {}}}, {0, 10}, false}});
  auto odd = comp_path_from_geometry(1, false, {});  // another shape: shown as it is
  auto g = comp.create_path_geometry(from);
  auto a = comp.create_path_key_frame_animation();
  ASSERT_TRUE(a->insert_key_frame(0, from));
  ASSERT_TRUE(a->insert_key_frame(0.5f, to));
  ASSERT_TRUE(a->insert_key_frame(1, odd));
  // One second long, so `now` can be read directly as progress through the key frames.
  a->set_duration_ticks(static_cast<int64_t>(kTicksPerSec));
  ASSERT_TRUE(g->start_path_animation(a));
  now = 0.25;
  comp.tick();
  const Path mid = g->geometry().path;
  // Progress 0.25 is halfway between the keys at 0 and 0.5, so the start's y goes from 0 to 5 of
  // 10, and the segment's end x from 10 to 20 of 30.
  EXPECT_NEAR(mid.figures.at(0).start.y, 5, 1e-4);
  EXPECT_NEAR(mid.figures.at(0).segments.at(0).to.x, 20, 1e-4);
  now = 0.75;
  comp.tick();
  // Between the second key and the figureless third there are no matching points to blend, so the
  // second key's path holds until the third is reached.
  EXPECT_NEAR(g->geometry().path.figures.at(0).segments.at(0).to.x, 30, 1e-4);
  now = 2;
  comp.tick();
  EXPECT_TRUE(g->geometry().path.figures.empty());  // the last key stays
  EXPECT_FALSE(comp.animating());
  // Key positions beyond 1 are refused.
  EXPECT_FALSE(a->insert_key_frame(1.5f, to));
}

TEST_F(Frame, TurnsInDegreesRunInDegrees) {
  auto v = comp.create_sprite_visual();
  auto a = comp.create_key_frame_animation(1);
  ASSERT_TRUE(a->insert_expression_key_frame(0, "this.StartingValue"));
  ASSERT_TRUE(a->insert_expression_key_frame(1, "this.StartingValue + 360"));
  a->set_duration_ticks(static_cast<int64_t>(4 * kTicksPerSec));
  a->set_forever(true);
  // Must come before the start: both key frames build on the starting value, which makes the
  // animation run from 30 to 390.
  ASSERT_TRUE(v->set("RotationAngleInDegrees", 30.0f));
  ASSERT_TRUE(v->start_animation("RotationAngleInDegrees", a));
  now = 1;
  comp.tick();
  // One second of four is a quarter of the turn: 30 + 360 / 4 = 120 degrees. The same angle reads
  // as radians through rotation_angle().
  EXPECT_NEAR(v->get("RotationAngleInDegrees")->scalar(), 120, 1e-3);
  EXPECT_NEAR(v->rotation_angle(), 120 * kPi / 180, 1e-5);
  // A follower bound by expression turns with it, in the same unit.
  auto follower = comp.create_sprite_visual();
  auto e = comp.create_expression_animation("s.RotationAngleInDegrees");
  ASSERT_TRUE(e);
  (*e)->set_reference_parameter("s", v);
  ASSERT_TRUE(follower->start_animation("RotationAngleInDegrees", *e));
  now = 2;
  comp.tick();
  // Comparing radians on both sides would expose a follower that took the degrees for radians.
  EXPECT_NEAR(follower->rotation_angle(), v->rotation_angle(), 1e-5);
  EXPECT_NEAR(v->get("RotationAngleInDegrees")->scalar(), 210, 1e-3);
}

TEST_F(Frame, PerspectiveShrinksDeeperPlanesTowardsTheVanishingPoint) {
  // Depth vanishes towards (200, 120) at a distance of 420 pixels.
  auto field = comp.create_container_visual();
  field->set_size({400, 300});
  field->transform_matrix = kIdentity4x4;
  // A point is a row vector here, so these entries add z * M31 to x, z * M32 to y and z * M34 to
  // w, and x and y are then divided by w.
  field->transform_matrix[8] = -0.5f * 400 / 420;   // M31
  field->transform_matrix[9] = -0.4f * 300 / 420;   // M32
  field->transform_matrix[11] = -1.0f / 420;        // M34
  (void)root->children().insert_at_top(field);
  // Adds a 40 by 100 card whose top-left corner is at (0, 200), on a plane of its own at depth z.
  auto row = [&](float z) {
    auto v = comp.create_shape_visual();
    v->set_relative_size({1, 1});
    v->set_offset({0, 0, z});
    auto g = comp.create_rounded_rectangle_geometry();
    (void)g->set("Offset", Vec2{0, 200});
    (void)g->set("Size", Vec2{40, 100});
    auto s = comp.create_sprite_shape(g);
    s->fill_brush = comp.create_color_brush({1, 1, 1, 1});
    v->shapes.push_back(s);
    (void)field->children().insert_at_top(v);
  };
  row(0);
  row(-420);  // twice as far: half the size, halfway to the vanishing point
  auto drawn = items();
  ASSERT_EQ(drawn.size(), 2u);
  // Where the card's top-left corner lands, wherever the item keeps its offset.
  auto corner = [](const DisplayItem& i) { return i.transform.apply({i.geometry.rect.x, i.geometry.rect.y}); };
  // The cards come in insertion order, so the deeper one is second.
  const Point near0 = corner(drawn[0]), far0 = corner(drawn[1]);
  EXPECT_NEAR(near0.x, 0, 1e-3);
  EXPECT_NEAR(near0.y, 200, 1e-3);
  EXPECT_NEAR(drawn[1].transform.m11, 0.5f, 1e-5);
  // At z = -420, w is 1 + 1 = 2. So x is (0 + 200) / 2 = 100 and y is (200 + 120) / 2 = 160, while
  // the scale halves to 0.5.
  EXPECT_NEAR(far0.x, 100, 1e-2);
  EXPECT_NEAR(far0.y, 160, 1e-2);
}

}  // namespace
}  // namespace velka
