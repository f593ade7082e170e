/*
 * Runs serve_chat_requests against a scripted transport and checks both sides: the requests it
 * opened and the events it reported. A test builds its dependencies with deps_with, and serve
 * queues the requests, closes the channel and waits for the worker thread to finish. Only then
 * does the test read Reports and the transport, so neither needs a lock here. Two further tests
 * check the address helpers directly, without a worker.
 */
#include "chat/chat_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "chat/chat_cancel.h"
#include "chat/chat_request.h"
#include "scripted_transport.h"
#include "support/secret_endpoints.h"

namespace velka {
namespace {

using test::Reply;
using test::ScriptedTransport;

struct Reports {
  std::vector<ChatEvent> chat;
  std::vector<ModelListEvent> models;
  // Both callbacks hold a pointer to this object, so it must stay in place and outlive the sink.
  ChatSink sink() {
    return {[this](ChatEvent e) { chat.push_back(std::move(e)); },
            [this](ModelListEvent e) { models.push_back(std::move(e)); }};
  }
};

// An error becomes a one-element list marked "(error) ", so a table can state lists and failures
// in the same form.
std::vector<std::string> ids_of(const ModelListEvent& e) {
  auto* ids = std::get_if<std::vector<std::string>>(&e.result);
  return ids ? *ids : std::vector<std::string>{"(error) " + std::get<std::string>(e.result)};
}

// Serves the requests in order on a worker thread that ends when the
// channel closes, as "velka-chat" does.
void serve(std::vector<ChatRequest> requests, const std::optional<HttpUrl>& endpoint, ChatWorkerDeps deps,
           Reports& reports) {
  auto [sender, receiver] = make_channel<ChatRequest>();
  // A send that succeeds converts to false, hence ASSERT_FALSE. All requests are queued before the
  // worker starts, which makes the order the same in each run.
  for (auto& r : requests) ASSERT_FALSE(sender.send(std::move(r)));
  // Replacing the sender drops the last one and closes the channel. Without this the worker would
  // keep waiting for requests and the join below would never return.
  sender = Sender<ChatRequest>();
  auto sink = reports.sink();
  // The receiver moves into the thread, while endpoint, deps and sink are borrowed by reference.
  // That holds because the join comes before this function returns.
  std::thread worker([&, r = std::move(receiver)]() mutable { serve_chat_requests(r, endpoint, deps, sink); });
  worker.join();
}

ChatRequest turn(uint64_t id, std::string question = "hi") {
  return ChatRequest{ChatRequest::Turn{"velka-1", "kimi-k2", {{std::move(question), ""}}, id}};
}

// The transport is borrowed, not owned, so the test can still read what was opened after the
// worker has dropped its connection; it must outlive the run. A null transport makes connect fail,
// and a key of nullopt plays a user without one. Search has no key and finds nothing.
ChatWorkerDeps deps_with(ScriptedTransport* transport, std::optional<std::string> key = "sk-1") {
  ChatWorkerDeps deps;
  deps.connect = [transport](const HttpUrl&) -> std::unique_ptr<ChatTransport> {
    if (!transport) return nullptr;
    return std::make_unique<test::BorrowedTransport>(*transport);
  };
  deps.chat_key = [key] { return key; };
  deps.search_key = [] { return std::nullopt; };
  deps.search = [](const std::string&, const std::string&) { return std::nullopt; };
  return deps;
}

// The query at the end is there on purpose: the POST for a turn must keep it, and the model list
// address must lose it.
const HttpUrl kEndpoint{"127.0.0.1", "/inference/go/v1/chat/completions?x=1", 8080, false};

// The setting is read once at start; what passes goes to every request.
TEST(ChatEndpoint, OnlyAWholeHttpUrlIsUsed) {
  struct Case {
    const char* setting;
    // The edges are narrow: port 65535 passes and 99999 does not, an IPv6 host needs its brackets,
    // and the scheme must be in lower case.
    bool usable;
  } cases[] = {
      {"https://api.example/inference/go/v1/chat/completions", true},
      {"http://127.0.0.1:8080/v1/chat/completions", true},
      {"http://[::1]:65535/", true},
      {"http://", false},
      {"https://", false},
      {"http://h:99999/v1", false},
      {"http://h:/v1", false},
      {"http://a:b:80/", false},
      {"http://a b/", false},
      {"ftp://h/", false},
      {"HTTP://h/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto endpoint = usable_chat_endpoint(c.setting);
    EXPECT_EQ(endpoint.has_value(), c.usable) << c.setting;
    if (endpoint) {
      // What passes must come back unchanged, not rewritten.
      EXPECT_EQ(*endpoint, c.setting);
    }
  }
}

TEST(ChatWorker, ModelsUrl) {
  EXPECT_EQ(models_url_for_endpoint("/inference/go/v1/chat/completions"), "/inference/go/v1/models");
  EXPECT_EQ(models_url_for_endpoint("/v1/chat/completions?chat/x"), "/v1/models");
  EXPECT_EQ(models_url_for_endpoint("/completions"), "/models");
  // The path is cut at the first "/chat/", not the last, so "/a/chat/b/chat/c" keeps just "/a"
  // before "/models".
  EXPECT_EQ(models_url_for_endpoint("/a/chat/b/chat/c"), "/a/models");
  EXPECT_EQ(models_url_for_endpoint("/chat/"), "/models");
}

TEST(ChatWorker, ModelListReplies) {
  struct Case {
    const char* name;
    Reply reply;
    std::vector<std::string> want;
  };
  // An entry counts when its id is a string, so 5, the missing id and the bare text are skipped
  // while the empty string stays. A list without entries is reported as an error, not as an empty
  // result. Status 0 stands for a connection that failed, and the last case also breaks off after
  // its bytes.
  const Case cases[] = {
      {"only string ids, empty ones too",
       {200, {R"({"data":[{"id":"kimi-k2"},{"id":5},{"name":"x"},"bare",{"id":""}]})"}},
       {"kimi-k2", ""}},
      {"empty list", {200, {R"({"data":[]})"}}, {"(error) OpenCode Go sent no model list."}},
      {"under another key", {200, {R"({"models":[{"id":"a"}]})"}}, {"(error) OpenCode Go sent no model list."}},
      {"not JSON", {200, {"<html>"}}, {"(error) OpenCode Go sent no model list."}},
      {"refused", {401, {R"({"error":{"message":"no"}})"}}, {"(error) OpenCode Go answered 401."}},
      {"unreachable", {0, {}}, {"(error) Couldn't reach OpenCode Go."}},
      {"cut off", {200, {R"({"data":[{"id":"a"})"}, true}, {"(error) OpenCode Go sent no model list."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport({c.reply});
    Reports reports;
    serve({ChatRequest{ChatRequest::Models{}}}, kEndpoint, deps_with(&transport), reports);
    ASSERT_EQ(reports.models.size(), 1u);
    EXPECT_EQ(ids_of(reports.models[0]), c.want);
    EXPECT_EQ(transport.opened, std::vector<std::string>{"GET /inference/go/v1/models"});
    // With status 0 no reply came, so the headers are checked just for the replies that did.
    if (c.reply.status) { EXPECT_EQ(transport.headers, "Authorization: Bearer sk-1\r\n"); }
  }
}

TEST(ChatWorker, Refusals) {
  Reports reports;
  uint64_t t = test::next_turn();
  // No usable endpoint: every request says so, and nothing is sent.
  serve({ChatRequest{ChatRequest::Warm{}}, turn(t), ChatRequest{ChatRequest::Models{}}}, std::nullopt,
        deps_with(nullptr), reports);
  // Three requests give one chat event and one model event: a failed Warm stays silent, since no
  // turn is waiting for it.
  EXPECT_EQ(reports.chat, (std::vector<ChatEvent>{ChatEvent{ChatEvent::Error, t, std::string(kChatEndpointInvalid)}}));
  // at(0) throws when no event came, which fails the test instead of reading past the end.
  EXPECT_EQ(ids_of(reports.models.at(0)), std::vector<std::string>{"(error) " + std::string(kChatEndpointInvalid)});

  // An address whose connection the system will not even set up is
  // refused the same way.
  Reports unusable;
  serve({turn(t), ChatRequest{ChatRequest::Models{}}}, kEndpoint, deps_with(nullptr), unusable);
  EXPECT_EQ(unusable.chat, (std::vector<ChatEvent>{ChatEvent{ChatEvent::Error, t, std::string(kChatEndpointInvalid)}}));
  EXPECT_EQ(ids_of(unusable.models.at(0)), std::vector<std::string>{"(error) " + std::string(kChatEndpointInvalid)});

  // No key: no request is made.
  ScriptedTransport transport({});
  Reports keyless;
  serve({turn(t), ChatRequest{ChatRequest::Models{}}}, kEndpoint, deps_with(&transport, std::nullopt), keyless);
  EXPECT_EQ(keyless.chat, (std::vector<ChatEvent>{ChatEvent{ChatEvent::Error, t, std::string(kNoChatKey)}}));
  EXPECT_EQ(ids_of(keyless.models.at(0)), std::vector<std::string>{"(error) " + std::string(kNoChatKey)});
  // The missing key is noticed before a request is opened, not after the service refuses it.
  EXPECT_TRUE(transport.opened.empty());

}

// The key goes over https or to this computer, never in the clear to the
// private network; the endpoint read from the setting says which.
TEST(ChatWorker, TheKeyGoesOnlyOverHttpsOrToThisComputer) {
  for (const auto& c : test::kSecretEndpoints) {
    SCOPED_TRACE(c.url);
    const uint64_t t = test::next_turn();
    // A good reply is ready even for addresses that must be refused, so an empty opened list shows
    // that the worker itself held back.
    ScriptedTransport transport({Reply{200, {"data: [DONE]\n\n"}}});
    Reports reports;
    const std::optional<HttpUrl> endpoint = parse_http_url(c.url);
    serve({turn(t)}, endpoint, deps_with(&transport), reports);
    EXPECT_EQ(!transport.opened.empty(), c.carries);
    if (!c.carries) {
      // An address that does not parse is called invalid; one that parses but may not carry the
      // key gets its own message.
      const std::string_view why = endpoint ? kChatEndpointNotSecure : kChatEndpointInvalid;
      EXPECT_EQ(reports.chat, (std::vector<ChatEvent>{ChatEvent{ChatEvent::Error, t, std::string(why)}}));
    }
  }
}

TEST(ChatWorker, RequestsAreServedInOrder) {
  std::string answer = "data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n";
  // Replies are handed out in request order. The empty one goes to Warm, which asks for the model
  // list but reports nothing, so the only list reported is the one with "m".
  ScriptedTransport transport({Reply{200, {}}, Reply{200, {answer}}, Reply{200, {R"({"data":[{"id":"m"}]})"}}});
  Reports reports;
  uint64_t t = test::next_turn();
  std::vector<std::string> order;
  auto deps = deps_with(&transport);
  serve({ChatRequest{ChatRequest::Warm{}}, turn(t), ChatRequest{ChatRequest::Models{}}}, kEndpoint, deps, reports);
  EXPECT_EQ(transport.opened, (std::vector<std::string>{"GET /inference/go/v1/models",
                                                         "POST /inference/go/v1/chat/completions?x=1",
                                                         "GET /inference/go/v1/models"}));
  EXPECT_EQ(reports.chat, (std::vector<ChatEvent>{{ChatEvent::Delta, t, "ok"}, {ChatEvent::Done, t, ""}}));
  EXPECT_EQ(ids_of(reports.models.at(0)), std::vector<std::string>{"m"});
}

TEST(ChatWorker, AStoppedTurnStillQueuedIsNeverSent) {
  // There is one reply for two turns: if the stopped turn were sent, it would use up the answer
  // meant for the next.
  ScriptedTransport transport({Reply{200, {"data: {\"choices\":[{\"delta\":{\"content\":\"next\"}}]}\n\n", "data: [DONE]\n\n"}}});
  uint64_t stopped = test::next_turn(), next = test::next_turn();
  // The stop comes before the worker has seen the turn, so it has to be remembered by id until the
  // turn is taken from the queue.
  cancel_chat_request(stopped);
  Reports reports;
  serve({turn(stopped), turn(next)}, kEndpoint, deps_with(&transport), reports);
  EXPECT_EQ(transport.opened.size(), 1u);
  // The stopped turn leaves no event at all, neither Done nor Error.
  EXPECT_EQ(reports.chat, (std::vector<ChatEvent>{{ChatEvent::Delta, next, "next"}, {ChatEvent::Done, next, ""}}));
}

}  // namespace
}  // namespace velka
