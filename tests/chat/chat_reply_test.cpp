/*
 * Runs whole chat turns against a scripted transport and compares the events the panel would
 * receive. stream_chat_reply sends the conversation, turns the streamed pieces into Thinking and
 * Delta events, and closes with Done or Error; when the model calls a tool, it adds the result to
 * the conversation and asks again, up to four rounds. A cancelled turn ends without a closing
 * event. Cancellation goes by turn number and may come from another thread or from within a tool
 * call, so every turn here gets a fresh number.
 */
#include "chat/chat_reply.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "chat/chat_cancel.h"
#include "scripted_transport.h"
#include "support/echoed_secrets.h"
#include "support/support.h"

namespace velka {
namespace {

using test::Reply;
using test::ScriptedTransport;

// Wraps a delta as one server-sent event of the service. The blank line at the end is what
// completes the event, so pieces can be joined or split freely.
std::string sse(std::string_view delta) { return test::cat({"data: {\"choices\":[{\"delta\":", delta, "}]}\n\n"}); }
const std::string kDone = "data: [DONE]\n\n";

// Collects the posted events. The mutex is there because a turn may run on a worker thread; the
// tests read events without it, so they must do so only after the turn has returned or the worker
// is joined. The function from post() keeps a pointer to the recorder, which has to outlive the
// turn.
struct Recorder {
  std::mutex mutex;
  std::vector<ChatEvent> events;
  ChatPost post() {
    return [this](ChatEvent e) {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
    };
  }
};

// Each call takes a new turn number, so a cancellation in one test cannot stop a turn in another.
// The key "sk-test" is the one expected in the request header and hidden in error messages.
ChatTurnSpec turn_spec(std::vector<ChatExchange> context = {{"What is the weather?", ""}}) {
  return ChatTurnSpec{test::next_turn(), "sk-test", "velka-1", "kimi-k2", std::move(context), "/v1/chat/completions"};
}

ChatEvent ev(uint8_t kind, uint64_t turn, std::string text = {}) { return ChatEvent{kind, turn, std::move(text)}; }

// A fixed date keeps the system prompt the same on every run. The weekday is stated, not worked
// out, so it has to be changed together with the date.
CivilTime a_thursday() {
  CivilTime t;
  t.year = 2026, t.month = 12, t.day = 3, t.weekday = 4;
  return t;
}

TEST(ChatReply, StreamsDeltasThenDone) {
  // The first piece holds two reasoning events, yet a single Thinking is expected: it marks that
  // reasoning has begun and carries no text.
  ScriptedTransport transport({{200, {sse(R"({"reasoning_content":"hm"})") + sse(R"({"reasoning_content":"m"})"),
                                      sse(R"({"content":"Sunny"})"), sse(R"({"content":", 20 °C."})"), kDone}}});
  Recorder rec;
  auto spec = turn_spec();
  stream_chat_reply(transport, spec, {}, a_thursday(), rec.post());
  uint64_t t = spec.turn_id;
  EXPECT_EQ(rec.events, (std::vector<ChatEvent>{ev(ChatEvent::Thinking, t), ev(ChatEvent::Delta, t, "Sunny"),
                                                 ev(ChatEvent::Delta, t, ", 20 °C."), ev(ChatEvent::Done, t)}));
  EXPECT_EQ(transport.opened, std::vector<std::string>{"POST /v1/chat/completions"});
  EXPECT_EQ(transport.headers,
            "Content-Type: application/json\r\nAccept: text/event-stream\r\nAuthorization: Bearer sk-test\r\n"
            "x-opencode-session: velka-1\r\n");
  EXPECT_EQ(transport.closes, 1);
  ASSERT_EQ(transport.bodies.size(), 1u);
  // The body is compared as text, which works because object keys are written in alphabetical
  // order: content before role, and messages, model, stream.
  EXPECT_TRUE(transport.bodies[0].starts_with(R"({"messages":[{"content":"You are Halvoran's quick assistant)"));
  EXPECT_NE(transport.bodies[0].find(" Today is Thursday, December 3, 2026.\",\"role\":\"system\"}"),
            std::string::npos);
  EXPECT_TRUE(transport.bodies[0].ends_with(
      R"({"content":"What is the weather?","role":"user"}],"model":"kimi-k2","stream":true})"));
}

TEST(ChatReply, Failures) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  };
  std::vector<Case> cases = {
      {"sending fails", {0, {}}, "Couldn't reach OpenCode Go. Check your connection."},
      {"error object", {401, {R"({"error":{"message":"Invalid API key.","type":"auth"}})"}}, "Invalid API key."},
      {"root message", {429, {R"({"message":"Slow down.")", "}"}}, "Slow down."},
      {"message not a string", {400, {R"({"error":{"message":5},"message":["x"]})"}}, "OpenCode Go answered 400."},
      {"an HTML page", {502, {"<html><h1>Bad Gateway</h1></html>"}}, "OpenCode Go answered 502."},
      {"invalid UTF-8 in the message", {500, {"{\"message\":\"bad \xFF byte\"}"}}, "bad \xEF\xBF\xBD byte"},
      // A message that quotes the request shows no key, written out or escaped.
      {"the key quoted", {401, {R"({"error":{"message":"Authorization: Bearer sk-test is not valid."}})"}},
       "Authorization: [hidden] is not valid."},
      {"the key escaped", {403, {R"({"message":"Key sk\u002dtest refused for sk-test"})"}},
       "Key [hidden] refused for [hidden]"},
      {"a stream that breaks off", {200, {sse(R"({"content":"Half an ans"})")}, true},
       "The answer broke off. Check your connection and ask again."},
      {"a stream closed before its end", {200, {sse(R"({"content":"Half an ans"})")}},
       "The answer broke off. Check your connection and ask again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport({c.reply});
    Recorder rec;
    auto spec = turn_spec();
    stream_chat_reply(transport, spec, {}, a_thursday(), rec.post());
    ASSERT_FALSE(rec.events.empty());
    // Only the last event is compared, because the two streams that end early have already
    // delivered "Half an ans" as a Delta.
    EXPECT_EQ(rec.events.back(), ev(ChatEvent::Error, spec.turn_id, c.error));
    EXPECT_EQ(transport.closes, 1);
  }
  ScriptedTransport refusing(std::vector<Reply>{Reply{}});
  // Failing to open the connection has a shorter message than failing to send, and it is the only
  // event of the turn.
  refusing.refuse_open = true;
  Recorder rec;
  auto spec = turn_spec();
  stream_chat_reply(refusing, spec, {}, a_thursday(), rec.post());
  EXPECT_EQ(rec.events, std::vector<ChatEvent>{ev(ChatEvent::Error, spec.turn_id, "Couldn't reach OpenCode Go.")});
}

// The panel shows the service's message, which may quote the key in a
// spelling of its own (escaped once more, percent-encoded): it shows none.
TEST(ChatReply, AnEchoedKeyIsHiddenInEverySpelling) {
  // The doubled backslashes survive JSON decoding as single ones, so the decoded message still
  // holds spellings such as tok\/EN+secret, which a plain search for the key would not find.
  struct Case {
    const char* what;
    const char* message;  // as the JSON body writes it
  } cases[] = {
      {"as sent", "tok/EN+secret"},
      {"the solidus escaped", R"(tok\\/EN+secret)"},
      {"\\u escapes, mixed case", R"(\\u0074ok\\u002fEN\\u002Bsecret)"},
      {"percent-encoded, upper case", "tok%2FEN%2Bsecret"},
      {"percent-encoded, lower case", "tok%2fEN%2bsecret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedTransport transport(
        {Reply{401, {std::string(R"({"error":{"message":"Key )") + c.message + R"( is not valid."}})"}}});
    Recorder rec;
    auto spec = turn_spec();
    // The slash and the plus are the characters that percent-encoding changes, to %2F and %2B, so
    // this key differs from its encoded form where "sk-test" would not.
    spec.key = "tok/EN+secret";
    stream_chat_reply(transport, spec, {}, a_thursday(), rec.post());
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), ev(ChatEvent::Error, spec.turn_id, "Key [hidden] is not valid."));
  }
}

TEST(ChatReply, AnEchoedKeyIsHiddenInEverySpellingAServiceUses) {
  for (const test::EchoedSecret& e : test::kEchoedSecrets) {
    SCOPED_TRACE(e.what);
    ScriptedTransport transport({Reply{401, {test::echoed_error_body(e)}}});
    Recorder rec;
    auto spec = turn_spec();
    spec.key = test::kEchoedKey;
    stream_chat_reply(transport, spec, {}, a_thursday(), rec.post());
    ASSERT_FALSE(rec.events.empty());
    // An entry without a text to show expects the general message with the status: there the
    // service's own message is dropped altogether.
    EXPECT_EQ(rec.events.back(), ev(ChatEvent::Error, spec.turn_id, e.shown ? e.shown : "OpenCode Go answered 401."));
  }
}

TEST(ChatReply, ToolRoundsGrowTheConversationAndEndByTheLastRound) {
  std::string call = sse(R"({"tool_calls":[{"index":0,"id":"c1","function":{"name":"web_search","arguments":"{\"query\":\"q\"}"}}]})");
  // Every reply asks for the tool again, so the turn can end only through the limit on rounds.
  std::vector<Reply> replies(4, Reply{200, {sse(R"({"reasoning_content":"r"})"), call, kDone}});
  ScriptedTransport transport(replies);
  Recorder rec;
  std::vector<std::string> answered;
  // The callback stands in for the search. It returns the tool message that goes into the next
  // request, with the call's id so that the model can match result and call.
  ChatTurnTools tools{true, [&](const ChatToolCall& c) {
                        answered.push_back(c.id);
                        return json::Value(json::Object{{"content", "result"}, {"role", "tool"}, {"tool_call_id", c.id}});
                      }};
  auto spec = turn_spec();
  stream_chat_reply(transport, spec, tools, a_thursday(), rec.post());
  // Four rounds: three with the tool answered, the last without tools.
  ASSERT_EQ(transport.bodies.size(), 4u);
  EXPECT_EQ(answered.size(), 3u);
  // Tools are offered in the first three requests and left out of the fourth. The fourth reply
  // contains a call all the same; it is not answered, and the turn ends with Done.
  for (int i = 0; i < 3; ++i) EXPECT_NE(transport.bodies[i].find(R"(,"tools":[{"function")"), std::string::npos);
  EXPECT_EQ(transport.bodies[3].find(R"("tools")"), std::string::npos);
  // The second request repeats the assistant's message with its reasoning and its call, directly
  // followed by the result under the same id, c1.
  EXPECT_NE(transport.bodies[1].find(
                R"({"content":"","reasoning_content":"r","role":"assistant","tool_calls":[{"function":{"arguments":"{\"query\":\"q\"}","name":"web_search"},"id":"c1","type":"function"}]},{"content":"result","role":"tool","tool_call_id":"c1"}])"),
            std::string::npos);
  EXPECT_NE(transport.bodies[0].find("search the web with the web_search tool"), std::string::npos);
  uint64_t t = spec.turn_id;
  std::vector<ChatEvent> want;
  // Thinking is reported once per round, not once per turn, hence four before the single Done.
  for (int i = 0; i < 4; ++i) want.push_back(ev(ChatEvent::Thinking, t));
  want.push_back(ev(ChatEvent::Done, t));
  EXPECT_EQ(rec.events, want);

  // Without a search key no tool is offered and a call is not answered.
  ScriptedTransport plain({Reply{200, {call, kDone}}});
  Recorder rec2;
  answered.clear();
  // The callback is still set; the flag alone decides that no tool is offered and that an incoming
  // call is ignored.
  tools.can_search = false;
  auto spec2 = turn_spec();
  stream_chat_reply(plain, spec2, tools, a_thursday(), rec2.post());
  EXPECT_TRUE(answered.empty());
  EXPECT_EQ(rec2.events, std::vector<ChatEvent>{ev(ChatEvent::Done, spec2.turn_id)});
  EXPECT_EQ(plain.bodies[0].find("web_search"), std::string::npos);
}

