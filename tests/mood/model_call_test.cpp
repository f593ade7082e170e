#include "mood/model_call.h"

#include <gtest/gtest.h>

#include "chat/chat_keys.h"
#include "chat/chat_worker.h"
#include "chat/model_error.h"
#include "support/echoed_secrets.h"
#include "support/secret_endpoints.h"

namespace velka {
namespace {

// One recorded request. It owns copies of the text, because the callback receives the method and
// URL as views that need not outlive the call.
struct Sent {
  std::string method, url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  uint32_t timeout = 0;
};

// The HTTP callback keeps a reference to sent, so the vector must outlive the returned services;
// the key and the answer are captured by value. An empty answer stands for a service that gave no
// response.
MoodChatServices services(std::optional<std::string> key, std::optional<HttpResponse> answer, std::vector<Sent>& sent) {
  return {[key] { return key; },
          [answer, &sent](std::string_view method, std::string_view url, const std::vector<HttpHeader>& headers,
                          const std::optional<std::string>& body, uint32_t timeout) {
            sent.push_back({std::string(method), std::string(url), headers, body, timeout});
            return answer;
          },
          [] { return int64_t{0x18f2a3b4c5d6e7f8}; }};
}

// The body is compared as exact text, which pins the alphabetical order of the keys, the lack of
// spaces, the escaped newline and the curly quotes sent as plain UTF-8.
TEST(MoodChat, SendsOneCompactRequestWithTheKey) {
  std::vector<Sent> sent;
  auto answer = mood_chat_completion(
      services("k1", HttpResponse{200, R"({"choices":[{"message":{"content":"hi \"there\""}}]})", {}, {}}, sent),
      "https://chat.example/v1/chat/completions", "m", "sys\n“x”", "usr");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "hi \"there\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].timeout, 90000u);
  EXPECT_EQ(sent[0].body,
            "{\"messages\":[{\"content\":\"sys\\n“x”\",\"role\":\"system\"},{\"content\":\"usr\",\"role\":\"user\"}],"
            "\"model\":\"m\",\"stream\":false}");
  // Vector equality also checks the order of the headers and that there are no others. The session
  // header ends in the callback's number written in hex.
  EXPECT_EQ(sent[0].headers, (std::vector<HttpHeader>{{"Content-Type", "application/json"},
                                                      {"Authorization", "Bearer k1"},
                                                      {"x-opencode-session", "velka-mood-18f2a3b4c5d6e7f8"}}));
  // A negative number counts as zero and doesn't wrap to a huge hex value.
  EXPECT_EQ(mood_session_header(-5), "velka-mood-0");
}

// A 200 without readable content is a success with an empty string, even when the body is no JSON.
// Other statuses give an error, with the service's words taken from error.message or, when error
// is no object, from the top-level message: the 429 row shows "too many", not "slow down". A
// message that is a number adds nothing.
TEST(MoodChat, ReplyTable) {
  struct Case {
    uint32_t status;
    std::string body;
    std::expected<std::string, std::string> result;
  } cases[] = {
      {200, R"({"choices":[{"message":{"content":null}}]})", ""},
      {200, "<html>hello</html>", ""},
      {200, R"({"choices":[]})", ""},
      {200, R"({"choices":{"message":{"content":"x"}}})", ""},
      {500, "plain text", std::unexpected("The model answered with an error (500)")},
      {401, R"({"error":{"message":"bad key"}})", std::unexpected("The model answered with an error (401): bad key")},
      {429, R"({"error":"slow down","message":"too many"})",
       std::unexpected("The model answered with an error (429): too many")},
      {400, R"({"error":{"message":7}})", std::unexpected("The model answered with an error (400)")},
  };
  for (const Case& c : cases) EXPECT_EQ(read_mood_chat_reply({c.status, c.body, {}, {}}), c.result) << c.body;
}

