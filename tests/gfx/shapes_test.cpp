/*
 * Tests the shape helpers in two ways: drawing calls are checked through the operations they
 * record, and pure geometry through its numbers. Angles given to the drawing helpers are in turns,
 * clockwise from twelve o'clock, with y growing downwards. The accent colour tests depend on
 * state, since a cursor moves on with each call and has to be passed to the next one. The later
 * tests turn arcs, groups and combinations into simpler forms and check that the outline or the
 * covered area is kept.
 */
#include "gfx/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gfx/recording_canvas.h"

namespace velka {
namespace {

// Points that come from sines and cosines carry small rounding errors, so they are compared with a
// tolerance instead of ==.
void expect_near(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
}

TEST(DrawArc, RunsClockwiseFromTwelveOClock) {
  RecordingCanvas c;
  draw_arc(c, {50, 50}, 20, 3, 0.25f, 0.75f, {1, 0, 0, 1});
  ASSERT_EQ(c.ops().size(), 1u);
  const DrawOp& op = c.ops()[0];
  ASSERT_EQ(op.kind, DrawOp::Kind::DrawGeometry);
  ASSERT_EQ(op.shape.kind, Geometry::Kind::Path);
  const PathFigure& fig = op.shape.path.figures.at(0);
  expect_near(fig.start, {70, 50});  // three o'clock
  ASSERT_EQ(fig.segments.size(), 1u);
  const PathSegment& seg = fig.segments[0];
  expect_near(seg.to, {30, 50});  // nine o'clock, through six (clockwise)
  EXPECT_TRUE(seg.clockwise);
  EXPECT_FALSE(seg.large_arc);  // exactly half a turn is not large
  EXPECT_FALSE(fig.filled);
  EXPECT_FALSE(fig.closed);
  EXPECT_EQ(op.stroke_style, round_stroke());
  EXPECT_FLOAT_EQ(op.stroke_width, 3);
}

TEST(DrawArc, SpanDecidesLargeArcAndWholeCircle) {
  struct Case {
    float start, end;
    bool circle, large;
  } cases[] = {
      {0.25f, 0.8f, false, true},  {0.25f, 0.75f, false, false}, {0.0f, 0.9991f, true, false},
      {0.0f, 0.998f, false, true}, {0.75f, 1.36f, false, true},  // past a whole turn's end
  };
  // The span decides, not the end: 0.25 to 0.8 is 0.55 of a turn and large, 0.75 to 1.36 is 0.61
  // and large too. From 0.9991 on the test expects an ellipse, because an arc whose two ends meet
  // no longer says which way round it goes; 0.998 is still an arc.
  for (const Case& k : cases) {
    RecordingCanvas c;
    draw_arc(c, {0, 0}, 10, 1, k.start, k.end, {});
    ASSERT_EQ(c.ops().size(), 1u);
    if (k.circle) {
      EXPECT_EQ(c.ops()[0].kind, DrawOp::Kind::DrawEllipse) << k.end;
      EXPECT_FALSE(c.ops()[0].stroke_style.has_value());
    } else {
      EXPECT_EQ(c.ops()[0].shape.path.figures[0].segments[0].large_arc, k.large) << k.start << ".." << k.end;
    }
  }
}

TEST(DrawProgressRing, TrackAlwaysThenTheLimitedProgress) {
  const Rgba track{0.2f, 0.2f, 0.2f, 1}, arc{0, 1, 0, 1};
  struct Case {
    float progress;
    size_t ops;
    DrawOp::Kind second;
  } cases[] = {
      {-0.5f, 1, {}},
      {0.0005f, 1, {}},
      {NAN, 1, {}},
      {0.5f, 2, DrawOp::Kind::DrawGeometry},
      {0.9995f, 2, DrawOp::Kind::DrawEllipse},
      {7.0f, 2, DrawOp::Kind::DrawEllipse},
  };
  // Progress below zero, next to zero or not a number leaves just the track. Close to 1 or far
  // above it, the ring closes and becomes an ellipse. For rows with one operation the second kind
  // is not looked at.
  for (const Case& k : cases) {
    RecordingCanvas c;
    draw_progress_ring(c, {10, 10}, 8, 2, k.progress, track, arc);
    ASSERT_EQ(c.ops().size(), k.ops) << k.progress;
    EXPECT_EQ(c.ops()[0].kind, DrawOp::Kind::DrawEllipse);
    EXPECT_EQ(c.ops()[0].brush.colour, track);
    if (k.ops == 2) {
      EXPECT_EQ(c.ops()[1].kind, k.second) << k.progress;
      EXPECT_EQ(c.ops()[1].brush.colour, arc);
    }
  }
}

TEST(DrawImageRounded, CoversTheRectAndCentresTheImage) {
  // Four bytes per pixel, so 300 by 100 needs 120000 bytes.
  std::vector<uint8_t> pixels(300 * 100 * 4, 255);
  RecordingCanvas c;
  // The larger of the two ratios is used so that no part of the rect stays bare: 100 / 300 against
  // 100 / 100 gives 1. The 300 wide image is then centred by (100 - 300) / 2 = -100.
  draw_image_rounded(c, {pixels, 300, 100}, {0, 0, 100, 100}, 12);
  ASSERT_EQ(c.ops().size(), 1u);
  const DrawOp& op = c.ops()[0];
  EXPECT_EQ(op.kind, DrawOp::Kind::FillImage);
  EXPECT_EQ(op.shape.kind, Geometry::Kind::RoundedRect);
  EXPECT_FLOAT_EQ(op.shape.rx, 12);
  // Scale 1, shifted 100 left: the middle third shows.
  EXPECT_EQ(op.image_transform, (Matrix{1, 0, 0, 1, -100, 0}));
  // A 0-wide image uses the height ratio instead of the undefined width one.
  EXPECT_EQ(cover_transform(0, 50, {0, 0, 100, 100}), (Matrix{2, 0, 0, 2, 50, 0}));
  // Too few bytes for the size: left out rather than read past the end.
  RecordingCanvas short_buffer;
  draw_image_rounded(short_buffer, {std::span(pixels).first(100), 300, 100}, {0, 0, 100, 100}, 12);
  EXPECT_TRUE(short_buffer.ops().empty());
}

TEST(DrawBurst, TenRaysAlternatingInLength) {
  RecordingCanvas c;
  draw_burst(c, {0, 0}, 10, {});
  auto lines = c.ops_of(DrawOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 10u);
  // Rays are 36 degrees apart with a small fixed twist of 0.12 radians. For radius 10 they start
  // at 1.8, and those with an odd index end at 7.8 instead of 10.
  for (int i = 0; i < 10; ++i) {
    const DrawOp& op = *lines[i];
    float a = static_cast<float>(i) * 2 * 3.14159265f / 10 + 0.12f;
    float outer = i % 2 ? 7.8f : 10.0f;
    expect_near(op.p0, {1.8f * std::cos(a), 1.8f * std::sin(a)});
    expect_near(op.p1, {outer * std::cos(a), outer * std::sin(a)});
    EXPECT_FLOAT_EQ(op.stroke_width, 2.4f);
  }
}

TEST(DrawLine, IsOnePointTwoWideWithTheRoundStroke) {
  RecordingCanvas c;
  draw_line(c, {0, 0}, {5, 5}, {});
  EXPECT_FLOAT_EQ(c.ops()[0].stroke_width, 1.2f);
  EXPECT_EQ(c.ops()[0].stroke_style, round_stroke());
}

TEST(NextAccentColour, SkipsLightBinsAndStopsAtTheAllowance) {
  // A bin holds a weight and then the weighted sums of red, green and blue, so its mean colour is
  // the sums divided by the weight: {1, 0, 1, 0} is pure green.
  AccentHistogram bins{};
  // Bin 0 is weak (smoothed 0.19 of the reference), bins 4 and 8 pass.
  bins[0] = {0.19f, 0.19f, 0, 0};
  bins[4] = {1, 0, 1, 0};
  bins[8] = {1, 0, 0, 1};
  const uint8_t candidates[] = {0, 4, 8};
  // The cursor starts at the first candidate with an allowance of one colour. Skipping bin 0 does
  // not use up that allowance, so the first call goes on to bin 4.
  AccentCursor cursor{candidates, 0, 1};
  auto first = next_accent_colour(bins, cursor, 1.0f);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (Rgba{0, 1, 0, 1}));                 // bin 0 skipped
  EXPECT_FALSE(next_accent_colour(bins, cursor, 1.0f));  // allowance used up although bin 8 passes
  // A bin with no weight of its own has no mean colour, however heavy its
  // neighbours: passed over rather than made a NaN colour.
  AccentHistogram empty_middle{};
  // Bin 10 sits between two heavy bins, so smoothing alone would let it pass, yet its mean would
  // be 0 / 0. The call must go on to bin 9 and return red.
  empty_middle[9] = {1, 1, 0, 0};
  empty_middle[11] = {1, 1, 0, 0};
  const uint8_t middle[] = {10, 9};
  AccentCursor c3{middle, 0, 1};
  EXPECT_EQ(next_accent_colour(empty_middle, c3, 1.0f), (Rgba{1, 0, 0, 1}));
  // A candidate that is no bin is passed over.
  const uint8_t bad[] = {24, 200, 8};
  AccentCursor c2{bad, 0, 3};
  // The allowance is 3, so it isn't what ends the second call: after bin 8 the list of candidates
  // is at its end.
  EXPECT_EQ(next_accent_colour(bins, c2, 1.0f), (Rgba{0, 0, 1, 1}));
  EXPECT_FALSE(next_accent_colour(bins, c2, 1.0f));  // candidates exhausted
}

TEST(NextAccentColour, GreyBecomesALightRed) {
  AccentHistogram bins{};
  // With three equal channels there is no strongest one, so the hue cannot be worked out by
  // dividing by their difference and falls back to 0, which is red.
  bins[3] = {2, 1, 1, 1};  // mean (0.5, 0.5, 0.5): delta 0
  const uint8_t candidates[] = {3};
  AccentCursor cursor{candidates, 0, 1};
  auto c = next_accent_colour(bins, cursor, 1.0f);
  ASSERT_TRUE(c);
  // Hue 0, saturation 0.55, value 0.88.
  EXPECT_NEAR(c->r, 0.88f, 1e-6);
  // At hue 0 the other two channels are value x (1 - saturation) = 0.88 x 0.45 = 0.396.
  EXPECT_NEAR(c->g, 0.88f * 0.45f, 1e-6);
  EXPECT_NEAR(c->b, 0.88f * 0.45f, 1e-6);
}

TEST(HashUnit, MatchesTheCardVariationMix) {
  // h = (7 x 0x85EBCA77) ^ (3 x 0x9E3779B1) = 0xA8EA5C41 ^ 0xDAA66D13, then the shifts.
  uint32_t h = (7u * 0x85EBCA77u) ^ (3u * 0x9E3779B1u);
  // The mix is repeated here in 32-bit unsigned arithmetic, where overflow wraps round. Wider
  // integers would keep the upper bits and give a different result.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // The low 16 bits divided by 65536 give at most 65535 / 65536, so the result stays below 1 and
  // scaling it cannot reach the upper end of a range.
  EXPECT_FLOAT_EQ(hash_unit(7, 3), static_cast<float>(h & 0xFFFF) / 65536.0f);
  for (uint32_t i = 0; i < 100; ++i) {
    float u = hash_unit(12, i);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
}

TEST(PaintRingSparks, TwentyFourRaysInThePaletteSectors) {
  const Rgba palette[] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}};
  RecordingCanvas c;
  paint_ring_sparks(c, 100, palette);
  auto lines = c.ops_of(DrawOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 24u);
  for (const DrawOp* op : lines) {
    // At size 100 the centre is (50, 50), so these are distances from the middle of the ring. The
    // inner ends may vary between 35 and 38 and the outer ends between 36.5 and 41.
    float r0 = std::hypot(op->p0.x - 50, op->p0.y - 50), r1 = std::hypot(op->p1.x - 50, op->p1.y - 50);
    EXPECT_GE(r0, 35.0f - 1e-3f);
    EXPECT_LE(r0, 38.0f + 1e-3f);
    EXPECT_GE(r1, 36.5f - 1e-3f);
    EXPECT_LE(r1, 41.0f + 1e-3f);
    // The first half turn is red, the second green (at half alpha).
    float turns = std::atan2(op->p0.x - 50, 50 - op->p0.y) / (2 * 3.14159265f);
    // The arguments of atan2 are swapped and y is negated to count from twelve o'clock. The left
    // half comes out negative: nine o'clock gives -0.25, which becomes 0.75.
    if (turns < 0) turns += 1;
    const Rgba& want = turns < 0.5f ? palette[0] : palette[1];
    // Green alone tells the two colours apart, as it is 0 in one and 1 in the other.
    EXPECT_EQ(op->brush.colour.g, want.g) << turns;
    // The spark's alpha is the palette's times a factor between 0.2 and 0.65, so the
    // half-transparent green ends up between 0.1 and 0.325.
    EXPECT_LE(op->brush.colour.a, want.a * 0.65f + 1e-6f);
    EXPECT_GE(op->brush.colour.a, want.a * 0.2f - 1e-6f);
  }
  RecordingCanvas empty;
  paint_ring_sparks(empty, 100, {});
  // Without a palette there is no sector to pick from, and a fixed orange is used instead of
  // leaving the ring without sparks.
  EXPECT_EQ(empty.ops()[0].brush.colour.r, 1.0f);
  EXPECT_EQ(empty.ops()[0].brush.colour.g, 0.6235f);
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

// Evaluates a cubic curve at t from 0 to 1. A segment stores just its control points and end, so
// the start has to be passed in.
Point bezier_at(Point p0, const PathSegment& s, float t) {
  const float u = 1 - t;
  return {u * u * u * p0.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.to.x,
          u * u * u * p0.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.to.y};
}

TEST(ArcToBeziers, FollowsTheCircleInTheSweepDirection) {
  struct Case {
    float start, end;
    bool large;
    size_t pieces;
  } cases[] = {{0.25f, 0.75f, false, 2}, {0.25f, 0.8f, true, 3}, {0.0f, 0.1f, false, 1}, {0.75f, 1.36f, true, 3}};
  const Point c{50, 50};
  // A piece covers at most a quarter turn, which gives the counts: 0.5 of a turn needs 2, 0.55 and
  // 0.61 need 3, and 0.1 needs 1.
  for (const Case& k : cases) {
    PathSegment arc;
    arc.kind = PathSegment::Kind::Arc;
    arc.to = point_on_circle(c, 20, k.end);
    arc.rx = arc.ry = 20;
    arc.large_arc = k.large;
    Point from = point_on_circle(c, 20, k.start);
    auto pieces = arc_to_beziers(from, arc);
    ASSERT_EQ(pieces.size(), k.pieces) << k.start << ".." << k.end;
    // The last end is compared exactly: it has to be the arc's own end and not a computed one, or
    // the next segment of a path would start beside it.
    EXPECT_EQ(pieces.back().to, arc.to);
    // Every piece stays on the circle and the middle of the whole arc lies
    // clockwise between its ends.
    Point p0 = from;
    for (const PathSegment& s : pieces) {
      for (float t : {0.25f, 0.5f, 0.75f}) {
        Point q = bezier_at(p0, s, t);
        // A cubic curve follows a quarter circle closely but not perfectly, so a small distance
        // from the radius of 20 is allowed.
        EXPECT_NEAR(std::hypot(q.x - c.x, q.y - c.y), 20, 0.02) << k.start << ".." << k.end;
      }
      // Each piece begins where the one before ended, so the start has to move along with the
      // loop.
      p0 = s.to;
    }
  }
  // The half turn from three to nine o'clock passes six (the bottom).
  PathSegment half;
  half.kind = PathSegment::Kind::Arc;
  half.to = {30, 50};
  half.rx = half.ry = 20;
  auto pieces = arc_to_beziers({70, 50}, half);
  // The half turn splits into two quarters, and the first ends at the bottom, (50, 70). With the
  // wrong direction it would end at (50, 30).
  EXPECT_NEAR(pieces[0].to.x, 50, 1e-3);
  EXPECT_NEAR(pieces[0].to.y, 70, 1e-3);
  // Degenerate arcs.
  EXPECT_TRUE(arc_to_beziers({30, 50}, half).empty());
  // With a radius of 0 there is no ellipse to follow, so the ends are joined by a straight line.
  // An arc that ends where it starts gives no pieces.
  half.rx = 0;
  auto line = arc_to_beziers({70, 50}, half);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].kind, PathSegment::Kind::Line);
}

