/*
 * Checks the colour ring at two levels. The plain tests run the painter against a recording canvas
 * and read back the lines it drew, or inspect the glow brush, with no scene involved. The fixture
 * tests hand a RingSpec to comp_build_ring again and again on one scene; each build compares the
 * spec with the ring the scene already holds, then keeps, repaints, replaces or retires it.
 * Pointer identity of visuals and pictures shows which of these happened, and a counter shows how
 * often the centre was painted. Animated values are read only after at() has moved the test clock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/island_scene.h"
#include "comp/picture.h"
#include "scene/ring.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "clocked_scene.h"

namespace velka {
namespace {

// Each colour has one clearly largest channel, which colour_of relies on. Blue's 0.95 and half
// alpha serve the lightening checks.
const Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 0.95f, 0.5f};

// Returns the operations in paint order, which the tests index directly: the 96 chords come first,
// then the other 64 lines.
std::vector<DrawOp> ring_lines(float w, std::vector<Rgba> stops, uint64_t tag, uint64_t index) {
  RecordingCanvas c;
  paint_colour_ring(c, w, stops, tag, index);
  return c.ops();
}

// The palette entry a line was coloured from, by its unlightened hue.
int colour_of(const DrawOp& op) {
  // The comparisons are strict and blue is the fall-through, so a grey or a tie would also count
  // as 2. Lightening keeps the order of the channels: red's green rises from 0 to 0.35, still
  // below its red.
  const Rgba& c = op.brush.colour;
  if (c.r > c.g && c.r > c.b) return 0;
  if (c.g > c.r && c.g > c.b) return 1;
  return 2;
}

TEST(RingPainter, SameInputDrawsTheSameLines) {
  const auto a = ring_lines(60, {kRed, kGreen}, 0, 0), b = ring_lines(60, {kRed, kGreen}, 0, 0);
  ASSERT_EQ(a.size(), 96u + 64u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].kind, DrawOp::Kind::DrawLine);
    EXPECT_EQ(a[i].p0, b[i].p0) << i;
    EXPECT_EQ(a[i].p1, b[i].p1) << i;
    EXPECT_EQ(a[i].stroke_width, b[i].stroke_width) << i;
    EXPECT_EQ(a[i].brush.colour, b[i].brush.colour) << i;
    ASSERT_TRUE(a[i].stroke_style.has_value());
    EXPECT_EQ(a[i].stroke_style->start_cap, CapStyle::Round);
  }
}

TEST(RingPainter, SegmentsSplitThePaletteClockwiseFromTwelve) {
  const auto ops = ring_lines(100, {kRed, kGreen, kBlue}, 0, 0);
  // Chord 0 starts at twelve o'clock on the radius 0.33 w.
  EXPECT_NEAR(ops[0].p0.x, 50, 1e-4);
  // y grows downwards, so twelve o'clock lies at the centre minus the radius: 50 - 0.33 x 100 =
  // 17.
  EXPECT_NEAR(ops[0].p0.y, 50 - 33, 1e-4);
  EXPECT_GT(ops[0].p1.x, ops[0].p0.x);  // clockwise: to the right first
  // Three colours share 96 chords, 32 each: chord 31 gives 31 / 32 = 0 (red), chord 32 gives 1
  // (green) and chord 95 gives 2 (blue).
  for (int i = 0; i < 96; ++i) EXPECT_EQ(colour_of(ops[i]), i / 32) << "chord " << i;
  // Lightened by 0.35; blue above 0.9 keeps its blue, alpha stays.
  EXPECT_NEAR(ops[0].brush.colour.g, 0.35f, 1e-6);
  EXPECT_NEAR(ops[64].brush.colour.b, 0.95f, 1e-6);
  EXPECT_NEAR(ops[64].brush.colour.a, 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(ops[0].stroke_width, 1.3f);
}

// Tag 0 draws every colour, tag 1 leaves out the one at the index, and tags 2 and 3 keep only that
// one.
TEST(RingPainter, HighlightFilterKeepsOrLeavesOneColour) {
  const std::vector<Rgba> three{kRed, kGreen, kBlue};
  struct Case {
    uint64_t tag, index;
    bool red_drawn, others_drawn;
  } cases[] = {{0, 0, true, true}, {1, 0, false, true}, {2, 0, true, false}, {3, 0, true, false}};
  for (const Case& k : cases) {
    bool red = false, other = false;
    // The conditional picks which flag to set, so one stray line of the wrong colour among all
    // those drawn is enough to fail the case.
    for (const DrawOp& op : ring_lines(100, three, k.tag, k.index)) (colour_of(op) == 0 ? red : other) = true;
    EXPECT_EQ(red, k.red_drawn) << "tag " << k.tag;
    EXPECT_EQ(other, k.others_drawn) << "tag " << k.tag;
  }
  // The highlight layer's tag is the RingSpec's XOR 3: no highlight paints nothing.
  RecordingCanvas none;
  // 0 ^ 3 is 3, for which this layer paints nothing. A tag of 1 would become 2, which keeps
  // exactly the colour that tag 1 leaves out, so the two layers complement each other.
  RingPaint p{100, three, 0 ^ 3, 0};
  paint_ring_highlight_layer(&p, none);
  EXPECT_TRUE(none.ops().empty());
}

TEST(RingPainter, EmptyPaletteIsOrange) {
  for (const DrawOp& op : ring_lines(60, {}, 0, 0)) {
    EXPECT_GT(op.brush.colour.r, 0.99f);
    EXPECT_GT(op.brush.colour.g, 0.6f);
    EXPECT_LT(op.brush.colour.b, 0.5f);
  }
}

class Ring : public ClockedScene {
 protected:
  // Scale 1.5, with the clock starting at 10 s: at(12) is two seconds after a ring built at the
  // start of a test.
  void SetUp() override { make(1.5f, 10); }
  static void paint_centre(void* env, Canvas& c) {
    // env is the fixture's centre_paints, passed in by build(), so each call of the painter is
    // counted.
    ++*static_cast<int*>(env);
    c.fill_ellipse({10, 10}, 4, 4, Rgba{1, 1, 1, 1});
  }
  CompResult build(const RingSpec& spec) { return comp_build_ring(scene, spec, {&centre_paints, paint_centre}); }
  // The baseline spec, returned by value. Tests change single fields of a copy, so a difference in
  // the outcome can be traced to that field.
  RingSpec spec() const {
    RingSpec s;
    s.stops = {kRed, kGreen};
    s.centre_key = "Claude 3";
    s.rect = {10, 10, 40, 40};
    s.animations_allowed = true;
    return s;
  }
  const Picture* main_picture() const { return scene.ring->main_surface->picture().get(); }

  int centre_paints = 0;
};

TEST_F(Ring, FreshRingSitsAtTheBottomOfLayerRootAndEnters) {
  ASSERT_TRUE(build(spec()));
  ASSERT_TRUE(scene.ring);
  const RingState& r = *scene.ring;
  EXPECT_EQ(r.side, 60);  // round(40 x 1.5)
  EXPECT_EQ(scene.layer_root->children().items().front().get(), r.ring_root.get());
  const auto& kids = r.ring_root->children().items();
  ASSERT_EQ(kids.size(), 5u);
  // Children are listed from bottom to top: the glow lies under everything and the centre covers
  // the turning layers.
  EXPECT_EQ(kids[0].get(), r.glow_sprite.get());
  EXPECT_EQ(kids[1].get(), r.spark_sprite.get());
  EXPECT_EQ(kids[2].get(), r.main_sprite.get());
  EXPECT_EQ(kids[3].get(), r.highlight_sprite.get());
  EXPECT_EQ(kids[4].get(), r.centre_sprite.get());
  EXPECT_EQ(r.ring_root->offset(), (Vec3{15, 15, 0}));
  EXPECT_EQ(r.ring_root->scale().x, 0.6f);  // grows from 0.6
  EXPECT_EQ(centre_paints, 1);
  at(12);
  EXPECT_NEAR(r.ring_root->scale().x, 1, 1e-4);
  EXPECT_NEAR(r.ring_root->opacity(), 1, 1e-6);
  // The main layer turns a whole turn in 5.2 s, the highlight with it.
  at(12 + 1.3);
  const float main_turn = r.main_sprite->get("RotationAngleInDegrees")->scalar();
  const float high_turn = r.highlight_sprite->get("RotationAngleInDegrees")->scalar();
  EXPECT_NEAR(high_turn, main_turn, 1e-3);
  // 6.5 s after the build is 1.25 turns, or 450 degrees; the remainder after whole turns is 90.
  at(10 + 5.2 * 1.25);
  EXPECT_NEAR(std::fmod(r.main_sprite->get("RotationAngleInDegrees")->scalar(), 360.0f), 90, 0.05);
}

// The steps build on each other: s keeps its earlier changes, and painted is taken anew after each
// repaint so that the next comparison is against the latest picture.
TEST_F(Ring, ChangesRebuildRepaintOrLeaveAlone) {
  ASSERT_TRUE(build(spec()));
  const Visual* root = scene.ring->ring_root.get();
  const Picture* painted = main_picture();
  const Visual* centre = scene.ring->centre_sprite.get();

  // Nothing changed: nothing repainted, nothing restarted.
  ASSERT_TRUE(build(spec()));
  EXPECT_EQ(scene.ring->ring_root.get(), root);
  EXPECT_EQ(main_picture(), painted);
  EXPECT_EQ(centre_paints, 1);

  // A side that rounds to the same pixel side keeps the ring.
  RingSpec s = spec();
  s.rect.w = 40.2f;  // 60.3 px
  ASSERT_TRUE(build(s));
  EXPECT_EQ(scene.ring->ring_root.get(), root);

  // New stops repaint the layers but keep the ring and its centre.
  s.stops = {kRed, kBlue};
  ASSERT_TRUE(build(s));
  EXPECT_EQ(scene.ring->ring_root.get(), root);
  EXPECT_NE(main_picture(), painted);
  EXPECT_EQ(scene.ring->centre_sprite.get(), centre);
  painted = main_picture();

  // A highlight moving from segment 0 to 1 repaints; the centre stays.
  s.highlight_tag = 1;
  ASSERT_TRUE(build(s));
  const Picture* high = scene.ring->highlight_surface->picture().get();
  EXPECT_NE(main_picture(), painted);
  painted = main_picture();
  // Both layers filter by the index, one leaving the segment out and the other showing it, so both
  // must repaint when it moves.
  s.highlight_index = 1;
  ASSERT_TRUE(build(s));
  EXPECT_NE(main_picture(), painted);
  EXPECT_NE(scene.ring->highlight_surface->picture().get(), high);
  EXPECT_EQ(scene.ring->centre_sprite.get(), centre);
  EXPECT_EQ(centre_paints, 1);

  // A side change of more than half a pixel replaces the ring at once.
  s.rect.w = 41;
  // 41 x 1.5 = 61.5, which rounds to 62 against the present 60.
  ASSERT_TRUE(build(s));
  EXPECT_NE(scene.ring->ring_root.get(), root);
  EXPECT_EQ(scene.ring->side, 62);
  EXPECT_FALSE(scene.layer_root->children().contains(*root));
}

TEST_F(Ring, CentreSwapsWithACrossFade) {
  ASSERT_TRUE(build(spec()));
  at(12);
  // A shared pointer, not a raw one, keeps the old centre alive for inspection after the scene has
  // let go of it.
  auto first = scene.ring->centre_sprite;
  RingSpec s = spec();
  s.centre_key = "Claude 4";
  ASSERT_TRUE(build(s));
  auto second = scene.ring->centre_sprite;
  EXPECT_NE(second, first);
  ASSERT_EQ(scene.ring->retired_centres.size(), 1u);
  EXPECT_EQ(scene.ring->retired_centres[0], first);
  EXPECT_EQ(second->opacity(), 0);  // waits 70 ms, then fades in
  at(12.5);
  EXPECT_NEAR(second->opacity(), 1, 1e-6);
  EXPECT_NEAR(first->opacity(), 0, 1e-6);
  // The next change takes the first one out; an empty key shows none.
  s.centre_key.clear();
  ASSERT_TRUE(build(s));
  EXPECT_FALSE(scene.ring->ring_root->children().contains(*first));
  // Still one: the second centre has taken the place of the first in the list.
  EXPECT_EQ(scene.ring->retired_centres.size(), 1u);
  EXPECT_EQ(scene.ring->centre_sprite, nullptr);
  // One paint for each of the two keys; the empty key paints nothing.
  EXPECT_EQ(centre_paints, 2);
}

TEST_F(Ring, AnimationsOffStopsBothSpins) {
  ASSERT_TRUE(build(spec()));
  RingSpec s = spec();
  s.animations_allowed = false;
  ASSERT_TRUE(build(s));
  EXPECT_FALSE(scene.ring->main_sprite->is_animating("RotationAngle"));
  EXPECT_FALSE(scene.ring->spark_sprite->is_animating("RotationAngle"));
  s.animations_allowed = true;
  ASSERT_TRUE(build(s));
  EXPECT_TRUE(scene.ring->main_sprite->is_animating("RotationAngle"));
  EXPECT_TRUE(scene.ring->spark_sprite->is_animating("RotationAngle"));
}

TEST_F(Ring, NoRingBurstsOutAndWaitsForTheSweep) {
  ASSERT_TRUE(build(spec()));
  auto root = scene.ring->ring_root;
  RingSpec none;
  none.highlight_tag = 2;
  ASSERT_TRUE(build(none));
  // The scene forgets the ring at once, while its root stays in root_retired so that the burst can
  // play out.
  EXPECT_FALSE(scene.ring);
  ASSERT_EQ(scene.root_retired.size(), 1u);
  EXPECT_EQ(scene.root_retired[0], root);
  at(10.3);
  EXPECT_NEAR(root->scale().x, 2.6f, 1e-5);
  EXPECT_NEAR(root->opacity(), 0, 1e-6);
  // Instant: out at once.
  ASSERT_TRUE(build(spec()));
  // Set only after the build, so that this ring exists normally and just its removal is instant.
  scene.instant = true;
  root = scene.ring->ring_root;
  ASSERT_TRUE(build(none));
  EXPECT_FALSE(scene.layer_root->children().contains(*root));
}

TEST_F(Ring, InstantRingHasNoEntranceNorSpin) {
  scene.instant = true;
  ASSERT_TRUE(build(spec()));
  EXPECT_EQ(scene.ring->ring_root->scale(), (Vec3{1, 1, 1}));
  EXPECT_EQ(scene.ring->ring_root->opacity(), 1);
  EXPECT_FALSE(scene.ring->main_sprite->is_animating("RotationAngle"));
}

TEST_F(Ring, ComingBackFromAViewZoomsIn) {
  RingSpec s = spec();
  s.entering = true;
  ASSERT_TRUE(build(s));
  // It starts larger than its final size and shrinks into place, unlike a fresh ring, which grows
  // from 0.6.
  EXPECT_EQ(scene.ring->ring_root->scale().x, 2.4f);
  at(10.05);  // still waiting its 60 ms
  EXPECT_EQ(scene.ring->ring_root->scale().x, 2.4f);
  EXPECT_EQ(scene.ring->ring_root->opacity(), 0);
}

TEST_F(Ring, FailedBuildLeavesNothingBehind) {
  ASSERT_TRUE(build(spec()));
  auto root = scene.ring->ring_root;
  // A centre that turns with a main layer that is gone cannot bind.
  scene.ring->main_sprite.reset();
  RingSpec s = spec();
  // The new key forces a new centre to be made, and its Turn motion needs the main sprite dropped
  // above.
  s.centre_key = "Music 2";
  s.centre_motion = CentreMotion::Turn;
  ASSERT_FALSE(build(s));
  EXPECT_FALSE(scene.ring);
  EXPECT_FALSE(scene.layer_root->children().contains(*root));
  // The next frame builds a whole ring afresh, and only one.
  ASSERT_TRUE(build(s));
  ASSERT_TRUE(scene.ring);
  // A ring's root is recognised by its five layers; a root left over from the failed build would
  // make the count 2.
  size_t rings = 0;
  for (const auto& v : scene.layer_root->children().items())
    if (static_cast<const ContainerVisual&>(*v).children().size() == 5) ++rings;
  EXPECT_EQ(rings, 1u);
}

TEST(RingGlow, StopsInTheColourWithTheirOwnAlpha) {
  Compositor c;
  auto brush = comp_ring_glow_brush(c, {1, 0.5f, 0, 0.2f});
  ASSERT_TRUE(brush);
  auto* radial = dynamic_cast<CompositionRadialGradientBrush*>(brush->get());
  ASSERT_NE(radial, nullptr);
  ASSERT_EQ(radial->stops.size(), 4u);
  EXPECT_FLOAT_EQ(radial->stops[2].position, 0.66f);
  EXPECT_NEAR(radial->stops[2].colour.a, 86.0f / 255, 1e-6);  // trunc(0.34 x 255)
  // Channels are truncated to whole 255ths as well: 0.5 x 255 = 127.5 becomes 127. The 0.2 alpha
  // passed in does not appear in this stop.
  EXPECT_NEAR(radial->stops[2].colour.g, 127.0f / 255, 1e-6);
  EXPECT_EQ(radial->stops[0].colour.a, 0);
}

}  // namespace
}  // namespace velka
