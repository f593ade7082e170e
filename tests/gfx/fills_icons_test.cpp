/*
 * Draws fills and icons into a recording canvas and checks the list of recorded operations, so no
 * pixels or graphics device are involved. The fill tests look at one operation's shape, brush and
 * transform. The icon tests rely on the order of the operations as well, because a stroked part is
 * recorded as a wide faint halo followed by its line. For the point tables, icon_parts turns the
 * recorded operations into text with the halos dropped, and the test builds the same kind of text
 * from its own numbers and compares the two lists in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "gfx/fills.h"
#include "gfx/icons.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

TEST(FillPolygon, NeedsThreePointsAndFillsAlternate) {
  const Point pts[] = {{0, 0}, {10, 0}, {0, 10}};
  RecordingCanvas two;
  // Two points enclose no area, so the call must leave the canvas untouched rather than record an
  // empty path.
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
  // Three points give two segments: the first point is the figure's start, and closing the figure
  // supplies the third edge.
  EXPECT_EQ(g.path.figures[0].segments.size(), 2u);
}

TEST(FillRadialGlow, FadesToClearAtTheRim) {
  RecordingCanvas c;
  // The middle stop uses 0.45 twice: it lies at 0.45 of the radius and has 0.45 of the given
  // alpha, so 0.5 becomes 0.225 there. The rim has alpha 0, which lets the glow end without a
  // visible edge.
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
  // The angle is in turns, and 8 and 2 are half-widths: the ellipse's right end is at 10 + 8 = 18.
  // The canvas already has a transform, so the rotation has to be combined with it for this one
  // fill and the old one put back afterwards.
  fill_rotated_ellipse(c, {10, 20}, 8, 2, 0.25f, {});
  EXPECT_EQ(c.transform(), before);
  const DrawOp& op = c.ops().at(0);
  // A quarter turn makes the wide ellipse upright: its end (18, 20) goes to
  // (10, 28), then the old transform moves it by (3, 4).
  Point end = op.transform.apply({18, 20});
  EXPECT_NEAR(end.x, 13, 1e-4);
  EXPECT_NEAR(end.y, 32, 1e-4);
  // The rotation leaves its own centre where it is, so only the older translation shows: (10, 20)
  // becomes (13, 24).
  Point centre = op.transform.apply({10, 20});
  EXPECT_NEAR(centre.x, 13, 1e-4);
  EXPECT_NEAR(centre.y, 24, 1e-4);
}

TEST(FillVignette, BlackStopsFromSixtyPerCent) {
  RecordingCanvas c;
  // For this 100 by 200 rect the expected centre is 0.55 of the width and 0.45 of the height, and
  // the radii are 0.72 of the width and 1.15 of the height. Unequal sides are used so that a
  // mix-up of width and height changes the numbers.
  fill_vignette(c, {0, 0, 100, 200}, 0.3f);
  const DrawOp& op = c.ops().at(0);
  EXPECT_EQ(op.kind, DrawOp::Kind::FillRect);
  EXPECT_EQ(op.brush.centre, (Point{55, 90}));
  EXPECT_FLOAT_EQ(op.brush.rx, 72);
  EXPECT_FLOAT_EQ(op.brush.ry, 230);
  ASSERT_EQ(op.brush.stops.size(), 3u);
  // The clear stop is black with alpha 0, so between 0.6 and 1 just the alpha changes and the
  // colour stays black.
  EXPECT_EQ(op.brush.stops[1].colour, (Rgba{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(op.brush.stops[1].position, 0.6f);
  EXPECT_EQ(op.brush.stops[2].colour, (Rgba{0, 0, 0, 0.3f}));
}

TEST(MakeGradientStops, NeedsTwoStops) {
  const GradientStop stops[] = {{0, {}}, {1, {1, 1, 1, 1}}};
  // With a single stop there is nothing to blend, so the result is empty. fill_rect_gradient must
  // follow the same rule and record nothing.
  EXPECT_FALSE(make_gradient_stops(std::span(stops).first(1)));
  EXPECT_EQ(make_gradient_stops(stops)->size(), 2u);
  RecordingCanvas c;
  fill_rect_gradient(c, {0, 0, 10, 10}, {0, -5}, {0, 15}, std::span(stops).first(1));
  EXPECT_TRUE(c.ops().empty());
  fill_rect_gradient(c, {0, 0, 10, 10}, {0, -5}, {0, 15}, stops);
  // The gradient's axis may begin outside the rect: y = -5 lies above its top edge and must reach
  // the brush unchanged, not limited to the rect.
  EXPECT_EQ(c.ops().at(0).brush.start, (Point{0, -5}));
}

TEST(IconStroke, WidthHasALowerLimitAndTheHaloIsWider) {
  // At size 10 the width is 0.17 of the size. The same ratio at size 4 would give 0.68, which is
  // below the lower limit of 1.1, so the limit is returned.
  EXPECT_FLOAT_EQ(icon_stroke_width(4), 1.1f);
  EXPECT_FLOAT_EQ(icon_stroke_width(10), 1.7f);
  RecordingCanvas c;
  draw_icon(c, IconKind::Search, {0, 0}, 10, {1, 1, 1, 0.5f});
  // circle halo, circle, line halo, line
  ASSERT_EQ(c.ops().size(), 4u);
  // The halo is 2.6 times the line's width, 1.7 x 2.6 = 4.42, and has 0.22 of its alpha, 0.5 x
  // 0.22 = 0.11.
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
  // Seven points make six segments, and each is drawn once as halo and once as line, hence 12. The
  // halos come first as a block; if the passes alternated, a segment's halo would cover the end of
  // the line drawn just before it.
  ASSERT_EQ(c.ops().size(), 12u);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c.ops()[i].brush.colour.a, 0.22f);
  for (int i = 6; i < 12; ++i) EXPECT_FLOAT_EQ(c.ops()[i].brush.colour.a, 1.0f);
  // Icon units are scaled by the size and moved to the centre: the first table point (0.15, -0.88)
  // at size 10 becomes (1.5, -8.8).
  EXPECT_EQ(c.ops()[0].p0, (Point{1.5f, -8.8f}));
}

TEST(Icons, DotsAreFilledWithoutHaloAndThinkIsTheBurst) {
  RecordingCanvas ask;
  draw_icon(ask, IconKind::Ask, {0, 0}, 10, {1, 1, 1, 1});
  auto dots = ask.ops_of(DrawOp::Kind::FillEllipse);
  // A dot with a halo would be recorded as two filled ellipses, so the count of one shows that
  // there is none.
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_FLOAT_EQ(dots[0]->brush.colour.a, 1.0f);
  auto arcs = ask.ops_of(DrawOp::Kind::DrawGeometry);
  ASSERT_EQ(arcs.size(), 2u);  // halo, then line
  // The arc runs from 0.75 to 1.36 turns. That is 0.61 of a turn, more than half, so without the
  // large-arc flag the short way round between the same ends would be drawn.
  EXPECT_TRUE(arcs[1]->shape.path.figures[0].segments[0].large_arc);

  RecordingCanvas agent;
  draw_icon(agent, IconKind::Agent, {0, 0}, 10, {1, 1, 1, 1});
  // Two of the dots sit side by side inside the rounded box, and the third is at the top of the
  // short line above it.
  EXPECT_EQ(agent.ops_of(DrawOp::Kind::FillEllipse).size(), 3u);

  RecordingCanvas think;
  draw_icon(think, IconKind::Think, {0, 0}, 10, {1, 1, 1, 1});
  // Ten operations for ten rays: the burst has one line per ray, and the full alpha in the loop
  // below shows that no halo pass was added.
  ASSERT_EQ(think.ops().size(), 10u);
  for (const DrawOp& op : think.ops()) EXPECT_FLOAT_EQ(op.brush.colour.a, 1.0f);
}

TEST(Icons, WebMeridiansBulgeOutwards) {
  RecordingCanvas c;
  draw_icon(c, IconKind::Web, {0, 0}, 1, {1, 1, 1, 1});
  auto arcs = c.ops_of(DrawOp::Kind::DrawGeometry);
  // Two meridians, each as halo and line, make four. Index 1 is therefore the line of the first
  // meridian.
  ASSERT_EQ(arcs.size(), 4u);
  // The first meridian passes (0.3, 0) at a quarter turn about (-0.95, 0).
  const PathFigure& f = arcs[1]->shape.path.figures[0];
  // A point at a given turn is centre + (r sin, -r cos). With r = 1.25 the arc starts at x = -0.95
  // + 1.131 = 0.181 and ends at y = 0.532, so its middle at x = 0.3 lies further out than its
  // ends.
  EXPECT_NEAR(f.start.x, -0.95f + 1.25f * std::sin(2 * 3.14159265f * 0.18f), 1e-5);
  EXPECT_NEAR(f.segments[0].to.y, 1.25f * -std::cos(2 * 3.14159265f * 0.32f), 1e-5);
}

// The parts of one icon in icon units, as text: "line", "circle", "rrect",
// "dot" and "arc" (centre, radius, start and end turn) with their numbers,
// the halo passes left out.
std::vector<std::string> icon_parts(IconKind kind) {
  RecordingCanvas c;
  // Size 1 at the origin makes the recorded coordinates equal to the icon units of the table. The
  // colour has to be opaque, because the loop below tells halos from lines by an alpha under 1.
  draw_icon(c, kind, {0, 0}, 1, {1, 1, 1, 1});
  std::vector<std::string> parts;
  char buf[160];
  auto add = [&](const char* fmt, auto... v) {
    // Values that would print as zero are set to a plain 0 first, otherwise a tiny negative rest
    // of a sine would print as "-0.000" and differ from "0.000". The limit 5e-4 is half of the
    // last printed digit.
    std::snprintf(buf, sizeof buf, fmt, (std::abs(v) < 5e-4f ? 0.0f : v)...);
    parts.emplace_back(buf);
  };
  for (const DrawOp& op : c.ops()) {
    if (op.brush.colour.a < 1) continue;  // a halo
    const RectF& r = op.shape.rect;
    switch (op.kind) {
      case DrawOp::Kind::DrawLine: add("line %.3f %.3f %.3f %.3f", op.p0.x, op.p0.y, op.p1.x, op.p1.y); break;
      case DrawOp::Kind::DrawEllipse:
        // The shape stores the box around the ellipse, so its corner plus the radii gives the
        // centre.
        add("circle %.3f %.3f %.3f", r.x + op.shape.rx, r.y + op.shape.ry, op.shape.rx);
        break;
      case DrawOp::Kind::FillEllipse: add("dot %.3f %.3f %.3f", r.x + op.shape.rx, r.y + op.shape.ry, op.shape.rx); break;
      case DrawOp::Kind::DrawRoundedRect:
        add("rrect %.3f %.3f %.3f %.3f %.3f", r.x, r.y, r.x + r.w, r.y + r.h, op.shape.rx);
        break;
      case DrawOp::Kind::DrawGeometry: {
        const PathFigure& f = op.shape.path.figures.at(0);
        // Just the two ends of the arc are written, so its radius and flags don't take part in the
        // comparison.
        add("arc from %.3f %.3f to %.3f %.3f", f.start.x, f.start.y, f.segments.back().to.x, f.segments.back().to.y);
        break;
      }
      // An operation of an unexpected kind still adds an entry. No table row contains "other", so
      // the comparison then fails instead of passing over it.
      default: add("other %.3f", 0.0f); break;
    }
  }
  return parts;
}

// The parts each icon must have, from its published point table.
TEST(Icons, PointTablesOfEveryKind) {
  using Pts = std::vector<Point>;
  auto poly = [](const Pts& pts) {
    std::vector<std::string> out;
    char buf[96];
    auto z = [](float v) { return std::abs(v) < 5e-4f ? 0.0f : v; };
    // Each pair of neighbouring points becomes one line, as a polyline is recorded, so n points
    // give n - 1 entries.
    for (size_t i = 1; i < pts.size(); ++i) {
      std::snprintf(buf, sizeof buf, "line %.3f %.3f %.3f %.3f", z(pts[i - 1].x), z(pts[i - 1].y), z(pts[i].x),
                    z(pts[i].y));
      out.emplace_back(buf);
    }
    return out;
  };
  auto fmt = [](const char* f, auto... v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, (std::abs(v) < 5e-4f ? 0.0f : v)...);
    return std::string(buf);
  };
  auto circle = [&](float x, float y, float r) { return std::vector<std::string>{fmt("circle %.3f %.3f %.3f", x, y, r)}; };
  auto dot = [&](float x, float y, float r) { return std::vector<std::string>{fmt("dot %.3f %.3f %.3f", x, y, r)}; };
  auto rrect = [&](float x0, float y0, float x1, float y1, float r) {
    return std::vector<std::string>{fmt("rrect %.3f %.3f %.3f %.3f %.3f", x0, y0, x1, y1, r)};
  };
  // Turns clockwise from twelve o'clock.
  auto arc = [&](float cx, float cy, float r, float from, float to) {
    // y grows downwards, hence the minus before the cosine: a quarter turn is on the right. For
    // the arc of Ask, 0.75 gives (-0.380, -0.320) and 1.36, the same place as 0.36, gives (0.293,
    // -0.078).
    const float tau = 2 * std::numbers::pi_v<float>;
    return std::vector<std::string>{fmt("arc from %.3f %.3f to %.3f %.3f", cx + r * std::sin(tau * from),
                                        cy - r * std::cos(tau * from), cx + r * std::sin(tau * to),
                                        cy - r * std::cos(tau * to))};
  };
  // The order of the lists is kept, and it must be the order in which the icon draws its parts,
  // since the vectors are compared entry by entry.
  auto join = [](std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> out;
    for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
    return out;
  };
  // One stroke of seven lines, shared by Read and Write: it goes round the sheet back to its first
  // point, then adds the two edges of the folded corner.
  const Pts page = {{0.2f, -0.85f}, {-0.6f, -0.85f}, {-0.6f, 0.85f}, {0.6f, 0.85f},
                    {0.6f, -0.45f}, {0.2f, -0.85f},  {0.2f, -0.45f}, {0.6f, -0.45f}};
  std::vector<std::string> gear = circle(0, 0, 0.42f);
  // Eight spokes, 45 degrees apart, starting at twelve o'clock. For i = 1 the sine and cosine are
  // 0.707, so the spoke goes from (0.410, -0.410) to (0.608, -0.608).
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4;
    gear.push_back(poly({{0.58f * std::sin(a), -0.58f * std::cos(a)}, {0.86f * std::sin(a), -0.86f * std::cos(a)}})[0]);
  }
  gear.push_back(dot(0, 0, 0.12f)[0]);
  // Calls row for three heights from top to bottom and keeps the parts of a row together, so an
  // icon that drew its three dots first and then its three lines would not match.
  auto rows = [&](auto row) {
    std::vector<std::string> out;
    for (float y : {-0.55f, 0.0f, 0.55f}) {
      auto r = row(y);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  };
  struct Case {
    IconKind kind;
    std::vector<std::string> parts;
  } cases[] = {
      {IconKind::Read, join({poly(page), poly({{-0.3f, 0.05f}, {0.3f, 0.05f}}), poly({{-0.3f, 0.45f}, {0.3f, 0.45f}})})},
      {IconKind::Edit,
       join({poly({{-0.3f, 0.6f}, {0.55f, -0.25f}, {0.25f, -0.55f}, {-0.6f, 0.3f}, {-0.3f, 0.6f}, {-0.8f, 0.8f},
                   {-0.6f, 0.3f}}),
             poly({{0.35f, -0.05f}, {0.05f, -0.35f}})})},
      {IconKind::Write, join({poly(page), poly({{-0.28f, 0.3f}, {0.28f, 0.3f}}), poly({{0, 0.02f}, {0, 0.58f}})})},
      {IconKind::Command, join({rrect(-0.9f, -0.72f, 0.9f, 0.72f, 0.28f), poly({{-0.5f, -0.3f}, {-0.15f, 0}, {-0.5f, 0.3f}}),
                                poly({{0.05f, 0.32f}, {0.5f, 0.32f}})})},
      {IconKind::Build, gear},
      {IconKind::Test,
       join({poly({{-0.42f, -0.85f}, {0.42f, -0.85f}}),
             poly({{-0.24f, -0.85f}, {-0.24f, -0.25f}, {-0.72f, 0.72f}, {0.72f, 0.72f}, {0.24f, -0.25f}, {0.24f, -0.85f}}),
             poly({{-0.46f, 0.2f}, {0.46f, 0.2f}})})},
      {IconKind::Git, join({circle(-0.45f, -0.62f, 0.2f), circle(-0.45f, 0.62f, 0.2f), circle(0.45f, -0.3f, 0.2f),
                            poly({{-0.45f, -0.42f}, {-0.45f, 0.42f}}), poly({{0.45f, -0.1f}, {0.45f, 0.05f}, {-0.3f, 0.42f}})})},
      {IconKind::Search, join({circle(-0.15f, -0.15f, 0.48f), poly({{0.2f, 0.2f}, {0.72f, 0.72f}})})},
      {IconKind::Web, join({circle(0, 0, 0.82f), poly({{-0.82f, 0}, {0.82f, 0}}), poly({{0, -0.82f}, {0, 0.82f}}),
                            arc(-0.95f, 0, 1.25f, 0.18f, 0.32f), arc(0.95f, 0, 1.25f, 0.68f, 0.82f)})},
      {IconKind::Browser, join({rrect(-0.9f, -0.72f, 0.9f, 0.72f, 0.22f), poly({{-0.9f, -0.3f}, {0.9f, -0.3f}}),
                                dot(-0.62f, -0.51f, 0.08f), dot(-0.38f, -0.51f, 0.08f)})},
      {IconKind::Agent, join({rrect(-0.68f, -0.38f, 0.68f, 0.7f, 0.28f), dot(-0.28f, 0.14f, 0.13f), dot(0.28f, 0.14f, 0.13f),
                              poly({{0, -0.38f}, {0, -0.7f}}), dot(0, -0.8f, 0.11f)})},
      {IconKind::Todo, rows([&](float y) {
         // The tick hangs on the row's height: for y = 0.55 it dips to 0.72 and rises to 0.38,
         // while the line beside it stays at 0.55.
         return join({poly({{-0.8f, y}, {-0.62f, y + 0.17f}, {-0.32f, y - 0.17f}}), poly({{-0.08f, y}, {0.78f, y}})});
       })},
      {IconKind::Ask, join({arc(0, -0.32f, 0.38f, 0.75f, 1.36f), poly({{0.3f, -0.1f}, {0, 0.12f}, {0, 0.32f}}),
                            dot(0, 0.68f, 0.11f)})},
      {IconKind::Plan, rows([&](float y) { return join({dot(-0.62f, y, 0.1f), poly({{-0.3f, y}, {0.75f, y}})}); })},
      {IconKind::Compact, join({poly({{0.8f, -0.8f}, {0.15f, -0.15f}}), poly({{0.15f, -0.55f}, {0.15f, -0.15f}, {0.55f, -0.15f}}),
                                poly({{-0.8f, 0.8f}, {-0.15f, 0.15f}}), poly({{-0.15f, 0.55f}, {-0.15f, 0.15f}, {-0.55f, 0.15f}})})},
      {IconKind::Skill, poly({{0.15f, -0.88f}, {-0.48f, 0.1f}, {0.04f, 0.1f}, {-0.15f, 0.88f}, {0.48f, -0.12f},
                              {-0.04f, -0.12f}, {0.15f, -0.88f}})},
      {IconKind::Message, join({rrect(-0.85f, -0.68f, 0.85f, 0.38f, 0.3f), poly({{-0.38f, 0.38f}, {-0.52f, 0.8f}, {0, 0.38f}})})},
      {IconKind::Schedule, join({circle(0, 0, 0.8f), poly({{0, -0.5f}, {0, 0}, {0.36f, 0.22f}})})},
      {IconKind::Tool, poly({{0, -0.88f}, {0.2f, -0.2f}, {0.88f, 0}, {0.2f, 0.2f}, {0, 0.88f}, {-0.2f, 0.2f}, {-0.88f, 0},
                             {-0.2f, -0.2f}, {0, -0.88f}})},
  };
  // The lengths are compared too, so a part too many fails just as a missing or moved one does.
  // The name says which icon it was.
  for (const auto& c : cases) EXPECT_EQ(icon_parts(c.kind), c.parts) << tool_kind_name(c.kind);
  // Think is the burst, drawn without a halo: only that it draws is pinned here.
  EXPECT_FALSE(icon_parts(IconKind::Think).empty());
}

TEST(Icons, EveryKindDrawsSomethingInsideItsSquare) {
  // The cast from a running number needs the kinds to be numbered from 0 without gaps up to
  // kIconKindCount.
  for (int k = 0; k < kIconKindCount; ++k) {
    RecordingCanvas c;
    draw_icon(c, static_cast<IconKind>(k), {100, 100}, 10, {1, 1, 1, 1});
    EXPECT_FALSE(c.ops().empty()) << tool_kind_name(static_cast<IconKind>(k));
    for (const DrawOp& op : c.ops()) {
      if (op.kind == DrawOp::Kind::DrawLine) {
        // Centre 100 and size 10 allow 90 to 110 on both axes. The bound is on the ends of the
        // lines, not on the width of their strokes.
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
