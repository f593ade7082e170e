/*
 * Checks how a text style packs into one 64-bit word, and how a style, an alignment and a flag
 * combine into a key for text formats. Styles are built by text_style and read back through
 * accessors or the raw bits. Keys count size in whole tenths, so two close sizes can give equal
 * keys.
 */
#include "gfx/text_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velka {
namespace {

TEST(TextStyle, PacksFieldsIntoTheirBits) {
  constexpr TextStyle s = text_style(9.0f, FontFamily::Bahnschrift, 2, true);
  // Evaluated by the compiler, so packing and reading the size must both stay usable in constant
  // expressions.
  static_assert(s.size() == 9.0f);
  EXPECT_EQ(s.bits & 0xffffffffu, 0x41100000u);  // 9.0f
  EXPECT_EQ((s.bits >> 32) & 0xff, 6u);
  EXPECT_EQ((s.bits >> 40) & 0xff, 2u);
  EXPECT_EQ((s.bits >> 48) & 1, 1u);
  EXPECT_EQ(s.bits >> 49, 0u);
  EXPECT_EQ(s.family(), FontFamily::Bahnschrift);
  EXPECT_TRUE(s.italic());
  // A style written as a literal constant reads back the same fields.
  EXPECT_EQ(TextStyle{0x0000'0000'4140'0000ull}, text_style(12.0f));
}

TEST(TextStyle, WeightStepsGiveCssWeights) {
  const int want[] = {400, 500, 600, 700};
  for (uint8_t step = 0; step < 4; ++step) EXPECT_EQ(text_style(12, FontFamily::SegoeUi, step).weight(), want[step]);
}

TEST(TextStyle, WithSizeKeepsFamilyWeightAndItalic) {
  TextStyle s = text_style(10, FontFamily::Georgia, 3, true).with_size(21.5f);
  EXPECT_EQ(s, text_style(21.5f, FontFamily::Georgia, 3, true));
}

TEST(TextFormatKey, SizeTenthsTruncateInSinglePrecision) {
  struct Case {
    float size;
    uint32_t tenths;
  } cases[] = {
      {13.0f, 130},
      {13.05f, 130},  // 130.5 truncates: shares the 13.0 format
      {19.9f, 199},
      {20.0f, 200},
      {0.0f, 0},
      {-4.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), UINT32_MAX},
      {1e30f, UINT32_MAX},
      {429496704.0f, 4294967040u},  // x10 still fits
      {429496736.0f, UINT32_MAX},   // x10 is past 2^32
  };
  // The product is rounded to a float before it is cut: 19.9f is slightly under 19.9, but ten
  // times it rounds to 199.0f, where double arithmetic would give 198.999996 and so 198. A product
  // that reaches 2^32 becomes UINT32_MAX instead of wrapping.
  for (const Case& c : cases) EXPECT_EQ(size_in_tenths(c.size), c.tenths) << c.size;
}

TEST(TextFormatKey, ComparesEveryField) {
  const TextFormatKey base = text_format_key(text_style(13.0f), TextAlign::Leading, false);
  EXPECT_EQ(base, text_format_key(text_style(13.05f), TextAlign::Leading, false));
  EXPECT_NE(text_format_key(text_style(19.9f), TextAlign::Leading, false),
            text_format_key(text_style(20.0f), TextAlign::Leading, false));
  // Each entry differs from the base in one argument, so a field left out of the comparison makes
  // its own entry fail.
  const TextFormatKey others[] = {
      text_format_key(text_style(13.0f, FontFamily::SegoeUi, 0, true), TextAlign::Leading, false),
      text_format_key(text_style(13.0f), TextAlign::Centre, false),
      text_format_key(text_style(13.0f, FontFamily::SegoeUi, 1), TextAlign::Leading, false),
      text_format_key(text_style(13.0f, FontFamily::CascadiaMono), TextAlign::Leading, false),
      text_format_key(text_style(13.0f), TextAlign::Leading, true),
  };
  for (const TextFormatKey& k : others) EXPECT_NE(k, base);
}

}  // namespace
}  // namespace velka
