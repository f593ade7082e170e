/*
 * Turns a tool call from the model into a web search and a tool message. answer_tool_call takes
 * the query out of the call's JSON arguments and gives it to search_web, which writes the request
 * body, hands it to a SearchSend and has search_digest flatten the reply into lines of text. A
 * search that fails comes back as an ordinary sentence, so the caller gets a tool message either
 * way.
 */
#include "chat/web_search.h"

#include "net/url.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Both the number of results asked for and the cap on those listed, so the two change together.
constexpr size_t kOrganicShown = 6;

// An empty string stands for a null object, a missing or non-string member and mere white space
// alike, so callers test only for empty.
std::string field(const json::Value* object, std::string_view key) {
  if (!object || !object->is_object()) return {};
  const json::Value* v = object->find(key);
  if (!v || !v->is_string()) return {};
  return std::string(ucd::trim_white_space(v->as_string()));
}

}  // namespace

SearchSend search_service(std::string url, HttpSend http) {
  return [url = std::move(url), http = std::move(http)](const std::string& body,
                                                        const std::string& key) -> std::optional<HttpResponse> {
    // Checked on each send, before the key enters a header; search_web reports the refusal as a
    // service that couldn't be reached.
    if (!may_carry_secret(url)) return std::nullopt;
    return http("POST", url, {{"X-API-KEY", key}, {"Content-Type", "application/json"}}, body, 4000);
  };
}

std::optional<std::string> search_digest(std::string_view body) {
  auto root = json::parse(body, {.max_depth = 64, .duplicates = json::Duplicates::LastWins});
  if (!root) return std::nullopt;
  std::string digest;
  if (const json::Value* box = root->find("answerBox"); box && box->is_object()) {
    std::string answer = field(box, "answer");
    if (answer.empty()) answer = field(box, "snippet");
    if (!answer.empty()) digest += "Answer box: " + answer + "\n";
  }
  if (const json::Value* graph = root->find("knowledgeGraph"); graph && graph->is_object()) {
    std::string title = field(graph, "title");
    // A graph without a title is dropped whole, even when it has a description.
    if (!title.empty()) digest += "About " + title + ": " + field(graph, "description") + "\n";
  }
  if (const json::Value* organic = root->find("organic"); organic && organic->is_array()) {
    const json::Array& results = organic->as_array();
    for (size_t i = 0; i < results.size() && i < kOrganicShown; ++i) {
      const json::Value& r = results[i];
      std::string date = field(&r, "date");
      // A first result titled T with date D starts "1. T (D)", then come its link and its snippet,
      // each on its own line.
      digest += std::to_string(i + 1) + ". " + field(&r, "title") + (date.empty() ? "" : " (" + date + ")") + "\n" +
                field(&r, "link") + "\n" + field(&r, "snippet") + "\n";
    }
  }
  // Valid JSON with nothing to list is a readable answer, unlike the nullopt for a body that
  // doesn't parse.
  return digest.empty() ? std::string("No results.") : digest;
}

std::string search_web(const SearchSend& send, const std::string& key, const std::string& query) {
  json::Writer w;
  w.begin_object();
  w.key("num");
  w.integer(static_cast<int64_t>(kOrganicShown));
  w.key("q");
  w.string(query);
  w.end_object();
  auto response = send(w.take(), key);
  if (!response) return "The search service couldn't be reached.";
  if (response->status != 200) return "The search failed (HTTP " + std::to_string(response->status) + ").";
  // A reply cut short is not parsed at all and counts as unreadable.
  auto digest = response->incomplete ? std::nullopt : search_digest(response->body);
  if (!digest) return "The search service answered with something unreadable.";
  return *digest;
}

json::Value answer_tool_call(const std::optional<std::string>& search_key, uint64_t turn_id, const ChatToolCall& call,
                             const ChatPost& post, const SearchSend& send) {
  std::string query;
  // Arguments that don't parse, or hold no string "query", leave the query empty, which the test
  // below turns down.
  if (auto args = json::parse(call.arguments, {.max_depth = 64, .duplicates = json::Duplicates::LastWins});
      args && args->is_object())
    if (const json::Value* q = args->find("query"); q && q->is_string()) query = q->as_string();
  std::string result;
  if (search_key && call.name == "web_search" && !query.empty()) {
    post(ChatEvent{ChatEvent::Searching, turn_id, query});
    result = search_web(send, *search_key, query);
  } else {
    result = "That tool isn't available.";
  }
  return json::Object{{"content", std::move(result)}, {"role", "tool"}, {"tool_call_id", call.id}};
}

}  // namespace velka
