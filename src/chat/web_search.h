#pragma once
// The model's one tool: a web search through the search service, answered
// as a short plain-text digest of its JSON reply.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat_reply.h"
#include "chat/chat_stream.h"
#include "json/json.h"
#include "net/http.h"

namespace velka {

inline constexpr std::string_view kDefaultSearchEndpoint = "https://google.serper.dev/search";

// Sends one search body with the key; the response, or nothing when the
// request did not complete.
using SearchSend = std::function<std::optional<HttpResponse>(const std::string& body, const std::string& key)>;

// The service at `url`: a POST with X-API-KEY, 4,000 ms to answer, through
// `http` (the real client unless a test stands in). The key goes only where
// may_carry_secret lets it.
SearchSend search_service(std::string url, HttpSend http = http_request);

// The tool result for one query: the digest, or a sentence saying what went
// wrong (a failed search is the model's news, not the turn's error).
std::string search_web(const SearchSend& send, const std::string& key, const std::string& query);

// The digest of a 200 reply: the answer box, the knowledge graph and the
// first six organic results; nothing when the body is not JSON.
std::optional<std::string> search_digest(std::string_view body);

// The tool message that answers one call; posts Searching when it searches.
json::Value answer_tool_call(const std::optional<std::string>& search_key, uint64_t turn_id, const ChatToolCall& call,
                             const ChatPost& post, const SearchSend& send);

}  // namespace velka
