#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "scene/dial.h"
#include "comp/display_list.h"
#include "scene/shape_slots.h"
#include "gfx/fixed_text.h"
#include "clocked_scene.h"

namespace velka {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<DialBubbleInfo> bubbles(size_t n) {
  std::vector<DialBubbleInfo> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back({static_cast<float>(i) * 2 * kPi / static_cast<float>(n), Rgba{0.2f, 0.6f, 1, 1}});
  return out;
}

TEST(DialChords, NeighboursAreNeverJoined) {
  struct Case {
    size_t n, chords;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 2}, {5, 5}, {6, 9}};
  for (const Case& k : cases) EXPECT_EQ(dial_chord_pairs(k.n).size(), k.chords) << k.n << " bubbles";
  const auto six = dial_chord_pairs(6);
  EXPECT_EQ(six.front(), (std::pair<size_t, size_t>{0, 2}));
  EXPECT_EQ(six[1], (std::pair<size_t, size_t>{0, 3}));
  EXPECT_EQ(six[2], (std::pair<size_t, size_t>{0, 4}));  // 0 and 4 are 2 apart the other way round
}

class Dial : public ClockedScene {
 protected:
  void SetUp() override { make(2.0f, 5); }
  CompResult show(size_t n = 6, float angle = 0, std::vector<Rgba> stops = {}) {
    auto layout = bubbles(n);
    return comp_show_dial(scene, 100, 80, 52, angle, 0, stops, layout, {30, 30, 23});
  }
  float w(const char* name) const { return scene.dial->w->get(name)->scalar(); }
  size_t chord_shapes() const {
    return scene.dial->overlay_visual->shapes.size();  // two layers per chord
  }

};

TEST_F(Dial, AppearingGrowsOutOfTheDisc) {
  ASSERT_TRUE(show());
  ASSERT_TRUE(scene.dial);
  const DialState& d = *scene.dial;
  EXPECT_TRUE(d.shown);
  EXPECT_EQ(scene.underlay->children().items().back().get(), d.dial_visual.get());
  // The springs start from the disc: centre (60, 60) px, radius 46, a quarter turn back.
  EXPECT_NEAR(w("Cx"), 60, 1e-4);
  EXPECT_NEAR(w("R"), 46, 1e-4);
  EXPECT_NEAR(w("Angle"), -kPi / 2, 1e-5);
  EXPECT_TRUE(d.w->is_animating("Cx") && d.w->is_animating("Angle"));
  EXPECT_TRUE(d.c->is_animating("T"));
  at(5.09);
  EXPECT_NEAR(d.dial_visual->opacity(), 0.5f, 0.01f);  // 180-ms fade
  at(8);
  EXPECT_NEAR(w("Cx"), 200, 1e-3);
  EXPECT_NEAR(w("Cy"), 160, 1e-3);
  EXPECT_NEAR(w("R"), 104, 1e-3);
  EXPECT_NEAR(w("Angle"), 0, 1e-5);
  EXPECT_NEAR(d.dial_visual->opacity(), 1, 1e-6);
  // Bed, track, eight comet arcs and the marker dot; 6 bubbles give 9 chords.
  EXPECT_EQ(d.dial_visual->shapes.size(), 1u + 1u + 8u + 1u);
  EXPECT_EQ(chord_shapes(), 9u * 2u);
}

TEST_F(Dial, AppearingAndLaterSpringsDiffer) {
  // The first opening's springs (0.55 s) are still under way where the
  // later frames' (0.34 s) have settled.
  ASSERT_TRUE(show());
  at(5.3);
  const float first = std::abs(w("Cx") - 200);
  at(8);
  ASSERT_TRUE(comp_show_dial(scene, 110, 80, 52, 0, 0, {}, bubbles(6), {30, 30, 23}));
  EXPECT_TRUE(scene.dial->w->is_animating("Cx"));
  EXPECT_FALSE(scene.dial->w->is_animating("Cy"));  // unchanged targets start nothing
  at(8.3);
  EXPECT_LT(std::abs(w("Cx") - 220), first);
  EXPECT_GT(first, 1.0f);
}