TEST(ChatReply, HowAStreamSaysItIsWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    uint8_t last;
  };
  // A streamed answer counts as whole through the end marker or a finish reason, so a mere closing
  // of the connection is an error. The marker counts only once its line is complete: without the
  // line feed it is still an unfinished line. A body with no data lines at all ends as an empty
  // answer.
  const Case cases[] = {
      {"the end marker", {sse(R"({"content":"a"})"), kDone}, ChatEvent::Done},
      {"a finish reason", {R"(data: {"choices":[{"delta":{"content":"a"},"finish_reason":"stop"}]})" "\n\n"},
       ChatEvent::Done},
      {"a plain JSON reply is an empty answer", {R"({"choices":[{"message":{"content":"hi"}}]})"}, ChatEvent::Done},
      {"data lines, then the connection closes", {sse(R"({"content":"a"})")}, ChatEvent::Error},
      {"the end marker without its line feed", {sse(R"({"content":"a"})"), "data: [DONE]"}, ChatEvent::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport({Reply{200, c.pieces}});
    Recorder rec;
    stream_chat_reply(transport, turn_spec(), {}, a_thursday(), rec.post());
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back().kind, c.last);
  }
}

TEST(ChatReply, StopMidStreamEndsSilently) {
  Reply reply{200, {sse(R"({"content":"Part one"})")}};
  // Keeps the last read waiting, so that the cancel meets a turn in the middle of its stream.
  reply.blocks_at_end = true;
  ScriptedTransport transport({reply});
  Recorder rec;
  auto spec = turn_spec();
  std::thread worker([&] { stream_chat_reply(transport, spec, {}, a_thursday(), rec.post()); });
  // Once the read blocks, the first piece has been handled and its Delta posted. Cancelling
  // earlier could leave no events and make the comparison below depend on timing.
  transport.wait_for_blocked_read();
  cancel_chat_request(spec.turn_id);
  // The join comes before any look at the events; it also shows that the cancel wakes the blocked
  // read, or the test would hang here.
  worker.join();
  EXPECT_EQ(rec.events, std::vector<ChatEvent>{ev(ChatEvent::Delta, spec.turn_id, "Part one")});
  EXPECT_EQ(transport.closes, 1);  // closed by the cancel, not again by the worker
}

