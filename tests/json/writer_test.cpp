/*
 * Fixes the exact text the JSON writer produces for single numbers and strings, whole trees and
 * the streaming Writer. Cases compare complete output, so a change of layout, spacing or key order
 * shows up here. Trees come from parse or are built with Value::set, and write turns them into
 * compact or indented text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.h"

namespace velka::json {
namespace {

std::string d(double v, FloatLayout layout = kDoubleLayout) {
  std::string s;
  append_double(s, v, layout);
  return s;
}

std::string f(float v, FloatLayout layout = kFloatLayout) {
  std::string s;
  append_float(s, v, layout);
  return s;
}

TEST(JsonWriter, DoubleLayout) {
  struct Case {
    double v;
    const char* out;
  } cases[] = {
      {3, "3.0"},
      {12.5, "12.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00042, "0.00042"},
      {0.0000125, "0.0000125"},
      {0.000003, "3e-6"},
      {0.00000125, "1.25e-6"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {static_cast<double>(0.3f), "0.30000001192092896"},
      {static_cast<double>(0.8f), "0.800000011920929"},
      {static_cast<double>(0.05f), "0.05000000074505806"},
      {static_cast<double>(0.35f), "0.3499999940395355"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {123456789012345.6, "123456789012345.6"},
  };
  // 1e15 is still written out and 1e16 is not; 0.0000125 is plain and 0.000003 is not. A float
  // widened to double shows the digits of the double, as 0.3f does.
  for (const auto& c : cases) EXPECT_EQ(d(c.v), c.out) << c.out;
  // JSON has no spelling for infinity or NaN, so null stands in for them.
  EXPECT_EQ(d(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(d(std::nan("")), "null");
}

TEST(JsonWriter, FloatLayout) {
  struct Case {
    float v;
    const char* out;
  } cases[] = {
      {2, "2.0"},
      {0.5, "0.5"},
      {12.25, "12.25"},
      {0.000001f, "0.000001"},
      {0.0000001f, "1e-7"},
      {1e13f, "1e+13"},
      {1e12f, "1000000000000.0"},
      {0.1f, "0.1"},
      {-3.0f, "-3.0"},
      {3.4028235e38f, "3.4028235e+38"},
  };
  // 0.1f gives 0.1 here, without the extra digits it would show as a double. The switch to an
  // exponent comes earlier than for doubles, between 1e12 and 1e13.
  for (const auto& c : cases) EXPECT_EQ(f(c.v), c.out) << c.out;
}

TEST(JsonWriter, StringEscapes) {
  std::string s;
  append_string(s, std::string("q\" b\\ /\b\f\n\r\t\x01\x1f\x7f\xC3\xA9", 17));
  EXPECT_EQ(s, "\"q\\\" b\\\\ /\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\"");
}

TEST(JsonWriter, PrettySortedLayout) {
  auto v = parse(R"({"b": [], "a": {"z": 1, "y": [true, null]}, "c": {}, "B": 0.50})").value();
  EXPECT_EQ(write(v, {.pretty = true, .sort_keys = true}),
            "{\n"
            "  \"B\": 0.5,\n"
            "  \"a\": {\n"
            "    \"y\": [\n"
            "      true,\n"
            "      null\n"
            "    ],\n"
            "    \"z\": 1\n"
            "  },\n"
            "  \"b\": [],\n"
            "  \"c\": {}\n"
            "}");
  EXPECT_EQ(write(v), R"({"b":[],"a":{"z":1,"y":[true,null]},"c":{},"B":0.5})");
}

TEST(JsonWriter, KeysSortByBytesNotByLocale) {
  Value v{Object{}};
  v.set("\xC3\xA9", 1);  // é, above every ASCII byte
  v.set("z", 2);
  v.set("Z", 3);
  // The key é begins with byte 0xC3, which must compare as 195; as a signed char it would be
  // negative and come first.
  EXPECT_EQ(write(v, {.sort_keys = true}), "{\"Z\":3,\"z\":2,\"\xC3\xA9\":1}");
}

TEST(JsonWriter, StreamingWriterPlacesSeparators) {
  // The caller gives no commas or line breaks; the writer places them from the order of the calls.
  Writer w(true);
  w.begin_object();
  w.key("rules");
  w.begin_array();
  w.begin_object();
  w.key("on");
  w.boolean(true);
  w.end_object();
  w.end_array();
  w.key("n");
  w.unsigned_integer(UINT64_MAX);
  w.end_object();
  EXPECT_EQ(w.text(), "{\n  \"rules\": [\n    {\n      \"on\": true\n    }\n  ],\n  \"n\": 18446744073709551615\n}");
}

TEST(JsonWriter, NumbersRoundTripThroughTheTree) {
  for (const char* text : {"[1,-1,18446744073709551615,-9223372036854775808,0.5,1e+16,1.0]"}) {
    // The largest unsigned value would come back as 18446744073709551616 if it passed through a
    // double, and 1.0 keeps its point so that it stays apart from the integer 1.
    auto v = parse(text).value();
    EXPECT_EQ(write(v), "[1,-1,18446744073709551615,-9223372036854775808,0.5,1e+16,1.0]");
  }
}

}  // namespace
}  // namespace velka::json
