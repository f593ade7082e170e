/*
 * Checks the URL helpers: parsing and writing back, form encoding, proxy choice, redirects,
 * origins, the form an address takes in the log, and which addresses count as this machine or may
 * carry a secret. Each test feeds inputs to one helper and compares the answers, and the loops
 * print the input so that a failing row can be found. The tables compared with urllib come from
 * url_cases.inc, included below the two structs that describe a row; the logging and secret tables
 * come from headers in namespace test.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loggable_cases.h"
#include "support/secret_endpoints.h"

namespace velka {
namespace {

// One parse expectation. When parses is false the loop stops after its first check, so the fields
// after it are not read for that row.
struct UrlCase {
  const char* input;
  bool parses;
  const char* host;
  int port;
  const char* path;
  bool secure;
};

// A std::string built with a length can hold a zero byte, where a const char* would end.
struct FormCase {
  std::string text;
  const char* encoded;
};

#include "url_cases.inc"

TEST(HttpUrlParse, AgreesWithUrllib) {
  for (const auto& c : kUrlCases) {
    auto url = parse_http_url(c.input);
    ASSERT_EQ(url.has_value(), c.parses) << c.input;
    // A mismatch has already ended the test at the ASSERT above, so an empty url here belongs to a
    // row that should not parse and has no fields to compare.
    if (!url) continue;
    EXPECT_EQ(url->host, c.host) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
    EXPECT_EQ(url->path, c.path) << c.input;
    EXPECT_EQ(url->secure, c.secure) << c.input;
    // Writing the parsed URL back and parsing again changes nothing.
    EXPECT_EQ(parse_http_url(http_url_text(*url)), url) << c.input;
  }
}

TEST(HttpUrlParse, FormEncodingAgreesWithUrllib) {
  for (const auto& c : kFormCases) EXPECT_EQ(form_urlencode(c.text), c.encoded) << c.text;
}

// Brackets hold an IPv6 address and nothing else.
TEST(HttpUrlParse, BracketedHostsAreWholeIpv6Addresses) {
  // The rows cover empty brackets, text or an empty port after the closing bracket, a port above
  // 65535, a bare IPv4 address, too few groups, a second "::" and a group of five digits.
  for (const char* bad : {"http://[]/", "http://[::1]x/", "http://[::1]:/", "http://[a b]/", "http://[::1]:99999/",
                          "http://[10.0.0.1]/v1", "http://[127.0.0.1]:80/", "http://[::1]]/", "http://[[::1]]/",
                          "http://[1:2]/", "http://[::1::]/", "http://[fffff::1]/", "http://[v1.a]/"})
    EXPECT_FALSE(parse_http_url(bad)) << bad;
  // A dotted IPv4 tail is accepted after "::ffff:", although the same kind of address alone in
  // brackets is refused above.
  for (const char* good : {"http://[::1]:8/", "http://[fe80::1]/", "https://[2001:DB8::1]/", "http://[::ffff:127.0.0.1]/"}) {
    auto url = parse_http_url(good);
    ASSERT_TRUE(url) << good;
    // The parsed values are compared, not the texts, so the writer may spell the address
    // differently from the input.
    EXPECT_EQ(parse_http_url(http_url_text(*url)), url) << good;
  }
}

// Outside brackets a host is one name: a second ":" or a byte no host name
// holds would give a URL that writes back as one that does not parse.
TEST(HttpUrlParse, PlainHostsHoldNoColonSpaceOrControl) {
  for (const char* bad : {"http://a:b:80/", "http://a:b/", "http://::80/", "http://a b/", "http://a\tb/",
                          "http://a\x01:80/", "http://a\x7F/", "https://h\r\nX-Injected: 1/", "http://[::1/",
                          "http://10.0.0.1]]]/v1/chat/completions", "http://127.0.0.1]/", "http://a]b/", "http://a[b/"})
    EXPECT_FALSE(parse_http_url(bad)) << bad;
  // The second literal is split because "c" is a hex digit: unsplit, the escape \xBC would swallow
  // it. The last row has no path and must still parse.
  for (const char* good : {"http://a.b:80/", "http://b\xC3\xBC" "cher.example/", "http://a-b_c~d/", "http://h:8080"}) {
    auto url = parse_http_url(good);
    ASSERT_TRUE(url) << good;
    EXPECT_EQ(parse_http_url(http_url_text(*url)), url) << good;
  }
}

TEST(ProxyAccess, LocalAndPrivateHostsGoDirect) {
  struct Case {
    const char* host;
    uint32_t access;
  } cases[] = {
      {"localhost", kAccessNoProxy},
      {"LOCALHOST", kAccessNoProxy},
      {"localhost.example", kAccessAutomaticProxy},
      {"box.tail1234.ts.net", kAccessNoProxy},
      {"box.TS.NET", kAccessAutomaticProxy},  // the suffix is compared exactly
      {"10.1.2.3", kAccessNoProxy},
      {"127.0.0.1", kAccessNoProxy},
      {"100.64.0.1", kAccessNoProxy},
      {"100.127.255.255", kAccessNoProxy},
      {"100.128.0.1", kAccessAutomaticProxy},
      {"169.254.1.1", kAccessNoProxy},
      {"172.16.0.1", kAccessNoProxy},
      {"172.31.255.255", kAccessNoProxy},
      {"172.32.0.1", kAccessAutomaticProxy},
      {"192.168.0.1", kAccessNoProxy},
      {"11.0.0.1", kAccessAutomaticProxy},
      {"8.8.8.8", kAccessAutomaticProxy},
      {"010.1.2.3", kAccessAutomaticProxy},  // not a whole address: leading zero
      {"10.1.2", kAccessAutomaticProxy},
      {"10.1.2.3.4", kAccessAutomaticProxy},
      {"[::1]", kAccessNoProxy},
      {"::1", kAccessNoProxy},
      {"[0:0:0:0:0:0:0:1]", kAccessNoProxy},
      {"[::0001]", kAccessNoProxy},
      {"[::2]", kAccessAutomaticProxy},
      {"[::ffff:127.0.0.1]", kAccessAutomaticProxy},
      {"[fe80::1]", kAccessAutomaticProxy},
      {"[::1::]", kAccessAutomaticProxy},
      {"example.com", kAccessAutomaticProxy},
      {"", kAccessAutomaticProxy},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_access_for_host(c.host), c.access) << c.host;
}

TEST(RedirectLocation, ResolvesAgainstTheAnsweringUrl) {
  // The base has a path, a query and a fragment, so the rows show which parts survive. "d"
  // replaces the last segment, giving /a/b/d; "?z=2" keeps the path and drops q=1; "#g" keeps both
  // and replaces only f. Climbing above the root stops there.
  auto base = parse_http_url("http://h:8080/a/b/c?q=1#f");
  ASSERT_TRUE(base);
  struct Case {
    const char* location;
    const char* resolved;  // nullptr: not followable
  } cases[] = {
      {"http://other:9/x", "http://other:9/x"},
      {"HTTPS://other/x", "https://other/x"},
      {"//other/x?y", "http://other/x?y"},
      {"/root", "http://h:8080/root"},
      {"/a/./b/../d", "http://h:8080/a/d"},
      {"d", "http://h:8080/a/b/d"},
      {"../d?z=2", "http://h:8080/a/d?z=2"},
      {"../../../../d", "http://h:8080/d"},
      {"?z=2", "http://h:8080/a/b/c?z=2"},
      {"#g", "http://h:8080/a/b/c?q=1#g"},
      {"ftp://other/x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"", nullptr},
      {"http://", nullptr},
  };
  for (const auto& c : cases) {
    auto r = resolve_location(*base, c.location);
    if (!c.resolved) {
      EXPECT_FALSE(r) << c.location;
    } else {
      // The optional is compared whole, so an empty result fails the row instead of being
      // dereferenced.
      EXPECT_EQ(r, c.resolved) << c.location;
    }
  }
}

// The host is compared without regard to case and the path is ignored. The https row keeps port
// 80, so the scheme alone makes it differ.
TEST(RedirectLocation, OriginIsSchemeHostAndPort) {
  auto a = *parse_http_url("http://Host:80/x");
  EXPECT_TRUE(same_origin(a, *parse_http_url("http://host/y")));
  EXPECT_FALSE(same_origin(a, *parse_http_url("http://host:81/")));
  EXPECT_FALSE(same_origin(a, *parse_http_url("https://host:80/")));
  EXPECT_FALSE(same_origin(a, *parse_http_url("http://host.evil/")));
}

// Taking a span lets the six tables below differ in length and share one loop.
void expect_logged(std::span<const test::LoggedAddress> cases) {
  for (const auto& [address, logged] : cases) EXPECT_EQ(loggable_address(address), logged) << address;
}

TEST(LoggableAddress, SchemeHostAndPortAlone) { expect_logged(test::kLoggedOrigins); }
TEST(LoggableAddress, EveryAddressLosesWhatItCarries) { expect_logged(test::kLoggedLinks); }
TEST(LoggableAddress, EveryUserPartGoesHoweverItIsSpelt) { expect_logged(test::kLoggedUserParts); }
TEST(LoggableAddress, AnAtAfterTheHostKeepsTheHost) { expect_logged(test::kLoggedHostsBeforeAnAt); }
TEST(LoggableAddress, ALinkWithoutAnAuthorityLosesItsEncodedQueryAndItsIds) { expect_logged(test::kLoggedLinkPaths); }
TEST(LoggableAddress, AFilesAddressKeepsItsPathAndLosesWhatItCarries) { expect_logged(test::kLoggedFileAddresses); }

// The test switches' gate: only an address that cannot leave this machine.
TEST(LoopbackUrl, OnlyThisMachinesOwnAddresses) {
  // Any dotted quad starting with 127 counts, as do localhost in any case and ::1 in its long
  // form. The false rows put a loopback address where it is not the host, or spell it in a form
  // the check does not take.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8123", true},
      {"http://127.0.0.1:8123/mood/valid/chat", true},
      {"https://127.255.3.4/", true},
      {"http://localhost:9/", true},
      {"http://LocalHost/", true},
      {"http://[::1]:4000/x", true},
      {"http://[0:0:0:0:0:0:0:1]/", true},
      {"http://127.0.0.1.evil.example/", false},  // a name that starts like one
      {"http://127.evil.example/", false},
      {"http://127.0.0.1@evil.example/", false},  // user info: the host is evil.example
      {"http://127.0.0.1:80@evil.example/", false},
      {"http://evil.example/#@127.0.0.1", false},
      {"http://evil.example/?u=http://127.0.0.1/", false},
      {"http://localhost.evil.example/", false},
      {"http://127.1/", false},  // not a dotted quad
      {"http://0x7f.0.0.1/", false},
      {"http://0177.0.0.1/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://[::2]/", false},
      {"http://10.0.0.1/", false},  // private, but another machine
      {"http://192.168.1.2:80/", false},
      {"https://c.y.qq.com", false},
      {"ftp://127.0.0.1/", false},
      {"127.0.0.1:8000", false},
      {"HTTP://127.0.0.1/", false},  // the program reads only lower-case schemes
      {" http://127.0.0.1/", false},
      {"", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(is_loopback_url(url), loopback) << url;
}

// Where a secret may go: over https anywhere, in the clear only to this
// machine. A host that goes without a proxy is no exception.
TEST(SecretPolicy, OverHttpsOrToThisMachineOnly) {
  for (const auto& c : test::kSecretEndpoints) EXPECT_EQ(may_carry_secret(c.url), c.carries) << c.url;
  // An ftp address is refused even on this machine, "127.0.0" is one part short of an address, and
  // an upper-case scheme does not count as https.
  for (const char* url : {"http://8.8.8.8/", "http://127.0.0/api", "ftp://127.0.0.1/api", "HTTPS://a.example/",
                          "not a url", ""})
    EXPECT_FALSE(may_carry_secret(url)) << url;
}

TEST(LoopbackUrl, AnIgnoredSwitchIsLoggedOnce) {
  std::vector<std::string> logged;
  auto log = [&](std::string_view line) { logged.emplace_back(line); };
  EXPECT_TRUE(loopback_switch_acts("http://127.0.0.1:5/", "switch A ignored", log));
  EXPECT_TRUE(logged.empty());
  // Three refusals with one message give one line. Message B is still logged for the same address,
  // so what has been said is remembered by message, not by URL.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(loopback_switch_acts("https://elsewhere.example/", "switch A ignored", log));
  EXPECT_FALSE(loopback_switch_acts("https://elsewhere.example/", "switch B ignored", log));
  EXPECT_EQ(logged, (std::vector<std::string>{"switch A ignored", "switch B ignored"}));
}

}  // namespace
}  // namespace velka
