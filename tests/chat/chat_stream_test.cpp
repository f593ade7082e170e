/*
 * Drives ChatStreamAssembler with hand-written event streams and compares what it passes to its
 * callback, and what it stores, with the expected text, reasoning and tool calls. delta_line
 * builds the lines, feed_in runs one assembler over a list of pieces, and
 * expect_same_at_every_split repeats that run with different cuts, since a network read may end at
 * any byte. The two cap tests keep one assembler over many feeds, because they depend on what it
 * carries between calls: the answer so far, and a line that is still open. utf8_incomplete_tail is
 * tested on its own.
 */
#include "chat/chat_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace velka {
namespace {

struct Fed {
  std::string content, reasoning;
  std::vector<ChatToolCall> calls;
  bool operator==(const Fed&) const = default;
};

// Each call builds a fresh assembler, so nothing carries over between runs. The text is collected
// from the callback and then checked against the assembler's own copy, so a piece reported twice
// or not at all fails here even when the stored answer is right. A piece of any kind but Content
// counts as reasoning. Tool calls are read once, after the last piece.
Fed feed_in(const std::vector<std::string_view>& pieces) {
  ChatStreamAssembler a;
  Fed out;
  for (std::string_view p : pieces)
    a.feed(p, [&](const ChatStreamPiece& piece) {
      (piece.kind == ChatStreamPiece::Content ? out.content : out.reasoning).append(piece.text);
    });
  EXPECT_EQ(out.content, a.answer());
  EXPECT_EQ(out.reasoning, a.reasoning());
  out.calls = a.tool_calls();
  return out;
}

// Every stream gives the same result whole, byte by byte and cut in two at
// every offset (inside lines, inside "data:", inside UTF-8 characters).
void expect_same_at_every_split(std::string_view stream, const Fed& want) {
  EXPECT_EQ(feed_in({stream}), want);
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < stream.size(); ++i) bytes.push_back(stream.substr(i, 1));
  EXPECT_EQ(feed_in(bytes), want) << "byte by byte";
  // Cuts at 0 and at the full size add an empty piece before or after the stream, which must
  // change nothing. The ASSERT leaves this helper at the first bad cut, so one fault is not
  // printed again for each later offset.
  for (size_t cut = 0; cut <= stream.size(); ++cut)
    ASSERT_EQ(feed_in({stream.substr(0, cut), stream.substr(cut)}), want) << "cut at " << cut;
}

// The line end is written twice: the second one makes the blank line that closes an event.
std::string delta_line(std::string_view delta_json, std::string_view eol = "\n") {
  return test::cat({"data: {\"choices\":[{\"index\":0,\"delta\":", delta_json, "}]}", eol, eol});
}

TEST(ChatStream, SameResultAtEverySplit) {
  struct Case {
    const char* name;
    std::string stream;
    Fed want;
  };
  // The plain case spells the same letter both ways, first as a JSON escape and then as raw UTF-8
  // bytes, and both must come out alike. In the CRLF case one line ends in two carriage returns,
  // and neither may spoil the JSON. The tool call arrives at index 1 with nothing at index 0, yet
  // the result holds one call: an index that was never filled leaves no empty entry.
  std::vector<Case> cases = {
      {"plain",
       delta_line(R"({"role":"assistant","content":""})") + delta_line(R"({"content":"Gr\u00fc"})") +
           delta_line("{\"content\":\"\xC3\xBC\xC3\x9F\xE2\x80\x94\xF0\x9F\x98\x80\"}") + "data: [DONE]\n\n",
       {"Grü" "üß—😀", "", {}}},
      {"crlf and no space after data:",
       "data:{\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n"
       "data:   {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\r\r\n\r\n"
       "data:[DONE]\r\n\r\n",
       {"ab", "", {}}},
      {"other fields, comments and look-alikes are skipped",
       ": keep-alive\nevent: message\nid: 3\nretry: 10\n" + delta_line(R"({"content":"x"})") +
           " data: {\"choices\":[{\"delta\":{\"content\":\"indented\"}}]}\n"
           "Data: {\"choices\":[{\"delta\":{\"content\":\"capital\"}}]}\n"
           "data: {\"no\":\"choices\"}\n"
           "data: {\"choices\":[]}\n"
           "data: {\"choices\":[{\"delta\":\"text\"}]}\n"
           "data: not json\n" +
           delta_line(R"({"content":"y","reasoning_content":""})"),
       {"xy", "", {}}},
      {"reasoning before the answer",
       delta_line(R"({"reasoning_content":"Let me "})") + delta_line(R"({"reasoning_content":"think."})") +
           delta_line(R"({"content":"42"})"),
       {"42", "Let me think.", {}}},
      {"a tool call at index 1 in fragments",
       delta_line(R"({"tool_calls":[{"index":1,"id":"call_1","type":"function","function":{"name":"web_search","arguments":""}}]})") +
           delta_line(R"({"tool_calls":[{"index":1,"function":{"arguments":"{\"qu"}}]})") +
           delta_line(R"({"tool_calls":[{"index":1,"function":{"arguments":"ery\": \"Oslo\"}"}}]})"),
       {"", "", {{"call_1", "web_search", R"({"query": "Oslo"})"}}}},
      {"a last line without its line feed is never read",
       delta_line(R"({"content":"kept"})") + "data: {\"choices\":[{\"delta\":{\"content\":\"lost\"}}]}",
       {"kept", "", {}}},
      {"a plain JSON reply is no stream", R"({"choices":[{"message":{"content":"hi"}}]})", {"", "", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_at_every_split(c.stream, c.want);
  }
}

