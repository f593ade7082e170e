// The quick-chat worker over real WinHTTP against the fake chat endpoint and
// the fake search service (Python, on 127.0.0.1).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "chat/chat_cancel.h"
#include "chat/chat_worker.h"
#include "json/json.h"
#include "support/fake_service_win.h"

namespace velka {
namespace {

using test::FakeService;

// Collects what the worker reports, and lets a test wait for an event.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ChatEvent> chat;
  std::vector<ModelListEvent> models;

  ChatSink sink() {
    return {[this](ChatEvent e) {
              std::lock_guard lock(mutex);
              chat.push_back(std::move(e));
              changed.notify_all();
            },
            [this](ModelListEvent e) {
              std::lock_guard lock(mutex);
              models.push_back(std::move(e));
              changed.notify_all();
            }};
  }
  bool wait_for(const std::function<bool()>& done, int seconds = 20) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), done);
  }
  std::string answer(uint64_t turn) {
    std::lock_guard lock(mutex);
    std::string text;
    for (const auto& e : chat)
      if (e.turn_id == turn && e.kind == ChatEvent::Delta) text += e.text;
    return text;
  }
  std::vector<uint8_t> kinds(uint64_t turn) {
    std::lock_guard lock(mutex);
    std::vector<uint8_t> out;
    for (const auto& e : chat)
      if (e.turn_id == turn && (out.empty() || out.back() != e.kind || e.kind != ChatEvent::Delta))
        out.push_back(e.kind);
    return out;
  }
};

class ChatWorkerWin : public testing::Test {
 protected:
  void SetUp() override {
    chat_ = FakeService::start("chat_completions", "127.0.0.1", 120);
    search_ = FakeService::start("web_search", "127.0.0.1", 120);
    ASSERT_TRUE(chat_ && search_) << "the fake services did not start";
  }
  void start(std::optional<std::string> search_key = std::nullopt, std::string key = "test-key") {
    auto [sender, receiver] = make_channel<ChatRequest>();
    sender_ = std::move(sender);
    ChatWorkerDeps deps;
    deps.connect = connect_chat_endpoint;
    deps.chat_key = [key] { return key; };
    deps.search_key = [search_key] { return search_key; };
    deps.search = search_service(search_->url("/search"));
    worker_ = std::thread([this, deps, r = std::move(receiver)]() mutable {
      serve_chat_requests(r, parse_http_url(chat_->url("/v1/chat/completions")), deps, sink_);
    });
  }
  void TearDown() override {
    sender_ = Sender<ChatRequest>();
    if (worker_.joinable()) worker_.join();
  }
  uint64_t ask(std::string question) {
    uint64_t turn = ++next_turn_;
    EXPECT_FALSE(sender_.send(ChatRequest{ChatRequest::Turn{"velka-7", "kimi-k2", {{std::move(question), ""}}, turn}}));
    return turn;
  }
  bool ended(uint64_t turn) {
    return reports_.wait_for([&] {
      for (const auto& e : reports_.chat)
        if (e.turn_id == turn && (e.kind == ChatEvent::Done || e.kind == ChatEvent::Error)) return true;
      return false;
    }, 60);
  }
  std::string last_request() { return http_request("GET", chat_->url("/last-request"), {}, std::nullopt, 4000)->body; }

  std::unique_ptr<FakeService> chat_, search_;
  Reports reports_;
  ChatSink sink_ = reports_.sink();
  Sender<ChatRequest> sender_;
  std::thread worker_;
  static inline uint64_t next_turn_ = 500;
};