TEST(MatrixInverse, UndoesTheTransform) {
  Matrix m = Matrix::rotation_turns(0.1f, {3, 4}) * Matrix::scale(2, 3) * Matrix::translation(5, -7);
  Point p{11, 13};
  Point back = m.inverted().apply(m.apply(p));
  EXPECT_NEAR(back.x, 11, 1e-4);
  EXPECT_NEAR(back.y, 13, 1e-4);
  // This matrix maps the whole plane onto one point and has no inverse. The identity is returned,
  // so callers get finite numbers and not a division by zero.
  EXPECT_EQ((Matrix{0, 0, 0, 0, 1, 1}).inverted(), Matrix::identity());
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST(GeometryAsPath, FlattensGroupsIntoClosedFigures) {
  Geometry g = Geometry::group(FillMode::Winding,
                               {Geometry::rectangle({0, 0, 10, 10}), Geometry::rounded_rect({0, 0, 10, 4}, 5, 5),
                                Geometry::ellipse({5, 5}, 2, 3)});
  auto p = geometry_as_path(g);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->fill_mode, FillMode::Winding);
  ASSERT_EQ(p->figures.size(), 3u);
  for (const PathFigure& f : p->figures) {
    EXPECT_TRUE(f.closed);
    EXPECT_TRUE(f.filled);
  }
  // Radii are limited to half the side, as the platform does.
  EXPECT_FLOAT_EQ(p->figures[1].segments[1].rx, 5);
  // The rect is 10 by 4 and both radii ask for 5. Half the width allows 5, but half the height
  // limits the other radius to 2.
  EXPECT_FLOAT_EQ(p->figures[1].segments[1].ry, 2);
  // The ellipse's figure starts at its rightmost point, 5 + 2 = 7.
  EXPECT_EQ(p->figures[2].start, (Point{7, 5}));
  // A combination is not a plain list of figures, so it gives no path and the caller has to handle
  // it in another way.
  EXPECT_FALSE(geometry_as_path(Geometry::combined(g, g, CombineMode::Xor)));
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST(NestedCombination, TurnsNestedShapesIntoGroups) {
  const Geometry card = Geometry::rounded_rect({0, 0, 100, 100}, 18, 18);
  const Geometry window = Geometry::from_path(polygon_path({{20, 20}, {80, 25}, {75, 80}, {25, 75}}));
  const Geometry corner = Geometry::rectangle({0, 0, 10, 10});  // reaches into the rounded corner
  auto cut = nested_combination(Geometry::combined(card, window, CombineMode::Exclude));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->kind, Geometry::Kind::Group);
  // With alternate filling a point inside the window lies in two outlines and is left empty, so
  // the group shows the card with a hole. This holds just because the window lies wholly inside
  // the card.
  EXPECT_EQ(cut->fill_mode, FillMode::Alternate);
  auto inter = nested_combination(Geometry::combined(card, window, CombineMode::Intersect));
  ASSERT_TRUE(inter);
  // The common part of a shape and one nested in it is the inner shape, so the window's path comes
  // back by itself.
  EXPECT_EQ(inter->kind, Geometry::Kind::Path);
  // The square reaches (0, 0), which the corner radius of 18 cuts off the card. As a group, that
  // outer bit would be filled although it should be removed, so no group is returned.
  EXPECT_FALSE(nested_combination(Geometry::combined(card, corner, CombineMode::Exclude)));
  // The order matters: here the outer shape is taken away from the inner one, which a group of the
  // two cannot express.
  EXPECT_FALSE(nested_combination(Geometry::combined(window, card, CombineMode::Exclude)));
  EXPECT_EQ(geometry_bounds(window), (RectF{20, 20, 60, 60}));
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

// An arc's bounds hold every point of it and little more: a comet's short
// tail on a large ring must not damage, or be rastered over, the whole ring.
TEST(GeometryBounds, AnArcHoldsWhatItSweepsAndLittleMore) {
  struct Case {
    const char* what;
    float rx, ry, from, to;  // turns, as a trimmed ellipse sweeps them
  } cases[] = {
      {"a comet's tail", 50, 50, 0.84f, 1.0f},
      {"a short arc across the top", 50, 50, 0.70f, 0.80f},
      {"a quarter", 40, 40, 0.0f, 0.25f},
      {"most of a circle", 30, 30, 0.1f, 0.95f},
      {"an elliptic arc", 60, 20, 0.3f, 0.45f},
  };
  constexpr float kTau = 6.2831853f;
  const Point c{100, 80};
  for (const Case& k : cases) {
    // These turns start at three o'clock, unlike those of draw_arc, and with y downwards a quarter
    // is at the bottom.
    auto at = [&](float f) { return Point{c.x + k.rx * std::cos(kTau * f), c.y + k.ry * std::sin(kTau * f)}; };
    Path p;
    p.begin(at(k.from), false);
    // One piece per started quarter turn, and at least one: 0.1 to 0.95 gives 3.4 and so 4 pieces.
    // Each stays under half a turn, so arc_to needs no large-arc flag.
    const int pieces = std::max(1, static_cast<int>(std::ceil((k.to - k.from) * 4)));
    for (int i = 1; i <= pieces; ++i) p.arc_to(at(k.from + (k.to - k.from) * static_cast<float>(i) / pieces), k.rx, k.ry);
    p.end(false);
    const RectF b = geometry_bounds(Geometry::from_path(p));
    float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
    // Walks along the exact curve in 1001 points, both to test that each is inside the bounds and
    // to collect the real extent for the size check below.
    for (int i = 0; i <= 1000; ++i) {
      const Point q = at(k.from + (k.to - k.from) * static_cast<float>(i) / 1000);
      EXPECT_TRUE(q.x >= b.x - 0.01f && q.x <= b.right() + 0.01f && q.y >= b.y - 0.01f && q.y <= b.bottom() + 0.01f)
          << k.what << ": (" << q.x << ", " << q.y << ") outside";
      lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
    }
    // The bounds may be up to a tenth of the larger radius too wide on each side. The comet's tail
    // is about 23 wide, so 33 is allowed, while bounds of the whole ring would be 100.
    const float slack = 0.1f * std::max(k.rx, k.ry);
    EXPECT_LE(b.w, hx - lx + 2 * slack) << k.what;
    EXPECT_LE(b.h, hy - ly + 2 * slack) << k.what;
  }
}

}  // namespace
}  // namespace velka
