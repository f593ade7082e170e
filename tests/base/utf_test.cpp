/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings, and the 32-bit FNV-1a hash
 * against known values. Good text must survive the round trip, and bad text must turn into U+FFFD.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

#include "base/fnv.h"

namespace velka {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z";  // a é 日 😀 z
  std::u16string wide = utf8_to_utf16(text);
  ASSERT_EQ(wide.size(), 6u);  // the emoji is a surrogate pair
  // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, go onto 0xD800 and its low ten, 0x200,
  // onto 0xDC00.
  EXPECT_EQ(wide[3], 0xD83D);
  EXPECT_EQ(wide[4], 0xDE00);
  EXPECT_EQ(utf16_to_utf8(wide), text);
  EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text);
}

TEST(Utf, IllFormedInputBecomesReplacement) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE6\x97", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
  };
  // In these cases each bad byte yields its own replacement character.
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid_utf8(c.in));
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(c.in)), c.out);
  }
  std::u16string lone = {u'a', 0xD800, u'b'};
  // The literal is split because b is a hex digit and would extend the \xBD escape.
  EXPECT_EQ(utf16_to_utf8(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Fnv, PublishedVectors) {
  EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("abc"), 0x1a47e90bu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
}

}  // namespace
}  // namespace velka
