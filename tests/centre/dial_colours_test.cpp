// The dial's ring colours and the OKLab distance that keeps the media
// colour apart.
#include <gtest/gtest.h>

#include <cmath>

#include "centre/dial_colours.h"

namespace velka {
namespace {

constexpr Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

TEST(Oklab, PublishedReferenceValues) {
  // The values published with the colour space (to three decimals).
  struct Case {
    Rgba c;
    double L, a, b;
  } cases[] = {
      {{1, 1, 1, 1}, 1.000, 0.000, 0.000},
      {kRed, 0.628, 0.225, 0.126},
      {kGreen, 0.866, -0.234, 0.179},
      {kBlue, 0.452, -0.032, -0.312},
      {{0, 0, 0, 1}, 0.000, 0.000, 0.000},
  };
  for (const Case& c : cases) {
    const auto lab = oklab_from_srgb(c.c);
    EXPECT_NEAR(lab[0], c.L, 0.0015);
    EXPECT_NEAR(lab[1], c.a, 0.0015);
    EXPECT_NEAR(lab[2], c.b, 0.0015);
  }
  EXPECT_NEAR(oklab_distance(Rgba{1, 1, 1, 0}, Rgba{1, 1, 1, 1}), 0, 1e-9);  // alpha plays no part
}

TEST(DialColours, IdleOrNothingGivesTheSingleOrange) {
  EXPECT_EQ(dial_colour_stops({}, false, {}), std::vector<Rgba>{kDialIdleColour});
  const DialDot idle[] = {{Rgba{1, 1, 1, 0.32f}, false, true}};
  const auto stops = dial_colour_stops(idle, true, {});
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_FLOAT_EQ(stops[0].g, 165.0f / 255.0f);
  EXPECT_FLOAT_EQ(stops[0].a, 0.8f);
}

TEST(DialColours, MediaDotStandsApartOnlyWithACover) {
  const Rgba clay = rgb8(217, 119, 87);
  const Rgba near_clay = rgb8(220, 120, 90);
  const DialDot dots[] = {{clay, false, false}, {near_clay, true, false}};
  // Without a cover the media dot keeps its colour.
  EXPECT_EQ(dial_colour_stops(dots, false, {})[1], near_clay);

  // With a cover: the first accent far enough away wins, keeping its own alpha.
  const Rgba accents[] = {rgb8(218, 118, 86), Rgba{0.1f, 0.4f, 1.0f, 0.5f}};
  EXPECT_EQ(dial_colour_stops(dots, true, accents)[1], accents[1]);

  // No usable accent: a turned hue, 0.12 away, alpha of the dot.
  const auto turned = dial_colour_stops(dots, true, std::span<const Rgba>(accents, 1))[1];
  EXPECT_GE(oklab_distance(turned, clay), kDialColourDistance);
  EXPECT_EQ(turned.a, near_clay.a);
  // The first offset, +30 degrees, from the dot's hue with value and saturation raised.
  EXPECT_GT(turned.r, 0.85f);
  EXPECT_GT(turned.g, turned.b);

  // A media colour already far from the others stays.
  const DialDot apart[] = {{clay, false, false}, {kBlue, true, false}};
  EXPECT_EQ(dial_colour_stops(apart, true, accents)[1], kBlue);
  // Alone, it is never changed.
  const DialDot alone[] = {{near_clay, true, false}};
  EXPECT_EQ(dial_colour_stops(alone, true, accents), std::vector<Rgba>{near_clay});
}

}  // namespace
}  // namespace velka
