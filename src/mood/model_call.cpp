/*
 * Makes one chat completion call through the services it is given. mood_chat_completion gets the
 * key, checks the endpoint, sends the request and passes a 200 to read_mood_chat_reply; other
 * statuses become a sentence through hidden_model_error. The first step that fails ends the call
 * with its own sentence.
 */
#include "mood/model_call.h"

#include <chrono>

#include "chat/chat_keys.h"
#include "chat/chat_worker.h"
#include "chat/hidden_failure.h"
#include "chat/model_error.h"
#include "json/json.h"
#include "net/url.h"

namespace velka {

namespace {

// The pointer leads into the parsed tree, so it is good only while that tree lives.
const std::string* string_at(const json::Value* v) { return v && v->is_string() ? &v->as_string() : nullptr; }

// Takes null and gives null, so a path such as message, then content can be chained and checked
// once at the end.
const json::Value* member(const json::Value* v, std::string_view key) {
  return v && v->is_object() ? v->find(key) : nullptr;
}

}  // namespace

std::string mood_chat_body(std::string_view model, std::string_view system, std::string_view user) {
  json::Writer w;
  w.begin_object();
  w.key("messages");
  w.begin_array();
  for (auto [role, content] : {std::pair{"system", system}, std::pair{"user", user}}) {
    w.begin_object();
    w.key("content");
    w.string(content);
    w.key("role");
    w.string(role);
    w.end_object();
  }
  w.end_array();
  w.key("model");
  w.string(model);
  w.key("stream");
  w.boolean(false);
  w.end_object();
  return w.take();
}

std::string mood_session_header(int64_t unix_nanos) {
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t v = unix_nanos > 0 ? static_cast<uint64_t>(unix_nanos) : 0;
  // Digits come out lowest first and are put in front: 26 gives "a", then "1a". The loop runs at
  // least once, so 0 gives "0" and not an empty text.
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v);
  return "velka-mood-" + digits;
}

Checked<std::string, std::string> read_mood_chat_reply(const HttpResponse& response) {
  auto parsed = json::parse(response.body);
  // A body that does not parse is replaced by a default value, so a bad status still gets its
  // sentence. A 200 with such a body, or without choices, counts as an empty answer and not as an
  // error.
  const json::Value body = parsed ? std::move(*parsed) : json::Value();
  if (response.status == 200) {
    const json::Value* choices = member(&body, "choices");
    if (!choices || !choices->is_array() || choices->as_array().empty()) return std::string();
    const std::string* content = string_at(member(member(&choices->as_array()[0], "message"), "content"));
    return content ? *content : std::string();
  }
  // mood_chat_completion passes only a 200 on to here, so this serves callers that hand in a reply
  // directly.
  return std::unexpected(model_error_sentence(response.status, body));
}

Checked<std::string, std::string> mood_chat_completion(const MoodChatServices& services,
                                                             std::string_view endpoint, std::string_view model,
                                                             std::string_view system, std::string_view user) {
  auto key = services.find_key();
  if (!key) return std::unexpected("No OpenCode Go key is set up.");
  // This has to come before the request, because the Authorization header carries the key to
  // whatever endpoint was given.
  if (!may_carry_secret(endpoint)) return std::unexpected(std::string(kChatEndpointNotSecure));
  const std::vector<HttpHeader> headers = {
      {"Content-Type", "application/json"},
      {"Authorization", "Bearer " + *key},
      {"x-opencode-session", mood_session_header(services.unix_nanos())},
  };
  auto response = services.http("POST", endpoint, headers, mood_chat_body(model, system, user), kMoodChatTimeoutMs);
  if (!response) return std::unexpected("The model couldn't be reached.");
  // An error that quotes the request must not show the key.
  if (response->status != 200) return std::unexpected(hidden_model_error(headers, response->status, response->body));
  return read_mood_chat_reply(*response);
}

MoodChatServices real_mood_chat_services() {
  return {
      find_opencode_go_key,
      [](std::string_view method, std::string_view url, const std::vector<HttpHeader>& headers,
         const std::optional<std::string>& body,
         uint32_t timeout) { return http_request(method, url, headers, body, timeout); },
      [] {
        // The tick of system_clock differs between standard libraries, so the count is converted
        // to the nanoseconds that mood_session_header takes.
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
      },
  };
}

}  // namespace velka
