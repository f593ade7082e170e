/*
 * Checks how lines of a Claude log become token counts and costs per day. parse_usage_lines takes
 * a block of text for one log, adds what counts to the day and hour of its timestamp, and keeps
 * the last message's key, tokens, model and time in that log's FileState. That memory lets a
 * repeated line of a streamed message add only its growth, even in a later call or after the index
 * was saved and loaded. The remaining tests cover the price table, adding to a day directly and
 * trimming old days.
 */
#include "claude/usage/usage_lines.h"

#include <gtest/gtest.h>

#include "usage_test_lines.h"

namespace velka::usage {
namespace {

using namespace test_lines;

constexpr const char* kSonnet = "claude-sonnet-4-5-20250929";
// The two times are five seconds apart but on either side of a full hour, so a line counted at its
// own time instead of the message's first one would land in another hour in zones offset by whole
// hours.
constexpr const char* kT1 = "2025-03-07T10:59:58.000Z";
constexpr const char* kT2 = "2025-03-07T11:00:03.000Z";

// The index must hold at least one day: ASSERT_EQ cannot be used in a function that returns a
// value, so a wrong count is reported and the first day is returned regardless. The result refers
// into the index and must not outlive it.
const Day& only_day(const Index& index) {
  EXPECT_EQ(index.days.size(), 1u);
  return index.days.begin()->second;
}

TEST(UsagePrice, FirstMatchingRowAfterLowerCasing) {
  struct Case {
    const char* model;
    double input, output;
  };
  // Prices are dollars per million tokens. The order of matching shows in "sonnet-with-opus",
  // which gets the opus price although it also contains sonnet, and in the older opus names, which
  // must match before the general opus price of 5 and 25. An unknown or empty name costs nothing.
  const Case cases[] = {
      {"claude-opus-4-1-20250805", 15, 75},
      {"CLAUDE-OPUS-4-1", 15, 75},
      {"claude-opus-4-0", 15, 75},
      {"claude-opus-4-20250514", 15, 75},
      {"claude-3-opus-20240229", 15, 75},
      {"claude-opus-4-5-20251101", 5, 25},
      {"sonnet-with-opus", 5, 25},
      {"fable-1", 5, 25},
      {"claude-sonnet-4-5", 3, 15},
      {"Claude-Haiku-4-5", 1, 5},
      {"gpt-5", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    ModelPrice p = usage_price_for_model(c.model);
    EXPECT_EQ(p.input, c.input) << c.model;
    EXPECT_EQ(p.output, c.output) << c.model;
  }
}

TEST(UsagePrice, CacheRatesDeriveFromTheInputPrice) {
  ModelPrice sonnet = usage_price_for_model(kSonnet);
  // One million tokens of a single kind makes each result equal to that kind's rate. From the
  // input price of 3, cache reads cost a tenth (0.3), one-hour cache writes double (6) and other
  // cache writes 1.25 times (3.75).
  EXPECT_DOUBLE_EQ(usage_cost({1000000, 0, 0, 0, 0}, sonnet), 3.0);
  EXPECT_DOUBLE_EQ(usage_cost({0, 0, 0, 0, 1000000}, sonnet), 0.3);
  EXPECT_DOUBLE_EQ(usage_cost({0, 0, 0, 1000000, 0}, sonnet), 6.0);
  EXPECT_DOUBLE_EQ(usage_cost({0, 0, 1000000, 0, 0}, sonnet), 3.75);
  EXPECT_DOUBLE_EQ(usage_cost({0, 1000000, 0, 0, 0}, sonnet), 15.0);
  // The figure the public reference tool gives for the same Sonnet message.
  EXPECT_NEAR(usage_cost({100, 50, 1000, 0, 2000}, sonnet), 0.0054, 1e-15);
}

TEST(UsageLines, StreamedMessageCountsItsGrowthOnceWhereItBegan) {
  Index index;
  // The second line raises the output from 5 to 40, so it adds 35 and no message. Its later time
  // and its other model must both be ignored.
  std::string text = assistant("msg_1", "req_1", kT1, kSonnet, usage_json(10, 5)) +
                     assistant("msg_1", "req_1", kT2, "claude-opus-4-1", usage_json(10, 40));
  EXPECT_TRUE(parse_usage_lines(index, "/log", text));
  const Day& d = index.days.at(local_day(instant(kT1)));
  EXPECT_EQ(d.tokens, (Tokens{10, 40, 0, 0, 0}));
  EXPECT_EQ(d.messages, 1u);
  double expected = usage_cost({10, 40, 0, 0, 0}, usage_price_for_model(kSonnet));
  EXPECT_DOUBLE_EQ(d.cost, expected) << "the growth is priced as the first line's model";
  ASSERT_EQ(d.hours_cost.size(), 24u);
  EXPECT_DOUBLE_EQ(d.hours_cost[local_hour(instant(kT1))], expected) << "and counted in its hour";
  const FileState& f = index.files.at("/log");
  EXPECT_EQ(f.last_key, "msg_1|req_1");
  EXPECT_EQ(f.last_tokens, (Tokens{10, 40, 0, 0, 0}));
  EXPECT_EQ(f.last_model, kSonnet);
  EXPECT_EQ(f.offset, 0u) << "the caller moves the offset";
}

TEST(UsageLines, SmallerRepeatAddsNothingButBecomesTheReference) {
  Index index;
  EXPECT_TRUE(parse_usage_lines(index, "/log", assistant("m", "r", kT1, kSonnet, usage_json(10, 40))));
  // The repeat is smaller, so nothing is added and the call returns false, but 20 replaces 40 as
  // the remembered output. The next line's 30 is then a growth of 10, giving 40 + 10 = 50.
  EXPECT_FALSE(parse_usage_lines(index, "/log", assistant("m", "r", kT1, kSonnet, usage_json(10, 20))));
  EXPECT_TRUE(parse_usage_lines(index, "/log", assistant("m", "r", kT1, kSonnet, usage_json(10, 30))));
  EXPECT_EQ(only_day(index).tokens, (Tokens{10, 50, 0, 0, 0}));
  EXPECT_EQ(only_day(index).messages, 1u);
}

TEST(UsageLines, RepeatMemorySurvivesTheIndexFile) {
  Index index;
  parse_usage_lines(index, "/log", assistant("m", "r", kT1, kSonnet, usage_json(10, 5)));
  // Key and tokens must both survive the text form: without them the 40 would be added in full to
  // the 5 and count as a second message.
  Index reloaded = *parse_usage_index(usage_index_text(index));
  parse_usage_lines(reloaded, "/log", assistant("m", "r", kT2, kSonnet, usage_json(10, 40)));
  EXPECT_EQ(only_day(reloaded).tokens, (Tokens{10, 40, 0, 0, 0}));
  EXPECT_EQ(only_day(reloaded).messages, 1u);
}

TEST(UsageLines, WhatCountsAsASeparateMessage) {
  struct Case {
    const char* what;
    std::string text;
    uint64_t messages;
    uint64_t input;
  };
  // A log remembers just its last message, so in a, b, a the final a counts again: three messages
  // and 1 + 2 + 1 = 4 input tokens. A line without a message id is not matched with the one before
  // it, even when the request id is the same; a missing request id alone does not prevent a match.
  const Case cases[] = {
      {"lines without a message id, each in full",
       assistant("", "r", kT1, kSonnet, usage_json(7, 1)) + assistant("", "r", kT1, kSonnet, usage_json(7, 1)), 2, 14},
      {"interleaved messages",
       assistant("a", "r", kT1, kSonnet, usage_json(1, 1)) + assistant("b", "r", kT1, kSonnet, usage_json(2, 1)) +
           assistant("a", "r", kT1, kSonnet, usage_json(1, 1)),
       3, 4},
      {"same id, another request",
       assistant("a", "r1", kT1, kSonnet, usage_json(1, 1)) + assistant("a", "r2", kT1, kSonnet, usage_json(1, 1)), 2,
       2},
      {"same id, no request id: still a repeat",
       assistant("a", "", kT1, kSonnet, usage_json(1, 1)) + assistant("a", "", kT1, kSonnet, usage_json(1, 1)), 1, 1},
      {"two logs do not share their memory", assistant("a", "r", kT1, kSonnet, usage_json(3, 1)), 1, 3},
  };
  for (const Case& c : cases) {
    Index index;
    parse_usage_lines(index, "/one", c.text);
    if (std::string_view(c.what).starts_with("two logs")) parse_usage_lines(index, "/two", c.text);
    // The last case feeds the same text to a second log, so both expected numbers double: 2
    // messages and 6 input tokens.
    uint64_t factor = std::string_view(c.what).starts_with("two logs") ? 2 : 1;
    EXPECT_EQ(only_day(index).messages, c.messages * factor) << c.what;
    EXPECT_EQ(only_day(index).tokens.input, c.input * factor) << c.what;
  }
}

TEST(UsageLines, WhichLinesCount) {
  const std::string good = assistant("m", "r", kT1, kSonnet, usage_json(5, 1));
  // Changes the first occurrence in a copy of the good line. The check names a pattern that is no
  // longer there; replace would then throw, as its position would be past the end.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  std::string long_line = good;
  // Filler goes in just after the opening quote of "hi", so the line stays valid JSON and its
  // length is the one reason to refuse it.
  long_line.insert(long_line.find("\"hi\"") + 1, std::string(kMaxUsageLineBytes, 'x'));
  std::string at_limit = good;
  // The line feed is not part of the measured length, hence the - 1 here and in the check below.
  at_limit.insert(at_limit.find("\"hi\"") + 1, std::string(kMaxUsageLineBytes - (good.size() - 1), 'x'));
  ASSERT_EQ(at_limit.size() - 1, kMaxUsageLineBytes);
  struct Case {
    const char* what;
    std::string line;
    bool counts;
  };
  // Some cases keep a text such as "usage" or "type":"assistant" in the line but in the wrong
  // place, so finding the text is not enough to count it. The match is also strict about form: a
  // blank after the colon in "type": "assistant" is refused although it is valid JSON. Usage that
  // is not an object still counts, as a message with zero tokens. Raw invalid UTF-8 inside a text
  // is tolerated, but an escaped lone surrogate is not.
  const Case cases[] = {
      {"a plain assistant line", good, true},
      {"with a carriage return before the line feed", with("}\n", "}\r\n"), true},
      {"a line of exactly the length limit", at_limit, true},
      {"a line over the length limit", long_line, false},
      {"blanks after the colons", with(R"("type":"assistant")", R"("type": "assistant")"), false},
      {"a user line", with(R"("type":"assistant")", R"("type":"user","note":{"type":"assistant"})"), false},
      {"type given twice, the later one wins", with(R"("type":"assistant")", R"("type":"assistant","type":"user")"),
       false},
      {"no usage", with(R"("usage":)", R"("usagE":)").replace(0, 1, R"({"usage":1,)"), false},
      {"usage that is not an object", with(usage_json(5, 1), "5"), true},
      {"a model that is not text", with(R"("model":"claude-sonnet-4-5-20250929")", R"("model":5)"), false},
      {"no model", with(R"("model":"claude-sonnet-4-5-20250929",)", ""), false},
      {"an empty model", with(R"("model":"claude-sonnet-4-5-20250929")", R"("model":"")"), true},
      {"a synthetic model", with(R"("model":"claude-sonnet-4-5-20250929")", R"("model":"<synthetic>")"), false},
      {"a message that is not an object",
       R"({"type":"assistant","message":"usage","usage":{},"timestamp":"2025-03-07T10:59:58Z"})"
       "\n",
       false},
      {"no timestamp", with(R"("timestamp":)", R"("time":)"), false},
      {"a timestamp without an offset", with(kT1, "2025-03-07T10:59:58"), false},
      {"a timestamp that is not a date", with(kT1, "yesterday"), false},
      {"a timestamp with a space and trailing blanks", with(kT1, "2025-03-07 10:59:58Z  "), true},
      {"a timestamp with a lower-case t and an offset", with(kT1, "2025-03-07t11:59:58+01:00"), true},
      {"not JSON", with("}\n", "\n"), false},
      {"text after the object", with("}\n", "} x\n"), false},
      {"white space after the object", with("}\n", "} \t\n"), true},
      {"an array holding the same texts", "[" + good.substr(0, good.size() - 1) + "]\n", false},
      {"a lone surrogate escape", with("\"hi\"", R"("\ud800")"), false},
      {"invalid UTF-8 inside a text", with("\"hi\"", "\"h\xff\xfe\""), true},
      {"a message given twice, the later one wins",
       with(R"("requestId")", R"("message":{"model":"x","usage":{"input_tokens":9}},"requestId")"), true},
  };
  for (const Case& c : cases) {
    Index index;
    bool changed = parse_usage_lines(index, "/log", c.line);
    EXPECT_EQ(changed, c.counts) << c.what;
    EXPECT_EQ(index.days.empty(), !c.counts) << c.what;
    EXPECT_EQ(index.files.count("/log"), 1u) << c.what << ": the log's state is put back either way";
  }
}

TEST(UsageLines, LaterMessageReplacesTheEarlierWhole) {
  Index index;
  std::string line = assistant("m", "r", kT1, kSonnet, usage_json(5, 1));
  // Puts a second message in front of "requestId", whose 11 characters include the quotes. The
  // result has output 0, not the earlier 1, so the two messages are not merged field by field.
  line.replace(line.find(R"("requestId")"), 11, R"("message":{"model":"x","usage":{"input_tokens":9}},"requestId")");
  parse_usage_lines(index, "/log", line);
  EXPECT_EQ(only_day(index).tokens, (Tokens{9, 0, 0, 0, 0}));
  EXPECT_EQ(index.files.at("/log").last_key, "|r") << "the later message has no id";
}

TEST(UsageLines, CountersAreNonNegativeIntegersOrZero) {
  struct Case {
    const char* usage;
    Tokens tokens;
  };
  // Only plain digits up to 2^64 - 1 are taken; 12.0, -3, "7", 1e2 and 2^64 all become 0. The
  // one-hour part is split off the cache creation total and capped by it: 300 with 100 gives 200
  // and 100, 100 with 150 gives 0 and 100, and with no total it gives nothing.
  const Case cases[] = {
      {R"({"input_tokens":12.0,"output_tokens":-3,"cache_read_input_tokens":"7","cache_creation_input_tokens":1e2})",
       {0, 0, 0, 0, 0}},
      {R"({"input_tokens":18446744073709551616,"output_tokens":18446744073709551615})",
       {0, 18446744073709551615u, 0, 0, 0}},
      {R"({"cache_creation_input_tokens":100,"cache_creation":{"ephemeral_1h_input_tokens":150}})", {0, 0, 0, 100, 0}},
      {R"({"cache_creation":{"ephemeral_1h_input_tokens":150}})", {0, 0, 0, 0, 0}},
      {R"({"cache_creation_input_tokens":300,"cache_creation":{"ephemeral_1h_input_tokens":100}})",
       {0, 0, 200, 100, 0}},
      {R"({"cache_creation_input_tokens":300,"cache_creation":5})", {0, 0, 300, 0, 0}},
      {R"({"input_tokens":1,"input_tokens":4})", {4, 0, 0, 0, 0}},
      {R"({})", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Index index;
    EXPECT_TRUE(parse_usage_lines(index, "/log", assistant("m", "r", kT1, kSonnet, c.usage))) << c.usage;
    EXPECT_EQ(only_day(index).tokens, c.tokens) << c.usage;
    EXPECT_EQ(only_day(index).messages, 1u) << "a message with no tokens still counts: " << c.usage;
  }
}

TEST(UsageLines, UnknownModelCountsAtNoCost) {
  Index index;
  parse_usage_lines(index, "/log", assistant("m", "r", kT1, "gpt-5", usage_json(1000, 1000)));
  EXPECT_EQ(only_day(index).tokens.total(), 2000u);
  EXPECT_EQ(only_day(index).messages, 1u);
  EXPECT_EQ(only_day(index).cost, 0.0);
}

TEST(UsageLines, NothingCountedLeavesTheLogStateAndOffset) {
  Index index;
  index.files["/log"].offset = 77;
  index.files["/log"].last_key = "m|r";
  // Three lines that do not count: broken JSON, a user line and an empty one. The remembered key
  // must stay, or a repeat after such lines would be counted in full.
  EXPECT_FALSE(parse_usage_lines(index, "/log", "not json\n{\"type\":\"user\"}\n\n"));
  EXPECT_EQ(index.files.at("/log").offset, 77u);
  EXPECT_EQ(index.files.at("/log").last_key, "m|r");
  EXPECT_TRUE(index.days.empty());
}

TEST(UsageDays, HoursOfAnotherLengthAreReplacedWhenAddedTo) {
  Index index;
  // 23 hours is the wrong length, so the list is replaced by 24 zeros before the new cost goes in,
  // and the old hourly values are dropped. The day's own cost is kept: 23 + 3 = 26.
  index.days["2025-01-01"].hours_cost.assign(23, 1.0);
  index.days["2025-01-01"].cost = 23;
  add_usage_to_day(index, "2025-01-01", 27, kSonnet, {1000000, 0, 0, 0, 0}, true);
  const Day& d = index.days.at("2025-01-01");
  ASSERT_EQ(d.hours_cost.size(), 24u);
  EXPECT_DOUBLE_EQ(d.hours_cost[3], 3.0) << "hour 27 is hour 3";
  EXPECT_DOUBLE_EQ(d.cost, 26.0);
  EXPECT_EQ(d.messages, 1u);
  for (size_t h = 0; h < 24; ++h)
    if (h != 3) {
      EXPECT_EQ(d.hours_cost[h], 0.0);
    }
}

TEST(UsageDays, TrimKeepsTheNewest400) {
  Index index;
  for (int i = 0; i < 401; ++i) {
    // Gives 401 consecutive dates, one more than is kept. Written as year, month and day with
    // leading zeros, they sort as text in date order, so the first key in the map is the oldest
    // day.
    std::string key = format_time("%Y-%m-%d", utc_time(int64_t{20000 + i} * 86400));
    index.days[key].messages = 1;
  }
  // Copied as strings, because trimming removes the entry that the first key belongs to.
  std::string oldest = index.days.begin()->first;
  std::string second = std::next(index.days.begin())->first;
  trim_usage_days(index);
  EXPECT_EQ(index.days.size(), 400u);
  EXPECT_EQ(index.days.count(oldest), 0u);
  EXPECT_EQ(index.days.begin()->first, second);
}

}  // namespace
}  // namespace velka::usage