TEST_F(ChatWorkerWin, StreamsAnAnswerSplitInsideCharacters) {
  start();
  uint64_t t = ask("markdown please");
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(reports_.kinds(t), (std::vector<uint8_t>{ChatEvent::Delta, ChatEvent::Done}));
  std::string answer = reports_.answer(t);
  EXPECT_TRUE(answer.starts_with("The **quadratic formula** solves $ax^2 + bx + c = 0$:")) << answer;
  EXPECT_TRUE(answer.ends_with("Gr\u00fc\u00dfe \u2014 \u65e5\u672c\u8a9e \U0001F600")) << answer;
  auto sent = json::parse(last_request());
  ASSERT_TRUE(sent);
  const json::Value* headers = sent->find("headers");
  EXPECT_EQ(headers->find("authorization")->as_string(), "Bearer test-key");
  EXPECT_EQ(headers->find("accept")->as_string(), "text/event-stream");
  EXPECT_EQ(headers->find("x-opencode-session")->as_string(), "velka-7");
  EXPECT_EQ(headers->find("user-agent")->as_string(), "Velka/0.1.0 (Windows; quick-chat)");
  EXPECT_TRUE(sent->find("body")->as_string().starts_with(R"({"messages":[{"content":"You are Halvoran)"));
}

TEST_F(ChatWorkerWin, ReasoningErrorsAndCutStreams) {
  start();
  uint64_t reasoning = ask("reasoning");
  uint64_t refused = ask("error_401");
  uint64_t limited = ask("error_429");
  uint64_t html = ask("error_500");
  uint64_t echoed = ask("error_echo");
  uint64_t cut = ask("cut");
  ASSERT_TRUE(ended(cut));
  EXPECT_EQ(reports_.kinds(reasoning), (std::vector<uint8_t>{ChatEvent::Thinking, ChatEvent::Delta, ChatEvent::Done}));
  EXPECT_EQ(reports_.answer(reasoning), "Forty-two.");
  auto error_of = [&](uint64_t t) {
    std::lock_guard lock(reports_.mutex);
    for (const auto& e : reports_.chat)
      if (e.turn_id == t && e.kind == ChatEvent::Error) return e.text;
    return std::string("(none)");
  };
  EXPECT_EQ(error_of(refused), "Invalid API key.");
  EXPECT_EQ(error_of(limited), "Slow down: 20 requests a minute.");
  EXPECT_EQ(error_of(html), "OpenCode Go answered 500.");
  // The panel's error line never shows the key, even when the service quotes it.
  EXPECT_EQ(error_of(echoed), "Refused: Authorization: [hidden]");
  // A stream that breaks off is an error, never a finished answer.
  EXPECT_EQ(error_of(cut), std::string(kChatBrokenOff));
  EXPECT_EQ(reports_.kinds(cut).back(), ChatEvent::Error);
}

TEST_F(ChatWorkerWin, SearchesTheWebAndAnswersFromTheDigest) {
  start("search-key");
  uint64_t t = ask("search the weather in Oslo");
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(reports_.kinds(t), (std::vector<uint8_t>{ChatEvent::Searching, ChatEvent::Delta, ChatEvent::Done}));
  {
    std::lock_guard lock(reports_.mutex);
    EXPECT_EQ(reports_.chat.front().text, "Oslo weather today");
  }
  EXPECT_EQ(reports_.answer(t),
            "From the web: Answer box: Cloudy, 4 \u00b0C in Oslo weather today\n\n[Source](https://example.org/oslo)");
  auto searched = json::parse(http_request("GET", search_->url("/last-search"), {}, std::nullopt, 4000)->body);
  ASSERT_TRUE(searched);
  EXPECT_EQ(searched->find("body")->as_string(), R"({"num":6,"q":"Oslo weather today"})");
  EXPECT_EQ(searched->find("headers")->find("x-api-key")->as_string(), "search-key");
  // The second round carried the tool call and the digest back.
  std::string body = json::parse(last_request())->find("body")->as_string();
  EXPECT_NE(body.find(R"("role":"tool","tool_call_id":"call_s"})"), std::string::npos);
  EXPECT_NE(body.find(R"("tool_calls":[{"function":{"arguments":"{\"query\": \"Oslo weather today\"}","name":"web_search"},"id":"call_s","type":"function"}])"),
            std::string::npos);
}

TEST_F(ChatWorkerWin, StopMidStreamEndsWithoutDoneAndTheNextTurnRuns) {
  start();
  uint64_t t = ask("slow");
  ASSERT_TRUE(reports_.wait_for([&] { return !reports_.chat.empty(); }));
  cancel_chat_request(t);
  uint64_t next = ask("second");
  ASSERT_TRUE(ended(next));
  EXPECT_EQ(reports_.answer(next), "Second answer.");
  std::vector<uint8_t> kinds = reports_.kinds(t);
  EXPECT_EQ(kinds, std::vector<uint8_t>{ChatEvent::Delta});  // no Done, no Error
  EXPECT_LT(reports_.answer(t).size(), 200u);                // it stopped early
}

