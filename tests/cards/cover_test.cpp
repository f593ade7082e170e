/*
 * Checks the generated covers by reading back the drawing calls they leave on a RecordingCanvas.
 * Some tests go through paint_cover_layer, which takes a title and adds the rounded clip,
 * background, shades and grain around a design. The others call draw_mood_cover for one design
 * with a chosen phase and seed, then filter the operations by kind and check counts, colours and
 * positions. Many checks pick operations by index, so they depend on the order in which a design
 * draws its parts.
 */
#include "cards/cover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fnv.h"
#include "cards/card_helpers.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;

// Pure red, green and blue, so a recorded colour shows at once which palette entry it came from.
const std::array<Rgba, 3> kPalette{Rgba{1, 0, 0, 1}, Rgba{0, 1, 0, 1}, Rgba{0, 0, 1, 1}};
// Has the proportions of a 408 x 184 card, which makes it about 169.57 high. The origin is not at
// zero, so a design that forgot to add it would fail the position checks.
const RectF kCover{10, 20, 376, 376.0f * 184 / 408};

// Draws one design on a fresh canvas and checks that its layers are balanced. The operations are
// returned by value because the canvas ends with this function.
std::vector<DrawOp> design_ops(CoverDesign d, float phase = 3.1f, uint32_t seed = 12345, RectF rect = kCover) {
  RecordingCanvas c;
  draw_mood_cover(c, d, rect, kPalette, phase, seed);
  EXPECT_EQ(c.open_depth(), 0);
  return c.ops();
}

