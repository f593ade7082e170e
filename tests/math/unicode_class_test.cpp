#include "math/unicode_class.h"

#include <gtest/gtest.h>

#include "base/utf.h"

namespace velka {
namespace {

TEST(UnicodeClass, FastValidationAgreesWithTheBaseCheck) {
  const std::string cases[] = {
      "",
      "plain ascii text that is longer than one word",
      "caf\xC3\xA9 and more ascii after it",
      "\xEF\xBF\xBD replacement character itself",
      "12345678\xE2\x82\xAC",        // euro sign right after an aligned word
      "1234567\xF0\x9F\x98\x80xyz",  // emoji across a word boundary
      "abc\x80",                     // lone continuation byte
      "abc\xC3",                     // truncated sequence at the end
      "\xC0\xAF overlong slash",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 above U+10FFFF",
      "abcdefgh\xFF",
  };
  for (const std::string& c : cases) EXPECT_EQ(is_valid_utf8_fast(c), is_valid_utf8(c)) << c;
}

TEST(UnicodeClass, Classes) {
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is not White_Space
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_TRUE(is_alphabetic(U'ж'));
  EXPECT_FALSE(is_alphabetic(U'٣'));
  EXPECT_TRUE(is_alphanumeric(U'٣'));  // Nd
  EXPECT_TRUE(is_alphanumeric(U'½'));  // No
  EXPECT_TRUE(is_alphanumeric(U'Ⅻ'));  // Nl
  EXPECT_FALSE(is_alphanumeric(U'_'));
  EXPECT_EQ(utf16_length("a😀é"), 4u);
  EXPECT_EQ(trim_white_space(std::u32string_view(U"\u00A0 x \u2028")), U"x");
}

}  // namespace
}  // namespace velka