TEST_F(Dial, LaterFrameRestartsNeitherFadeNorClockNorOverlay) {
  ASSERT_TRUE(show());
  at(6);
  auto overlay = scene.dial->overlay_visual;
  const size_t ornaments = scene.dial->dial_visual->shapes.size();
  auto first_track = scene.dial->dial_visual->shapes[1];
  ASSERT_TRUE(show());
  EXPECT_EQ(scene.dial->overlay_visual, overlay);
  EXPECT_EQ(scene.dial->dial_visual->shapes[1], first_track);
  EXPECT_EQ(scene.dial->dial_visual->shapes.size(), ornaments);
  EXPECT_FALSE(scene.dial->dial_visual->is_animating("Opacity"));
  // A layout change rebuilds the overlay without drawing on.
  ASSERT_TRUE(show(3));
  EXPECT_NE(scene.dial->overlay_visual, overlay);
  EXPECT_EQ(chord_shapes(), 0u);
  for (const auto& shape : static_cast<const ShapeVisual&>(*scene.dial->overlay_visual->children().items()[0]).shapes)
    EXPECT_EQ(shape->geometry()->trim_end(), 1.0f);
  // A colour change rebuilds the ornaments only.
  overlay = scene.dial->overlay_visual;
  ASSERT_TRUE(show(3, 0, {Rgba{0.2f, 0.4f, 0.95f, 1}}));
  EXPECT_NE(scene.dial->dial_visual->shapes[1], first_track);
  EXPECT_EQ(scene.dial->overlay_visual, overlay);
}

TEST_F(Dial, ChordsDrawOnWhenTheDialAppears) {
  ASSERT_TRUE(show(4));
  const auto& shapes = scene.dial->overlay_visual->shapes;
  ASSERT_EQ(shapes.size(), 4u);  // 2 diagonals, 2 layers each
  EXPECT_EQ(shapes[0]->geometry()->trim_end(), 0.0f);
  at(5 + 0.12 + 0.21);  // chord 0 halfway
  EXPECT_NEAR(shapes[0]->geometry()->trim_end(), 0.5f, 0.01f);
  EXPECT_NEAR(shapes[2]->geometry()->trim_end(), (0.33f - 0.134f) / 0.42f, 0.01f);  // chord 1: 14 ms later
  // Both layers of a chord carry the two bubbles' colours by absolute points.
  const auto* g = dynamic_cast<const CompositionLinearGradientBrush*>(shapes[1]->stroke_brush.get());
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->absolute);
  ASSERT_EQ(g->stops.size(), 4u);
  EXPECT_NEAR(g->stops[0].colour.a, std::trunc(0.62f * 255) / 255, 1e-6);
}

