// The WinHTTP client against the Python fake service on 127.0.0.1 (and ::1).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "appfiles/log.h"
#include "base/utf.h"
#include "net/http.h"
#include "net/secret_hider.h"
#include "support/echoed_secrets.h"
#include "support/fake_service_win.h"
#include "support/profile_test.h"

namespace velka {
namespace {

using test::FakeService;
using Clock = std::chrono::steady_clock;

std::string pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 256);
  return out;
}

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class HttpWin : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = FakeService::start("http_basics");
    ASSERT_TRUE(fake_) << "the fake service did not start";
  }
  std::string url(std::string_view path) const { return fake_->url(path); }
  std::optional<HttpResponse> get(std::string_view path, const std::vector<HttpHeader>& headers = {},
                                  uint32_t receive_ms = 4000) const {
    return http_request("GET", url(path), headers, std::nullopt, receive_ms);
  }
  std::unique_ptr<FakeService> fake_;
};

TEST_F(HttpWin, FixedBodyComesBackWithStatusEtagAndServer) {
  auto r = get("/fixed");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200u);
  EXPECT_EQ(r->body, "fixed body \xC3\xA9\n");
  EXPECT_EQ(r->etag, "\"v1-5e1f\"");
  EXPECT_EQ(r->server, "VelkaFake/1");
  EXPECT_FALSE(r->incomplete);
  EXPECT_EQ(http_get_ok_body(url("/fixed")), "fixed body \xC3\xA9\n");
}

TEST_F(HttpWin, SendsUserAgentHeadersAndBody) {
  auto r = http_request("POST", url("/echo?q=a+b"), {{"X-One", "1"}, {"Content-Type", "application/json"}},
                        std::string("{\"k\":\"\xC3\xA9\"}"), 4000);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200u);
  EXPECT_NE(r->body.find("\"method\": \"POST\""), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"path\": \"/echo?q=a+b\""), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"user-agent\": \"Velka/0.1.0 (Windows; quick-chat)\""), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"x-one\": \"1\""), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"body\": \"{\\\"k\\\":\\\"\xC3\xA9\\\"}\""), std::string::npos) << r->body;
}

TEST_F(HttpWin, NotFoundWithoutServerHeaderGivesTheErrorText) {
  auto r = get("/not-found");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404u);
  EXPECT_FALSE(r->server);
  EXPECT_EQ(http_error_text(*r, {}), "HTTP 404 from (no Server header): Not Found");
  EXPECT_FALSE(http_get_ok_body(url("/not-found")));
}

// A service that quotes the refused request back, headers and all: the
// error text that is logged carries none of the request's secrets.
TEST_F(HttpWin, AnEchoedRequestLeavesNoSecretInTheErrorText) {
  const std::vector<HttpHeader> sent = {{"Authorization", "Bearer digest-token-5f2a"},
                                        {"X-API-KEY", "search-key-77"}};
  for (const char* code : {"401", "403", "502"}) {
    auto r = get(std::string("/echo?code=") + code, sent);
    ASSERT_TRUE(r) << code;
    EXPECT_EQ(r->status, static_cast<uint32_t>(std::stoul(code)));
    ASSERT_NE(r->body.find("digest-token-5f2a"), std::string::npos) << r->body;  // the echo is real
    const std::string text = http_error_text(*r, sent);
    EXPECT_TRUE(text.starts_with(std::string("HTTP ") + code + " from VelkaFake/1: {\"refused\": {")) << text;
    EXPECT_NE(text.find("[hidden]"), std::string::npos) << text;
    EXPECT_EQ(text.find("digest-token"), std::string::npos) << text;
    EXPECT_EQ(text.find("search-key"), std::string::npos) << text;
  }
  // The same body as the log would have had it without the request's headers.
  auto r = get("/echo?code=401", sent);
  ASSERT_TRUE(r);
  EXPECT_NE(http_error_text(*r, {}).find("digest-token-5f2a"), std::string::npos);
}

TEST_F(HttpWin, EtagThenNotModified) {
  auto first = get("/etag");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200u);
  ASSERT_TRUE(first->etag);
  auto second = get("/etag", {{"If-None-Match", *first->etag}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 304u);
  EXPECT_EQ(second->body, "");
  EXPECT_FALSE(second->incomplete);
  EXPECT_EQ(second->etag, first->etag);
}

TEST_F(HttpWin, NoContentIsAResponseButNotAnOkBody) {
  auto r = get("/status?code=204");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204u);
  EXPECT_EQ(r->body, "");
  EXPECT_FALSE(r->incomplete);
  EXPECT_FALSE(http_get_ok_body(url("/status?code=204")));
  auto error = get("/status?code=500&body=boom");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->status, 500u);
  EXPECT_EQ(http_error_text(*error, {}), "HTTP 500 from VelkaFake/1: boom");
}