TEST(ChatStream, ToolCallAccumulator) {
  struct Case {
    const char* name;
    // The fragments share one assembler, so later ones add to the calls that earlier ones began.
    std::vector<std::string> fragments;  // tool_calls arrays, one delta each
    std::vector<ChatToolCall> want;
  };
  // In the first case the empty id and name of the third fragment leave "b" and "web_search"
  // standing, while the arguments grow from "x" to "xy" to "xyz". Interleaved calls come back by
  // index, not by arrival: B is sent first but listed second. Index 7 is the last one kept and 8
  // is dropped. 4294967296 is 2 to the 32nd, so cutting it to 32 bits would give 0 and wrongly
  // fill the first call.
  std::vector<Case> cases = {
      {"ids and names replace, arguments join",
       {R"([{"index":0,"id":"a","function":{"name":"first","arguments":"x"}}])",
        R"([{"index":0,"id":"b","function":{"name":"web_search","arguments":"y"}}])",
        R"([{"index":0,"id":"","function":{"name":"","arguments":"z"}}])"},
       {{"b", "web_search", "xyz"}}},
      {"a missing, negative or fractional index is 0",
       {R"([{"id":"a","function":{"name":"n"}}])", R"([{"index":-3,"function":{"arguments":"1"}}])",
        R"([{"index":0.5,"function":{"arguments":"2"}}])", R"([{"index":"1","function":{"arguments":"3"}}])"},
       {{"a", "n", "123"}}},
      {"two calls interleaved in one delta",
       {R"([{"index":1,"id":"B","function":{"name":"web_search"}},{"index":0,"id":"A","function":{"name":"web_search"}}])",
        R"([{"index":0,"function":{"arguments":"{\"query\":\"a\"}"}},{"index":1,"function":{"arguments":"{}"}}])"},
       {{"A", "web_search", R"({"query":"a"})"}, {"B", "web_search", "{}"}}},
      {"an index past the bound is dropped, not allocated",
       {R"([{"index":4294967296,"id":"x","function":{"name":"huge"}}])",
        R"([{"index":18446744073709551615,"function":{"name":"huger"}}])",
        R"([{"index":7,"id":"last","function":{"name":"fits"}}])",
        R"([{"index":8,"id":"over","function":{"name":"no"}}])"},
       {{"last", "fits", ""}}},
      {"arguments that are not strings add nothing",
       {R"([{"index":0,"id":"a","function":{"name":"n","arguments":{"query":"x"}}}])",
        R"([{"index":0,"function":{"arguments":5}}])", R"(["junk",{"index":0,"function":"junk"}])"},
       {{"a", "n", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream;
    for (const auto& f : c.fragments) stream += delta_line(test::cat({R"({"tool_calls":)", f, "}"}));
    EXPECT_EQ(feed_in({stream}).calls, c.want);
  }
}

TEST(ChatStream, InvalidBytesAreReplacedAndDoNotHoldBackTheRest) {
  // 0xFF can never be part of UTF-8; E2 82 followed by "b" is a cut
  // character inside the text. Neither may hold back the later lines.
  std::string stream = "data: {\"choices\":[{\"delta\":{\"content\":\"a\xFF\xE2\x82" "b\"}}]}\n" +
                       delta_line(R"({"content":" after"})");
  // Three bad bytes become two replacement characters: one for FF, and one for E2 82 together, as
  // they are the start of a single character. The "b" that breaks it off is kept.
  expect_same_at_every_split(stream, {"a\xEF\xBF\xBD\xEF\xBF\xBD" "b after", "", {}});
  // A byte that only looks like a lead at the very end waits; once the
  // next byte shows it is not, it is replaced and the line goes on.
  expect_same_at_every_split("data: {\"choices\":[{\"delta\":{\"content\":\"\xF0\x28\"}}]}\n",
                             {"\xEF\xBF\xBD(", "", {}});
}

TEST(ChatStream, IncompleteTail) {
  struct Case {
    std::string bytes;
    size_t tail;
  };
  // The tail counts the bytes at the end that could still grow into a character, so E2 82 gives 2
  // and a finished C3 A9 gives 0. E0 80, ED A0 and F4 90 give 0 although they look unfinished: no
  // valid character starts that way, so waiting for more bytes would be pointless.
  std::vector<Case> cases = {
      {"", 0},           {"abc", 0},           {"\xC3", 1},          {"a\xC3\xA9", 0},
      {"\xE2\x82", 2},   {"\xE2", 1},          {"\xF0\x9F\x98", 3},  {"\xF0\x9F\x98\x80", 0},
      {"\xE0\x80", 0},   {"\xED\xA0", 0},      {"\xF4\x90", 0},      {"\xFF", 0},
      {"\xC0", 0},       {"\x80\x80\x80", 0},  {"\xF0\x9F", 2},      {"x\xE0\xA0", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_incomplete_tail(c.bytes), c.tail) << testing::PrintToString(c.bytes);
}

TEST(ChatStream, AnswerIsCapped) {
  ChatStreamAssembler a;
  std::string piece(4000, 'x');
  piece += "\xC3\xA9";  // a two-byte character right at the end of each piece
  std::string line = delta_line(test::cat({R"({"content":")", piece, R"("})"}));
  size_t posted = 0;
  // Each line offers 4002 bytes of text, 400200 in all, so the cap is reached partway and the
  // later lines meet an answer that is already full.
  for (int i = 0; i < 100; ++i) a.feed(line, [&](const ChatStreamPiece& p) { posted += p.text.size(); });
  EXPECT_LE(a.answer().size(), kChatAnswerCap);
  // A character takes at most 4 bytes, so one that no longer fits leaves at most 3 bytes unused
  // below the cap.
  EXPECT_GT(a.answer().size(), kChatAnswerCap - 4);
  // The callback gets just what was stored; text cut off at the cap must not reach the reader
  // either.
  EXPECT_EQ(posted, a.answer().size());
  EXPECT_TRUE(a.answer().ends_with("x") || a.answer().ends_with("\xC3\xA9"));  // never half a character
}

TEST(ChatStream, LineWithoutEndIsDroppedAtTheCap) {
  ChatStreamAssembler a;
  std::string answer;
  auto sink = [&](const ChatStreamPiece& p) { answer.append(p.text); };
  a.feed("data: {\"choices\":[{\"delta\":{\"content\":\"", sink);
  std::string filler(65536, 'y');
  // The loop ends once sent is past kChatLineCap, so the filler alone exceeds the cap, whatever
  // the opening of the line adds.
  for (size_t sent = 0; sent <= kChatLineCap; sent += filler.size()) a.feed(filler, sink);
  // The line feed matters here: until it comes, whatever follows still belongs to the dropped
  // line.
  a.feed("\"}}]}\n", sink);  // the end of the dropped line
  a.feed(delta_line(R"({"content":"next"})"), sink);
  EXPECT_EQ(answer, "next");
}

}  // namespace
}  // namespace velka
