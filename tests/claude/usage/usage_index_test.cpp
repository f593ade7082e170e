/*
 * Pins the JSON form of the usage index and the rules for reading it back. An Index maps log paths
 * to FileState and dates to Day; usage_index_text turns it into text, and parse_usage_index
 * returns either a whole index or nothing. The parse tests splice raw JSON fragments together with
 * small helpers, so a single field can be made wrong while the rest stays valid. The file tests
 * then go through a temporary folder, where loading falls back to the empty index and writing
 * reports no error.
 */
#include "claude/usage/usage_index.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/file_io.h"
#include "support/support.h"

namespace velka::usage {
namespace {

TEST(UsageIndexText, EmptyIndexIsTheThreeKeysAndNothingElse) {
  EXPECT_EQ(usage_index_text(Index{}), R"({"version":1,"files":{},"days":{}})");
}

TEST(UsageIndexText, RecordsFloatsAndEscapesInTheirExactForm) {
  Index index;
  FileState f;
  f.offset = 1234;
  f.last_key = "msg_1|req_1";
  // The five numbers are input, output, cache_write, cache_write_1h and cache_read, in that order;
  // the distinct values would expose two swapped fields in the text below.
  f.last_tokens = {1, 2, 3, 4, 5};
  f.last_model = "claude-sonnet-4-5";
  f.last_day = "2025-03-07";
  f.last_hour = 23;
  // Mixes what must be escaped with what must not: the backslashes, the quote and \x01 are
  // escaped, while the slash, \x7f and the two UTF-8 bytes of the accented letter go out as they
  // are.
  index.files["C:\\Users\\\xc3\xa9mile\\.claude\\projects\\p\x01\"/\x7f.jsonl"] = f;
  Day d;
  d.tokens = {10, 20, 30, 40, 50};
  d.cost = 0.000003;
  // Picked around the points where the notation changes. 0.0000125 stays plain but 0.00000125
  // becomes 1.25e-6; 1e15 is written out with a trailing .0 but 1e16 becomes 1e+16. Whole numbers
  // keep their .0, and -0.0 keeps its sign.
  d.hours_cost = {0.0, 0.00003, 1234.5, 5.0, 1e15, 1e16, 0.0000125, 0.00000125, -0.0, 12.5};
  d.messages = 7;
  index.days["2025-03-07"] = d;
  // Added after 2025-03-07 but expected before it, because days are written in key order. A
  // default Day has an empty hours list, not 24 zeros.
  index.days["2025-03-06"] = Day{};

  EXPECT_EQ(
      usage_index_text(index),
      "{\"version\":1,\"files\":{\"C:\\\\Users\\\\\xc3\xa9mile\\\\.claude\\\\projects\\\\p\\u0001\\\"/\x7f.jsonl\":"
      "{\"offset\":1234,\"last_key\":\"msg_1|req_1\","
      "\"last_tokens\":{\"input\":1,\"output\":2,\"cache_write\":3,\"cache_write_1h\":4,\"cache_read\":5},"
      "\"last_model\":\"claude-sonnet-4-5\",\"last_day\":\"2025-03-07\",\"last_hour\":23}},"
      "\"days\":{"
      "\"2025-03-06\":{\"tokens\":{\"input\":0,\"output\":0,\"cache_write\":0,\"cache_write_1h\":0,"
      "\"cache_read\":0},\"cost\":0.0,\"hours_cost\":[],\"messages\":0},"
      "\"2025-03-07\":{\"tokens\":{\"input\":10,\"output\":20,\"cache_write\":30,\"cache_write_1h\":40,"
      "\"cache_read\":50},\"cost\":3e-6,"
      "\"hours_cost\":[0.0,0.00003,1234.5,5.0,1000000000000000.0,1e+16,0.0000125,1.25e-6,-0.0,12.5],"
      "\"messages\":7}}}");
  // What was written reads back as the same index.
  auto back = parse_usage_index(usage_index_text(index));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, index);
}

TEST(UsageIndexText, ControlCharactersInAPathAreEscaped) {
  Index index;
  index.files[std::string("a\b\t\n\f\r\x1f\\b", 9)] = FileState{};
  std::string text = usage_index_text(index);
  EXPECT_NE(text.find(R"("a\b\t\n\f\r\u001f\\b":)"), std::string::npos) << text;
}

TEST(UsageIndexText, NonFiniteCostIsWrittenNullAndThenRejected) {
  Index index;
  // JSON has no way to write infinity, so null takes its place. Since a null cost is refused on
  // reading, one such day makes the whole index unreadable, not just that day.
  index.days["2025-01-01"].cost = std::numeric_limits<double>::infinity();
  std::string text = usage_index_text(index);
  EXPECT_NE(text.find("\"cost\":null"), std::string::npos);
  EXPECT_FALSE(parse_usage_index(text));
}

// Shared by the round-trip and file tests. It pairs a filled FileState with a default one, and its
// costs include 0.1 + 0.2 and 1.0 / 3, which compare equal afterwards only if the text keeps every
// bit of the double.
Index sample_index() {
  Index index;
  FileState f;
  f.offset = 99;
  f.last_key = "m|r";
  f.last_tokens = {5, 4, 3, 2, 1};
  f.last_model = "m";
  f.last_day = "2025-01-02";
  f.last_hour = 4;
  index.files["/a.jsonl"] = f;
  index.files["/b/c.jsonl"] = FileState{};
  Day d;
  d.tokens = {1, 2, 3, 4, 5};
  d.cost = 0.1 + 0.2;  // a float whose shortest form has many digits
  d.hours_cost.assign(24, 0.0);
  d.hours_cost[3] = 1.0 / 3;
  d.messages = 3;
  index.days["2025-01-02"] = d;
  return index;
}

TEST(UsageIndexParse, WrittenIndexReadsBackUnchanged) {
  Index index = sample_index();
  auto back = parse_usage_index(usage_index_text(index));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, index);
}

