#include <gtest/gtest.h>

#include <cmath>

#include "clocked_scene.h"
#include "scene/drip.h"
#include "scene/shape_slots.h"
#include "comp/spring.h"

namespace velka {
namespace {

// An island panel 360 wide hanging from the top of the screen; the pill
// inside its bottom edge; the picker below it.
const RectF kPanel{100, 6, 360, 120};
const RectF kPill{100 + 180 - 60, 6 + 120 - 24, 120, 24};
const RectF kPicker{130, 134, 300, 180};

float settle(float period, float damping) { return spring_keyframes(period, damping, 1).settle_secs; }

bool is_flat(const DripShape& s) {
  return s.top_half == 0 && s.neck_bottom_half == 0 && s.shoulder_half == 0 && s.neck_top_half == 0 &&
         s.shoulder_y == s.top && s.neck_top_y == s.top && s.neck_bottom_y == s.top;
}

TEST(DripCurve, DurationsFollowTheSpringsAndTheMotionScale) {
  for (float m : {1.0f, 2.0f}) {
    const DripCurve open = drip_curve(kPanel, kPill, kPicker, true, false, m);
    EXPECT_FLOAT_EQ(open.d0, 0.24f * m);
    EXPECT_FLOAT_EQ(open.total,
                    0.24f * m + std::max({settle(0.42f * m, 0.66f), settle(0.5f * m, 0.62f), 0.16f * m}));
    EXPECT_GE(open.total, 0.4f * m);
    const DripCurve close = drip_curve(kPanel, kPicker, kPill, false, false, m);
    EXPECT_FLOAT_EQ(close.total, settle(0.3f * m, 1.0f));
  }
  // The pause point: 40 % of the way, 26 below the edge.
  const DripCurve k = drip_curve(kPanel, kPill, kPicker, true, false, 1);
  EXPECT_FLOAT_EQ(k.edge, 126);
  EXPECT_FLOAT_EQ(k.max_neck, 146);
  EXPECT_FLOAT_EQ(k.M.y, 152);
  EXPECT_FLOAT_EQ(k.M.w, 120 + 0.4f * 180);
}

TEST(DripCurve, OpeningStartsAtTheSourceAndEndsExactlyAtTheTarget) {
  const auto frames = drip_frames(kPanel, kPill, kPicker, true, false, 1);
  ASSERT_EQ(frames.size(), 49u);
  const DripFrame& first = frames.front();
  EXPECT_FLOAT_EQ(first.x, kPill.x);
  EXPECT_FLOAT_EQ(first.y, kPill.y);
  EXPECT_FLOAT_EQ(first.w, kPill.w);
  EXPECT_FLOAT_EQ(first.h, kPill.h);
  EXPECT_TRUE(is_flat(first.shape));  // inside the panel: no neck
  const DripFrame& last = frames.back();
  EXPECT_EQ((RectF{last.x, last.y, last.w, last.h}), kPicker);
  EXPECT_EQ(last.radius, 24);
  EXPECT_EQ(last.progress, 1);
  EXPECT_TRUE(is_flat(last.shape));
  // Somewhere in the pour the drop hangs from the edge by a neck.
  bool necked = false;
  for (const DripFrame& f : frames)
    if (f.shape.top_half > 0 && f.shape.neck_bottom_y > f.shape.top) necked = true;
  EXPECT_TRUE(necked);
  for (size_t k = 1; k < frames.size(); ++k) EXPECT_GT(frames[k].progress, frames[k - 1].progress);
}

TEST(DripCurve, ClosingShrinksWithoutOvershootToAPoint) {
  const auto frames = drip_frames(kPanel, kPicker, kPill, false, false, 1);
  for (size_t k = 1; k < frames.size(); ++k) EXPECT_LE(frames[k].w, frames[k - 1].w + 1e-4f) << k;
  const DripFrame& last = frames.back();
  EXPECT_EQ((RectF{last.x, last.y, last.w, last.h}), (RectF{kPill.x + 60, kPill.y + 12, 0, 0}));
  EXPECT_EQ(last.radius, 0);
  // A neck only while the drop's top is less than 10 beyond the edge.
  for (const DripFrame& f : frames)
    if (!is_flat(f.shape)) { EXPECT_LT(f.y - 126, 10) << f.progress; }
}

TEST(DripCurve, FlippedDripGrowsUpwards) {
  // The island hangs from the bottom: the picker opens above it.
  const RectF panel{100, 500, 360, 120}, pill{220, 500, 120, 24}, picker{130, 312, 300, 180};
  const auto frames = drip_frames(panel, pill, picker, true, true, 1);
  EXPECT_EQ((RectF{frames[0].x, frames[0].y, frames[0].w, frames[0].h}), pill);
  EXPECT_EQ((RectF{frames.back().x, frames.back().y, frames.back().w, frames.back().h}), picker);
  for (const DripFrame& f : frames) {
    EXPECT_FLOAT_EQ(f.shape.top, -500);  // drip space: the edge negated
    if (!is_flat(f.shape)) { EXPECT_GE(f.shape.neck_bottom_y, f.shape.top); }
  }
  // Neck paths negate y: the body reaches up from the panel's top edge.
  const DripShape mid = frames[8].shape;
  const Path body = build_path_geometry({build_shape_path_11(mid)}, 1, true);
  float lowest = 1e9f;
  for (const PathSegment& s : body.figures.at(0).segments) lowest = std::min(lowest, s.to.y);
  EXPECT_LT(lowest, 500);
}

TEST(DripPaths, BodyAndOutlineFigures) {
  DripShape s{200, 100, 130, 40, 30, 10, 8, 112, 118};
  const auto body = build_shape_path_11(s);
  EXPECT_TRUE(body.closed);
  ASSERT_EQ(body.segments.size(), 11u);
  EXPECT_EQ(body.start, (Point{160, 97}));  // the lip into the panel
  EXPECT_EQ(body.segments[4].p1, (Point{170, 133}));  // the lip into the drop
  EXPECT_EQ(body.segments[1].kind, 1);
  EXPECT_EQ(body.segments[1].p3, (Point{190, 112}));
  const auto outline = build_shape_path_4(s);
  ASSERT_EQ(outline.size(), 4u);
  for (const auto& f : outline) {
    EXPECT_FALSE(f.closed);
    ASSERT_EQ(f.segments.size(), 1u);
  }
  EXPECT_EQ(outline[3].segments[0].p3, (Point{210, 112}));
}

class Drip : public ClockedScene {
 protected:
  void SetUp() override { make(2.0f, 1); }
};

TEST_F(Drip, KeyFramesDriveTheCardAndItsShadows) {
  RectF target = kPicker;
  ASSERT_TRUE(comp_build_drip(scene, kPanel, kPill, target, true, false));
  EXPECT_EQ(target, kPicker);
  ASSERT_GT(scene.slots.size(), kDripSlot);
  const NumberedSlot& slot = scene.slots[kDripSlot];
  EXPECT_EQ(slot.rect, kPicker);
  ASSERT_TRUE(scene.drip);
  // Directly above the pill.
  const auto& kids = scene.root->children().items();
  auto pill_at = std::find(kids.begin(), kids.end(), scene.pill.visual);
  ASSERT_NE(pill_at, kids.end());
  EXPECT_EQ((pill_at + 1)->get(), scene.drip->visual.get());
  // At the start the card is the pill; a shadow of spread 5 grows with it.
  at(1);
  EXPECT_EQ(slot.geometry->size(), (Vec2{240, 48}));
  const ShapeSlot::Shadow& shadow = slot.shadows[1];
  ASSERT_EQ(shadow.spread, 5);
  EXPECT_EQ(shadow.geometry->size(), (Vec2{260, 68}));
  EXPECT_EQ(shadow.geometry->offset(), (Vec2{(kPill.x - 5) * 2, (kPill.y - 5) * 2}));
  EXPECT_EQ(shadow.geometry->corner_radius(), (Vec2{34, 34}));
  // The neck's paths move; at the end the card is the picker and the neck flat.
  at(1.15);
  EXPECT_FALSE(scene.drip->body->geometry().path.figures.empty());
  at(5);
  EXPECT_EQ(slot.geometry->size(), (Vec2{600, 360}));
  EXPECT_EQ(slot.geometry->corner_radius(), (Vec2{48, 48}));
  const Path flat = scene.drip->body->geometry().path;
  ASSERT_EQ(flat.figures.size(), 1u);
  const RectF bounds = geometry_bounds(Geometry::from_path(flat));
  EXPECT_EQ(bounds.w, 0);  // a flat neck covers nothing
  // The outline takes the rim's colour and width.
  EXPECT_EQ(scene.drip->outline_shape->stroke_thickness(), comp_rim_thickness(2));
}

TEST_F(Drip, InstantJumpsWithoutAnimation) {
  scene.instant = true;
  RectF target = kPicker;
  ASSERT_TRUE(comp_build_drip(scene, kPanel, kPill, target, true, false));
  EXPECT_EQ(scene.slots[kDripSlot].rect, kPicker);
  EXPECT_FALSE(scene.slots[kDripSlot].geometry->is_animating("Size"));
  EXPECT_EQ(scene.slots[kDripSlot].geometry->corner_radius(), (Vec2{48, 48}));
  ASSERT_TRUE(comp_build_drip(scene, kPanel, kPicker, target, false, false));
  EXPECT_EQ(target, RectF{});
  EXPECT_FALSE(scene.drip);
}

}  // namespace
}  // namespace velka
