/*
 * Checks the arithmetic that takes a docked window from a drop point to screen pixels. A point is
 * classified as a corner, an edge or a floating dock, and the dock is then placed as a rectangle
 * in a work area. Further tests cover the hover area around that rectangle, the clamping of a
 * small square, the scaled work size and the final rounding to pixels. The functions are called
 * with plain numbers and keep no state between cases, so each table row can be read alone.
 */
#include "dock/dock_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velka {
namespace {

using Kind = Dock::Kind;

// A drop point, the size of the area it falls in, and the dock it should give.
struct ClassifyCase {
  float x, y, W, H;
  Dock want;
};

TEST(DockClassify, DropPointsGiveTheirDocks) {
  // An edge dock stores its place as a fraction of that edge: a drop at y 130 in a height of 600
  // gives 130 / 600. At x 530 the drop is 30 from the middle of 1000 and snaps to 0.5; at 560 it
  // is 60 away and keeps 0.56.
  const ClassifyCase cases[] = {
      {100, 100, 1000, 600, Dock::at_corner(0)},                 // both under 120: corner
      {80, 130, 1000, 600, Dock::edge(Kind::Left, 130.0f / 600)},  // edge under 90
      {100, 130, 1000, 600, Dock::floating(0.1f, 130.0f / 600)},   // neither
      {530, 50, 1000, 600, Dock::edge(Kind::Top, 0.5f)},           // within 48 of the middle snaps
      {560, 50, 1000, 600, Dock::edge(Kind::Top, 0.56f)},
      {200, 560, 1000, 600, Dock::edge(Kind::Bottom, 0.2f)},
      {960, 400, 1000, 600, Dock::edge(Kind::Right, 400.0f / 600)},
      {950, 590, 1000, 600, Dock::at_corner(3)},
      {100, 100, 200, 200, Dock::at_corner(3)},  // exact middles count as bottom and right
      {500, 300, 1000, 600, Dock::floating(0.5f, 0.5f)},
      {-50, 300, 1000, 600, Dock::edge(Kind::Left, 0.5f)},  // outside: clamped first
      {2000, -10, 1000, 600, Dock::at_corner(1)},
      {500, 60, 1000, 120, Dock::edge(Kind::Top, 0.5f)},    // top and bottom tie: Top
      {75, 500, 150, 1000, Dock::edge(Kind::Left, 0.5f)},   // left and right tie: Left
  };
  for (const auto& c : cases) {
    // All five fields are compared whatever the kind, so the fields a kind does not use must match
    // what the Dock factory functions leave in them.
    Dock got = classify_dock_position(c.x, c.y, c.W, c.H);
    EXPECT_EQ(got.kind, c.want.kind) << c.x << "," << c.y;
    EXPECT_EQ(got.corner, c.want.corner) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(got.position, c.want.position) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(got.x, c.want.x) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << c.x << "," << c.y;
  }
}

// A dock, the window's size, the margin mode and the rectangle expected in an area of 1000 by 600.
struct PlaceCase {
  Dock dock;
  float w, h;
  int mode;
  RectF want;
};

TEST(DockPlace, EveryDockAndMarginMode) {
  // Edge docks keep a margin of 1 in modes 0 and 1, and of 6 in mode 2. The window is centred on
  // its fraction: 0.5 of 1000 less half of 180 gives x 410. A floating window is centred on its
  // point in mode 0 (120 - 25 = 95), but in modes 1 and 2 it starts 6 above the point (114) or
  // ends 6 below it (480 + 6 - 50 = 436).
  const PlaceCase cases[] = {
      {Dock::edge(Kind::Top, 0.5f), 180, 8, 0, {410, 1, 180, 8}},
      {Dock::edge(Kind::Top, 0.5f), 180, 8, 2, {410, 6, 180, 8}},
      {Dock::edge(Kind::Top, 0.5f), 181, 8, 0, {410, 1, 181, 8}},  // 409.5 rounds away from zero
      {Dock::edge(Kind::Bottom, 0.2f), 180, 8, 0, {110, 591, 180, 8}},
      {Dock::edge(Kind::Left, 0.5f), 300, 200, 2, {6, 200, 300, 200}},
      {Dock::edge(Kind::Right, 0.25f), 300, 200, 1, {699, 50, 300, 200}},
      {Dock::at_corner(3), 40, 40, 0, {950, 550, 40, 40}},  // corners keep 10 when collapsed
      {Dock::at_corner(0), 40, 40, 2, {6, 6, 40, 40}},
      {Dock::at_corner(1), 40, 40, 1, {959, 1, 40, 40}},
      {Dock::floating(0.3f, 0.2f), 100, 50, 0, {250, 95, 100, 50}},
      {Dock::floating(0.3f, 0.2f), 100, 50, 2, {250, 114, 100, 50}},  // upper half hangs below the point
      {Dock::floating(0.3f, 0.8f), 100, 50, 1, {250, 436, 100, 50}},  // lower half stands above it
      {Dock::edge(Kind::Top, 0.01f), 300, 100, 2, {6, 6, 300, 100}},   // clamped inside the margin
      {Dock::edge(Kind::Top, 0.5f), 990, 100, 2, {5, 6, 990, 100}},    // too wide for the margins: centred
  };
  for (const auto& c : cases) {
    RectF got = place_docked_window(c.dock, 1000, 600, c.w, c.h, c.mode);
    // Exact comparison is intended: the origin has to be a whole number after rounding.
    EXPECT_EQ(got.x, c.want.x) << int(c.dock.kind) << " mode " << c.mode;
    EXPECT_EQ(got.y, c.want.y) << int(c.dock.kind) << " mode " << c.mode;
    EXPECT_EQ(got.w, c.want.w);
    EXPECT_EQ(got.h, c.want.h);
  }
}

TEST(DockPlace, ClampKeepsSizeAndCentresWhatCannotFit) {
  // The axes are handled separately: x is pulled in from -20 to the margin of 6, while the height
  // cannot fit and is centred.
  RectF r = clamp_dock_origin({-20, 700, 100, 620}, 1000, 600, 6);
  EXPECT_EQ(r.x, 6);
  EXPECT_EQ(r.y, -10);  // 620 + 12 > 600: centred, (600 - 620) / 2
  EXPECT_EQ(r.w, 100);
  EXPECT_EQ(r.h, 620);
}

TEST(DockHover, ReachesTheDockedEdge) {
  // The hover area reaches 40 past the island along its edge and 8 away from it, and runs out to
  // the edge itself: for Top, x is 410 - 40, the width 180 + 80, and the height 1 + 8 + 8 = 17.
  // Corners grow by 8 on every side, floating docks by 24 sideways and 10 up and down. A negative
  // or NaN size gives an empty area.
  struct Case {
    Kind kind;
    RectF island, want;
  } cases[] = {
      {Kind::Top, {410, 1, 180, 8}, {370, 0, 260, 17}},
      {Kind::Bottom, {110, 591, 180, 8}, {70, 583, 260, 17}},
      {Kind::Left, {6, 200, 300, 200}, {0, 160, 314, 280}},
      {Kind::Right, {699, 50, 300, 200}, {691, 10, 309, 280}},
      {Kind::Corner, {950, 550, 40, 40}, {942, 542, 56, 56}},
      {Kind::Corner, {950, 550, -30, NAN}, {942, 542, 0, 0}},
      {Kind::Float, {250, 95, 100, 50}, {226, 85, 148, 70}},
  };
  for (const auto& c : cases) {
    RectF got = dock_hover_rect(c.kind, 1000, 600, c.island);
    EXPECT_EQ(got.x, c.want.x) << int(c.kind);
    EXPECT_EQ(got.y, c.want.y) << int(c.kind);
    EXPECT_EQ(got.w, c.want.w) << int(c.kind);
    EXPECT_EQ(got.h, c.want.h) << int(c.kind);
  }
}

TEST(DockClampRect, SquareStaysFourUnitsInside) {
  // The far limit is the bound less 4 and less the side: 100 - 4 - 29 = 67 and 50 - 4 - 29 = 17.
  // With a side of 0 the limits become 96 and 46.
  RectF a = dock_clamp_rect({0, 0, 100, 50}, {90, 40, 20, 20}, 29);
  EXPECT_FLOAT_EQ(a.x, 67);
  EXPECT_FLOAT_EQ(a.y, 17);
  EXPECT_FLOAT_EQ(a.w, 29);
  EXPECT_FLOAT_EQ(a.h, 29);
  RectF b = dock_clamp_rect({0, 0, 100, 50}, {90, 40, 20, 20}, 0);
  EXPECT_FLOAT_EQ(b.x, 96);
  EXPECT_FLOAT_EQ(b.y, 46);
  // Bounds smaller than the square: pinned to the low side, never inverted.
  RectF c = dock_clamp_rect({10, 10, 20, 20}, {0, 0, 4, 4}, 29);
  EXPECT_FLOAT_EQ(c.x, 14);
  EXPECT_FLOAT_EQ(c.y, 14);
}

TEST(DockWorkSize, ScaledWithFloors) {
  // Pixels are divided by the scale, 1920 / 1.5 = 1280, and the result never drops below 400 by
  // 300. A NaN scale gives both floors.
  WorkSize a = work_size_for(1920, 1079, 1.5f);
  EXPECT_FLOAT_EQ(a.w, 1280);
  EXPECT_FLOAT_EQ(a.h, 1079 / 1.5f);
  WorkSize b = work_size_for(500, 200, 1);
  EXPECT_EQ(b.w, 500);
  EXPECT_EQ(b.h, 300);
  WorkSize c = work_size_for(1920, 1079, NAN);
  EXPECT_EQ(c.w, 400);
  EXPECT_EQ(c.h, 300);
}

TEST(DockPixels, ScaledRoundedAndSaturated) {
  // The edges are scaled one by one, not the size: right is (410 + 180) * 1.5 = 885. The monitor's
  // origin is already in pixels and is added unscaled, as 1920 + 410 = 2330 shows below.
  PixelRect a = to_screen_pixels({410, 1, 180, 9}, 0, 0, 1.5f);
  EXPECT_EQ(a.left, 615);
  EXPECT_EQ(a.top, 2);  // 1.5 rounds up
  EXPECT_EQ(a.right, 885);
  EXPECT_EQ(a.bottom, 15);
  PixelRect b = to_screen_pixels({410, 1, 180, 8}, 1920, -40, 1);
  EXPECT_EQ(b.left, 2330);
  EXPECT_EQ(b.top, -39);
  EXPECT_EQ(b.bottom, -31);

  // Halves round away from zero on both sides. NaN and values out of range need defined results,
  // because converting them straight to an integer is undefined behaviour in C++.
  EXPECT_EQ(round_to_i32(2.5), 3);
  EXPECT_EQ(round_to_i32(-2.5), -3);
  EXPECT_EQ(round_to_i32(NAN), 0);
  EXPECT_EQ(round_to_i32(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(round_to_i32(-1e12), std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace velka
