/*
 * Checks the text functions of ucd against literals whose expected results are mostly spelled out
 * as UTF-8 bytes. It covers casing, character classes, trimming, splitting into words and
 * collapsing white space, with malformed bytes and empty input among the cases. The tests share no
 * state and can run in any order. Table rows are checked with EXPECT macros inside a loop, so one
 * failing row does not hide the others, and the streamed input tells which row failed.
 */
#include "ucd/ucd.h"

#include <gtest/gtest.h>

namespace velka::ucd {
namespace {

// Lower casing needs the whole string, not one character at a time: a capital sigma maps by its
// neighbours, and İ grows from two bytes to three. A byte that is not valid UTF-8 comes out as
// U+FFFD.
TEST(Ucd, LowerCasingIsFull) {
  struct Case {
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // unsplit, the C of "CONOMIE" would join the escape before it.
    const char* in;
    const char* out;
  } cases[] = {
      {"Biology", "biology"},
      {"\xC3\x89" "CONOMIE", "\xC3\xA9" "conomie"},                     // Économie
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                          // İ: i and a combining dot
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                         // ΣΑ: not final
      {"\xCE\xA3", "\xCF\x83"},                                         // a lone sigma is not final
      {"\xCE\x91\xCE\xA3.", "\xCE\xB1\xCF\x82."},                       // final before punctuation
      {"\xD0\x98\xD0\xA1\xD0\xA2\xD0\x9E\xD0\xA0\xD0\x98\xD0\xAF", "\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD1\x8F"},
      {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},         // fullwidth AB
      {"\xC4\x80\xC4\x82", "\xC4\x81\xC4\x83"},                         // alternating pairs
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                         // Deseret, outside the BMP
      {"\xE2\x85\xA0", "\xE2\x85\xB0"},                                 // Roman numeral one
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},         // 中文 has no case
      {"a\xFF", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

// One character can become two, as U+00DF becomes "SS", so the result is appended to a string.
// U+01C6 shows the other case, a digraph that maps to a single capital digraph.
TEST(Ucd, UpperCasingCanGrow) {
  struct Case {
    char32_t in;
    const char* out;
  } cases[] = {
      {U'a', "A"}, {0xDF, "SS"}, {0xFB01, "FI"}, {0x0149, "\xCA\xBCN"}, {0x01C6, "\xC7\x84"}, {U'1', "1"},
      {0x10428, "\xF0\x90\x90\x80"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_upper(out, c.in);
    EXPECT_EQ(out, c.out) << std::hex << static_cast<uint32_t>(c.in);
  }
}

TEST(Ucd, AlphabeticAndWhiteSpace) {
  for (char32_t c : {U'a', U'Z', char32_t{0xE9}, char32_t{0x4E2D}, char32_t{0x0345}, char32_t{0x2160}, char32_t{0x10400}})
    EXPECT_TRUE(is_alphabetic(c)) << std::hex << static_cast<uint32_t>(c);
  // U+0301 is a combining mark that is not alphabetic, while U+0345 above is a combining mark that
  // is.
  for (char32_t c : {U'3', U' ', U'-', char32_t{0x0301}, char32_t{0x1F600}})
    EXPECT_FALSE(is_alphabetic(c)) << std::hex << static_cast<uint32_t>(c);
  EXPECT_EQ(trim_white_space("\xC2\xA0 key\r\n\xE3\x80\x80"), "key");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width space stays
  EXPECT_EQ(trim_white_space(" \t "), "");
  // A stray byte is kept as it is here, whereas to_lower replaces one.
  EXPECT_EQ(trim_white_space("a\x80"), "a\x80");
}

TEST(Ucd, AsciiSpaceTrimmedOnly) {
  EXPECT_EQ(trim_ascii_space(" \t\n\r\f\vkey value\v\f\r\n\t "), "key value");
  // Unicode's white space, a no-break space among it, is text here.
  EXPECT_EQ(trim_ascii_space("\xC2\xA0key\xE3\x80\x80"), "\xC2\xA0key\xE3\x80\x80");
  EXPECT_EQ(trim_ascii_space(" \t "), "");
  EXPECT_EQ(trim_ascii_space(""), "");
  EXPECT_TRUE(is_ascii_space('\v'));
  EXPECT_FALSE(is_ascii_space('\0'));
  // 0xA0 is the no-break space in Latin-1; as a single char it must not count, even where char is
  // signed and the value is negative.
  EXPECT_FALSE(is_ascii_space('\xA0'));
}

TEST(Ucd, WordsBetweenRunsOfWhiteSpace) {
  using Words = std::vector<std::string_view>;
  // Empty or blank text gives no words at all, not one empty word.
  EXPECT_EQ(split_white_space(""), Words{});
  EXPECT_EQ(split_white_space(" \t\n"), Words{});
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(split_white_space("  rainy\u3000sunday,\u00a0 slow  "), (Words{"rainy", "sunday,", "slow"}));
  EXPECT_EQ(split_white_space("one"), Words{"one"});
}

// The limit counts characters of the collapsed result: "ab cd" cut at 3 leaves "ab " and then
// "ab", while at 4 it keeps "ab c".
TEST(Ucd, WhiteSpaceCollapsedWithinALimit) {
  constexpr size_t kAll = std::string_view::npos;
  struct Case {
    const char* in;
    size_t limit;
    const char* out;
  } cases[] = {
      {"", kAll, ""},
      {" \t\n\u3000", kAll, ""},
      {"  a \n\n b\u3000c  ", kAll, "a b c"},
      {"a\u00a0\u2003b", kAll, "a b"},
      {"abcdef", 4, "abcd"},
      {"ab cd", 3, "ab"},   // a cut that would end on the space drops it
      {"ab cd", 4, "ab c"},
      {"ab  ", 3, "ab"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},  // characters, not bytes
      {"a\xFF b", kAll, "a\xEF\xBF\xBD b"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_white_space(c.in, c.limit), c.out) << c.in << " / " << c.limit;
}

TEST(Ucd, NumericCharacters) {
  // Digits of any script, letter numbers and other numbers; not letters,
  // signs or marks.
  for (char32_t c : {U'0', U'9', char32_t{0x0663}, char32_t{0x00BD}, char32_t{0x2160}, char32_t{0x2460},
                     char32_t{0xFF15}, char32_t{0x1D7CE}})
    EXPECT_TRUE(is_numeric(c)) << std::hex << static_cast<uint32_t>(c);
  // U+4E00 is the Chinese character for one, yet its category is letter, so it is not numeric
  // here.
  for (char32_t c : {U'a', U'-', U'+', U' ', char32_t{0x4E00}, char32_t{0x0301}})
    EXPECT_FALSE(is_numeric(c)) << std::hex << static_cast<uint32_t>(c);
}

}  // namespace
}  // namespace velka::ucd
