// Token lookup, API addresses, query parameters, where the token may go and
// how a reply is classified.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "digest/service.h"
#include "digest/digest_test_support.h"
#include "support/secret_endpoints.h"
#include "support/support.h"

namespace velka::digest {
namespace {

// Follows a digest request through its stages: finding the token, forming the address, adding
// parameters, building headers, deciding whether it may be sent, and sorting the reply. Most
// stages are plain functions tested by tables. DigestWorld joins them: its request looks at the
// headers and the address before it calls the http function, which a test can replace to count
// what goes out. The last test covers the time scale that shortens waits and speeds the clock.
TEST(DigestToken, VariableFirstThenTrimmedCredential) {
  // The credential is handed over as a function, so each row wraps its value in one. Trimming
  // applies to the credential alone, and one that is blank after trimming counts as no token.
  auto cred = [](std::optional<std::string> v) { return [v] { return v; }; };
  struct Case {
    std::optional<std::string> variable, credential, expected;
  } cases[] = {
      {"tok", "other", "tok"},
      {"  spaced  ", std::nullopt, "  spaced  "},  // the variable is used unchanged
      {"", " stored\n", "stored"},                 // empty variable: the credential
      {std::nullopt, "   ", std::nullopt},         // blank credential: none
      {std::nullopt, std::nullopt, std::nullopt},
      {"\xFF\xFE", "fallback", "fallback"},  // not valid Unicode
  };
  for (const auto& c : cases) EXPECT_EQ(digest_token_from(c.variable, cred(c.credential)), c.expected);
}

TEST(DigestToken, ReadsTheEnvironment) {
  ::velka::test::ScopedEnv env("VELKA_DIGEST_TOKEN", " t ");
  // The blanks around the value survive, so the real environment follows the same rule as the
  // table above.
  EXPECT_EQ(digest_token(), " t ");
}

TEST(DigestApiUrl, FormsAddressesFromTheSetting) {
  // The base is cut at its first "/api/", so "/x/api/a/api/b" keeps just "/x". Trailing slashes
  // are dropped when there is no such part, as in "/feed//"; after a cut, the extra slash in
  // "example//api" stays.
  struct Case {
    const char *base, *path, *expected;
  } cases[] = {
      {"https://b.example/api/digests", "/api/urgent", "https://b.example/api/urgent"},
      {"https://b.example/feed//", "/api/urgent", "https://b.example/feed/api/urgent"},
      {"https://b.example//api/digests", "/api/urgent", "https://b.example//api/urgent"},
      {"https://b.example/x/api/a/api/b", "/api/report/latest", "https://b.example/x/api/report/latest"},
      {"https://b.example/api/digests", "/", "https://b.example/"},
      {"/api/digests", "/api/urgent", "/api/urgent"},
      {"https://b.example", "/api/materials", "https://b.example/api/materials"},
  };
  for (const auto& c : cases) EXPECT_EQ(digest_api_url(c.base, c.path), c.expected) << c.base;
}

TEST(DigestQuery, AddsProperParametersWhateverTheAddressHolds) {
  // The joining sign depends on what is there: "?" without a query, "&" after one, and none when
  // the address already ends in either. A fragment has to stay last, so the parameter goes in
  // before "#top".
  struct Case {
    const char *url, *expected;
  } cases[] = {
      {"https://b/api/digests", "https://b/api/digests?limit=50"},
      {"https://b/api/digests?team=7", "https://b/api/digests?team=7&limit=50"},
      {"https://b/api/digests?", "https://b/api/digests?limit=50"},
      {"https://b/api/digests?a=1&", "https://b/api/digests?a=1&limit=50"},
      {"https://b/api/digests#top", "https://b/api/digests?limit=50#top"},
      {"https://b/api/digests?a=1#top", "https://b/api/digests?a=1&limit=50#top"},
  };
  for (const auto& c : cases) EXPECT_EQ(add_query_parameter(c.url, "limit", "50"), c.expected) << c.url;
}

TEST(DigestWorld, RefusesToSendTheTokenInTheClear) {
  int sent = 0;
  DigestWorld world;
  // Takes whatever arguments the world passes and counts the call, which tells a refused request
  // from one that was sent and failed.
  world.http = [&](auto...) -> std::optional<HttpResponse> {
    ++sent;
    return test::reply(200, "{}");
  };
  for (const auto& c : velka::test::kSecretEndpoints) {
    sent = 0;
    // A refusal gives no value and must leave the http function uncalled, hence the check on the
    // count as well as on the result.
    EXPECT_EQ(world.request("GET", c.url, digest_headers("t", std::nullopt), std::nullopt, 4000).has_value(), c.carries)
        << c.url;
    EXPECT_EQ(sent, c.carries ? 1 : 0) << c.url;
  }
  // Without the token, any address may be asked.
  sent = 0;
  // This address is plain http to another machine, yet it is sent because there is no
  // Authorization header: the rule guards the token, not the address.
  EXPECT_TRUE(world.request("GET", "http://10.0.0.1/api/urgent", {}, std::nullopt, 4000));
  EXPECT_EQ(sent, 1);
}

TEST(DigestHeaders, AuthorizationThenConditionThenContentType) {
  // The third argument adds the content type. It is off by default, and with no ETag either, the
  // bearer token is the one header left.
  auto h = digest_headers("abc", std::string("\"e1\""), true);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0], (HttpHeader{"Authorization", "Bearer abc"}));
  EXPECT_EQ(h[1], (HttpHeader{"If-None-Match", "\"e1\""}));
  EXPECT_EQ(h[2], (HttpHeader{"Content-Type", "application/json"}));
  EXPECT_EQ(digest_headers("abc", std::nullopt).size(), 1u);
}