constexpr const char* kTokens = R"({"input":1,"output":2,"cache_write":3,"cache_write_1h":4,"cache_read":5})";

// The offset goes in as raw JSON without quotes, so a case can pass 5.0, -1 or null. Extra lands
// just before the closing brace and must therefore bring its own leading comma.
std::string file_state(const std::string& offset = "7", const std::string& extra = "") {
  return std::string(R"({"offset":)") + offset + R"(,"last_key":"k","last_tokens":)" + kTokens +
         R"(,"last_model":"m","last_day":"2025-01-01","last_hour":3)" + extra + "}";
}

// Cost and hours are raw JSON as well: "\"1\"" gives a text and "{}" an object. Extra needs a
// leading comma here too, and can repeat a known key to test duplicates.
std::string day(const std::string& cost = "1.5", const std::string& hours = "[]", const std::string& extra = "") {
  return std::string(R"({"tokens":)") + kTokens + R"(,"cost":)" + cost + R"(,"hours_cost":)" + hours +
         R"(,"messages":2)" + extra + "}";
}

// Files and days must each be a complete JSON value, braces included. Version is raw, so a quoted
// version has to carry its own quotes.
std::string index_text(const std::string& files, const std::string& days, const std::string& version = "1") {
  return R"({"version":)" + version + R"(,"files":)" + files + R"(,"days":)" + days + "}";
}

