/*
 * Checks how hot rectangles and an optional dial become the plan for a window's input region. The
 * plan holds a bounding box in scaled pixels and pieces measured from that box's corner. The last
 * argument chooses between the exact shapes and, during a resize, the given bounds as one
 * rectangle.
 */
#include "dock/input_region.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velka {
namespace {

using Kind = RegionPiece::Kind;
// A zero flag means there is no dial.
const FlaggedRect kNoDial{};

TEST(InputRegion, ExactWithNothingToShapeChangesNothing) {
  EXPECT_FALSE(plan_input_region({}, kNoDial, {0, 0, 100, 100}, 1, true));
}

TEST(InputRegion, PlainAndRoundedShapes) {
  // The shapes span 100 to 300 and 10 to 80 units, so at scale 1.5 the box starts at 150, 15. The
  // second piece is placed from there: (120 - 100) * 1.5 = 30. Its ellipse is the corner's
  // diameter, 2 * 10 * 1.5 = 30.
  std::vector<HotRect> shapes = {{{100, 10, 200, 40}, 0}, {{120, 60, 40, 20}, 10}};
  auto plan = plan_input_region(shapes, kNoDial, {}, 1.5f, true);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->x, 150);
  EXPECT_EQ(plan->y, 15);
  EXPECT_EQ(plan->w, 300);
  EXPECT_EQ(plan->h, 105);  // 10..80 units
  ASSERT_EQ(plan->pieces.size(), 2u);
  const RegionPiece& a = plan->pieces[0];
  EXPECT_EQ(a.kind, Kind::Rect);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.right, 300);  // exclusive
  EXPECT_EQ(a.bottom, 60);
  const RegionPiece& b = plan->pieces[1];
  EXPECT_EQ(b.kind, Kind::RoundRect);
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.top, 75);
  EXPECT_EQ(b.right, 91);  // one pixel larger on the right and bottom
  EXPECT_EQ(b.bottom, 106);
  EXPECT_EQ(b.ellipse, 30);
}

TEST(InputRegion, WhileResizingTheBoundsAreTheShape) {
  std::vector<HotRect> shapes = {{{100, 10, 20, 20}, 4}};
  // Both a shape and a dial are passed, and neither may add a piece or alter the box.
  auto plan = plan_input_region(shapes, FlaggedRect{1, {0, 0, 0, 50}}, {50, 0, 400, 300}, 1, false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->x, 50);
  EXPECT_EQ(plan->w, 400);
  EXPECT_EQ(plan->h, 300);
  ASSERT_EQ(plan->pieces.size(), 1u);
  EXPECT_EQ(plan->pieces[0].kind, Kind::Rect);
  EXPECT_EQ(plan->pieces[0].right, 400);
}

TEST(InputRegion, DialAloneCoversItsSquareAsADisc) {
  // The dial is centred on 200, 150 with an outer radius of 70, so its box starts at 130, 80 and
  // is 140 wide.
  auto plan = plan_input_region({}, FlaggedRect{1, {200, 150, 0, 70}}, {}, 1, true);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->x, 130);
  EXPECT_EQ(plan->y, 80);
  EXPECT_EQ(plan->w, 140);
  EXPECT_EQ(plan->h, 140);
  ASSERT_EQ(plan->pieces.size(), 1u);
  const RegionPiece& r = plan->pieces[0];
  EXPECT_EQ(r.kind, Kind::Ring);
  EXPECT_EQ(r.outer_left, 0);
  EXPECT_EQ(r.outer_top, 0);
  EXPECT_EQ(r.outer_d, 140);
  EXPECT_EQ(r.inner_d, 0);  // no hole: a full disc
}

TEST(InputRegion, TinyAndNanShapesStayOnePixel) {
  // A width of 0.4 would round to nothing; the plan keeps at least one pixel each way, even for
  // NaN.
  auto thin = plan_input_region({{{10, 10, 0.4f, 30}, 0}}, kNoDial, {}, 1, true);
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->w, 1);
  EXPECT_EQ(thin->h, 30);
  auto nan = plan_input_region({{{NAN, NAN, NAN, NAN}, 0}}, kNoDial, {}, 1, true);
  ASSERT_TRUE(nan);
  EXPECT_EQ(nan->w, 1);
  EXPECT_EQ(nan->h, 1);
}

}  // namespace
}  // namespace velka