// Keeps the recorded order, which the index checks rely on. It returns copies, so callers may pass
// the temporary result of design_ops directly.
std::vector<DrawOp> of_kind(const std::vector<DrawOp>& ops, Kind kind) {
  std::vector<DrawOp> out;
  for (const DrawOp& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

// Leaves alpha out, because designs draw a palette colour at varying strength. Exact comparison
// works as long as the colour channels are passed on unchanged.
bool same_rgb(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(CoverSeed, TitleHashAndPhase) {
  EXPECT_EQ(fnv1a32(""), 2166136261u);
  // The phase is the seed modulo 97, times 0.31. Here the remainder is 64, which gives 19.84. Seed
  // 96 gives the largest phase, 29.76, and 97 wraps round to 0.
  EXPECT_FLOAT_EQ(cover_phase(2166136261u), 19.84f);
  EXPECT_EQ(fnv1a32("abc"), 0x1A47E90Bu);
  EXPECT_FLOAT_EQ(cover_phase(0x1A47E90Bu), 12.71f);
  EXPECT_FLOAT_EQ(cover_phase(96), 29.76f);
  EXPECT_EQ(cover_phase(97), 0);
}

TEST(CoverGrain, OneSpeckPer45SquareUnits) {
  // The area is about 63,757.8, and divided by 45 that is 1416.8, rounded down. An area of 42 is
  // under one speck's share and gives none.
  EXPECT_EQ(cover_grain_count(376, 376.0f * 184 / 408), 1416u);
  EXPECT_EQ(cover_grain_count(6, 7), 0u);
  EXPECT_EQ(cover_grain_count(-3, 100), 0u);
}

TEST(PaintCoverLayer, LayersInOrderAndGrainInside) {
  RecordingCanvas c;
  paint_cover_layer(std::nullopt, c);
  EXPECT_TRUE(c.ops().empty());

  const Rgba palette[] = {rgb8(30, 120, 200), rgb8(250, 180, 40)};
  CoverSpec spec{kCover.w, kCover.h, "Rainy Sunday Focus", palette, CoverDesign::Moon};
  paint_cover_layer(spec, c);
  EXPECT_EQ(c.open_depth(), 0);
  const auto& ops = c.ops();
  ASSERT_EQ(ops.front().kind, Kind::PushLayer);
  EXPECT_EQ(ops.front().layer.mask->kind, Geometry::Kind::RoundedRect);
  // 18 x 376 / 408 is about 16.59: the radius shrinks with the width, so the cover keeps the
  // card's outline at a smaller size.
  EXPECT_FLOAT_EQ(ops.front().layer.mask->rx, 18 * kCover.w / 408);  // the card's corner at this width
  EXPECT_EQ(ops.front().layer.mask->rect, (RectF{0, 0, kCover.w, kCover.h}));
  EXPECT_EQ(ops.back().kind, Kind::PopLayer);
  // Background gradient from p0 dark 0.2 to p1 dark 0.3.
  ASSERT_EQ(ops[1].kind, Kind::FillRect);
  EXPECT_EQ(ops[1].brush.kind, Brush::Kind::Linear);
  EXPECT_EQ(ops[1].brush.stops.at(0).colour, darken(palette[0], 0.2f));
  EXPECT_EQ(ops[1].brush.stops.at(1).colour, darken(palette[1], 0.3f));
  // The third colour of a two-colour palette is the first.
  EXPECT_TRUE(same_rgb(ops[3].brush.stops.at(0).colour, palette[0]));
  // 1,416 grain specks of 0.7 x 0.7 inside the cover, half light and half
  // dark, after the shades: two fills of a square figure each.
  size_t specks = 0, first_speck = 0, fills = 0;
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].kind == Kind::FillGeometry && ops[i].shape.kind == Geometry::Kind::Path) {
      // first_speck marks the first grain fill, so the shades can be found by counting back from
      // it. The increment happens here, so on the next line fills is already 1 for the first fill
      // and 2 for the second.
      if (fills++ == 0) first_speck = i;
      EXPECT_EQ(ops[i].brush.colour.a, fills == 1 ? 0.045f : 0.07f);
      const auto& figures = ops[i].shape.path.figures;
      EXPECT_EQ(figures.size(), 708u);
      for (const PathFigure& f : figures) {
        ASSERT_EQ(f.segments.size(), 3u);
        EXPECT_TRUE(f.closed);
        // A start point and three segments make the four corners, and segments[1] ends at the one
        // opposite the start. Its distance in x and y is therefore the side. The tolerance covers
        // float rounding at coordinates up to 376.
        EXPECT_NEAR(f.segments[1].to.x - f.start.x, 0.7f, 1e-4f);
        EXPECT_NEAR(f.segments[1].to.y - f.start.y, 0.7f, 1e-4f);
        EXPECT_TRUE(f.start.x >= 0 && f.start.x <= kCover.w && f.start.y >= 0 && f.start.y <= kCover.h);
      }
      specks += figures.size();
    }
  EXPECT_EQ(fills, 2u);
  EXPECT_EQ(specks, 1416u);
  // Just before the grain: the edge shade, the left shade and the top highlight.
  ASSERT_GE(first_speck, 3u);
  // With no grain fill first_speck would still be 0, and these unsigned subtractions would wrap
  // round. The assertion above stops the test before that.
  EXPECT_EQ(ops[first_speck - 3].brush.kind, Brush::Kind::Radial);
  EXPECT_EQ(ops[first_speck - 2].brush.end, (Point{0.85f * kCover.w, 0}));
  EXPECT_EQ(ops[first_speck - 1].shape.rect.h, 0.55f * kCover.h);
}

// The title is the only input that differs between the two pictures, so any change in layout comes
// from its hash. Drawing no ellipses at all would fail the last check, since two empty lists are
// equal.
TEST(PaintCoverLayer, SameInputsSamePictureOtherTitleOtherLayout) {
  auto paint = [](std::string_view title) {
    RecordingCanvas c;
    paint_cover_layer(CoverSpec{300, 140, title, {}, CoverDesign::Bokeh}, c);
    std::vector<Point> centres;
    for (const DrawOp& op : c.ops())
      if (op.kind == Kind::FillEllipse) centres.push_back({op.shape.rect.x, op.shape.rect.y});
    // These points are the top left corners of the ellipses' boxes rather than their middles,
    // which is enough to compare two layouts.
    return centres;
  };
  EXPECT_EQ(paint("Night drive"), paint("Night drive"));
  EXPECT_NE(paint("Night drive"), paint("Night drives"));
}

// Each design runs twice on separate canvases with equal inputs, so state left over from the first
// run would show as a difference. The width that is not a number matters because every ordered
// comparison with it is false, so a plain test for w <= 0 lets it through.
TEST(CoverDesigns, EveryDesignDrawsAndRepeatsItself) {
  for (int d = 0; d < kCoverDesignCount; ++d) {
    const auto a = design_ops(static_cast<CoverDesign>(d));
    const auto b = design_ops(static_cast<CoverDesign>(d));
    EXPECT_FALSE(a.empty()) << d;
    ASSERT_EQ(a.size(), b.size()) << d;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].shape.rect, b[i].shape.rect) << d;
      EXPECT_EQ(a[i].p0, b[i].p0) << d;
    }
    // Bad sizes draw nothing rather than loop.
    EXPECT_TRUE(design_ops(static_cast<CoverDesign>(d), 1, 1, {0, 0, std::nanf(""), 50}).empty()) << d;
  }
}