TEST_F(HttpWin, BodyPastTheCapIsCutAndFlagged) {
  auto r = get("/big?bytes=20971520");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200u);
  EXPECT_GT(r->body.size(), kHttpBodyCap);
  EXPECT_LE(r->body.size(), kHttpBodyCap + kHttpReadPiece);
  EXPECT_TRUE(r->incomplete);
  EXPECT_EQ(r->body, pattern(r->body.size()));
  EXPECT_FALSE(http_get_ok_body(url("/big?bytes=20971520")));
}

TEST_F(HttpWin, BodiesAtAndJustPastTheCapAreWhole) {
  for (size_t n : {kHttpBodyCap, kHttpBodyCap + 1}) {
    auto r = get("/big?bytes=" + std::to_string(n));
    ASSERT_TRUE(r) << n;
    EXPECT_EQ(r->body.size(), n);
    EXPECT_FALSE(r->incomplete) << n;
  }
}

TEST_F(HttpWin, BodyShorterThanAnnouncedIsFlagged) {
  // The server announces 1,000 bytes, sends 500 and hangs up. (A chunked
  // stream cut before its last chunk cannot be told apart here: Wine's
  // WinHTTP reports it as a normal end.)
  auto r = get("/cut");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200u);
  EXPECT_LE(r->body.size(), 500u);
  EXPECT_TRUE(r->incomplete);
  EXPECT_FALSE(http_get_ok_body(url("/cut")));
  EXPECT_FALSE(http_get_with_header_slow(url("/cut"), {"X-Any", "1"}));
  auto whole = http_get_with_header_slow(url("/fixed"), {"X-Any", "1"});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200u);
  EXPECT_EQ(whole->body, "fixed body \xC3\xA9\n");
}

TEST_F(HttpWin, SlowChunkedStreamArrivesWithinAShortReceiveTimeout) {
  auto start = Clock::now();
  auto r = get("/chunked?count=5&delay_ms=300", {}, 1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200u);
  EXPECT_EQ(r->body, "chunk 0\nchunk 1\nchunk 2\nchunk 3\nchunk 4\n");
  EXPECT_FALSE(r->incomplete);
  EXPECT_GE(ms_since(start), 1400);
}

TEST_F(HttpWin, ServerThatNeverAnswersTimesOut) {
  auto start = Clock::now();
  auto r = get("/silent?seconds=20", {}, 1000);
  long long took = ms_since(start);
  EXPECT_FALSE(r);
  EXPECT_GE(took, 900);
  EXPECT_LT(took, 4000);
}

TEST_F(HttpWin, RefusedConnectionAndBadInputGiveNothing) {
  auto closed = FakeService::start("http_basics");
  ASSERT_TRUE(closed);
  std::string gone = closed->url("/fixed");
  closed.reset();
  // The stopped service needs a moment to close its socket.
  std::optional<HttpResponse> r;
  for (int i = 0; i < 30; ++i) {
    r = http_request("GET", gone, {}, std::nullopt, 1000);
    if (!r) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(r);
  EXPECT_FALSE(http_request("GET", "ftp://127.0.0.1/", {}, std::nullopt, 1000));
  EXPECT_FALSE(http_request("GET", url("/echo"), {{"X-Bad", "a\r\nInjected: 1"}}, std::nullopt, 1000));
  EXPECT_FALSE(http_request("GET", url("/echo"), {{"X-Bad: 1\r\nA", "b"}}, std::nullopt, 1000));
}

TEST_F(HttpWin, HeadersLongerThanTheBufferAreAbsent) {
  auto fits = get("/long-headers?units=512");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->etag, std::string(512, 'e'));
  EXPECT_EQ(fits->server, std::string(512, 's'));
  auto too_long = get("/long-headers?units=513");
  ASSERT_TRUE(too_long);
  EXPECT_FALSE(too_long->etag);
  EXPECT_FALSE(too_long->server);
}

TEST_F(HttpWin, RedirectToAnotherPortDropsTheCredentials) {
  auto other = FakeService::start("http_basics");
  ASSERT_TRUE(other);
  std::vector<HttpHeader> headers = {{"Authorization", "Bearer s3cret"}, {"X-API-KEY", "k3y"}, {"X-Trace", "t1"}};
  auto r = get("/redirect?to=" + other->url("/echo"), headers);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200u);
  EXPECT_NE(r->body.find("\"port\": " + std::to_string(other->port())), std::string::npos) << r->body;
  EXPECT_EQ(r->body.find("s3cret"), std::string::npos) << r->body;
  EXPECT_EQ(r->body.find("k3y"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"x-trace\": \"t1\""), std::string::npos) << r->body;

  auto same = get("/redirect?to=/echo", headers);
  ASSERT_TRUE(same);
  EXPECT_NE(same->body.find("Bearer s3cret"), std::string::npos) << same->body;
  EXPECT_NE(same->body.find("k3y"), std::string::npos) << same->body;
}

