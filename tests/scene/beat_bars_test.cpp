/*
 * Tests the visuals that move with the music: a field of bars in five rows, a single upright bar
 * and a pulse on the ring. Band interpolation and spec comparison are checked as plain functions;
 * the rest runs on a scene whose clock the test moves. Such a test builds from a spec, feeds in
 * band levels, then advances the clock with at() before it reads animated values. The scene has
 * two pixels per unit, so expected positions and sizes are mostly spec values times 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/beat_bars.h"
#include "comp/display_list.h"
#include "scene/ring.h"
#include "scene/shape_slots.h"
#include "gfx/fixed_text.h"
#include "clocked_scene.h"

namespace velka {
namespace {

// Band i has level i / 11, so the outermost bands are exactly 0 and 1.
BandLevelArray ramp() {
  BandLevelArray l{};
  for (size_t i = 0; i < 12; ++i) l[i] = static_cast<float>(i) / 11;
  return l;
}

TEST(BeatBands, TwelveBandsSpreadOverTwentyTwoBars) {
  BandLevelArray l{};
  // Bar j lies at j * 11 / 21 on the band axis. Bar 11 is thus at 5.762, and linear interpolation
  // gives band 5 a weight of 0.238 and band 6 the other 0.762.
  l[5] = 1;  // only band 5: bar 11 shows 0.238 of it
  EXPECT_NEAR(beat_bar_band_level(l, 11), 0.238f, 1e-3);
  l = {};
  l[6] = 1;
  EXPECT_NEAR(beat_bar_band_level(l, 11), 0.762f, 1e-3);
  l = ramp();
  EXPECT_FLOAT_EQ(beat_bar_band_level(l, 0), 0);
  EXPECT_FLOAT_EQ(beat_bar_band_level(l, 21), 1);  // band 11 exactly
}

TEST(BeatSpecs, CompareTheirOwnVariantOnly) {
  BeatSpec a, b;
  a.tag = b.tag = BeatSpec::Tag::Pulse;
  a.rect = {1, 2, 3, 4};  // not part of a pulse
  EXPECT_TRUE(beat_spec_equal(a, b));
  a.tag = b.tag = BeatSpec::Tag::Field;
  EXPECT_FALSE(beat_spec_equal(a, b));
  b.rect = a.rect;
  EXPECT_TRUE(beat_spec_equal(a, b));
  b.cover_key = 7;
  EXPECT_FALSE(beat_spec_equal(a, b));
  // Back to equal keys, so that the NaN is the one thing left to make the specs differ.
  b.cover_key = 0;
  a.colour.a = b.colour.a = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(beat_spec_equal(a, b));  // a NaN never equals
  a.tag = BeatSpec::Tag::Bar;
  EXPECT_FALSE(beat_spec_equal(a, b));
}

// A scene at scale 2 whose clock starts at 3 s; times passed to at() are absolute, so at(4) is one
// second later.
class Beat : public ClockedScene {
 protected:
  void SetUp() override { make(2.0f, 3); }
  // The key stands for the cover's identity: a different key alone makes the spec unequal and
  // forces a rebuild.
  static BeatSpec field(uint64_t key = 1) {
    BeatSpec s;
    s.tag = BeatSpec::Tag::Field;
    s.cover_key = key;
    s.rect = {10, 20, 300, 140};
    s.colour = {0.9f, 0.3f, 0.6f, 1};
    s.cover = {32, 42, 72, 72};
    return s;
  }
  // A bar keeps its full-height geometry and shows its level through the vertical scale, so this
  // is a fraction of 1, not a length.
  float bar_height(size_t row, size_t j) const { return scene.beat_rows[row][j]->scale().y; }

  // A 4 x 4 image with four bytes per pixel. It is declared before cover, which is initialised
  // from it.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(4 * 4 * 4, 200);
  ImageRef cover{pixels, 4, 4};
};

TEST_F(Beat, FieldIsBuiltOnceAndRebuiltForANewCover) {
  ASSERT_TRUE(comp_build_beat_bars(scene, field(), &cover));
  ASSERT_EQ(scene.media->children().size(), 1u);
  // Held, so that a new container cannot be made where the old one was.
  const std::shared_ptr<Visual> container = scene.media->children().items()[0];
  ASSERT_TRUE(comp_build_beat_bars(scene, field(), &cover));
  EXPECT_EQ(scene.media->children().items()[0], container);
  ASSERT_TRUE(comp_build_beat_bars(scene, field(2), &cover));
  ASSERT_EQ(scene.media->children().size(), 1u);
  EXPECT_NE(scene.media->children().items()[0], container);
}

TEST_F(Beat, FieldRecedesRowByRow) {
  ASSERT_TRUE(comp_build_beat_bars(scene, field(), &cover));
  ASSERT_EQ(scene.beat_rows.size(), 5u);
  const auto& box = static_cast<const ContainerVisual&>(*scene.media->children().items()[0]);
  EXPECT_EQ(box.offset(), (Vec3{20, 40, 0}));
  // The perspective term: a visual at depth z is divided by 1 - z / 840. The rear row, at z =
  // -440, is divided by about 1.52 and drawn at about 0.66 of its size.
  EXPECT_FLOAT_EQ(box.transform_matrix[11], -1.0f / 840);
  // Bottom to top: rows 4 .. 0, then the cover in front.
  ASSERT_EQ(box.children().size(), 6u);
  EXPECT_EQ(box.children().items().back().get(), scene.beat_cover.get());
  // Each row lies 55 units behind the one before, so row 4 is at 55 * 2 * 4 = 440 pixels.
  EXPECT_EQ(box.children().items()[0]->offset().z, -55 * 2 * 4);
  const auto& front = static_cast<const ShapeVisual&>(*box.children().items()[4]);
  EXPECT_EQ(front.offset().z, 0);
  EXPECT_EQ(front.shapes.front(), scene.beat_rows[0].front());
  const auto* front_brush = dynamic_cast<const CompositionColorBrush*>(front.shapes[0]->fill_brush.get());
  ASSERT_NE(front_brush, nullptr);
  EXPECT_NEAR(front_brush->colour().a, 0.46f, 1e-6);
  // Bar 0: step (300 - 40) / 22, standing 8 above the bottom, at rest 0.04.
  const float step = 260.0f / 22, bw = 0.6f * step, bh = 0.48f * 140;
  const auto& bar = *scene.beat_rows[0][0];
  EXPECT_NEAR(bar.offset().x, (20 + 0.5f * step - bw / 2) * 2, 1e-3);
  EXPECT_NEAR(bar.offset().y, (140 - 8 - bh) * 2, 1e-3);
  EXPECT_EQ(bar.scale(), (Vec2{1, 0.04f}));
  // The centre of scaling is the bar's bottom edge, so bars grow upwards from a fixed base.
  EXPECT_NEAR(bar.center_point().y, bh * 2, 1e-3);
  // The glow behind, centred on the cover, at 0.3.
  const auto* glow = dynamic_cast<const CompositionRadialGradientBrush*>(scene.backdrop->brush.get());
  ASSERT_NE(glow, nullptr);
  // The brush centre is a fraction of the field: the cover's centre is at x = 68, which is 58 from
  // the field's left edge, and 58 / 300 = 0.193.
  EXPECT_NEAR(glow->ellipse_center().x, (32 + 36 - 10) / 300.0f, 1e-6);
  EXPECT_NEAR(glow->ellipse_center().y, (42 + 36 - 20) / 140.0f, 1e-6);
  at(4);
  EXPECT_NEAR(scene.backdrop->opacity(), 0.3f, 1e-6);
  // Deeper rows are drawn smaller: perspective reaches the drawing.
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 400, 300}, 20, {}, 0));
  const DisplayList list = build_display_list(*scene.root, 800, 600);
  std::vector<float> widths;
  for (const DisplayItem& i : list.items)
    if (i.kind == DisplayItem::Kind::Fill && i.geometry.kind == Geometry::Kind::RoundedRect &&
        std::abs(i.geometry.rect.w - bw * 2) < 1e-3)
      widths.push_back(i.transform.m11);
  // Five rows of 22 bars. The geometry width is the same at every depth, so it picks out the bars,
  // while the transform shows the shrinking. Rear rows are drawn first and come first in the list.
  ASSERT_EQ(widths.size(), 110u);
  EXPECT_LT(widths.front(), widths.back());
}

TEST_F(Beat, RowsFollowTheLastBeatsAndTheRestStayDown) {
  ASSERT_TRUE(comp_build_beat_bars(scene, field(), &cover));
  BandLevelArray full;
  full.fill(1);
  // Each call adds a beat at the front row and moves the earlier ones back, so three calls raise
  // rows 0 to 2.
  for (int i = 0; i < 3; ++i) comp_apply_beat_levels(scene, full);
  at(4);
  for (size_t row = 0; row < 5; ++row)
    EXPECT_NEAR(bar_height(row, 7), row < 3 ? 1.0f : 0.04f, 1e-5) << "row " << row;
  EXPECT_NEAR(scene.backdrop->opacity(), 1.0f, 1e-6);
  EXPECT_NEAR(scene.beat_cover->scale().x, 1.07f, 1e-6);
  // Silence: the newest row drops to rest, the glow to 0.2.
  comp_apply_beat_levels(scene, BandLevelArray{});
  at(4.05);  // halfway through the 90-ms glide
  EXPECT_GT(bar_height(0, 7), 0.2f);
  at(5);
  EXPECT_NEAR(bar_height(0, 7), 0.04f, 1e-6);
  // Row 1 now shows the full beat that row 0 had before the silence.
  EXPECT_NEAR(bar_height(1, 7), 1, 1e-6);
  EXPECT_NEAR(scene.backdrop->opacity(), 0.2f, 1e-6);
  EXPECT_EQ(scene.beat_history.size(), 4u);
  for (int i = 0; i < 3; ++i) comp_apply_beat_levels(scene, full);
  // Seven beats have been applied by now, but the history keeps just five, one for each row.
  EXPECT_EQ(scene.beat_history.size(), 5u);
}

TEST_F(Beat, FieldWithoutCoverOrAnimations) {
  scene.instant = true;
  ASSERT_TRUE(comp_build_beat_bars(scene, field(), &cover));
  EXPECT_FALSE(scene.beat_cover->is_animating("RotationAngle"));  // no sway
  BeatSpec bare = field(5);
  // Without an image the cover visual is left out, but the rows and the glow are still built.
  ASSERT_TRUE(comp_build_beat_bars(scene, bare, nullptr));
  EXPECT_EQ(scene.beat_cover, nullptr);
  EXPECT_EQ(scene.beat_rows.size(), 5u);
  EXPECT_NE(dynamic_cast<const CompositionRadialGradientBrush*>(scene.backdrop->brush.get()), nullptr);
  scene.instant = false;
  // The instant flag isn't part of the spec, so a new key is needed to get a rebuild that starts
  // the sway.
  ASSERT_TRUE(comp_build_beat_bars(scene, field(6), &cover));
  EXPECT_TRUE(scene.beat_cover->is_animating("RotationAngle"));
  at(3 + 3.5);  // half the 7-s sway: 9 degrees to the other side
  EXPECT_NEAR(scene.beat_cover->get("RotationAngleInDegrees")->scalar(), 9, 1e-3);
}

TEST_F(Beat, UprightBarRestsAtTwelvePerCent) {
  BeatSpec bar;
  bar.tag = BeatSpec::Tag::Bar;
  bar.rect = {100, 10, 6, 20};
  bar.colour = {1, 1, 1, 1};
  ASSERT_TRUE(comp_build_beat_bars(scene, bar, nullptr));
  ASSERT_TRUE(scene.beat_bar);
  EXPECT_TRUE(scene.beat_vertical);
  EXPECT_EQ(scene.beat_bar->scale(), (Vec2{1, 0.12f}));
  // Half of the bar's 12 x 40 pixels: it grows from its middle both ways, unlike the field's bars,
  // which stand on their base.
  EXPECT_EQ(scene.beat_bar->center_point(), (Vec2{6, 20}));
  const auto& g = static_cast<const CompositionRoundedRectangleGeometry&>(*scene.beat_bar->geometry());
  EXPECT_EQ(g.corner_radius(), (Vec2{6, 6}));  // fully rounded: 3 units
  BandLevelArray l{};
  // Band 0 alone is enough to bring the bar to its full height.
  l[0] = 1;
  comp_apply_beat_levels(scene, l);
  at(3.04);
  EXPECT_GT(scene.beat_bar->scale().y, 0.12f);
  EXPECT_LT(scene.beat_bar->scale().y, 1.0f);
  at(4);
  EXPECT_EQ(scene.beat_bar->scale(), (Vec2{1, 1}));
  // A new spec of none empties media.
  ASSERT_TRUE(comp_build_beat_bars(scene, BeatSpec{}, nullptr));
  EXPECT_EQ(scene.media->children().size(), 0u);
  EXPECT_EQ(scene.beat_bar, nullptr);
}

// The pulse borrows the ring's highlight sprite, so an unchanged pulse spec must still look up the
// current ring on every build; otherwise it would keep moving the sprite of a replaced ring.
TEST_F(Beat, PulseFollowsWhicheverRingIsLive) {
  auto ring = [&](float side) {
    RingSpec r;
    r.rect = {0, 0, side, side};
    return comp_build_ring(scene, r, {});
  };
  BeatSpec pulse;
  pulse.tag = BeatSpec::Tag::Pulse;
  // The pulse spec comes first; the ring appears later with the BeatSpec unchanged.
  ASSERT_TRUE(comp_build_beat_bars(scene, pulse, nullptr));
  EXPECT_EQ(scene.beat_pulse, nullptr);
  ASSERT_TRUE(ring(40));
  ASSERT_TRUE(comp_build_beat_bars(scene, pulse, nullptr));
  EXPECT_EQ(scene.beat_pulse, scene.ring->highlight_sprite);
  // The ring is rebuilt for a new size: the pulse moves to the new one.
  ASSERT_TRUE(ring(50));
  ASSERT_TRUE(comp_build_beat_bars(scene, pulse, nullptr));
  EXPECT_EQ(scene.beat_pulse, scene.ring->highlight_sprite);
  BandLevelArray l{};
  l[0] = 0.5f;
  comp_apply_beat_levels(scene, l);
  at(4);
  EXPECT_NEAR(scene.ring->highlight_sprite->scale().x, 1.1f, 1e-6);
  // No ring: no pulse.
  RingSpec none;
  none.highlight_tag = 2;
  // No beat build follows here: removing the ring must itself clear the pulse.
  ASSERT_TRUE(comp_build_ring(scene, none, {}));
  EXPECT_EQ(scene.beat_pulse, nullptr);
}

}  // namespace
}  // namespace velka