TEST(CoverDesigns, GlowsAndNightSkies) {
  // Aurora: 48 glows at the same sixteen x positions whatever the seed.
  const auto aurora = of_kind(design_ops(CoverDesign::Aurora, 0, 1), Kind::FillEllipse);
  const auto aurora2 = of_kind(design_ops(CoverDesign::Aurora, 0, 999), Kind::FillEllipse);
  ASSERT_EQ(aurora.size(), 48u);
  for (size_t i = 0; i < 48; ++i) {
    // Sixteen positions span the full width in 15 steps: i % 16 = 0 falls on the left edge at 10,
    // and 15 on the right edge at 386.
    EXPECT_FLOAT_EQ(aurora[i].brush.centre.x, kCover.x + static_cast<float>(i % 16) * kCover.w / 15);
    EXPECT_EQ(aurora[i].brush.centre, aurora2[i].brush.centre);
  }
  // Stars: p[i mod 3] for multiples of 4, white otherwise; phase 0 has the
  // shooting star at its start with alpha 0.7.
  const auto ops = design_ops(CoverDesign::Stars, 0);
  const auto discs = of_kind(ops, Kind::FillEllipse);
  // The first two ellipses are not stars, hence the offset of 2 below. Of the stars, number 4
  // takes the second colour, 8 the third and 12 the first again.
  ASSERT_EQ(discs.size(), 2u + 70u);
  for (size_t i = 0; i < 70; ++i) {
    const Rgba& c = discs[2 + i].brush.colour;
    EXPECT_TRUE(same_rgb(c, i % 4 == 0 ? kPalette[i % 3] : Rgba{1, 1, 1, 1})) << i;
    EXPECT_GE(c.a, 0.2f);
    EXPECT_LE(c.a, 0.95f);
  }
  const auto lines = of_kind(ops, Kind::DrawLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].brush.colour.a, 0.7f);
  EXPECT_TRUE(of_kind(design_ops(CoverDesign::Stars, 2), Kind::DrawLine).empty());  // frac(0.24) >= 0.18

  // Embers stay in their band for any phase, negative ones too.
  for (float phase : {-40.0f, 0.0f, 29.76f}) {
    // The phase of -40 is there because the remainder of a negative number is negative in C++,
    // which could push an ember out of the band unless the wrap allows for it.
    for (const DrawOp& op : of_kind(design_ops(CoverDesign::Embers, phase), Kind::FillEllipse)) {
      if (op.shape.rx > 3) continue;  // the glows
      // The box starts one radius above the centre, so adding ry gives the ember's centre. That
      // may lie up to 10 above the cover but not below its bottom edge.
      const float y = op.shape.rect.y + op.shape.ry;
      EXPECT_GE(y, kCover.y - 10.01f) << phase;
      EXPECT_LE(y, kCover.bottom() + 0.01f) << phase;
    }
  }
}

TEST(CoverDesigns, Particles) {
  // Each drop is the same short stroke, 3 to the left and 11 down. Starting up to 12 outside the
  // cover lets drops enter and leave without popping in at the edge.
  for (const DrawOp& op : of_kind(design_ops(CoverDesign::Rain, 7.3f), Kind::DrawLine)) {
    EXPECT_FLOAT_EQ(op.p1.x - op.p0.x, -3);
    EXPECT_FLOAT_EQ(op.p1.y - op.p0.y, 11);
    EXPECT_GE(op.p0.y, kCover.y - 12);
    EXPECT_LE(op.p0.y, kCover.bottom() + 12);
  }
  const auto confetti = design_ops(CoverDesign::Confetti, 4);
  const auto dots = of_kind(confetti, Kind::FillEllipse);
  const auto strips = of_kind(confetti, Kind::FillRoundedRect);
  EXPECT_EQ(dots.size(), 14u);
  EXPECT_EQ(strips.size(), 28u);
  for (const DrawOp& op : dots) EXPECT_TRUE(same_rgb(op.brush.colour, kPalette[0]));
  // The turn is recorded as the operation's transform rather than in its rectangle, so an upright
  // strip would show here as the identity matrix.
  for (const DrawOp& op : strips) EXPECT_NE(op.transform, Matrix{});
  // The strips' rotation is put back: nothing after them is turned.
  EXPECT_TRUE(design_ops(CoverDesign::Halftone, 1, 1, {0, 0, 300, 4}).empty());
  const auto snow = of_kind(design_ops(CoverDesign::Snow), Kind::FillEllipse);
  // The first ellipse is not a flake, so flake i is found at 1 + i.
  ASSERT_EQ(snow.size(), 71u);
  for (size_t i = 0; i < 70; ++i)
    EXPECT_TRUE(same_rgb(snow[1 + i].brush.colour, i % 6 == 0 ? kPalette[1] : Rgba{1, 1, 1, 1})) << i;
}

