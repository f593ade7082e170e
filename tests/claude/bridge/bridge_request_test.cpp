#include "claude/bridge/bridge_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace velka {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A scripted client: each step delivers bytes after a delay, or stays silent
// past the time-out, or closes. The exchange's clock is the script's clock.
struct Step {
  enum Kind { Data, Silence, Close } kind = Data;
  std::string bytes;
  std::chrono::milliseconds delay{0};
};

class ScriptedStream final : public BridgeStream {
 public:
  explicit ScriptedStream(std::vector<Step> steps, PeerOwner owner = PeerOwner::Unknown)
      : steps_(steps.begin(), steps.end()), owner_(owner) {}

  std::optional<size_t> receive(char* buf, size_t max, std::chrono::milliseconds timeout) override {
    timeouts.push_back(timeout);
    if (steps_.empty()) return size_t{0};
    Step& s = steps_.front();
    if (s.kind == Step::Close) return size_t{0};
    if (s.kind == Step::Silence || s.delay > timeout) {
      now += timeout;
      if (s.kind == Step::Data) s.delay -= timeout;
      return std::nullopt;
    }
    now += s.delay;
    s.delay = 0ms;
    size_t n = std::min(max, s.bytes.size());
    std::copy_n(s.bytes.data(), n, buf);
    s.bytes.erase(0, n);
    if (s.bytes.empty()) steps_.pop_front();
    return n;
  }
  void send_all(std::string_view bytes) override {
    sent += bytes;
    ++sends;
  }
  PeerOwner peer_owner() override { return owner_; }

  Clock::time_point now{};
  std::string sent;
  int sends = 0;
  std::vector<std::chrono::milliseconds> timeouts;

 private:
  std::deque<Step> steps_;
  PeerOwner owner_;
};

struct Outcome {
  std::string sent;
  std::vector<BridgeEvent> events;
  ScriptedStream stream;
};

Outcome run(std::vector<Step> steps, PeerOwner owner = PeerOwner::Unknown, uint16_t port = 47615) {
  Outcome out{{}, {}, ScriptedStream(std::move(steps), owner)};
  serve_bridge_exchange(
      out.stream, port, [&](BridgeEvent e) { out.events.push_back(std::move(e)); }, [&] { return out.stream.now; });
  out.sent = out.stream.sent;
  return out;
}

Outcome run_bytes(const std::string& request, PeerOwner owner = PeerOwner::Unknown) {
  return run({{Step::Data, request}, {Step::Close, {}}}, owner);
}

