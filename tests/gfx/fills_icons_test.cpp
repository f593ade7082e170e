#include <gtest/gtest.h>

#include "gfx/fills.h"
#include "gfx/icons.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

TEST(FillPolygon, NeedsThreePointsAndFillsAlternate) {
  const Point pts[] = {{0, 0}, {10, 0}, {0, 10}};
  RecordingCanvas two;
  fill_polygon(two, std::span(pts).first(2), {});
  EXPECT_TRUE(two.ops().empty());
  RecordingCanvas c;
  fill_polygon(c, pts, {1, 0, 0, 1});
  ASSERT_EQ(c.ops().size(), 1u);
  const Geometry& g = c.ops()[0].shape;
  EXPECT_EQ(g.kind, Geometry::Kind::Path);
  EXPECT_EQ(g.fill_mode, FillMode::Alternate);
  ASSERT_EQ(g.path.figures.size(), 1u);
  EXPECT_TRUE(g.path.figures[0].filled);
  EXPECT_TRUE(g.path.figures[0].closed);
  EXPECT_EQ(g.path.figures[0].segments.size(), 2u);
}

TEST(FillRadialGlow, FadesToClearAtTheRim) {
  RecordingCanvas c;
  fill_radial_glow(c, {5, 6}, 10, {1, 1, 1, 0.5f});
  const DrawOp& op = c.ops().at(0);
  EXPECT_EQ(op.kind, DrawOp::Kind::FillEllipse);
  EXPECT_EQ(op.brush.kind, Brush::Kind::Radial);
  EXPECT_EQ(op.brush.centre, (Point{5, 6}));
  EXPECT_FLOAT_EQ(op.brush.rx, 10);
  ASSERT_EQ(op.brush.stops.size(), 3u);
  EXPECT_FLOAT_EQ(op.brush.stops[0].colour.a, 0.5f);
  EXPECT_FLOAT_EQ(op.brush.stops[1].position, 0.45f);
  EXPECT_FLOAT_EQ(op.brush.stops[1].colour.a, 0.225f);
  EXPECT_FLOAT_EQ(op.brush.stops[2].colour.a, 0);
}

TEST(FillRotatedEllipse, RotatesAboutTheCentreAndRestores) {
  RecordingCanvas c;
  const Matrix before = Matrix::translation(3, 4);
  c.set_transform(before);
  fill_rotated_ellipse(c, {10, 20}, 8, 2, 0.25f, {});
  EXPECT_EQ(c.transform(), before);
  const DrawOp& op = c.ops().at(0);
  // A quarter turn makes the wide ellipse upright: its end (18, 20) goes to
  // (10, 28), then the old transform moves it by (3, 4).
  Point end = op.transform.apply({18, 20});
  EXPECT_NEAR(end.x, 13, 1e-4);
  EXPECT_NEAR(end.y, 32, 1e-4);
  Point centre = op.transform.apply({10, 20});
  EXPECT_NEAR(centre.x, 13, 1e-4);
  EXPECT_NEAR(centre.y, 24, 1e-4);
}