TEST_F(ChatWorkerWin, ModelListAndWarm) {
  start();
  ASSERT_FALSE(sender_.send(ChatRequest{ChatRequest::Warm{}}));
  ASSERT_FALSE(sender_.send(ChatRequest{ChatRequest::Models{}}));
  ASSERT_TRUE(reports_.wait_for([&] { return !reports_.models.empty(); }));
  auto* ids = std::get_if<std::vector<std::string>>(&reports_.models[0].result);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->front(), "deepseek-v4.1-flash");
  EXPECT_EQ(ids->size(), 8u);
}

TEST_F(ChatWorkerWin, AWrongKeyAndAnUnreachableEndpoint) {
  start(std::nullopt, "sk-wrong-0000");
  uint64_t t = ask("plain");
  ASSERT_FALSE(sender_.send(ChatRequest{ChatRequest::Models{}}));
  ASSERT_TRUE(ended(t));
  ASSERT_TRUE(reports_.wait_for([&] { return !reports_.models.empty(); }));
  EXPECT_EQ(reports_.chat.back().text, "Missing or wrong key.");
  EXPECT_EQ(std::get<std::string>(reports_.models[0].result), "OpenCode Go answered 401.");

  // Nothing listens on the port: a connection failure, said as such.
  Reports other;
  auto [s, r] = make_channel<ChatRequest>();
  ASSERT_FALSE(s.send(ChatRequest{ChatRequest::Turn{"velka-7", "m", {{"q", ""}}, ++next_turn_}}));
  ASSERT_FALSE(s.send(ChatRequest{ChatRequest::Models{}}));
  s = Sender<ChatRequest>();
  ChatWorkerDeps deps;
  deps.connect = connect_chat_endpoint;
  deps.chat_key = [] { return std::string("k"); };
  deps.search_key = [] { return std::nullopt; };
  serve_chat_requests(r, parse_http_url("http://127.0.0.1:9/v1/chat/completions"), deps, other.sink());
  ASSERT_EQ(other.chat.size(), 1u);
  EXPECT_EQ(other.chat[0].text, "Couldn't reach OpenCode Go. Check your connection.");
  EXPECT_EQ(std::get<std::string>(other.models.at(0).result), "Couldn't reach OpenCode Go.");
}

// An answer whose bytes come in bits and gaps, as a loaded machine delivers
// them: each chunk's size line, data and line end apart, and silences of a
// second and a half between chunks and inside one. It streams whole; the
// same shapes ended by a dropped connection still end as broken off.
TEST_F(ChatWorkerWin, AnAnswerInBitsAndGapsStreamsWholeUnlessTheConnectionDrops) {
  start();
  struct Case {
    const char* question;
    uint8_t last;
    std::string answer;  // the whole answer, or what comes before the drop
  };
  const Case cases[] = {
      {"gaps", ChatEvent::Done, "It comes in bits \u2014 and gaps, gr\u00fc\u00dfe \u65e5\u672c and all."},
      {"gaps_cut", ChatEvent::Error, "It comes in bits \u2014 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    uint64_t t = ask(c.question);
    ASSERT_TRUE(ended(t));
    std::vector<uint8_t> kinds = reports_.kinds(t);
    EXPECT_EQ(kinds.back(), c.last);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ChatEvent::Error), c.last == ChatEvent::Error ? 1 : 0);
    if (c.last == ChatEvent::Done) {
      EXPECT_EQ(reports_.answer(t), c.answer);
    } else {
      EXPECT_TRUE(reports_.answer(t).starts_with(c.answer)) << reports_.answer(t);
      std::lock_guard lock(reports_.mutex);
      EXPECT_EQ(reports_.chat.back().text, kChatBrokenOff);
    }
  }
}

// A server that stops sending mid-answer: WinHTTP's own receive limit (30 s)
// ends the read, and the turn ends as an error, not as a whole answer.
TEST_F(ChatWorkerWin, AServerThatStopsSendingEndsAsAnError) {
  start();
  uint64_t t = ask("stall");
  ASSERT_TRUE(ended(t));
  // Wine's WinHTTP holds a chunk back until the next chunk's header comes,
  // so the one piece sent before the stall may or may not show.
  std::vector<uint8_t> kinds = reports_.kinds(t);
  EXPECT_EQ(kinds.back(), ChatEvent::Error);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ChatEvent::Done), 0);
  EXPECT_TRUE(reports_.answer(t).empty() || reports_.answer(t) == "Thinking about it ");
}

}  // namespace
}  // namespace velka