// An error shows what the service said when that reads as words, cut at
// 120 characters; a page of markup, a row of filler, bytes that are no
// text or nothing at all add nothing after the status, and then no
// part of the sentence is the service's to shorten.
TEST(MoodChat, AnErrorShowsTheServicesWordsOnlyWhenTheyRead) {
  // This text and the next run past 120 characters, so their rows also test the cut. They are
  // pasted into JSON as they stand and so must hold no quotes or backslashes.
  const std::string rate =
      "Rate limit reached for claude-haiku-5-5 in organization org-7Qx2 on requests per min (RPM): Limit 50, Used 50, "
      "Requested 1. Please try again in 1.2s.";
  const std::string key =
      "Incorrect API key provided: sk-proj-****************************a1Zq. You can find your API key at "
      "https://platform.example.com/account/api-keys.";
  const std::string nginx =
      "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>"
      "\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
  // The sentence is what the user sees in full; a row whose body has nothing worth quoting ends at
  // the closing bracket of the status.
  struct Case {
    const char* what;
    uint32_t status;
    std::string body;
    std::string sentence;
  } cases[] = {
      {"a rate limit", 429,
       R"({"error":{"message":")" + rate + R"(","type":"requests","param":null,"code":"rate_limit_exceeded"}})",
       "The model answered with an error (429): " + rate.substr(0, 120)},
      {"a refused key", 401,
       R"({"error":{"message":")" + key + R"(","type":"invalid_request_error","code":"invalid_api_key"}})",
       "The model answered with an error (401): " + key.substr(0, 120)},
      {"words around white space", 404, R"({"error":{"message":"  The model `mood-x` does not exist.\n"}})",
       "The model answered with an error (404): The model `mood-x` does not exist."},
      {"another script's words", 429,
       R"({"error":{"message":"\u8bf7\u6c42\u8fc7\u4e8e\u9891\u7e41\uff0c\u8bf7\u7a0d\u540e\u518d\u8bd5\u3002"}})",
       "The model answered with an error (429): "
       "\u8bf7\u6c42\u8fc7\u4e8e\u9891\u7e41\uff0c\u8bf7\u7a0d\u540e\u518d\u8bd5\u3002"},
      {"a gateway's page", 502, nginx, "The model answered with an error (502)"},
      {"a page as the message", 504,
       R"({"error":{"message":"<!DOCTYPE html><html lang=\"en\"><head><title>Gateway time-out</title></head><body>Timed out</body></html>"}})",
       "The model answered with an error (504)"},
      {"a page after a word", 502, R"({"message":"upstream: <HTML><BODY>Bad Gateway</BODY></HTML>"})",
       "The model answered with an error (502)"},
      {"a row of filler", 500, "{\"message\":\"" + std::string(300, 'x') + "\"}",
       "The model answered with an error (500)"},
      {"filler in words' clothing", 500, R"({"message":"xxxx xxxx xxxx xxxx ok"})",
       "The model answered with an error (500)"},
      {"signs only", 400, R"({"error":{"message":"{}[]--==##//1234"}})",
       "The model answered with an error (400)"},
      {"control bytes", 500, R"({"message":"\u0000\u0001\u0002\u0003ab"})",
       "The model answered with an error (500)"},
      {"a blank message", 503, R"({"error":{"message":" \n\t "}})",
       "The model answered with an error (503)"},
      {"an empty body", 503, "", "The model answered with an error (503)"},
      {"a status of no standard", 529, "", "The model answered with an error (529)"},
  };
  for (const Case& c : cases) {
    const auto reply = read_mood_chat_reply({c.status, c.body, {}, {}});
    // Has to stop the test here, because error() may be called only when there is no value.
    ASSERT_FALSE(reply) << c.what;
    EXPECT_EQ(reply.error(), c.sentence) << c.what;
    // The quote start is the offset of the service's first character, just after "): ". Sentences
    // without a quote must give no offset, so that a caller can't mistake the fixed wording for
    // the service's.
    const std::optional<size_t> quote = model_error_quote_start(reply.error());
    EXPECT_EQ(quote.has_value(), c.sentence.find("): ") != std::string::npos) << c.what;
    if (quote) {
      EXPECT_EQ(reply.error().substr(0, *quote),
                "The model answered with an error (" + std::to_string(c.status) + "): ")
          << c.what;
    }
  }
}