TEST(CoverDesigns, HorizonsAndLandscapes) {
  auto polygon_sizes = [](CoverDesign d, RectF rect) {
    std::vector<size_t> sizes;
    for (const DrawOp& op : of_kind(design_ops(d, 2, 5, rect), Kind::FillGeometry)) {
      const PathFigure& f = op.shape.path.figures.at(0);
      // The start point is not among the segments, so it is added to get the number of corners.
      sizes.push_back(f.segments.size() + 1);
    }
    return sizes;
  };
  // The second cover is narrow and tall. Equal corner counts on both show that the outlines use a
  // fixed number of points rather than one per unit of width.
  for (RectF rect : {kCover, RectF{0, 0, 40, 300}}) {
    // The round brackets make four polygons of 43 corners each. Braces would make a list of the
    // two numbers 4 and 43.
    EXPECT_EQ(polygon_sizes(CoverDesign::Waves, rect), (std::vector<size_t>(4, 43)));
    EXPECT_EQ(polygon_sizes(CoverDesign::Dunes, rect), (std::vector<size_t>(3, 43)));
    EXPECT_EQ(polygon_sizes(CoverDesign::Peaks, rect), (std::vector<size_t>(3, 13)));
  }
  EXPECT_EQ(of_kind(design_ops(CoverDesign::Stripes, 0, 1, {0, 0, 20, 100}), Kind::DrawLine).size(), 12u);
  // City: two to five window columns per building; buildings start at 30 %.
  const auto city = design_ops(CoverDesign::City, 9, 77);
  const auto boxes = of_kind(city, Kind::FillRoundedRect);
  ASSERT_FALSE(boxes.empty());
  EXPECT_FLOAT_EQ(boxes[0].shape.rect.x, kCover.x + 0.3f * kCover.w);
  for (const DrawOp& op : boxes)
    if (op.shape.rect.h > 3) {  // a building, not a window
      // A building is drawn 2 narrower than the plot it stands on, so plots from 14 up to 30 wide
      // give boxes from 12 up to 28.
      const float bw = op.shape.rect.w + 2;
      EXPECT_GE(bw, 14);
      EXPECT_LT(bw, 30);
    }
}

TEST(CoverDesigns, ObjectsAndRings) {
  const auto neon = design_ops(CoverDesign::Neon, 0);
  ASSERT_EQ(neon.size(), 9u);
  EXPECT_FLOAT_EQ(neon[8].brush.colour.a, 0.7125f);
  const auto orbit = of_kind(design_ops(CoverDesign::Orbit), Kind::DrawEllipse);
  ASSERT_EQ(orbit.size(), 5u);
  EXPECT_EQ(orbit.back().shape.rx, 66);
  const auto eq = of_kind(design_ops(CoverDesign::Equalizer, 1, 3), Kind::FillRoundedRect);
  ASSERT_EQ(eq.size(), 30u);
  EXPECT_TRUE(same_rgb(eq[0].brush.colour, kPalette[0]));
  // Bar 15 of 30 has reached the second colour exactly, halfway along the row.
  EXPECT_TRUE(same_rgb(eq[15].brush.colour, kPalette[1]));
  const auto eq2 = of_kind(design_ops(CoverDesign::Equalizer, 1, 4), Kind::FillRoundedRect);
  EXPECT_EQ(eq[29].brush.colour, eq2[29].brush.colour);  // colours do not depend on the seed
  const auto rays = of_kind(design_ops(CoverDesign::Prism), Kind::DrawLine);
  ASSERT_EQ(rays.size(), 7u);
  EXPECT_TRUE(same_rgb(rays.back().brush.colour, kPalette[2]));
  // The cover ends at 386, so the last ray runs on to 396.
  EXPECT_FLOAT_EQ(rays.back().p1.x, kCover.right() + 10);
  // Vinyl's record runs past the right, top and bottom edges.
  const auto record = of_kind(design_ops(CoverDesign::Vinyl), Kind::FillEllipse).at(1);
  EXPECT_GT(record.shape.rect.right(), kCover.right());
  EXPECT_LT(record.shape.rect.y, kCover.y);
  // Cassette: both reels show the same spoke angles.
  const auto spokes = of_kind(design_ops(CoverDesign::Cassette, 2.2f), Kind::DrawLine);
  ASSERT_EQ(spokes.size(), 6u);
  // Spokes 0 to 2 belong to one reel and 3 to 5 to the other. Subtracting the start from the end
  // removes each reel's position and leaves only direction and length to compare.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(spokes[i].p1.x - spokes[i].p0.x, spokes[i + 3].p1.x - spokes[i + 3].p0.x, 1e-4);
    EXPECT_NEAR(spokes[i].p1.y - spokes[i].p0.y, spokes[i + 3].p1.y - spokes[i + 3].p0.y, 1e-4);
  }
}

}  // namespace
}  // namespace velka
