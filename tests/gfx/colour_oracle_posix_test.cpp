// The colour packing and the accent-colour rule against Python's colorsys.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "gfx/shapes.h"
#include "support/support.h"

namespace velka {
namespace {

// Runs a Python script and compares its printed results with the C++ colour functions. Each case
// starts with a word, "argb" or "accent", followed by the inputs and the expected values, and the
// first test reads them until the output ends. The last test needs no Python.
std::string run_oracle() {
  std::string cmd = "python3 '" + (test::source_dir() / "tests/gfx/colour_oracle.py").string() + "'";
  return test::command_output(cmd);
}

TEST(ColourOracle, PackingAndAccentMatchColorsys) {
  std::istringstream in(run_oracle());
  std::string kind;
  int argb_cases = 0, accent_cases = 0;
  while (in >> kind) {
    if (kind == "argb") {
      float r, g, b, a;
      unsigned long packed;
      in >> r >> g >> b >> a >> packed;
      EXPECT_EQ(argb_from_rgba({r, g, b, a}), packed) << r << " " << g << " " << b << " " << a;
      ++argb_cases;
    } else if (kind == "accent") {
      float r, g, b;
      double er, eg, eb;
      in >> r >> g >> b >> er >> eg >> eb;
      AccentHistogram bins{};
      // The bin holds a weight and weighted sums, so the mean is sum / weight: 2r / 2 = r.
      bins[5] = {2.0f, 2 * r, 2 * g, 2 * b};  // a mean colour of (r, g, b)
      const uint8_t candidates[] = {5};
      AccentCursor cursor{candidates, 0, 1};
      auto c = next_accent_colour(bins, cursor, 2.0f);
      ASSERT_TRUE(c) << r << " " << g << " " << b;
      EXPECT_NEAR(c->r, er, 2e-6) << r << " " << g << " " << b;
      EXPECT_NEAR(c->g, eg, 2e-6) << r << " " << g << " " << b;
      EXPECT_NEAR(c->b, eb, 2e-6) << r << " " << g << " " << b;
      EXPECT_EQ(c->a, 1.0f);
      ++accent_cases;
    } else {
      // The number of values after an unknown word is not known, so reading cannot go on.
      ADD_FAILURE() << "oracle line of kind " << kind;
      break;
    }
  }
  // Empty output would skip the loop and pass without these counts.
  EXPECT_GT(argb_cases, 0) << "the oracle printed nothing: is python3 installed?";
  EXPECT_GT(accent_cases, 0);
}

// Channels are cut, not rounded: 0.999 * 255 = 254.7 gives 254. Alpha takes the lowest byte, and
// negative channels become 0.
TEST(ArgbFromRgba, ChannelBytesInTheirPlaces) {
  // (1, 0.5, 0, 0.999): alpha 254, red 255, green 127, blue 0.
  EXPECT_EQ(argb_from_rgba({1, 0.5f, 0, 0.999f}), 254u | 255u << 8 | 127u << 16);
  EXPECT_EQ(argb_from_rgba({-1, -0.5f, -2, -1}), 0u);
}

}  // namespace
}  // namespace velka
