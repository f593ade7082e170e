/*
 * Exercises the JSON reader through its two entrances: parse, which builds a whole tree of values,
 * and Reader, from which the caller pulls one value at a time in the order of the text. Both
 * report failure through a result that tests false and carries the error. They treat overflow
 * differently: parse refuses a number beyond a double, while a typed float read gives infinity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "json/json.h"

namespace velka::json {
namespace {

TEST(JsonReader, ErrorsCarryLineAndColumn) {
  auto r = parse("{\n  \"a\": 1,\n  \"b\": tru\n}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().line, 3u);
  // Lines and columns count from 1 and point at the start of the bad token: seven characters
  // precede the t of tru on its line.
  EXPECT_EQ(r.error().column, 8u);
  EXPECT_NE(r.error().text().find("line 3 column 8"), std::string::npos);
}

TEST(JsonReader, DuplicateKeysRejectedOrLastWins) {
  EXPECT_FALSE(parse(R"({"a":1,"a":1})"));
  auto nested = parse(R"({"x":{"a":1,"b":2,"a":3}})");
  ASSERT_FALSE(nested);
  EXPECT_NE(nested.error().message.find("duplicate field `a`"), std::string::npos);

  auto last = parse(R"({"a":1,"b":2,"a":3})", {.duplicates = Duplicates::LastWins});
  ASSERT_TRUE(last);
  ASSERT_EQ(last->as_object().size(), 2u);
  // The repeated key keeps its first place and takes the last value, so a stays ahead of b and
  // holds 3.
  EXPECT_EQ(last->as_object()[0].first, "a");
  EXPECT_EQ(*last->find("a"), Value(3));
}

TEST(JsonReader, DuplicateCheckOnLargeObjects) {
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  std::string ok = text + "\"end\":0}";
  // The second k17 replaces 17 with 0 and adds no member, so the count below stays at 5000.
  std::string dup = text + "\"k17\":0}";
  EXPECT_TRUE(parse(ok));
  EXPECT_FALSE(parse(dup));
  auto last = parse(dup, {.duplicates = Duplicates::LastWins});
  ASSERT_TRUE(last);
  EXPECT_EQ(*last->find("k17"), Value(0));
  EXPECT_EQ(last->as_object().size(), 5000u);
}

TEST(JsonReader, DepthLimitCountsTheOutermostValue) {
  auto nest = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(parse(nest(127)));
  EXPECT_FALSE(parse(nest(128)));
  std::string deep = nest(128);
  Reader skip(deep);
  // Skipping obeys the depth limit too, though it builds no tree.
  EXPECT_FALSE(skip.skip_value());
  // Far past the limit fails quickly and without recursion trouble.
  EXPECT_FALSE(parse(std::string(100000, '[')));
  EXPECT_FALSE(parse(std::string(100000, '{')));
}

TEST(JsonReader, TypedIntegers) {
  struct Case {
    const char* text;
    bool u32_ok;
    uint32_t value;
  } cases[] = {
      {"0", true, 0},           {"4294967295", true, 4294967295u},
      {"4294967296", false, 0}, {"-1", false, 0},
      {"25.0", false, 0},       {"1e2", false, 0},
      {"\"3\"", false, 0},      {"null", false, 0},
      {"-0", false, 0},         {"7", true, 7},
  };
  // The form of the token counts as well as its value: 25.0 and 1e2 are whole numbers yet refused,
  // as is -0, because a u32 takes plain digits without sign, point or exponent.
  for (const auto& c : cases) {
    Reader r(c.text);
    auto v = r.read_u32();
    EXPECT_EQ(v.has_value(), c.u32_ok) << c.text;
    if (v) {
      EXPECT_EQ(*v, c.value);
    }
  }
  Reader big("18446744073709551615");
  EXPECT_EQ(big.read_u64().value(), UINT64_MAX);
  Reader over("18446744073709551616");
  EXPECT_FALSE(over.read_u64());
  Reader neg("-9223372036854775808");
  EXPECT_EQ(neg.read_i64().value(), INT64_MIN);
  Reader port("65536");
  EXPECT_FALSE(port.read_u16());
}

TEST(JsonReader, FloatsRoundOnceFromTheText) {
  // 1.00000005960464477539 lies exactly between two floats' halfway point
  // neighbourhood; rounding through a double first would pick the wrong one.
  Reader r("1.000000059604644775390625000001");
  // 1 + 2^-24 is the midpoint between 1.0f and the next float, and the text lies just above it. A
  // double would drop the final digits and land on the midpoint, and the tie would then go to the
  // even neighbour, 1.0f.
  EXPECT_EQ(r.read_f32().value(), std::nextafter(1.0f, 2.0f));
  Reader huge("1e39");
  EXPECT_TRUE(std::isinf(huge.read_f32().value()));
  Reader tiny("-1e-400");
  double t = tiny.read_f64().value();
  EXPECT_EQ(t, 0.0);
  // -0.0 compares equal to 0.0, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(t));
  EXPECT_FALSE(parse("1e400"));  // beyond a double is not a number we accept
  EXPECT_FALSE(parse("-1e400"));
}

// An exponent is read however long it is: one too long for any integer type
// still says which way the value went, and the sum with the digits' own
// magnitude saturates instead of wrapping.
TEST(JsonReader, HugeExponents) {
  struct Case {
    const char* text;
    bool accepted;
    double value;  // when accepted
  } cases[] = {
      {"1e99999999999999999999", false, 0},
      {"-1e99999999999999999999", false, 0},
      {"1E+99999999999999999999", false, 0},
      {"10e9223372036854775807", false, 0},
      {"0.1e9223372036854775807", false, 0},
      {"1e-99999999999999999999", true, 0.0},
      {"0.0001e-9223372036854775808", true, 0.0},
      {"0e99999999999999999999", true, 0.0},
      {"0.000e9223372036854775807", true, 0.0},
      {"1e308", true, 1e308},
      {"1000e-3", true, 1.0},
  };
  // 10e9223372036854775807 equals 1e9223372036854775808, one past the largest int64 exponent, so a
  // wrapping sum would turn a huge value into a tiny one. Zero digits give zero under any
  // exponent, so those texts are accepted.
  for (const auto& c : cases) {
    auto v = parse(c.text);
    EXPECT_EQ(v.has_value(), c.accepted) << c.text;
    if (!v) {
      EXPECT_EQ(v.error().message, "number out of range") << c.text;
    } else {
      EXPECT_EQ(v->as_number().to_double(), c.value) << c.text;
    }
  }
  // Read as a float the same way: an overflow is infinite, never zero.
  EXPECT_TRUE(std::isinf(Number{"1e99999999999999999999"}.as_f32()));
  EXPECT_TRUE(std::isinf(Number{"10e9223372036854775807"}.as_f64()));
  EXPECT_EQ(Number{"1e-99999999999999999999"}.as_f64(), 0.0);
}

TEST(JsonReader, Strings) {
  struct Case {
    const char* text;
    bool ok;
    std::string value;
  } cases[] = {
      {R"("a\nb\u00e9")", true, "a\nb\xC3\xA9"},
      {R"("\ud83d\ude00")", true, "\xF0\x9F\x98\x80"},
      {R"("\u0000")", true, std::string(1, '\0')},
      {R"("\ud83d")", false, ""},
      {R"("\ude00")", false, ""},
      {R"("\u12")", false, ""},
      {R"("\x")", false, ""},
      {"\"a\tb\"", false, ""},
      {"\"\xC3\"", false, ""},
      {"\"\xEF\xBF\xBD\"", true, "\xEF\xBF\xBD"},
  };
  // A surrogate pair joins into one four-byte UTF-8 character, while either half alone is refused.
  // A raw tab is an error, yet an escaped U+0000 is kept, so a string that was read may contain a
  // zero byte.
  for (const auto& c : cases) {
    Reader r(c.text);
    auto s = r.read_string();
    EXPECT_EQ(s.has_value(), c.ok) << c.text;
    if (s && c.ok) {
      EXPECT_EQ(*s, c.value) << c.text;
    }
  }
}

TEST(JsonReader, PullApiWalksRecords) {
  Reader r(R"( {"id": "x", "n": [1, 2], "skip": {"deep": [[{}]]}} )");
  ASSERT_TRUE(r.begin_object());
  std::vector<std::string> keys;
  for (;;) {
    // The result has two layers: the outer one tells of an error, the inner one is empty once the
    // object has ended. Each branch below consumes its key's value, which leaves the reader ready
    // for the next key.
    auto k = r.next_key();
    ASSERT_TRUE(k) << k.error().text();
    if (!*k) break;
    keys.push_back(**k);
    if (**k == "n") {
      ASSERT_TRUE(r.begin_array());
      int sum = 0;
      while (r.next_element().value()) sum += static_cast<int>(r.read_u32().value());
      EXPECT_EQ(sum, 3);
    } else if (**k == "skip") {
      EXPECT_EQ(r.skip_value_raw().value(), R"({"deep": [[{}]]})");
    } else {
      EXPECT_EQ(r.read_string().value(), "x");
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "n", "skip"}));
  EXPECT_TRUE(r.expect_end());
  EXPECT_EQ(r.depth(), 0u);
}

TEST(JsonReader, TrailingCommasAndTrailingText) {
  // A byte order mark, blank input and a second value are refused just as a trailing comma is.
  for (const char* bad : {"[1,]", "{\"a\":1,}", "[1] x", "{} {}", "\xEF\xBB\xBF{}", "", "  "}) {
    EXPECT_FALSE(parse(bad)) << bad;
  }
  EXPECT_TRUE(parse(" \t\r\n{} \n"));
}

TEST(JsonReader, OptionalHelper) {
  Reader a("null");
  auto none = read_optional(a, [](Reader& r) { return r.read_string(); });
  ASSERT_TRUE(none);
  // null is a successful read of nothing: the outer result holds, and the inner optional is empty.
  EXPECT_FALSE(none->has_value());
  Reader b("\"t\"");
  auto some = read_optional(b, [](Reader& r) { return r.read_string(); });
  ASSERT_TRUE(some);
  EXPECT_EQ(some->value(), "t");
}

}  // namespace
}  // namespace velka::json