TEST(FillVignette, BlackStopsFromSixtyPerCent) {
  RecordingCanvas c;
  fill_vignette(c, {0, 0, 100, 200}, 0.3f);
  const DrawOp& op = c.ops().at(0);
  EXPECT_EQ(op.kind, DrawOp::Kind::FillRect);
  EXPECT_EQ(op.brush.centre, (Point{55, 90}));
  EXPECT_FLOAT_EQ(op.brush.rx, 72);
  EXPECT_FLOAT_EQ(op.brush.ry, 230);
  ASSERT_EQ(op.brush.stops.size(), 3u);
  EXPECT_EQ(op.brush.stops[1].colour, (Rgba{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(op.brush.stops[1].position, 0.6f);
  EXPECT_EQ(op.brush.stops[2].colour, (Rgba{0, 0, 0, 0.3f}));
}

TEST(MakeGradientStops, NeedsTwoStops) {
  const GradientStop stops[] = {{0, {}}, {1, {1, 1, 1, 1}}};
  EXPECT_FALSE(make_gradient_stops(std::span(stops).first(1)));
  EXPECT_EQ(make_gradient_stops(stops)->size(), 2u);
  RecordingCanvas c;
  fill_rect_gradient(c, {0, 0, 10, 10}, {0, -5}, {0, 15}, std::span(stops).first(1));
  EXPECT_TRUE(c.ops().empty());
  fill_rect_gradient(c, {0, 0, 10, 10}, {0, -5}, {0, 15}, stops);
  EXPECT_EQ(c.ops().at(0).brush.start, (Point{0, -5}));
}

TEST(IconStroke, WidthHasALowerLimitAndTheHaloIsWider) {
  EXPECT_FLOAT_EQ(icon_stroke_width(4), 1.1f);
  EXPECT_FLOAT_EQ(icon_stroke_width(10), 1.7f);
  RecordingCanvas c;
  draw_icon(c, IconKind::Search, {0, 0}, 10, {1, 1, 1, 0.5f});
  // circle halo, circle, line halo, line
  ASSERT_EQ(c.ops().size(), 4u);
  EXPECT_NEAR(c.ops()[0].stroke_width, 4.42f, 1e-5);
  EXPECT_FLOAT_EQ(c.ops()[0].brush.colour.a, 0.11f);
  EXPECT_FLOAT_EQ(c.ops()[1].stroke_width, 1.7f);
  EXPECT_FLOAT_EQ(c.ops()[1].brush.colour.a, 0.5f);
  EXPECT_FALSE(c.ops()[0].stroke_style.has_value());  // outlines have no stroke style
  EXPECT_EQ(c.ops()[2].stroke_style, round_stroke());
}

TEST(Icons, PolylinesDrawEveryHaloSegmentFirst) {
  RecordingCanvas c;
  draw_icon(c, IconKind::Skill, {0, 0}, 10, {1, 1, 1, 1});  // one 7-point polyline
  ASSERT_EQ(c.ops().size(), 12u);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c.ops()[i].brush.colour.a, 0.22f);
  for (int i = 6; i < 12; ++i) EXPECT_FLOAT_EQ(c.ops()[i].brush.colour.a, 1.0f);
  EXPECT_EQ(c.ops()[0].p0, (Point{1.5f, -8.8f}));
}

TEST(Icons, DotsAreFilledWithoutHaloAndThinkIsTheBurst) {
  RecordingCanvas ask;
  draw_icon(ask, IconKind::Ask, {0, 0}, 10, {1, 1, 1, 1});
  auto dots = ask.ops_of(DrawOp::Kind::FillEllipse);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_FLOAT_EQ(dots[0]->brush.colour.a, 1.0f);
  auto arcs = ask.ops_of(DrawOp::Kind::DrawGeometry);
  ASSERT_EQ(arcs.size(), 2u);  // halo, then line
  EXPECT_TRUE(arcs[1]->shape.path.figures[0].segments[0].large_arc);

  RecordingCanvas agent;
  draw_icon(agent, IconKind::Agent, {0, 0}, 10, {1, 1, 1, 1});
  EXPECT_EQ(agent.ops_of(DrawOp::Kind::FillEllipse).size(), 3u);

  RecordingCanvas think;
  draw_icon(think, IconKind::Think, {0, 0}, 10, {1, 1, 1, 1});
  ASSERT_EQ(think.ops().size(), 10u);
  for (const DrawOp& op : think.ops()) EXPECT_FLOAT_EQ(op.brush.colour.a, 1.0f);
}

TEST(Icons, WebMeridiansBulgeOutwards) {
  RecordingCanvas c;
  draw_icon(c, IconKind::Web, {0, 0}, 1, {1, 1, 1, 1});
  auto arcs = c.ops_of(DrawOp::Kind::DrawGeometry);
  ASSERT_EQ(arcs.size(), 4u);
  // The first meridian passes (0.3, 0) at a quarter turn about (-0.95, 0).
  const PathFigure& f = arcs[1]->shape.path.figures[0];
  EXPECT_NEAR(f.start.x, -0.95f + 1.25f * std::sin(2 * 3.14159265f * 0.18f), 1e-5);
  EXPECT_NEAR(f.segments[0].to.y, 1.25f * -std::cos(2 * 3.14159265f * 0.32f), 1e-5);
}

TEST(Icons, EveryKindDrawsSomethingInsideItsSquare) {
  for (int k = 0; k < kIconKindCount; ++k) {
    RecordingCanvas c;
    draw_icon(c, static_cast<IconKind>(k), {100, 100}, 10, {1, 1, 1, 1});
    EXPECT_FALSE(c.ops().empty()) << tool_kind_name(static_cast<IconKind>(k));
    for (const DrawOp& op : c.ops()) {
      if (op.kind == DrawOp::Kind::DrawLine) {
        for (Point p : {op.p0, op.p1}) {
          EXPECT_LE(std::abs(p.x - 100), 10.0f) << tool_kind_name(static_cast<IconKind>(k));
          EXPECT_LE(std::abs(p.y - 100), 10.0f) << tool_kind_name(static_cast<IconKind>(k));
        }
      }
    }
  }
}

}  // namespace
}  // namespace velka