TEST_F(Dial, CollapseHappensOnceAndShrinksBubblesLastFirst) {
  ASSERT_TRUE(comp_ensure_shape_slots(scene, 3));
  ASSERT_TRUE(comp_set_rounded_rect(scene, 1, {0, 0, 37, 37}, 18.5f, {}, 0));
  ASSERT_TRUE(comp_set_rounded_rect(scene, 2, {0, 0, 37, 37}, 18.5f, {}, 0));
  ASSERT_TRUE(show());
  at(8);
  scene.dial->bubble_slots = {{1, 0.0f}, {2, 1.0f}, {99, 2.0f}};  // 99: no such slot
  ASSERT_TRUE(comp_collapse_dial(scene, {50, 40, 20}));
  EXPECT_FALSE(scene.dial->shown);
  EXPECT_TRUE(scene.dial->bubble_slots.empty());
  EXPECT_TRUE(scene.slots[1].geometry->is_animating("Size"));
  EXPECT_TRUE(scene.slots[2].geometry->is_animating("Size"));
  at(8.03);  // slot 2 waits 22 ms, slot 1 (bound first) 44 ms
  EXPECT_LT(scene.slots[2].geometry->size().x, 37 * 2);
  EXPECT_EQ(scene.slots[1].geometry->size().x, 37 * 2);
  EXPECT_TRUE(scene.dial->w->is_animating("Cx"));

  // A second collapse does nothing: no spring is restarted.
  at(10);
  EXPECT_FALSE(scene.dial->w->is_animating("Cx"));
  ASSERT_TRUE(comp_collapse_dial(scene, {0, 0, 0}));
  EXPECT_FALSE(scene.dial->w->is_animating("Cx"));
  EXPECT_NEAR(w("Cx"), 100, 1e-3);
  EXPECT_NEAR(w("Angle"), kPi / 2, 1e-5);  // a quarter turn on as it closed
  EXPECT_NEAR(scene.dial->dial_visual->opacity(), 0, 1e-6);
  // No dial at all: nothing either.
  IslandScene bare = std::move(*comp_init(std::make_shared<FixedTypesetter>(), 1.0f));
  EXPECT_TRUE(comp_collapse_dial(bare, {0, 0, 0}));
  EXPECT_FALSE(bare.dial);
}

TEST_F(Dial, FadesAndStaggerIgnoreTheMotionScale) {
  scene.motion_scale = 2;
  ASSERT_TRUE(show());
  at(5.09);
  EXPECT_NEAR(scene.dial->dial_visual->opacity(), 0.5f, 0.01f);
  at(6);
  // The spring of 0.55 s x 2 is still moving after a second.
  EXPECT_TRUE(scene.dial->w->is_animating("Cx"));
  at(9);
  ASSERT_TRUE(comp_collapse_dial(scene, {50, 40, 20}));
  at(9 + 0.08 + 0.13);  // 80-ms delay, halfway through 260 ms
  EXPECT_NEAR(scene.dial->dial_visual->opacity(), 0.5f, 0.01f);
}

TEST_F(Dial, InstantJumps) {
  scene.instant = true;
  ASSERT_TRUE(show());
  EXPECT_EQ(scene.dial->dial_visual->opacity(), 1);
  EXPECT_FALSE(scene.dial->c->is_animating("T"));
  EXPECT_NEAR(w("Cx"), 200, 1e-4);
  EXPECT_NEAR(w("Angle"), 0, 1e-6);
  ASSERT_TRUE(comp_collapse_dial(scene, {50, 40, 20}));
  EXPECT_NEAR(w("Cx"), 100, 1e-4);
  at(5.002);
  EXPECT_EQ(scene.dial->dial_visual->opacity(), 0);  // a 1-ms fade
}

// How far from `c` (window pixels) the points of an item's outline reach,
// Bezier curves and arcs followed along their length.
float farthest_from(const DisplayItem& item, Point c) {
  float far = 0;
  auto at = [&](Point p) {
    const Point q = item.transform.apply(p);
    far = std::max(far, std::hypot(q.x - c.x, q.y - c.y));
  };
  const std::optional<Path> path = geometry_as_path(item.geometry);
  if (!path) return INFINITY;
  for (const PathFigure& f : path->figures) {
    Point from = f.start;
    at(from);
    for (const PathSegment& seg : f.segments) {
      const std::vector<PathSegment> parts =
          seg.kind == PathSegment::Kind::Arc ? arc_to_beziers(from, seg) : std::vector<PathSegment>{seg};
      for (const PathSegment& part : parts) {
        if (part.kind == PathSegment::Kind::Bezier)
          for (float t = 0; t <= 1; t += 0.05f) {
            const float u = 1 - t;
            at({u * u * u * from.x + 3 * u * u * t * part.c1.x + 3 * u * t * t * part.c2.x + t * t * t * part.to.x,
                u * u * u * from.y + 3 * u * u * t * part.c1.y + 3 * u * t * t * part.c2.y + t * t * t * part.to.y});
          }
        at(part.to);
        from = part.to;
      }
    }
  }
  return far;
}