TEST_F(HttpWin, RedirectAfterPostFollowsTheStatusRules) {
  auto see_other = http_request("POST", url("/redirect?code=303&to=/echo"), {}, std::string("payload"), 4000);
  ASSERT_TRUE(see_other);
  EXPECT_NE(see_other->body.find("\"method\": \"GET\""), std::string::npos) << see_other->body;
  EXPECT_EQ(see_other->body.find("payload"), std::string::npos) << see_other->body;
  auto temporary = http_request("POST", url("/redirect?code=307&to=/echo"), {}, std::string("payload"), 4000);
  ASSERT_TRUE(temporary);
  EXPECT_NE(temporary->body.find("\"method\": \"POST\""), std::string::npos) << temporary->body;
  EXPECT_NE(temporary->body.find("\"body\": \"payload\""), std::string::npos) << temporary->body;
}

TEST_F(HttpWin, RedirectChainsAreFollowedAndLoopsStop) {
  auto chain = get("/redirect?to=" + std::string("/redirect%3Fto%3D/fixed"));
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->status, 200u);
  EXPECT_EQ(chain->body, "fixed body \xC3\xA9\n");
  auto loop = get("/loop");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->status, 302u);  // the last answer, after the hop limit
  auto count = get("/loop-count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->body, std::to_string(kMaxRedirects + 1));
}

TEST_F(HttpWin, LocalhostByNameGoesDirect) {
  std::string by_name = "http://localhost:" + std::to_string(fake_->port()) + "/fixed";
  ASSERT_EQ(proxy_access_for_host("localhost"), kAccessNoProxy);
  auto r = http_request("GET", by_name, {}, std::nullopt, 4000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200u);
}

// Error bodies no one here wrote, through WinHTTP into the log that
// tools/run.sh prints in a terminal: control bytes of every kind, a gzip'd
// body, a Server header that sets the title, and the request's key echoed
// in a proxy's hexdump and xxd dumps, in MIME's wrapped base64, in base64
// wrapped at eight columns or spaced in fours, and in hex spaced in groups
// inside a JSON string or a sentence. The log
// holds one line each, of UTF-8 that steers no terminal, and neither it nor
// what the panels would show holds any part of the key.
class HttpWinLog : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    fake_ = FakeService::start("http_basics");
    ASSERT_TRUE(fake_) << "the fake service did not start";
  }
  std::unique_ptr<FakeService> fake_;
};

TEST_F(HttpWinLog, AHostileErrorReachesTheLogAsPlainTextWithoutTheKey) {
  const std::string key = "velka-dump-key-5f2a9c";
  const std::vector<HttpHeader> sent = {{"Authorization", "Bearer " + key}};
  const SecretHider hider(request_secrets(sent));
  const char* shapes[] = {"controls",     "gzip",      "server",       "base64",      "hexdump",
                          "xxd",          "hex-json",  "hex-sentence", "base64-w8",   "base64-fours"};
  for (const char* const& shape : shapes) {
    auto r = http_request("GET", fake_->url(std::string("/hostile?shape=") + shape), sent, std::nullopt, 4000);
    ASSERT_TRUE(r) << shape;
    ASSERT_EQ(r->status, 502u) << shape;
    // Every shape after the first three quotes the request.
    const bool echoes = &shape - shapes >= 3;
    ASSERT_EQ(test::shows_part_of_key(r->body, key), echoes) << shape << ": " << r->body;
    const std::string shown = hider.hidden(r->body);
    EXPECT_FALSE(test::shows_part_of_key(shown, key)) << shape << ":\n" << shown;
    append_log_line(std::string(shape) + ": " + http_error_text(*r, sent));
  }
  const std::string log = log_text();
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
    lines.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), std::size(shapes)) << log;
  for (const std::string& line : lines) {
    EXPECT_TRUE(is_valid_utf8(line)) << line;
    for (size_t pos = 0; pos < line.size();) {
      const char32_t cp = next_code_point(line, pos);
      EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) << "U+" << std::hex << static_cast<uint32_t>(cp) << " in " << line;
    }
  }
  EXPECT_FALSE(test::shows_part_of_key(log, key)) << log;
  const std::string bad = "\xEF\xBF\xBD";
  EXPECT_EQ(lines[0].substr(20), "controls: HTTP 502 from VelkaFake/1: upstream " + bad + "]0;owned" + bad + " said " + bad +
                                     "[2J" + bad + "[31mred" + bad + "[0m, C1 " + bad + "2J " + bad + "31m, NUL " +
                                     bad + " DEL " + bad + " BEL " + bad + " next line");
  EXPECT_TRUE(lines[1].substr(20).starts_with("gzip: HTTP 502 from VelkaFake/1: " + bad)) << lines[1];
  EXPECT_EQ(lines[2].substr(20), "server: HTTP 502 from VelkaFake/1 " + bad + "]0;owned" + bad + ": refused");
}

TEST(HttpWinIpv6, BracketedLoopbackHostWorks) {
  auto fake = FakeService::start("http_basics", "::1");
  if (!fake) GTEST_SKIP() << "no IPv6 loopback here";
  auto r = http_request("GET", fake->url("/fixed"), {}, std::nullopt, 4000);
  ASSERT_TRUE(r) << fake->url("/fixed");
  EXPECT_EQ(r->status, 200u);
  EXPECT_EQ(r->body, "fixed body \xC3\xA9\n");
}

}  // namespace
}  // namespace velka
