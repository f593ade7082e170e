/*
 * Checks a web search from the reply body up to the message that answers a tool call. A JSON reply
 * becomes a plain-text digest, search_web sends the query and turns a failed reply into a
 * sentence, and answer_tool_call wraps the outcome for the conversation. No network is used:
 * lambdas stand in for the sender, record what they were given and return a fixed reply.
 */
#include "chat/web_search.h"

#include <gtest/gtest.h>

#include "support/secret_endpoints.h"

namespace velka {
namespace {

TEST(WebSearch, Digest) {
  struct Case {
    const char* name;
    const char* body;
    const char* digest;
  };
  // Text is trimmed, and what is blank after that counts as missing, so an answer of two spaces
  // gives way to the snippet. A value of the wrong type reads as empty: the string "junk" still
  // takes number 2, followed by an empty link and snippet line.
  const Case cases[] = {
      {"answer box falls back to its snippet, knowledge graph without description",
       R"({"answerBox":{"answer":"  ","snippet":" Sunny, 20 °C "},"knowledgeGraph":{"title":"Oslo"}})",
       "Answer box: Sunny, 20 °C\nAbout Oslo: \n"},
      {"organic results, a date only where given, non-objects still numbered",
       R"({"organic":[{"title":"A","link":"https://a","snippet":"sa","date":"2 days ago"},"junk",
                      {"title":" B ","link":"https://b","snippet":5}]})",
       "1. A (2 days ago)\nhttps://a\nsa\n2. \n\n\n3. B\nhttps://b\n\n"},
      {"nothing usable", R"({"searchParameters":{"q":"x"},"organic":[]})", "No results."},
      {"not an object at the root", R"([1,2])", "No results."},
  };
  for (const auto& c : cases) EXPECT_EQ(search_digest(c.body), c.digest) << c.name;
  // Text that is not JSON gives no digest at all, unlike valid JSON without results; search_web
  // needs the difference to report an unreadable answer.
  EXPECT_EQ(search_digest("<html>"), std::nullopt);

  // Eight results go in and six come out, the same number the request asks for as "num", so a
  // longer reply is cut.
  std::string eight = R"({"organic":[)";
  for (int i = 1; i <= 8; ++i) eight += std::string(i > 1 ? "," : "") + R"({"title":"t)" + std::to_string(i) + R"("})";
  eight += "]}";
  std::string digest = *search_digest(eight);
  EXPECT_NE(digest.find("6. t6\n"), std::string::npos);
  EXPECT_EQ(digest.find("7. "), std::string::npos);
}

TEST(WebSearch, Results) {
  std::string sent_body, sent_key;
  auto answering = [&](std::optional<HttpResponse> response) {
    // The response is captured by value because the returned lambda outlives this parameter; the
    // two strings live in the test and are filled by reference.
    return [&, response](const std::string& body, const std::string& key) {
      sent_body = body;
      sent_key = key;
      return response;
    };
  };
  EXPECT_EQ(search_web(answering(HttpResponse{200, R"({"organic":[{"title":"T","link":"L","snippet":"S"}]})", {}, {}}),
                       "k", "Oslo \"weather\""),
            "1. T\nL\nS\n");
  EXPECT_EQ(sent_body, R"({"num":6,"q":"Oslo \"weather\""})");
  EXPECT_EQ(sent_key, "k");
  EXPECT_EQ(search_web(answering(std::nullopt), "k", "q"), "The search service couldn't be reached.");
  EXPECT_EQ(search_web(answering(HttpResponse{403, "{}", {}, {}}), "k", "q"), "The search failed (HTTP 403).");
  EXPECT_EQ(search_web(answering(HttpResponse{200, "<html>", {}, {}}), "k", "q"),
            "The search service answered with something unreadable.");
  // Status 200 is not enough: a body that stops inside its array and is marked incomplete must not
  // pass for a search without results.
  HttpResponse cut{200, R"({"organic":[)", {}, {}};
  cut.incomplete = true;
  EXPECT_EQ(search_web(answering(cut), "k", "q"), "The search service answered with something unreadable.");
}

// The search key goes over https or to this computer only.
TEST(WebSearch, TheKeyGoesOnlyOverHttpsOrToThisComputer) {
  for (const auto& c : test::kSecretEndpoints) {
    std::vector<std::string> sent_to;
    SearchSend send = search_service(c.url, [&](std::string_view, std::string_view url, const std::vector<HttpHeader>&,
                                                const std::optional<std::string>&, uint32_t) {
      sent_to.emplace_back(url);
      return std::optional<HttpResponse>(HttpResponse{200, "{}", {}, {}});
    });
    EXPECT_EQ(send("{}", "serper-key").has_value(), c.carries) << c.url;
    // Checks the calls as well as the result, since a key sent to a refused address would already
    // be out even if the reply were then dropped.
    EXPECT_EQ(sent_to, c.carries ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
}

TEST(WebSearch, ToolCalls) {
  std::vector<ChatEvent> posted;
  ChatPost post = [&](ChatEvent e) { posted.push_back(std::move(e)); };
  int searches = 0;
  SearchSend send = [&](const std::string&, const std::string&) {
    ++searches;
    return std::optional<HttpResponse>(HttpResponse{200, R"({"answerBox":{"answer":"42"}})", {}, {}});
  };
  struct Case {
    const char* name;
    std::optional<std::string> key;
    ChatToolCall call;
    const char* content;
    bool searched;
  };
  const Case cases[] = {
      {"a search", "k", {"c1", "web_search", " {\"query\": \" spaced \"}\n\t"}, "Answer box: 42\n", true},
      {"no key", std::nullopt, {"c2", "web_search", R"({"query":"x"})"}, "That tool isn't available.", false},
      {"another tool", "k", {"c3", "run_code", R"({"query":"x"})"}, "That tool isn't available.", false},
      {"trailing text", "k", {"c4", "web_search", R"({"query":"x"} and more)"}, "That tool isn't available.", false},
      {"not JSON", "k", {"c5", "web_search", "query=x"}, "That tool isn't available.", false},
      {"empty query", "k", {"c6", "web_search", R"({"query":""})"}, "That tool isn't available.", false},
      {"query not a string", "k", {"", "web_search", R"({"query":["x"]})"}, "That tool isn't available.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambdas write to these two across all rows; without the reset, the event and count of
    // the first row would fail the refused calls after it.
    posted.clear();
    searches = 0;
    json::Value message = answer_tool_call(c.key, 77, c.call, post, send);
    // A refused call still gets a tool message under its own id, even when that id is empty, as in
    // the last row.
    EXPECT_EQ(message, json::Value(json::Object{{"content", c.content}, {"role", "tool"}, {"tool_call_id", c.call.id}}));
    EXPECT_EQ(searches, c.searched ? 1 : 0);
    if (c.searched) {
      EXPECT_EQ(posted, (std::vector<ChatEvent>{ChatEvent{ChatEvent::Searching, 77, " spaced "}}));
    } else {
      EXPECT_TRUE(posted.empty());
    }
  }
}

}  // namespace
}  // namespace velka