TEST(UsageIndexParse, ReadingRules) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  // Together with the root object, 126 nested arrays make 127 levels, which is still accepted; one
  // more is refused. The cases insert the arrays at position 1, right after the root's opening
  // brace, under an unknown key, so ignored values count towards the depth too.
  std::string nested126(126, '[');
  nested126 += std::string(126, ']');
  std::string nested127(127, '[');
  nested127 += std::string(127, ']');
  // Records may be objects with keys in any order or arrays in field order, but an array must have
  // the exact length. Unknown keys are ignored, while a known key given twice in a record is
  // refused. Version 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to 32 bits.
  // 18446744073709551616 is 2^64: too large for an offset, yet fine as a cost, which is a double.
  const Case cases[] = {
      {"plain", index_text("{}", "{}"), true},
      {"records as arrays",
       R"([1,{"/a":[7,"k",[1,2,3,4,5],"m","2025-01-01",3]},{"2025-01-01":[[1,2,3,4,5],1.5,[],2]}])", true},
      {"white space between every token", " \r\n{ \"version\" :\t1 ,\n\"files\" : { } , \"days\" : { } }\n ", true},
      {"keys in another order", R"({"days":{},"version":1,"files":{}})", true},
      {"unknown keys of any kind",
       index_text(R"({"/a":)" + file_state("7", R"(,"x":[{"y":null}])") + "}",
                  R"({"2025-01-01":)" + day("1", "[]", R"(,"note":"hi")") + "}"),
       true},
      {"cost written as an integer", index_text("{}", R"({"2025-01-01":)" + day("5") + "}"), true},
      {"hours of any length", index_text("{}", R"({"2025-01-01":)" + day("1", "[1,2.5,3e-2]") + "}"), true},
      {"126 levels below the root", index_text("{}", "{}").insert(1, R"("deep":)" + nested126 + ","), true},
      {"127 levels below the root", index_text("{}", "{}").insert(1, R"("deep":)" + nested127 + ","), false},
      {"version 2", index_text("{}", "{}", "2"), false},
      {"version 0", index_text("{}", "{}", "0"), false},
      {"version as text", index_text("{}", "{}", "\"1\""), false},
      {"version beyond 32 bits", index_text("{}", "{}", "4294967297"), false},
      {"days missing", R"({"version":1,"files":{}})", false},
      {"a key twice in the root", R"({"version":1,"version":1,"files":{},"days":{}})", false},
      {"a key twice in a day", index_text("{}", R"({"2025-01-01":)" + day("1", "[]", R"(,"cost":2)") + "}"), false},
      {"day without messages",
       index_text("{}", std::string(R"({"2025-01-01":{"tokens":)") + kTokens + R"(,"cost":1,"hours_cost":[]}})"),
       false},
      {"file without last_hour",
       index_text(std::string(R"({"/a":{"offset":1,"last_key":"","last_tokens":)") + kTokens +
                      R"(,"last_model":"","last_day":""}})",
                  "{}"),
       false},
      {"offset with a fraction", index_text(R"({"/a":)" + file_state("5.0") + "}", "{}"), false},
      {"offset with an exponent", index_text(R"({"/a":)" + file_state("5e0") + "}", "{}"), false},
      {"negative offset", index_text(R"({"/a":)" + file_state("-1") + "}", "{}"), false},
      {"offset beyond 64 bits", index_text(R"({"/a":)" + file_state("18446744073709551616") + "}", "{}"), false},
      {"offset null", index_text(R"({"/a":)" + file_state("null") + "}", "{}"), false},
      {"last_hour beyond 32 bits",
       index_text(R"({"/a":)" +
                      file_state().replace(file_state().find("\"last_hour\":3"), 13, "\"last_hour\":4294967296") + "}",
                  "{}"),
       false},
      {"cost null", index_text("{}", R"({"2025-01-01":)" + day("null") + "}"), false},
      {"null among the hours", index_text("{}", R"({"2025-01-01":)" + day("1", "[1,null]") + "}"), false},
      {"version 1.0", index_text("{}", "{}", "1.0"), false},
      {"days null", index_text("{}", "null"), false},
      {"tokens as an array of four",
       index_text(R"({"/a":[7,"k",[1,2,3,4],"m","2025-01-01",3]})", "{}"), false},
      {"tokens as an array of six",
       index_text(R"({"/a":[7,"k",[1,2,3,4,5,6],"m","2025-01-01",3]})", "{}"), false},
      {"file state as an array of five", index_text(R"({"/a":[7,"k",[1,2,3,4,5],"m","2025-01-01"]})", "{}"),
       false},
      {"day as an array of three", index_text("{}", R"({"2025-01-01":[[1,2,3,4,5],1.5,[]]})"), false},
      {"day as an array of five", index_text("{}", R"({"2025-01-01":[[1,2,3,4,5],1.5,[],2,0]})"), false},
      {"tokens without cache_read",
       index_text("{}", R"({"2025-01-01":{"tokens":{"input":1,"output":2,"cache_write":3,"cache_write_1h":4},)"
                        R"("cost":1,"hours_cost":[],"messages":2}})"),
       false},
      {"tokens null", index_text("{}", R"({"2025-01-01":{"tokens":null,"cost":1,"hours_cost":[],"messages":2}})"),
       false},
      {"cost as text", index_text("{}", R"({"2025-01-01":)" + day("\"1\"") + "}"), false},
      {"cost beyond a double", index_text("{}", R"({"2025-01-01":)" + day("1e400") + "}"), false},
      {"cost as a 20-digit integer", index_text("{}", R"({"2025-01-01":)" + day("18446744073709551616") + "}"),
       true},
      {"hours as an object", index_text("{}", R"({"2025-01-01":)" + day("1", "{}") + "}"), false},
      {"hours null", index_text("{}", R"({"2025-01-01":)" + day("1", "null") + "}"), false},
      {"a day as a number", index_text("{}", R"({"2025-01-01":5})"), false},
      {"record array too short", R"([1,{}])", false},
      {"record array too long", R"([1,{},{},{}])", false},
      {"files as an array", index_text("[]", "{}"), false},
      {"a text field null",
       index_text(R"({"/a":)" + file_state().replace(file_state().find("\"m\""), 3, "null") + "}", "{}"), false},
      {"trailing comma", R"({"version":1,"files":{},"days":{},})", false},
      {"a second value", index_text("{}", "{}") + "{}", false},
      {"a stray character", index_text("{}", "{}") + "x", false},
      {"byte-order mark", "\xef\xbb\xbf" + index_text("{}", "{}"), false},
      {"not UTF-8", index_text(R"({"/\xff":)" + file_state() + "}", "{}"), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_usage_index(c.text).has_value(), c.valid) << c.what << ": " << c.text;
  }
}