TEST(DigestReply, ClassifiesInOrder) {
  // Two flags widen what counts as good: the second argument lets 304 mean NotModified, the third
  // lets 202 mean Success. Without them both statuses are failures.
  auto r = [](uint32_t status) { return std::optional<HttpResponse>(test::reply(status)); };
  EXPECT_EQ(classify_reply(std::nullopt, true), ReplyKind::NoReply);
  EXPECT_EQ(classify_reply(r(304), true), ReplyKind::NotModified);
  EXPECT_EQ(classify_reply(r(304), false), ReplyKind::Failure);
  EXPECT_EQ(classify_reply(r(200), false), ReplyKind::Success);
  EXPECT_EQ(classify_reply(r(202), false), ReplyKind::Failure);
  EXPECT_EQ(classify_reply(r(202), false, true), ReplyKind::Success);
  EXPECT_EQ(classify_reply(r(429), true), ReplyKind::Failure);
}

// The test switch that speeds every wait acts only against a Brimcott on
// this machine: a user's program keeps its real back-off whatever is set.
TEST(DigestTimeScale, OnlyWhileTheDigestIsOnThisMachine) {
  struct Case {
    std::optional<std::string> text;
    const char* digest_url;
    double scale;
  } cases[] = {
      {"30", "http://127.0.0.1:8123/api/digests", 30},
      {"10000", "http://localhost:9/", 10000},
      {"2.5", "http://[::1]:9/", 2.5},
      {"30", "https://brimcott.example/api/digests", 1},
      {"30", "http://127.0.0.1@brimcott.example/", 1},
      {"30", "http://127.0.0.1.brimcott.example/", 1},
      {"30", "", 1},
      {std::nullopt, "http://127.0.0.1:8123/", 1},
      {"1", "http://127.0.0.1:8123/", 1},
      {"10001", "http://127.0.0.1:8123/", 1},
      {"fast", "http://127.0.0.1:8123/", 1},
  };
  std::vector<std::string> logged;
  for (const Case& c : cases)
    EXPECT_EQ(digest_time_scale_from(c.text, c.digest_url, [&](std::string_view l) { logged.emplace_back(l); }),
              c.scale)
        << c.digest_url;
  // Several rows are refused for their address, yet one line is expected in all. The bad values on
  // a loopback address add no line.
  EXPECT_EQ(logged,
            (std::vector<std::string>{"digest: VELKA_DIGEST_TIME_SCALE is ignored: digest_url is not a loopback URL"}));

  // The real world's sleeps and clock follow the same rule.
  ::velka::test::ScopedEnv env("VELKA_DIGEST_TIME_SCALE", "1000");
  // Measured on the steady clock and not the world's own, which may itself run fast.
  auto slept = [](const DigestWorld& world) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(world.sleep(std::chrono::milliseconds(300)));
    return std::chrono::steady_clock::now() - start;
  };
  // At scale 1000 the 300 ms wait shrinks to 0.3 ms; the bound of 150 ms leaves room for a slow
  // scheduler.
  EXPECT_LT(slept(DigestWorld::real("http://127.0.0.1:8123/api/digests")), std::chrono::milliseconds(150));
  EXPECT_GE(slept(DigestWorld::real("https://brimcott.example/api/digests")), std::chrono::milliseconds(300));
  const DigestWorld user = DigestWorld::real("https://brimcott.example/api/digests");
  const auto before = user.mono();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A clock sped up 1000 times would show about 50 s for this 50 ms sleep, so a 1 s bound tells
  // the two apart even on a busy machine.
  EXPECT_LT(user.mono() - before, std::chrono::seconds(1));
}

}  // namespace
}  // namespace velka::digest