// While the dial stays open its comets and star turn; under them lies a
// disc no eye sees (one 8-bit level of opacity) that holds all they reach,
// so that the window's transparent area does not change from frame to frame.
TEST_F(Dial, WhatTurnsStaysOnABedOfTheLeastOpacity) {
  ASSERT_TRUE(show());
  at(8);
  const DisplayList before = build_display_list(*scene.root, 640, 520);
  at(8.4);
  const DisplayList after = build_display_list(*scene.root, 640, 520);
  const DisplayItem* bed = nullptr;
  for (const DisplayItem& item : after.items)
    if (item.kind == DisplayItem::Kind::Fill && item.geometry.kind == Geometry::Kind::Ellipse &&
        item.brush.colour.a * item.brush.opacity < 1.5f / 255) {
      bed = &item;
      break;
    }
  ASSERT_NE(bed, nullptr) << "the open dial has its bed";
  EXPECT_NEAR(bed->brush.colour.a * bed->brush.opacity, 1.0f / 255, 1e-4f) << "one level: a pixel still counts";
  // Centred on the dial (200, 160 px), beyond the widest comet row.
  EXPECT_NEAR(bed->bounds.x + bed->bounds.w / 2, 200, 1.5f);
  EXPECT_NEAR(bed->bounds.y + bed->bounds.h / 2, 160, 1.5f);
  EXPECT_GE(bed->bounds.w / 2, 104 + 7.0f);
  std::set<uint64_t> still;
  for (const DisplayItem& item : before.items) still.insert(item.hash);
  size_t moved = 0;
  for (const DisplayItem& item : after.items) {
    if (item.kind == DisplayItem::Kind::BeginGroup || item.kind == DisplayItem::Kind::EndGroup ||
        still.contains(item.hash))
      continue;
    ++moved;
    const float reach = farthest_from(item, {200, 160}) + item.stroke_width / 2;
    EXPECT_LE(reach + 1, bed->bounds.w / 2) << "what turns stays on the bed";
  }
  EXPECT_GE(moved, 8u) << "the comets and the star turned";
}

TEST_F(Dial, CometsAreShortArcsThatRunRoundTheDial) {
  ASSERT_TRUE(show());
  at(8);
  const auto& shapes = scene.dial->dial_visual->shapes;
  const CompositionSpriteShape& head = *shapes[5];  // phase 0, row 3
  EXPECT_NEAR(head.geometry()->trim_start(), 1 - 0.035f, 1e-6);
  EXPECT_EQ(head.stroke_start_cap, CapStyle::Round);
  EXPECT_EQ(head.center_point(), (Vec2{200, 160}));
  // Drawn as an open arc, not a whole circle.
  const Geometry g = head.geometry()->geometry();
  EXPECT_EQ(g.kind, Geometry::Kind::Path);
  EXPECT_FALSE(g.path.figures.at(0).closed);
  // Two radians per unit of T: T covers 2 pi in 7 s.
  const float t = scene.dial->c->get("T")->scalar();
  EXPECT_NEAR(head.rotation_angle(), 2 * t, 1e-3);
  const CompositionSpriteShape& opposite = *shapes[9];  // phase pi, row 3
  EXPECT_NEAR(opposite.rotation_angle() - head.rotation_angle(), kPi, 1e-3);
  // The marker dot sits on the ring at its angle and does not turn.
  const auto* dot = dynamic_cast<const CompositionEllipseGeometry*>(shapes.back()->geometry().get());
  ASSERT_NE(dot, nullptr);
  EXPECT_NEAR(dot->center().x, 200 + 104, 1e-3);
}

}  // namespace
}  // namespace velka