std::string response(std::string_view status, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

const std::string kEvent = R"({"type":"session.end","session_id":"s"})";

std::string post(const std::string& body, const std::string& extra_headers = "Content-Type: application/json\r\n",
                 const std::string& path = "/v1/event") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(BridgeRequest, ResponsesAreExactBytes) {
  EXPECT_EQ(format_bridge_response("200 OK", kBridgeHealthBody),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
            "{\"app\":\"velka\"}");
  EXPECT_EQ(kBridgeHealthBody.size(), 15u);
}

TEST(BridgeRequest, RequestTable) {
  const std::string ok = response("200 OK", "{}");
  const std::string health = response("200 OK", kBridgeHealthBody);
  const std::string bad = response("400 Bad Request", "{}");
  const std::string forbidden = response("403 Forbidden", "{}");
  const std::string missing = response("404 Not Found", "{}");
  struct Case {
    const char* name;
    std::string request;
    std::string want;
    size_t events;
  } cases[] = {
      {"health", "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", health, 0},
      {"health via localhost", "GET /v1/health HTTP/1.1\r\nhost: localhost:47615\r\n\r\n", health, 0},
      {"header names in any case", "GET /v1/health HTTP/1.1\r\nHOST:   127.0.0.1:47615  \r\n\r\n", health, 0},
      {"host without port", "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", forbidden, 0},
      {"host in capitals", "GET /v1/health HTTP/1.1\r\nHost: LOCALHOST:47615\r\n\r\n", forbidden, 0},
      {"other port", "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47616\r\n\r\n", forbidden, 0},
      {"no host", "GET /v1/health HTTP/1.1\r\n\r\n", forbidden, 0},
      {"empty origin", "GET /nowhere HTTP/1.1\r\nOrigin:\r\n\r\n", forbidden, 0},
      {"origin with valid event", post(kEvent, "Content-Type: application/json\r\nOrigin: http://x\r\n"), forbidden, 0},
      {"event", post(kEvent), ok, 1},
      {"content type with parameters", post(kEvent, "Content-Type: application/json; charset=utf-8\r\n"), ok, 1},
      {"content type in capitals", post(kEvent, "Content-Type: Application/JSON\r\n"), forbidden, 0},
      {"no content type", post(kEvent, ""), forbidden, 0},
      {"text content type", post(kEvent, "Content-Type: text/plain\r\n"), forbidden, 0},
      {"post to health", post(kEvent, "Content-Type: application/json\r\n", "/v1/health"), missing, 0},
      {"get of event", "GET /v1/event HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", missing, 0},
      {"health with query", "GET /v1/health?x=1 HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", missing, 0},
      {"put", "PUT /v1/event HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", forbidden, 0},
      {"lower-case get", "get /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", forbidden, 0},
      {"unknown event", post(R"({"type":"nope","session_id":"s"})"), bad, 0},
      {"event then text", post(kEvent + "x"), bad, 0},
      {"event then white space", post(kEvent + " \r\n\t\n"), ok, 1},
      {"no content length",
       "POST /v1/event HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nContent-Type: application/json\r\n\r\n", bad, 0},
      {"bytes beyond the body", post(kEvent) + "GARBAGE", ok, 1},
      {"first line without a path", "GET\r\nHost: 127.0.0.1:47615\r\n\r\n", "", 0},
      {"head not UTF-8", "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nX: \xff\r\n\r\n", "", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = run_bytes(c.request);
    EXPECT_EQ(out.sent, c.want);
    EXPECT_EQ(out.events.size(), c.events);
    EXPECT_LE(out.stream.sends, 1);
  }
}

TEST(BridgeRequest, ContentLengthForms) {
  auto length = [](const char* value) {
    BridgeHead h;
    if (value) h.headers["content-length"] = value;
    return bridge_content_length(h);
  };
  EXPECT_EQ(length("12"), 12u);
  EXPECT_EQ(length("+12"), 12u);
  EXPECT_EQ(length(nullptr), 0u);
  EXPECT_EQ(length(""), 0u);
  EXPECT_EQ(length("+"), 0u);
  EXPECT_EQ(length("-1"), 0u);
  EXPECT_EQ(length("1 2"), 0u);
  EXPECT_EQ(length("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(length("18446744073709551616"), 0u);
}

TEST(BridgeRequest, LaterHeaderReplacesEarlier) {
  auto head = parse_bridge_head("GET /p HTTP/1.1\r\nX-A: one\r\nx-a:  Two \r\nnocolon\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "GET");
  EXPECT_EQ(head->path, "/p");
  EXPECT_EQ(*head->header("x-a"), "Two");
}

TEST(BridgeRequest, BodyLimitBoundary) {
  // A padded event exactly at the limit is read; one byte more is dropped unanswered.
  auto padded = [](size_t total) {
    std::string body = kEvent;
    body.insert(body.size() - 1, ",\"pad\":\"" + std::string(total - kEvent.size() - 9, 'x') + "\"");
    EXPECT_EQ(body.size(), total);
    return body;
  };
  Outcome at = run_bytes(post(padded(kBridgeBodyLimit)));
  EXPECT_EQ(at.sent, response("200 OK", "{}"));
  EXPECT_EQ(at.events.size(), 1u);
  Outcome over = run_bytes(post(padded(kBridgeBodyLimit + 1)));
  EXPECT_EQ(over.sent, "");
  EXPECT_TRUE(over.events.empty());
}

TEST(BridgeRequest, HeadLimit) {
  std::string head = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nX-Pad: " + std::string(kBridgeHeadLimit, 'a');
  Outcome out = run({{Step::Data, head}, {Step::Data, "\r\n\r\n"}});
  EXPECT_EQ(out.sent, "");
  // Every read asks for at most one chunk; the exchange stopped once past the limit.
  EXPECT_EQ(out.stream.timeouts.size(), (kBridgeHeadLimit + 40) / kBridgeReadChunk + 1);
}

// The head may be 16,384 bytes at most, counted up to and including its
// CR LF CR LF, whichever read brings the end and whatever follows it.
TEST(BridgeRequest, HeadLengthsAroundTheLimit) {
  // A head of exactly `total` bytes; a POST carries an event after it.
  auto request = [](size_t total, bool with_body) {
    std::string start = with_body ? "POST /v1/event HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " +
                                        std::to_string(kEvent.size()) + "\r\n"
                                  : "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n";
    start += "X-Pad: ";
    std::string head = start + std::string(total - start.size() - 4, 'a') + "\r\n\r\n";
    EXPECT_EQ(head.size(), total);
    return with_body ? head + kEvent : head;
  };
  enum class Split {
    Whole,          // one send; the exchange reads it 4,096 bytes at a time
    EndAlone,       // the CR LF CR LF comes in a read of its own
    EndStraddles,   // CR LF | CR LF
    PastTheLimit,   // exactly 16,384 bytes first, then the rest
  };
  struct Case {
    size_t head;
    bool with_body;
    Split split;
  } cases[] = {
      {16380, false, Split::Whole},        {16384, false, Split::Whole},        {16385, false, Split::Whole},
      {16388, false, Split::Whole},        {20480, false, Split::Whole},        {20479, false, Split::Whole},
      {16384, false, Split::EndAlone},     {16385, false, Split::EndAlone},     {16384, false, Split::EndStraddles},
      {16385, false, Split::EndStraddles}, {16386, false, Split::EndStraddles}, {16385, false, Split::PastTheLimit},
      {16390, false, Split::PastTheLimit}, {20480, false, Split::PastTheLimit}, {16384, true, Split::Whole},
      {16385, true, Split::Whole},         {16000, true, Split::Whole},         {16389, true, Split::PastTheLimit},
      {16384, true, Split::EndAlone},      {20000, true, Split::EndAlone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "head " << c.head << (c.with_body ? " with an event" : "") << ", split "
                                    << static_cast<int>(c.split));
    std::string req = request(c.head, c.with_body);
    size_t cut = c.split == Split::Whole          ? req.size()
                 : c.split == Split::EndAlone     ? c.head - 4
                 : c.split == Split::EndStraddles ? c.head - 2
                                                  : std::min(kBridgeHeadLimit, req.size());
    std::vector<Step> steps{{Step::Data, req.substr(0, cut)}};
    if (cut < req.size()) steps.push_back({Step::Data, req.substr(cut)});
    steps.push_back({Step::Close, {}});
    Outcome out = run(steps);
    const bool within = c.head <= kBridgeHeadLimit;
    EXPECT_EQ(out.sent, !within ? "" : c.with_body ? response("200 OK", "{}") : response("200 OK", kBridgeHealthBody));
    EXPECT_EQ(out.events.size(), within && c.with_body ? 1u : 0u);
  }
}

// Once its CR LF CR LF has come, a head that does not parse never will: the
// connection ends at once instead of waiting out the client.
TEST(BridgeRequest, HeadThatDoesNotParseEndsAtOnce) {
  const char* heads[] = {
      "GET\r\nHost: 127.0.0.1:47615\r\n\r\n",                        // no path
      "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nX: \xff\r\n\r\n",  // not UTF-8
      "\r\n\r\n",                                                     // an empty first line
  };
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    Outcome out = run({{Step::Data, head}, {Step::Silence, {}}});
    EXPECT_EQ(out.sent, "");
    EXPECT_EQ(out.stream.timeouts.size(), 1u);  // no read after the head
    EXPECT_EQ(out.stream.now, Clock::time_point{});
  }
}

// The head has 5 s from the start, the body 5 s from the end of the head.
TEST(BridgeRequest, DeadlinesOfHeadAndBody) {
  std::string req = post(kEvent);
  const size_t head = req.find("\r\n\r\n") + 4;
  struct Case {
    std::chrono::milliseconds before_head_end, before_body;
    bool answered;
  } cases[] = {
      {4900ms, 4900ms, true},   // 9.8 s in all
      {5100ms, 0ms, false},
      {100ms, 5100ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before_head_end.count() << " ms, " << c.before_body.count() << " ms");
    // The head arrives in two pieces so that no single read waits past its limit.
    Outcome out = run({{Step::Data, req.substr(0, 10), 0ms},
                       {Step::Data, req.substr(10, head - 10), c.before_head_end},
                       {Step::Data, req.substr(head), c.before_body},
                       {Step::Close, {}}});
    EXPECT_EQ(out.sent, c.answered ? response("200 OK", "{}") : "");
    EXPECT_EQ(out.events.size(), c.answered ? 1u : 0u);
  }
}

TEST(BridgeRequest, SplitReadsAndShortBodies) {
  std::string req = post(kEvent);
  std::vector<Step> steps;
  for (char c : req) steps.push_back({Step::Data, std::string(1, c), 10ms});
  Outcome split = run(steps);
  EXPECT_EQ(split.sent, response("200 OK", "{}"));

  Outcome closed = run({{Step::Data, req.substr(0, req.size() - 3)}, {Step::Close, {}}});
  EXPECT_EQ(closed.sent, "");
  Outcome silent = run({{Step::Data, req.substr(0, req.size() - 3)}, {Step::Silence, {}}});
  EXPECT_EQ(silent.sent, "");
  EXPECT_TRUE(silent.events.empty());
}

// The head has five seconds from the start however late its first byte
// comes, and a client that sends nothing is cut at the same five seconds.
TEST(BridgeRequest, SilentOrTricklingClientsAreCut) {
  Outcome silent = run({{Step::Silence, {}}});
  EXPECT_EQ(silent.sent, "");
  EXPECT_EQ(silent.stream.now - Clock::time_point{}, kBridgeReadTimeout);
  EXPECT_EQ(kBridgeReadTimeout, 5000ms);

  const std::string health = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n";
  struct Case {
    std::chrono::milliseconds first, rest;
    bool answered;
  } cases[] = {
      {0ms, 4900ms, true},   {1900ms, 3000ms, true},  {2100ms, 2800ms, true}, {4900ms, 0ms, true},
      {0ms, 5100ms, false},  {1900ms, 3200ms, false}, {5100ms, 0ms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.count() << " ms, then " << c.rest.count() << " ms");
    Outcome out = run({{Step::Data, health.substr(0, 1), c.first}, {Step::Data, health.substr(1), c.rest},
                       {Step::Close, {}}});
    EXPECT_EQ(out.sent, c.answered ? response("200 OK", "{\"app\":\"velka\"}") : "");
    if (!c.answered) {
      EXPECT_EQ(out.stream.now - Clock::time_point{}, kBridgeReadTimeout);
    }
  }

  // One byte every 900 ms never trips a single read's time-out, but the head
  // as a whole must arrive within the same five seconds.
  std::string req = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n";
  std::vector<Step> steps;
  for (char c : req) steps.push_back({Step::Data, std::string(1, c), 900ms});
  Outcome trickle = run(steps);
  EXPECT_EQ(trickle.sent, "");
  EXPECT_LE(trickle.stream.now - Clock::time_point{}, kBridgeReadTimeout + 900ms);
  for (auto t : trickle.stream.timeouts) EXPECT_LE(t, kBridgeReadTimeout);
}

// The lookup costs a walk of the system's TCP table (about 20 ms under
// Wine): only an event that passed every other check before its body asks.
TEST(BridgeRequest, OwnerIsLookedUpOnlyForEvents) {
  int lookups = 0;
  auto lookup = [&] {
    ++lookups;
    return PeerOwner::OtherUser;
  };
  struct Case {
    const char* head;
    uint16_t port;
    const char* status;
    int lookups;
  } cases[] = {
      {"GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nOrigin: x\r\n\r\n", 47615, "403 Forbidden", 0},
      {"GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", 47616, "403 Forbidden", 0},
      {"GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", 47615, "200 OK", 0},
      {"GET /v1/other HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", 47615, "404 Not Found", 0},
      {"POST /v1/event HTTP/1.1\r\nHost: 127.0.0.1:47615\r\n\r\n", 47615, "403 Forbidden", 0},
      {"POST /v1/other HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nContent-Type: application/json\r\n\r\n", 47615,
       "404 Not Found", 0},
      {"POST /v1/event HTTP/1.1\r\nHost: 127.0.0.1:47615\r\nContent-Type: application/json\r\n\r\n", 47615,
       "403 Forbidden", 1},
  };
  for (const auto& c : cases) {
    lookups = 0;
    auto head = parse_bridge_head(c.head);
    ASSERT_TRUE(head) << c.head;
    EXPECT_EQ(decide_bridge_request(*head, "{}", c.port, lookup).status, c.status) << c.head;
    EXPECT_EQ(lookups, c.lookups) << c.head;
  }
}

// What opening a named process tells, on Windows.
TEST(BridgeRequest, OwnerFromWhatTheProcessTells) {
  using Open = ProcessFacts::Open;
  struct Case {
    ProcessFacts facts;
    PeerOwner owner;
  } cases[] = {
      {{Open::AccessDenied, {}}, PeerOwner::OtherUser},
      {{Open::Failed, {}}, PeerOwner::Unnamed},  // gone meanwhile
      {{Open::Opened, true}, PeerOwner::SameUser},
      {{Open::Opened, false}, PeerOwner::OtherUser},
      {{Open::Opened, std::nullopt}, PeerOwner::Unnamed},  // a token that cannot be read
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(classify_process(cases[i].facts), cases[i].owner) << "case " << i;
}

// The rows of one connection from 127.0.0.1:53012 to the bridge on 47615 in
// the system's table as it is walked when the connection is accepted,
// beside the rows every table holds: the listener, and connections of the
// same ports to other ends. This process is 4200, another process of this
// user 5300, another user's 9100 (it refuses to open). Windows names the
// owner of every end a socket holds and none (pid 0) for one no socket
// holds; Wine names none at all.
TEST(BridgeRequest, OwnerFromTheTableOfConnections) {
  constexpr uint32_t kLoop = 0x7f000001, kSelf = 4200, kMine = 5300, kOther = 9100;
  constexpr uint16_t kPort = 47615, kPeerPort = 53012;
  enum State : uint32_t { Listen = 2, Established = 5, FinWait1 = 6, FinWait2 = 7, CloseWait = 8, LastAck = 10,
                          TimeWait = 11 };
  auto ours = [&](uint32_t state, uint32_t pid) { return TcpConnectionRow{state, kLoop, kPort, kLoop, kPeerPort, pid}; };
  auto theirs = [&](uint32_t state, uint32_t pid) {
    return TcpConnectionRow{state, kLoop, kPeerPort, kLoop, kPort, pid};
  };
  std::vector<uint32_t> asked;
  auto process = [&](uint32_t pid) {
    asked.push_back(pid);
    if (pid == kMine) return ProcessFacts{ProcessFacts::Open::Opened, true};
    if (pid == kOther) return ProcessFacts{ProcessFacts::Open::AccessDenied, {}};
    return ProcessFacts{ProcessFacts::Open::Failed, {}};  // gone
  };
  struct Case {
    const char* what;
    std::vector<TcpConnectionRow> rows;
    PeerOwner owner;
  } cases[] = {
      // Windows: our own end names this process.
      {"this user's client", {ours(Established, kSelf), theirs(Established, kMine)}, PeerOwner::SameUser},
      {"a client in this process", {theirs(Established, kSelf), ours(Established, kSelf)}, PeerOwner::SameUser},
      {"another user's client", {ours(Established, kSelf), theirs(Established, kOther)}, PeerOwner::OtherUser},
      {"another user's client, its sending side shut", {ours(CloseWait, kSelf), theirs(FinWait2, kOther)},
       PeerOwner::OtherUser},
      {"another user's client, its shutdown not yet acknowledged", {theirs(FinWait1, kOther), ours(Established, kSelf)},
       PeerOwner::OtherUser},
      {"a client whose process has gone", {ours(Established, kSelf), theirs(Established, 7777)}, PeerOwner::Unnamed},
      {"a client's end naming nobody", {ours(Established, kSelf), theirs(Established, 0)}, PeerOwner::Unnamed},
      {"a client's end naming the system", {ours(Established, kSelf), theirs(Established, 4)}, PeerOwner::Unnamed},
      {"no row for the client's end", {ours(Established, kSelf)}, PeerOwner::Unnamed},
      {"a client that sent its request and left", {ours(CloseWait, kSelf), theirs(FinWait2, 0)}, PeerOwner::Unnamed},
      {"a client that left, its end gone", {ours(CloseWait, kSelf)}, PeerOwner::Unnamed},
      // One row naming another user outweighs the rest, in either order.
      {"another user's row, then one naming nobody", {ours(Established, kSelf), theirs(Established, kOther),
                                                      theirs(FinWait1, 0)}, PeerOwner::OtherUser},
      {"a row naming nobody, then another user's", {ours(Established, kSelf), theirs(FinWait1, 0),
                                                    theirs(Established, kOther)}, PeerOwner::OtherUser},
      {"this user's row, then another user's", {theirs(Established, kMine), theirs(FinWait2, kOther),
                                                ours(Established, kSelf)}, PeerOwner::OtherUser},
      {"another user's row, then this user's", {theirs(FinWait2, kOther), theirs(Established, kMine),
                                                ours(Established, kSelf)}, PeerOwner::OtherUser},
      {"this user's row and one naming nobody", {theirs(TimeWait, 0), theirs(Established, kMine),
                                                 ours(Established, kSelf)}, PeerOwner::SameUser},
      {"this user's row and a gone process's", {theirs(Established, kMine), theirs(LastAck, 7777),
                                                ours(Established, kSelf)}, PeerOwner::Unnamed},
      {"our end of an earlier connection in TIME_WAIT, then the live rows",
       {ours(TimeWait, 0), ours(Established, kSelf), theirs(Established, kOther)}, PeerOwner::OtherUser},
      // Our own end not in the table (the connection was reset): the table
      // cannot be shown to name nobody, so nobody is vouched for.
      {"neither end in the table", {}, PeerOwner::Unnamed},
      {"only the earlier connection's rows", {ours(TimeWait, 0), theirs(TimeWait, 0)}, PeerOwner::Unnamed},
      {"our end gone, another user's end left", {theirs(FinWait2, kOther)}, PeerOwner::OtherUser},
      // Wine: no owner named for our own end of a live connection.
      {"Wine", {ours(Established, 0), theirs(Established, 0)}, PeerOwner::Unknown},
      {"Wine, the client's side shut", {ours(CloseWait, 0), theirs(FinWait2, 0)}, PeerOwner::Unknown},
      {"Wine, a client that left", {ours(CloseWait, 0)}, PeerOwner::Unknown},
  };
  const std::vector<TcpConnectionRow> around = {
      {Listen, kLoop, kPort, 0, 0, kSelf},
      {Established, kLoop, 53013, kLoop, kPort, kOther},  // another client
      {Established, kLoop, kPeerPort, kLoop, 8080, kOther},  // the client's port to elsewhere
      {TimeWait, kLoop, kPort, kLoop, 53014, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TcpConnectionRow> rows = around;
    rows.insert(rows.begin() + 2, c.rows.begin(), c.rows.end());
    asked.clear();
    EXPECT_EQ(peer_owner_from(read_peer_rows(rows, kLoop, kPeerPort, kPort), kSelf, process), c.owner);
    // This process is never opened to be told who it is.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), kSelf), 0);
  }
  // Our own end of another live connection tells as well as this one's.
  EXPECT_EQ(read_peer_rows(std::vector<TcpConnectionRow>{{Established, kLoop, kPort, kLoop, 53013, 0}}, kLoop,
                           kPeerPort, kPort).table,
            PeerRowReading::Table::NamesNoOwner);
}

TEST(BridgeRequest, PeerOfAnotherUserIsRefused) {
  struct Case {
    PeerOwner owner;
    std::string want;
    size_t events;
  } cases[] = {
      {PeerOwner::OtherUser, response("403 Forbidden", "{}"), 0},
      {PeerOwner::Unnamed, response("403 Forbidden", "{}"), 0},
      {PeerOwner::SameUser, response("200 OK", "{}"), 1},
      {PeerOwner::Unknown, response("200 OK", "{}"), 1},
  };
  for (const auto& c : cases) {
    Outcome out = run_bytes(post(kEvent), c.owner);
    EXPECT_EQ(out.sent, c.want);
    EXPECT_EQ(out.events.size(), c.events);
  }
}

TEST(BridgeRequest, EventIsPostedBeforeTheAnswer) {
  ScriptedStream stream({{Step::Data, post(kEvent)}});
  bool answered_before_post = false;
  serve_bridge_exchange(stream, 47615, [&](BridgeEvent) { answered_before_post = !stream.sent.empty(); });
  EXPECT_FALSE(answered_before_post);
  EXPECT_EQ(stream.sent, response("200 OK", "{}"));
}

}  // namespace
}  // namespace velka
