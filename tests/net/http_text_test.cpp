#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "net/http.h"
#include "net/secret_hider.h"
#include "support/echoed_secrets.h"
#include "support/support.h"

namespace velka {
namespace {

// The log line of a 401 from a proxy with this body.
std::string proxy_error_text(std::string body, const std::vector<HttpHeader>& sent) {
  HttpResponse r;
  r.status = 401;
  r.server = "proxy";
  r.body = std::move(body);
  return http_error_text(r, sent);
}

TEST(HttpErrorText, GivesStatusServerAndTidySnippet) {
  HttpResponse r;
  r.status = 404;
  r.body = "  Not   Found \n";
  EXPECT_EQ(http_error_text(r, {}), "HTTP 404 from (no Server header): Not Found");
  r.status = 502;
  r.server = "nginx";
  // An empty body, or one of white space alone, leaves no colon hanging.
  for (const char* empty : {"", " \r\n\t ", "\xC2\xA0"}) {
    r.body = empty;
    EXPECT_EQ(http_error_text(r, {}), "HTTP 502 from nginx") << '"' << empty << '"';
  }
  // Cut at 120 characters (not bytes), before the white space is tidied.
  r.body = std::string(119, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(http_error_text(r, {}), "HTTP 502 from nginx: " + std::string(119, 'a') + "\xC3\xA9");
  r.body = std::string(118, ' ') + "ab" + "cd";
  EXPECT_EQ(http_error_text(r, {}), "HTTP 502 from nginx: ab");
  // Invalid UTF-8 is replaced; no-break spaces count as white space.
  r.body = "bad\xFF\xC2\xA0" "byte";
  EXPECT_EQ(http_error_text(r, {}), "HTTP 502 from nginx: bad\xEF\xBF\xBD byte");
}

// An error body that echoes the request (a proxy's debug page, a service
// that quotes the headers it refused) never carries a secret of it into the
// text that is logged or shown.
TEST(HttpErrorText, HidesEverySecretTheRequestCarried) {
  const std::vector<HttpHeader> sent = {{"Authorization", "Bearer tok-123.abc"},
                                        {"X-API-KEY", "sk_search_9f"},
                                        {"If-None-Match", "\"etag-1\""},
                                        {"Content-Type", "application/json"}};
  struct Case {
    const char* what;
    std::string body;
    std::string snippet;
  } cases[] = {
      {"the header echoed", "Authorization: Bearer tok-123.abc was refused",
       "Authorization: [hidden] was refused"},
      {"the token alone", R"({"error":"token tok-123.abc expired"})", R"({"error":"token [hidden] expired"})"},
      {"every time", "tok-123.abc/tok-123.abctok-123.abc", "[hidden]/[hidden][hidden]"},
      {"a key header", R"({"headers":{"x-api-key":"sk_search_9f"}})", R"({"headers":{"x-api-key":"[hidden]"}})"},
      // Hidden before the cut: a secret that straddles the 120th character
      // leaves no prefix.
      {"across the cut", std::string(110, 'x') + "tok-123.abc", std::string(110, 'x') + "[hidden]"},
      {"past the cut", std::string(115, 'x') + " Bearer tok-123.abc", std::string(115, 'x') + " [hid"},
      {"what is no secret stays", "ETag \"etag-1\" and application/json", "ETag \"etag-1\" and application/json"},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_error_text(c.body, sent), "HTTP 401 from proxy: " + c.snippet) << c.what;
  HttpResponse echoed_server;
  echoed_server.status = 500;
  echoed_server.server = "tok-123.abc";
  EXPECT_EQ(http_error_text(echoed_server, sent), "HTTP 500 from [hidden]");
}

// A service that quotes the request back may spell the secret its own way:
// JSON-escaped (any escape JSON allows, in any mix), percent-encoded in
// either case, or, for Basic, the pair that its base64 stands for. The logged
// line shows none of them.
TEST(HttpErrorText, HidesASecretInEverySpellingAnEchoMayUse) {
  const std::vector<HttpHeader> sent = {{"Authorization", "Bearer tok/EN+secret"},
                                        {"Proxy-Authorization", "Basic dXNlcjpwYXNzLzE="}};
  struct Case {
    const char* what;
    const char* body;
    const char* snippet;
  } cases[] = {
      {"as sent", "bad token tok/EN+secret", "bad token [hidden]"},
      {"JSON, the solidus escaped", R"({"token":"tok\/EN+secret"})", R"({"token":"[hidden]"})"},
      {"JSON, u escapes in lower case", R"(tok\u002fEN\u002bsecret)", "[hidden]"},
      {"JSON, u escapes in upper case", R"(\u0074ok\u002FEN+secret)", "[hidden]"},
      {"JSON, every escape mixed", R"(\u0074o\u006B\/\u0045N\u002Bsecre\u0074!)", "[hidden]!"},
      {"percent-encoded, upper case", "key=tok%2FEN%2Bsecret&x=1", "key=[hidden]&x=1"},
      {"percent-encoded, lower case", "key=tok%2fEN%2bsecret", "key=[hidden]"},
      {"percent-encoded, every byte", "%74%6F%6B%2F%45%4E%2B%73%65%63%72%65%74", "[hidden]"},
      {"percent-encoded inside JSON", R"({"url":"/cb?t=tok%2FEN%2Bsecret"})", R"({"url":"/cb?t=[hidden]"})"},
      {"the header, base64 as sent", "Basic dXNlcjpwYXNzLzE= refused", "[hidden] refused"},
      {"the Basic pair decoded", "user:pass/1 refused", "[hidden] refused"},
      {"the Basic password, escaped", R"({"password":"pass\/1"})", R"({"password":"[hidden]"})"},
      {"a backslash just before it", R"(C:\\tok\/EN+secret)", R"(C:\\[hidden])"},
      {"written twice running, spelled two ways", "tok/EN+secrettok%2FEN%2Bsecret", "[hidden][hidden]"},
      {"between escapes that stay", R"(\"tok\/EN+secret\"\n)", R"(\"[hidden]\"\n)"},
      {"what only looks like it stays", R"(tok/EN-secret tok%2GEN tok\/EN+secreT)",
       R"(tok/EN-secret tok%2GEN tok\/EN+secreT)"},
  };
  for (const Case& c : cases) {
    HttpResponse r;
    r.status = 401;
    r.server = "proxy";
    r.body = c.body;
    EXPECT_EQ(http_error_text(r, sent), std::string("HTTP 401 from proxy: ") + c.snippet) << c.what;
  }
}

// The log line quotes the body as it came, with only the key's own spelling
// taken out, however many times it was encoded.
TEST(HttpErrorText, HidesTheKeyInEverySpellingAServiceEchoes) {
  const std::vector<HttpHeader> sent = {{"Authorization", "Bearer " + std::string(test::kEchoedKey)}};
  for (const test::EchoedSecret& e : test::kEchoedSecrets) {
    HttpResponse r;
    r.status = 401;
    r.server = "gateway";
    r.body = test::echoed_error_body(e);
    EXPECT_EQ(http_error_text(r, sent),
              std::string(R"(HTTP 401 from gateway: {"error":{"message":")") + e.logged + R"("}})")
        << e.what;
  }
}

TEST(HttpSecrets, CredentialHeadersGiveTheirValuesAndCredentials) {
  EXPECT_EQ(request_secrets({{"Authorization", "Bearer  abc"}, {"Cookie", "a=1; b=2"}, {"Accept", "x y"}}),
            (std::vector<std::string>{"Bearer  abc", "abc", "a=1; b=2", "b=2"}));
  EXPECT_EQ(request_secrets({{"X-Api-Key", "k"}, {"Authorization", ""}}), (std::vector<std::string>{"k", ""}));
  EXPECT_EQ(without_secrets("a k b", {"", "k"}), "a [hidden] b");
  EXPECT_EQ(without_secrets("Bearer abc", {"abc", "Bearer abc"}), "[hidden]");
  EXPECT_EQ(without_secrets("abc", {"[hidden]", "abc"}), "[hidden]");
}

// Any text a service sends is hidden in time linear in its length, however
// its escapes nest or overlap: these cases take a few milliseconds together
// (a tenth of a second built for debugging with the sanitizers). A reading
// that tried each backslash both as itself and as an escape would take a
// minute on the first and years on the next, so the cases run on a thread of
// their own and the test gives up on them after 30 s.
TEST(HttpSecrets, HidingTakesTimeLinearInTheText) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> secrets;
    std::string hidden;
  };
  auto repeated = [](std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  auto cases = std::make_shared<const std::vector<Case>>(std::vector<Case>{
      {"backslashes against twice as many",
       std::string(52, '\\'),
       {std::string(26, '\\') + "x"},
       std::string(52, '\\')},
      {"backslashes that spell it", std::string(52, '\\'), {std::string(26, '\\')}, "[hidden]"},
      {"a long run of backslashes",
       std::string(10'000, '\\') + "x",
       {std::string(1'000, '\\') + "y"},
       std::string(10'000, '\\') + "x"},
      {"escaped backslashes before an escape",
       repeated("\\\\", 5'000) + "u0041",
       {"B"},
       repeated("\\\\", 5'000) + "u0041"},
      {"percent-encoded five thousand times", "%" + repeated("25", 5'000) + "41", {"A"}, "[hidden]"},
      {"escapes that close one by one", "%4" + repeated("%3", 5'000) + "3", {"C"}, "[hidden]"},
      {"near misses", std::string(20'000, 'a'), {std::string(1'000, 'a') + "b"}, std::string(20'000, 'a')},
      {"every spelling everywhere",
       repeated("tok%2F\\u0045N+secret~~. ", 1'000),
       {"tok/EN+secret~~.", "Bearer tok/EN+secret~~."},
       repeated("[hidden] ", 1'000)},
  });
  auto results = std::make_shared<std::vector<std::string>>();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([cases, results, done] {
    for (const Case& c : *cases) results->push_back(without_secrets(c.text, c.secrets));
    done->set_value();
  }).detach();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "still hiding after 30 s, " << results->size() << " of " << cases->size() << " cases done";
  for (size_t i = 0; i < cases->size(); ++i) {
    const std::string& got = (*results)[i];
    EXPECT_TRUE(got == (*cases)[i].hidden) << (*cases)[i].what << ": " << got.size() << " bytes, ending \""
                                           << got.substr(got.size() - std::min<size_t>(got.size(), 40)) << '"';
  }
}

// The log line reads only as much of a body as its 120 characters need, yet
// a key that begins inside them is hidden whole however far its spelling
// runs past them, and nothing of one that begins past them shows.
TEST(HttpErrorText, ReadsOnlyWhatItShowsYetHidesAKeyAtTheCutWhole) {
  const std::vector<HttpHeader> sent = {{"Authorization", "Bearer " + std::string(test::kEchoedKey)}};
  auto repeated = [](std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string lead(100, 'x');
  const struct Case {
    const char* what;
    std::string body;
    std::string snippet;
  } cases[] = {
      {"percent-encoded three thousand times", lead + " tok%" + repeated("25", 3'000) + "2FEN+secret~~. tail",
       lead + " [hidden] tail"},
      {"closing escape by escape", lead + " tok%2%4" + repeated("%3", 3'000) + "6EN+secret~~. tail",
       lead + " [hidden] tail"},
      {"begun a character before the cut", std::string(119, 'x') + "tok\\/EN+secret~~." + std::string(9'000, 'y'),
       std::string(119, 'x') + "["},
      {"in base64 at the end of a long base64 text",
       "dump " + repeated("QUJD", 3'000) + "QmVhcmVyIHRvay9FTitzZWNyZXR+fi4=",
       "dump " + repeated("QUJD", 28) + "QUJ"},
      {"a surrogate pair at the cut", std::string(118, 'x') + "\\uD83D\\uDE00" + std::string(9'000, 'y'),
       std::string(118, 'x') + "\\u"},
      {"an 8 MiB body that starts with the key", "tok&#x2F;EN+secret~~. " + std::string(8u << 20, 'z'),
       "[hidden] " + std::string(111, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_error_text(c.body, sent), "HTTP 401 from proxy: " + c.snippet) << c.what;
}

// The head of a hidden text is the head of the whole hidden text, wherever
// the piece read first ends: in an escape, a spelling, a run of base64.
TEST(HttpSecrets, AHiddenHeadIsTheHeadOfTheWholeHiddenText) {
  const SecretHider hider({std::string(test::kEchoedKey), "Bearer " + std::string(test::kEchoedKey), "%%"});
  const std::string pieces[] = {
      "tok%2FEN%2Bsecret~~.", "tok%252FEN+secret~~.", "%4%3%33", "\\u00e9", "&amp;#x2F;", "tok&#x2F;EN+secret~~.",
      "dG9rL0VOK3NlY3JldH5+Lg", "\xC3\xA9", "%25%25", " ", "QUJD",  "tok\\x2fEN+secret~~.", "\\"};
  for (size_t stride = 1; stride < 6; ++stride) {
    std::string text;
    for (size_t i = 0; text.size() < 6'000; i += stride) text += pieces[i % std::size(pieces)];
    const std::string whole = hider.hidden(text);
    for (const size_t n : {size_t{0}, size_t{1}, size_t{30}, size_t{120}, size_t{700}}) {
      std::string head;
      size_t pos = 0;
      for (size_t k = 0; k < n && pos < whole.size(); ++k) append_utf8(head, next_code_point(whole, pos));
      EXPECT_EQ(hider.hidden_head(text, n), head) << "stride " << stride << ", " << n << " code points";
    }
  }
}

// Every failed request asks for the hider of the key it carried, and a key
// changes only when its credential is read anew: a hider for a key asked
// for before costs a fraction of one for a new key (the finder is not built
// again), on any thread, while a key read anew is hidden as itself and
// nothing else.
TEST(HttpSecrets, AHiderForAKeyAskedForBeforeIsNotBuiltAgain) {
  auto sent = [](const std::string& key) {
    return std::vector<HttpHeader>{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + key}};
  };
  static size_t fresh = 0;
  auto seconds_for = [](const std::function<void()>& run) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      run();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  const double new_keys = seconds_for([&] {
    for (int i = 0; i < 50; ++i) SecretHider(request_secrets(sent("sk-new-key-" + std::to_string(fresh++))));
  });
  const double same_key = seconds_for([&] {
    for (int i = 0; i < 500; ++i) SecretHider(request_secrets(sent("sk-the-same-key-4f1c2a9b")));
  });
  EXPECT_LT(same_key, new_keys) << "500 hiders of one key took " << same_key << " s, 50 of new keys " << new_keys
                                << " s";

  // Twelve keys asked for from eight threads at once, more than are kept
  // built: each hider hides its own key alone.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const int k = (t + i) % 12, other = (k + 1) % 12;
        const std::string key = "key-" + std::to_string(k) + "-9f3e", other_key = "key-" + std::to_string(other) + "-9f3e";
        const SecretHider hider(request_secrets(sent(key)));
        if (hider.hidden("a " + key + " b " + other_key) != "a [hidden] b " + other_key) ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A debugging proxy prints the request it passed on as a hex dump (offsets,
// the bytes in groups, the same bytes as text beside them), a gateway as
// base64 wrapped at 76 columns: here each as its tool writes it, the key
// running across a line. The whole echo, as the panels show it, and each
// head of it, as the log line cuts it, show no part of the key; a dump of a
// request with another key stays as it came.
TEST(HttpSecrets, HidesAKeyInADumpOrInWrappedBase64) {
  const std::string key(test::kEchoedKey);
  const SecretHider hider(request_secrets({{"Authorization", "Bearer " + key}}));
  for (const std::string name :
       {"hexdump-C", "xxd", "xxd-u-g4", "od-x1z", "xxd-p", "base64-w76", "mime-crlf", "other-hexdump-C",
        "other-base64-w76"}) {
    const std::string dump = test::read_file(test::data_path("dumps/" + name + ".txt"));
    ASSERT_FALSE(dump.empty()) << name;
    const bool has_key = !name.starts_with("other-");
    ASSERT_EQ(test::shows_part_of_key(dump, key), has_key) << name;
    const std::string expected = has_key ? test::read_file(test::data_path("dumps/" + name + ".hidden")) : dump;
    const std::string hidden = hider.hidden(dump);
    EXPECT_EQ(hidden, expected) << name;
    EXPECT_FALSE(test::shows_part_of_key(hidden, key)) << name << ":\n" << hidden;
    for (size_t n = 0; n <= dump.size(); n += 7) {
      std::string head;
      size_t pos = 0;
      for (size_t k = 0; k < n && pos < hidden.size(); ++k) append_utf8(head, next_code_point(hidden, pos));
      ASSERT_EQ(hider.hidden_head(dump, n), head) << name << ", " << n << " code points";
    }
  }
}

// The same shapes as a service's JSON error quotes them, and hex spaced out
// inside a sentence.
TEST(HttpSecrets, HidesAKeyInADumpQuotedInAnError) {
  const std::string key(test::kEchoedKey);
  const SecretHider hider(request_secrets({{"Authorization", "Bearer " + key}}));
  auto quoted = [](std::string_view text) {
    std::string out = R"({"error":{"message":")";
    for (const char c : text) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '"' || c == '\\') out += std::string("\\") + c;
      else out.push_back(c);
    }
    return out + "\"}}";
  };
  std::string prose;
  while (prose.size() < 300'000) prose += "upstream reset the stream at 10 30, retry later; see the status page\n";
  const struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"spaced hex far inside a long text", prose + "key=746f 6b2f 454e 2b73 6563 7265 747e 7e2e.\n" + prose},
      {"hexdump -C, JSON-escaped", quoted(test::read_file(test::data_path("dumps/hexdump-C.txt")))},
      {"xxd, JSON-escaped", quoted(test::read_file(test::data_path("dumps/xxd.txt")))},
      {"MIME, JSON-escaped", quoted(test::read_file(test::data_path("dumps/mime-crlf.txt")))},
      {"spaced hex", "upstream refused key 74 6f 6b 2f 45 4e 2b 73 65 63 72 65 74 7e 7e 2e for b.example"},
      {"spaced hex in upper case, wrapped", "key:\r\n74 6F 6B 2F 45 4E 2B 73\r\n65 63 72 65 74 7E 7E 2E\r\n"},
      {"hex in pairs of bytes", "key 746f 6b2f 454e 2b73 6563 7265 747e 7e2e"},
      // Its first group is no dump's offset.
      {"hex in pairs of bytes from the first byte", "746f 6b2f 454e 2b73 6563 7265 747e 7e2e"},
      {"hex in groups of four bytes on lines of their own", "746f6b2f 454e2b73\n65637265 747e7e2e\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::shows_part_of_key(c.body, key)) << c.what;
    const std::string hidden = hider.hidden(c.body);
    EXPECT_FALSE(test::shows_part_of_key(hidden, key)) << c.what << ":\n" << hidden;
    EXPECT_NE(hidden.find(kHiddenSecret), std::string::npos) << c.what;
  }
}

// Base64 found anywhere inside a longer text and the decoded readings must
// not hide ordinary words, even for keys as short as four bytes.
TEST(HttpSecrets, ShortKeysHideNoOrdinaryWords) {
  const std::string prose =
      "The plan for today: review the quarterly notes, call Ana about the venue, and walk the dog "
      "before six. Tickets cost 40% less if booked early; see https://events.example/a?b=1&c=2 "
      "or C:\\Users\\me\\Documents\\notes.md for the details &amp; the map. Lorem ipsum dolor sit "
      "amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore.";
  for (const char* key : {"abcd", "k3y!", "pass", "Zm9v", "SGVs", "1234", "tok/", "wxyz", "ABCD"}) {
    const SecretHider hider({key, std::string("Bearer ") + key});
    EXPECT_EQ(hider.hidden(prose), prose) << key;
  }
}

TEST(HttpHeaders, BlockIsBuiltInOrderAndRefusesInjection) {
  EXPECT_EQ(http_header_block({}), "");
  EXPECT_EQ(http_header_block({{"A", "1"}, {"B-C", "x y"}}), "A: 1\r\nB-C: x y\r\n");
  for (const auto& bad : std::vector<HttpHeader>{{"A", "1\r\nB: 2"},
                                                 {"A", "1\n"},
                                                 {"A", std::string("1\0", 2)},
                                                 {"A: 1\r\nB", "2"},
                                                 {"", "2"},
                                                 {"A:B", "2"}})
    EXPECT_FALSE(http_header_block({{"Ok", "1"}, bad})) << bad.first << "=" << bad.second;
}

TEST(HttpHeaders, CredentialNames) {
  for (const char* name : {"Authorization", "authorization", "Proxy-Authorization", "Cookie", "X-API-KEY", "api-key",
                           "X-Auth-Token", "X-Secret"})
    EXPECT_TRUE(is_credential_header(name)) << name;
  for (const char* name : {"Content-Type", "Accept", "If-None-Match", "X-Trace", "User-Agent"})
    EXPECT_FALSE(is_credential_header(name)) << name;
}

TEST(HttpRedirect, NextRequestKeepsCredentialsOnlyOnTheSameOrigin) {
  HttpRequestSpec post{"POST",
                       "https://api.example/v1/x",
                       {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"X-Trace", "1"}},
                       std::string("{}")};
  struct Case {
    uint32_t status;
    const char* location;
    const char* url;  // nullptr: not followed
    const char* method;
    bool body;
    bool authorization;
    bool content_type;
  } cases[] = {
      {307, "/v2/x", "https://api.example/v2/x", "POST", true, true, true},
      {308, "https://API.example:443/v2", "https://API.example:443/v2", "POST", true, true, true},
      {307, "https://files.example/blob", "https://files.example/blob", "POST", true, false, true},
      {307, "https://api.example:8443/x", "https://api.example:8443/x", "POST", true, false, true},
      {303, "/done", "https://api.example/done", "GET", false, true, false},
      {302, "/moved", "https://api.example/moved", "GET", false, true, false},
      {301, "//cdn.example/m", "https://cdn.example/m", "GET", false, false, false},
      {307, "http://api.example/v1/x", nullptr, "", false, false, false},  // no step down to http
      {307, "ftp://api.example/", nullptr, "", false, false, false},
      {304, "/x", nullptr, "", false, false, false},
      {200, "/x", nullptr, "", false, false, false},
      {302, "", nullptr, "", false, false, false},
  };
  for (const auto& c : cases) {
    auto next = next_redirect_request(post, c.status, c.location);
    if (!c.url) {
      EXPECT_FALSE(next) << c.status << " " << c.location;
      continue;
    }
    ASSERT_TRUE(next) << c.status << " " << c.location;
    EXPECT_EQ(next->url, c.url);
    EXPECT_EQ(next->method, c.method) << c.location;
    EXPECT_EQ(next->body.has_value(), c.body) << c.location;
    auto has = [&](const char* name) {
      for (const auto& h : next->headers)
        if (h.first == name) return true;
      return false;
    };
    EXPECT_EQ(has("Authorization"), c.authorization) << c.location;
    EXPECT_EQ(has("Content-Type"), c.content_type) << c.location;
    EXPECT_TRUE(has("X-Trace")) << c.location;
  }
  // A GET that is moved keeps its method.
  HttpRequestSpec get{"GET", "http://h/a", {}, std::nullopt};
  auto moved = next_redirect_request(get, 301, "/b");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->method, "GET");
  EXPECT_EQ(moved->url, "http://h/b");
}

TEST(HttpRedirect, TheCheckSeesEachAbsoluteTargetAndMayRefuseIt) {
  HttpRequestSpec get{"GET", "http://pics.example/a/cover.png", {}, std::nullopt};
  // The check refuses one host; it must see targets whole, whatever form the
  // Location took, or a relative or scheme-relative one would slip past.
  std::vector<std::string> asked;
  RedirectCheck not_router = [&](std::string_view url) {
    asked.emplace_back(url);
    return url.find("//192.168.1.1") == std::string_view::npos;
  };
  struct Case {
    const char* location;
    const char* target;  // what the check is asked
    bool followed;
  } cases[] = {
      {"http://192.168.1.1/admin", "http://192.168.1.1/admin", false},
      {"//192.168.1.1/admin", "http://192.168.1.1/admin", false},
      {"http://cdn.example/b.png", "http://cdn.example/b.png", true},
      {"../b.png", "http://pics.example/b.png", true},
  };
  for (const auto& c : cases) {
    asked.clear();
    auto next = next_redirect_request(get, 302, c.location, not_router);
    EXPECT_EQ(asked, std::vector<std::string>{c.target}) << c.location;
    EXPECT_EQ(next.has_value(), c.followed) << c.location;
    if (next) {
      EXPECT_EQ(next->url, c.target);
    }
    // Without a check every one of them is followed.
    EXPECT_TRUE(next_redirect_request(get, 302, c.location)) << c.location;
  }
}

// Reads scripted pieces: a size gives that many bytes, -1 a failed read.
struct Script {
  std::deque<long long> pieces;
  size_t probes = 0;
  std::optional<size_t> operator()(char* buffer, size_t size) {
    ++probes;
    if (pieces.empty()) return 0;
    long long n = pieces.front();
    if (n < 0) return std::nullopt;
    size_t take = std::min(static_cast<size_t>(n), size);
    if (take == static_cast<size_t>(n))
      pieces.pop_front();
    else
      pieces.front() -= static_cast<long long>(take);
    for (size_t i = 0; i < take; ++i) buffer[i] = 'x';
    return take;
  }
};

TEST(HttpBody, CapAndIncompleteFlag) {
  struct Case {
    const char* name;
    long long total;  // sent in full pieces (with a failure at the end when fail)
    bool fail;
    std::optional<uint64_t> announced;
    size_t body;
    bool incomplete;
  } cases[] = {
      {"small", 10, false, std::nullopt, 10, false},
      {"announced and whole", 10, false, 10, 10, false},
      {"shorter than announced", 10, false, 1000, 10, true},
      {"empty", 0, false, std::nullopt, 0, false},
      {"read fails midway", 70000, true, std::nullopt, 70000, true},
      {"exactly the cap", static_cast<long long>(kHttpBodyCap), false, std::nullopt, kHttpBodyCap, false},
      {"one byte past the cap", static_cast<long long>(kHttpBodyCap) + 1, false, std::nullopt, kHttpBodyCap + 1, false},
      {"20 MiB", 20LL << 20, false, 20ULL << 20, kHttpBodyCap + kHttpReadPiece, true},
  };
  for (const auto& c : cases) {
    Script script;
    for (long long left = c.total; left > 0; left -= static_cast<long long>(kHttpReadPiece))
      script.pieces.push_back(std::min<long long>(left, kHttpReadPiece));
    if (c.fail) script.pieces.push_back(-1);
    BodyRead read = read_http_body(std::ref(script), c.announced);
    EXPECT_EQ(read.body.size(), c.body) << c.name;
    EXPECT_EQ(read.incomplete, c.incomplete) << c.name;
  }
}

TEST(HttpBody, FailedProbeAfterTheCapCountsAsCut) {
  Script script;
  for (size_t left = kHttpBodyCap + 1; left > 0; left -= std::min(left, kHttpReadPiece))
    script.pieces.push_back(static_cast<long long>(std::min(left, kHttpReadPiece)));
  script.pieces.push_back(-1);
  BodyRead read = read_http_body(std::ref(script), std::nullopt);
  EXPECT_TRUE(read.incomplete);
}

}  // namespace
}  // namespace velka