// An error that quotes the request shows no key, not even the part of one
// that the message's cut would leave.
TEST(MoodChat, AnErrorThatQuotesTheKeyShowsNone) {
  const std::string key = "sk-mood-" + std::string(20, 'k');
  // The text stops after "this key i", so the key follows a letter directly and must be found
  // without a word boundary. Cutting at 120 first would leave ten characters of the key on show;
  // hiding it first gives 110 + 8 = 118 characters, which fit whole.
  std::string words;  // 110 characters of them, so that the cut falls inside the key
  while (words.size() < 110) words += "this key is refused ";
  words.resize(110);
  struct Case {
    std::string message;
    std::string shown;
  } cases[] = {
      {"Bearer " + key + " is not allowed", "[hidden] is not allowed"},
      {"the key " + key + " is not allowed", "the key [hidden] is not allowed"},
      {words + key, words + "[hidden]"},
  };
  for (const Case& c : cases) {
    std::vector<Sent> sent;
    auto answer = mood_chat_completion(
        services(key, HttpResponse{401, R"({"error":{"message":")" + c.message + R"("}})", {}, {}}, sent),
        "https://chat.example/v1/chat/completions", "m", "s", "u");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "The model answered with an error (401): " + c.shown) << c.message;
  }
  std::vector<Sent> sent;
  auto escaped = mood_chat_completion(
      services(key, HttpResponse{403, R"({"message":"sk-mood-\u006b)" + std::string(19, 'k') + R"("})", {}, {}}, sent),
      "https://chat.example/v1/chat/completions", "m", "s", "u");
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error(), "The model answered with an error (403): [hidden]");
}

TEST(MoodChat, AnEchoedKeyIsHiddenInEverySpellingAServiceUses) {
  // Each shared row gives a body that echoes the key in one spelling and the text that may remain
  // of it.
  for (const test::EchoedSecret& e : test::kEchoedSecrets) {
    std::vector<Sent> sent;
    auto answer = mood_chat_completion(
        services(std::string(test::kEchoedKey), HttpResponse{401, test::echoed_error_body(e), {}, {}}, sent),
        "https://chat.example/v1/chat/completions", "m", "s", "u");
    ASSERT_FALSE(answer) << e.what;
    // With nothing left to quote, or markup, nothing after the status.
    const bool quoted = e.shown && e.shown[0] != '<';
    EXPECT_EQ(answer.error(), std::string("The model answered with an error (401") +
                                  (quoted ? std::string("): ") + e.shown : std::string(")")))
        << e.what;
  }
}

// The first call has a 200 answer ready, so its error can come only from the absent key. The
// second has a key but gets no response at all, which reads differently from an error status.
TEST(MoodChat, KeyAndEndpointRules) {
  std::vector<Sent> sent;
  EXPECT_EQ(mood_chat_completion(services(std::nullopt, HttpResponse{200, "", {}, {}}, sent), "https://x/", "m", "s",
                                 "u"),
            std::unexpected(std::string("No OpenCode Go key is set up.")));
  EXPECT_EQ(mood_chat_completion(services("k", std::nullopt, sent), "https://x/", "m", "s", "u"),
            std::unexpected(std::string("The model couldn't be reached.")));
}

// The key goes over https or to this computer, never in the clear to the
// private network; a refusal says so as quick chat does.
TEST(MoodChat, TheKeyGoesOnlyOverHttpsOrToThisComputer) {
  const HttpResponse ok{200, R"({"choices":[{"message":{"content":"x"}}]})", {}, {}};
  for (const auto& c : test::kSecretEndpoints) {
    std::vector<Sent> sent;
    auto answer = mood_chat_completion(services("k", ok, sent), c.url, "m", "s", "u");
    // Counting the requests proves that a refused endpoint is never contacted; the error alone
    // would not show whether the key had already gone out.
    EXPECT_EQ(sent.size(), c.carries ? 1u : 0u) << c.url;
    if (c.carries) {
      EXPECT_EQ(answer, "x") << c.url;
    } else {
      EXPECT_EQ(answer, std::unexpected(std::string(kChatEndpointNotSecure))) << c.url;
    }
  }
}

// Only the "opencode-go" entry counts, and only when its key is a string. A similar entry name, a
// number as the key or text that is no JSON gives no key.
TEST(MoodChat, KeyFromTheOpencodeAuthFile) {
  EXPECT_EQ(opencode_key_from_auth_json(R"({"opencode-go":{"type":"api","key":"sk-1"},"other":{"key":"no"}})"), "sk-1");
  EXPECT_FALSE(opencode_key_from_auth_json(R"({"opencode-go":{"key":5}})"));
  EXPECT_FALSE(opencode_key_from_auth_json(R"({"opencode":{"key":"x"}})"));
  EXPECT_FALSE(opencode_key_from_auth_json("not json"));
}

}  // namespace
}  // namespace velka