TEST(ChatReply, StopWhileQueuedCancelsThatTurnOnly) {
  ScriptedTransport transport(std::vector<Reply>{{200, {sse(R"({"content":"next"})"), kDone}}});
  Recorder rec;
  auto stopped = turn_spec();
  auto later = turn_spec();
  // The cancellation is remembered for a turn that has not started. That turn then opens no
  // connection, which leaves the only scripted reply for the later one.
  cancel_chat_request(stopped.turn_id);  // before the worker took it up
  stream_chat_reply(transport, stopped, {}, a_thursday(), rec.post());
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(transport.opened.empty());
  stream_chat_reply(transport, later, {}, a_thursday(), rec.post());
  EXPECT_EQ(rec.events, (std::vector<ChatEvent>{ev(ChatEvent::Delta, later.turn_id, "next"),
                                                 ev(ChatEvent::Done, later.turn_id)}));
}

TEST(ChatReply, StopDuringToolRoundEndsTheTurnBeforeTheNextRound) {
  std::string call = sse(R"({"tool_calls":[{"index":0,"id":"c1","function":{"name":"web_search","arguments":"{}"}}]})");
  // The second reply is there to be noticed: if another round began after the cancel, "never"
  // would appear as a Delta.
  ScriptedTransport transport({{200, {call, kDone}}, {200, {sse(R"({"content":"never"})"), kDone}}});
  Recorder rec;
  auto spec = turn_spec();
  ChatTurnTools tools{true, [&](const ChatToolCall&) {
                        cancel_chat_request(spec.turn_id);  // Stop while the search runs
                        return json::Value(json::Object{{"content", "x"}, {"role", "tool"}, {"tool_call_id", ""}});
                      }};
  stream_chat_reply(transport, spec, tools, a_thursday(), rec.post());
  EXPECT_TRUE(rec.events.empty());
  // The tool's result is discarded: the cancel is checked after the call returns, and no second
  // request is opened.
  EXPECT_EQ(transport.opened.size(), 1u);
}

}  // namespace
}  // namespace velka
