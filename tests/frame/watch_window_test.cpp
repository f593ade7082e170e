// The watch windows' rules: snapping to edges and neighbours, the snap-back
// spring, where a card opens, the window's region, the closing flight's
// shapes and the ring's colours.
#include <gtest/gtest.h>

#include "app/app.h"
#include "frame/watch_window.h"

namespace velka {
namespace {

// Checks the bubbles' placement, press, motion, shape and colour rules by calling their functions
// directly with literal numbers; no window is opened. Positions are top-left corners in pixels,
// and at scale 1 a bubble is 46 wide, so 1920 - 10 - 46 = 1864 is the resting x at the right edge
// of this work area. The snapping and card tests share the area, and the last test builds the kind
// of spot list that snapping takes.
const PixelRect kWork{0, 0, 1920, 1040};

// The pull starts strictly below 90 px: a gap of 89 snaps and one of 90 stays. Neighbours are
// spaced 58 px apart, the 46 px bubble plus a 12 px gap. With a spot at x 1810 the right step
// would land on 1868, beyond 1864, so the bubble goes left to 1752 instead.
TEST(WatchSnap, Table) {
  struct Case {
    const char* what;
    WatchPoint drop;
    std::vector<WatchPoint> spots;
    float scale;
    WatchPoint want;
  } cases[] = {
      {"80 px from the right edge comes to 10 px from it", {1920 - 46 - 80, 500}, {}, 1, {1864, 500}},
      {"90 px from the right edge stays", {1920 - 46 - 90, 500}, {}, 1, {1784, 500}},
      {"89 px from the left edge", {89, 500}, {}, 1, {10, 500}},
      {"the top edge", {700, 60}, {}, 1, {700, 10}},
      {"the bottom edge", {700, 1040 - 46 - 30}, {}, 1, {700, 1040 - 10 - 46}},
      {"past the corner is clamped in and pulled to the margin", {3000, -50}, {}, 1, {1864, 10}},
      {"at scale 2 the edge is 180 and the margin 20", {1920 - 92 - 170, 500}, {}, 2, {1920 - 20 - 92, 500}},
      {"a row neighbour pushes it one step to the right", {1050, 505}, {{1000, 500}}, 1, {1058, 500}},
      {"no room on the right of the spot: pushed left", {1760, 500}, {{1810, 500}}, 1, {1752, 500}},
      {"dropped onto a bubble it lines up and goes below", {1010, 505}, {{1000, 500}}, 1, {1000, 558}},
      {"within a column's lane it lines up", {1030, 640}, {{1000, 500}}, 1, {1000, 640}},
      {"a far spot in the lane is ignored", {1030, 700}, {{1000, 500}}, 1, {1030, 700}},
      {"pushes follow each other in one direction", {1000, 510}, {{1000, 500}, {1000, 558}}, 1, {1000, 616}},
  };
  for (const Case& c : cases) {
    const int32_t size = watch_size_px(c.scale);
    EXPECT_EQ(watch_snap_point(c.drop, size, kWork, c.spots, c.scale), c.want) << c.what;
  }
}

TEST(WatchSnap, ManyNeighboursEndInsideTheWorkArea) {
  // A crowded column: at most 2n + 1 pushes, then the clamp.
  std::vector<WatchPoint> spots;
  // The spots run from y 10 to 1112, past the lowest y of 994 that still fits, so pushing down the
  // column alone finds no free place inside the area. Only the bounds are checked, not the exact
  // point.
  for (int i = 0; i < 20; ++i) spots.push_back({1864, 10 + 58 * i});
  const WatchPoint p = watch_snap_point({1864, 20}, 46, kWork, spots, 1);
  EXPECT_GE(p.x, 0);
  EXPECT_LE(p.x, 1920 - 46);
  EXPECT_GE(p.y, 0);
  EXPECT_LE(p.y, 1040 - 46);
}

// Each axis is judged by itself: (-4, 4) is still a click although its diagonal is over 5.
// INT32_MIN is there because its absolute value does not fit in an int32_t.
TEST(WatchPress, FourPixelsClickFiveDrag) {
  struct Case {
    int32_t dx, dy;
    // Once a press has moved it stays a drag, even back at offset 0.
    bool moved, drags;
  } cases[] = {{0, 0, false, false}, {4, 0, false, false}, {-4, 4, false, false}, {5, 0, false, true},
               {0, -5, false, true}, {0, 0, true, true}, {INT32_MIN, 0, false, true}};
  for (const Case& c : cases) EXPECT_EQ(watch_press_drags(c.dx, c.dy, c.moved), c.drags) << c.dx << "," << c.dy;
}

TEST(WatchMove, EndsExactlyOnTheTarget) {
  const double settle = watch_move_settle_secs();
  EXPECT_GT(settle, 0.5);
  EXPECT_LT(settle, 0.8);
  EXPECT_NEAR(watch_move_progress(0), 0, 1e-12);
  const WatchBubble::Moving m{Instant{}, {100, 200}, {1864, 10}};
  EXPECT_EQ(watch_move_position(m, 0), (WatchPoint{100, 200}));
  // Exact equality matters here: past the settle time the position must be the target itself, not
  // a spring value rounded near it.
  EXPECT_EQ(watch_move_position(m, settle + 0.004), (WatchPoint{1864, 10}));
  // It overshoots a little on the way (damping below 1).
  bool overshoot = false;
  for (double t = 0; t < settle; t += 0.015) overshoot |= watch_move_position(m, t).x > 1864;
  EXPECT_TRUE(overshoot);
}

// The card shares the bubble's outer edges and grows inwards: on the right its right edge is 1864
// + 46 = 1910, and low down its bottom is 900 + 46 = 946, which puts its top at 646.
TEST(WatchCard, OpensTowardsTheMiddle) {
  const int32_t w = 400, h = 300;
  const PixelRect right_top = watch_card_rect({1864, 100}, 46, w, h, kWork);
  EXPECT_EQ(right_top.left, 1864 + 46 - 400);
  EXPECT_EQ(right_top.top, 100);
  const PixelRect left_low = watch_card_rect({10, 900}, 46, w, h, kWork);
  EXPECT_EQ(left_low.left, 10);
  EXPECT_EQ(left_low.top, 900 + 46 - 300);
  EXPECT_EQ(left_low.bottom - left_low.top, 300);
  // A card taller than the work area stays inside it from the top.
  const PixelRect tall = watch_card_rect({10, 900}, 46, w, 2000, kWork);
  EXPECT_EQ(tall.top, 0);
  EXPECT_EQ(watch_card_height(900, 600), 580);
  EXPECT_EQ(watch_card_height(300, 600), 300);
  // A NaN height falls back to the largest one, 600 - 20 = 580, instead of spreading into the
  // layout.
  EXPECT_EQ(watch_card_height(std::nanf(""), 600), 580);
}

// The region is wider than the window's content by 12 units on each side, times the scale: 46 + 24
// = 70 at scale 1 and 800 + 48 = 848 at scale 2.
TEST(WatchRegionShape, EllipseOrRoundedCard) {
  const WatchRegion round = watch_region({100, 100, 146, 146}, 1, false, 0);
  EXPECT_EQ(round.width, 70);
  EXPECT_EQ(round.height, 70);
  EXPECT_TRUE(round.ellipse);
  const WatchRegion card = watch_region({0, 0, 800, 600}, 2, true, 44);
  EXPECT_FALSE(card.ellipse);
  EXPECT_EQ(card.width, 848);
  EXPECT_EQ(card.corner, 176 + 48 - 2);
}

// The landing spot keeps 8 px from the island: 900 + 8 = 908 beside it, 8 + 8 = 16 below it. The
// neck and the slit begin inside the island, by 0.4 of its height.
TEST(WatchCallout, FromTheRightOfTheIsland) {
  // The island 46 high at (800, 100); the bubble to its right.
  const PixelRect island{800, 100, 900, 146};
  const WatchCallout g = watch_callout_geometry({1000, 110}, {0, 0}, 1, island);
  EXPECT_EQ(g.landing, (RectF{908, 100, 46, 46}));
  EXPECT_FLOAT_EQ(g.neck.x, 900 - 0.4f * 46);
  EXPECT_FLOAT_EQ(g.slit.h, 15.456f);
  // Above a thin top-docked island the bubble comes from below.
  const WatchCallout below = watch_callout_geometry({860, 400}, {0, 0}, 1, {800, 0, 1000, 8});
  EXPECT_EQ(below.landing, (RectF{860, 16, 46, 46}));
  EXPECT_FLOAT_EQ(below.slit.y, 8 - 0.4f * 8);
}

TEST(WatchRing, Colours) {
  ClaudeSession s;
  s.working = true;
  s.activity = "Searching the web";
  s.tool_kind = ToolKind::Web;
  WatchRing ring = watch_ring_colours(s);
  ASSERT_EQ(ring.colours.size(), 1u);
  EXPECT_EQ(ring.colours[0], rgb8(64, 200, 224));
  EXPECT_EQ(ring.label, "Web");
  SubAgent a;
  s.agents.push_back(a);
  ring = watch_ring_colours(s);
  ASSERT_EQ(ring.colours.size(), 2u);
  EXPECT_EQ(ring.colours[1], rgb8(191, 90, 242));
  s.working = false;
  // An ended agent no longer adds its colour, so only the finished session's own remains.
  s.agents[0].ended_at = Instant{};
  ring = watch_ring_colours(s);
  ASSERT_EQ(ring.colours.size(), 1u);
  EXPECT_EQ(ring.colours[0], rgb8(48, 209, 88));
  EXPECT_EQ(ring.label, "done");
  s.working = true;
  s.activity.reset();
  EXPECT_TRUE(watch_ring_colours(s).think_glyph);
}

// A moving bubble holds its target, y 126, rather than the 68 it is leaving, so that nothing else
// settles where it will land. The index passed in leaves that bubble out of the list.
TEST(WatchSpots, SkipClosingMovingAndTheCornerDisc) {
  App app;
  app.watch_bubbles.resize(3);
  app.watch_bubbles[0].pos = {10, 10};
  app.watch_bubbles[1].pos = {10, 68};
  app.watch_bubbles[1].moving = WatchBubble::Moving{Instant{}, {10, 68}, {10, 126}};
  app.watch_bubbles[2].pos = {500, 500};
  app.watch_bubbles[2].closing = WatchBubble::Closing{};
  EXPECT_EQ(occupied_watch_spots(app, std::nullopt), (std::vector<WatchPoint>{{10, 10}, {10, 126}}));
  EXPECT_EQ(occupied_watch_spots(app, 0), (std::vector<WatchPoint>{{10, 126}}));
  app.dock = Dock::at_corner(1);
  app.work_width = 1000;
  app.work_height = 600;
  // The origin is not zero, so a disc placed without adding it would fail: x is 100 + 1000 - 10 -
  // 46 = 1044 and y is 50 + 10 = 60.
  app.window_origin_x = 100;
  app.window_origin_y = 50;
  const std::vector<WatchPoint> with_disc = occupied_watch_spots(app, std::nullopt);
  ASSERT_EQ(with_disc.size(), 3u);
  EXPECT_EQ(with_disc.back(), (WatchPoint{100 + 1000 - 10 - 46, 50 + 10}));
}

}  // namespace
}  // namespace velka