TEST(UsageIndexParse, ValuesAsRead) {
  // Paths and dates are map keys, not record fields, so a repeat is accepted here although a
  // repeated field such as cost is refused. The offsets 1 and 2 tell which entry was kept.
  auto index = parse_usage_index(index_text(
      R"({"/a":)" + file_state("1") + R"(,"/a":)" + file_state("2") + "}",
      R"({"2025-01-01":)" +
          day("5", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23]", R"(,"note":"x")") + "}"));
  ASSERT_TRUE(index);
  ASSERT_EQ(index->files.size(), 1u);
  EXPECT_EQ(index->files.at("/a").offset, 2u) << "the later entry of a path wins";
  // Three entries for two days, with the repeated day on both sides of the other. The costs 1 and
  // 3 show that the last one is kept, and the order in the input has no effect on the order
  // written.
  auto twice = parse_usage_index(
      index_text("{}", R"({"2025-01-02":)" + day("1") + R"(,"2025-01-01":)" + day("2") + R"(,"2025-01-02":)" +
                           day("3") + "}"));
  ASSERT_TRUE(twice);
  ASSERT_EQ(twice->days.size(), 2u);
  EXPECT_EQ(twice->days.at("2025-01-02").cost, 3.0) << "the later entry of a day wins";
  EXPECT_TRUE(usage_index_text(*twice).find(R"("days":{"2025-01-01":)") != std::string::npos)
      << "days are written in their order";
  // Reading neither pads nor rejects a list of 23 hours, so code that indexes by hour cannot rely
  // on 24 entries in a loaded day.
  const Day& d = index->days.at("2025-01-01");
  EXPECT_EQ(d.hours_cost.size(), 23u) << "hours are read as they stand";
  EXPECT_EQ(d.cost, 5.0);
  std::string written = usage_index_text(*index);
  // The cost was read from the integer 5 and is written back as a float, so text that was read
  // need not come back byte for byte.
  EXPECT_NE(written.find("\"cost\":5.0,"), std::string::npos);
  EXPECT_EQ(written.find("note"), std::string::npos) << "unknown keys are not written back";
}

TEST(UsageIndexFile, MissingOrBadFileGivesTheEmptyIndex) {
  test::TempDir dir;
  const test::ScopedEnv local("LOCALAPPDATA", (dir.path() / "Local").string());  // a damaged file is logged
  // Three ways to have no usable index: no file at all, then well-formed JSON with another
  // version, then JSON that breaks off. The caller cannot tell them apart from an index that is
  // really empty.
  EXPECT_EQ(load_usage_index_from(dir.path()), Index{});
  test::write_file(dir.path() / "usage-index.json", index_text("{}", "{}", "2"));
  EXPECT_EQ(load_usage_index_from(dir.path()), Index{});
  test::write_file(dir.path() / "usage-index.json", "{\"version\":1,");
  EXPECT_EQ(load_usage_index_from(dir.path()), Index{});
}

TEST(UsageIndexFile, WriteReplacesTheFileAndReadsBack) {
  test::TempDir dir;
  // An existing file makes the write a replacement; any rest of the old content would break the
  // exact comparison below.
  test::write_file(dir.path() / "usage-index.json", "old");
  Index index = sample_index();
  write_usage_index_to(dir.path(), index);
  EXPECT_EQ(test::read_file(dir.path() / "usage-index.json"), usage_index_text(index));
  EXPECT_EQ(load_usage_index_from(dir.path()), index);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "usage-index.json") << "no temporary file is left behind";
}

TEST(UsageIndexFile, FailedWriteIsSilentAndLeavesNothing) {
  test::TempDir dir;
  // Two folder levels are absent. The call must neither throw nor create them, so a caller that
  // names a folder has to make sure it exists.
  write_usage_index_to(dir.path() / "missing" / "folder", sample_index());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(UsageIndexFile, AppFolderComesFromLocalAppData) {
  test::TempDir dir;
  test::ScopedEnv local("LOCALAPPDATA", path_to_utf8(dir.path()));
  Index index = sample_index();
  // The test does not create the Velka folder, so this call has to, unlike write_usage_index_to,
  // which leaves an absent folder absent.
  write_usage_index(index);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Velka" / "usage-index.json"));
  EXPECT_EQ(load_usage_index(), index);
}

}  // namespace
}  // namespace velka::usage
