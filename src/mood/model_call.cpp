#include "mood/model_call.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "base/utf.h"
#include "chat/chat_keys.h"
#include "chat/chat_worker.h"
#include "json/json.h"
#include "net/url.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr size_t kErrorMessageChars = 120;
constexpr std::string_view kModelErrorOpening = "The model answered with an error (";
constexpr std::string_view kModelErrorQuote = ": ";

std::string first_chars(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

const std::string* string_at(const json::Value* v) { return v && v->is_string() ? &v->as_string() : nullptr; }

const json::Value* member(const json::Value* v, std::string_view key) {
  return v && v->is_object() ? v->find(key) : nullptr;
}

// Whether a service's message is words a user can read: not a page of
// markup, a row of filler, or bytes that are no text. Letters are ASCII
// ones and every other script's characters alike (a Chinese message has no
// spaces to count words by).
bool worth_reading(std::string_view message) {
  message = ucd::trim_white_space(message);
  if (message.empty() || message.front() == '<') return false;
  const std::string lower = ucd::to_lower(message);
  if (lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos) return false;
  std::unordered_map<char32_t, size_t> seen;
  size_t marks = 0, letters = 0, most = 0;
  for (size_t pos = 0; pos < message.size();) {
    const char32_t c = next_code_point(message, pos);
    if (ucd::is_white_space(c)) continue;
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false;
    ++marks;
    const char32_t folded = c < 0x80 ? (c | 0x20) : c;
    if (c >= 0x80 || (folded >= 'a' && folded <= 'z')) {
      ++letters;
      most = std::max(most, ++seen[folded]);
    }
  }
  // Letters a third of it at least, and no one letter half of them.
  return letters >= 2 && letters * 3 >= marks && most * 2 <= letters;
}

// The standard words of the statuses a chat service or a gateway answers
// with; empty for another.
std::string_view status_words(uint32_t status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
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
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v);
  return "velka-mood-" + digits;
}

Checked<std::string, std::string> read_mood_chat_reply(const HttpResponse& response) {
  auto parsed = json::parse(response.body);
  const json::Value body = parsed ? std::move(*parsed) : json::Value();
  if (response.status == 200) {
    const json::Value* choices = member(&body, "choices");
    if (!choices || !choices->is_array() || choices->as_array().empty()) return std::string();
    const std::string* content = string_at(member(member(&choices->as_array()[0], "message"), "content"));
    return content ? *content : std::string();
  }
  const std::string* message = string_at(member(member(&body, "error"), "message"));
  if (!message) message = string_at(member(&body, "message"));
  std::string text = std::string(kModelErrorOpening) + std::to_string(response.status);
  if (message && worth_reading(*message)) {
    text += ")" + std::string(kModelErrorQuote) + first_chars(ucd::trim_white_space(*message), kErrorMessageChars);
  } else {
    // Nothing the service said is worth showing: the status in words.
    if (const std::string_view words = status_words(response.status); !words.empty()) text += " " + std::string(words);
    text += ")";
  }
  return std::unexpected(std::move(text));
}

std::optional<size_t> mood_error_quote_start(std::string_view failure) {
  if (!failure.starts_with(kModelErrorOpening)) return std::nullopt;
  const size_t close = failure.find(')', kModelErrorOpening.size());
  if (close == std::string_view::npos || failure.substr(close + 1, kModelErrorQuote.size()) != kModelErrorQuote)
    return std::nullopt;
  return close + 1 + kModelErrorQuote.size();
}

Checked<std::string, std::string> mood_chat_completion(const MoodChatServices& services,
                                                             std::string_view endpoint, std::string_view model,
                                                             std::string_view system, std::string_view user) {
  auto key = services.find_key();
  if (!key) return std::unexpected("No OpenCode Go key is set up.");
  if (!may_carry_secret(endpoint)) return std::unexpected(std::string(kChatEndpointNotSecure));
  const std::vector<HttpHeader> headers = {
      {"Content-Type", "application/json"},
      {"Authorization", "Bearer " + *key},
      {"x-opencode-session", mood_session_header(services.unix_nanos())},
  };
  auto response = services.http("POST", endpoint, headers, mood_chat_body(model, system, user), kMoodChatTimeoutMs);
  if (!response) return std::unexpected("The model couldn't be reached.");
  // An error that quotes the request must not show the key.
  const SecretHider hider(request_secrets(headers));
  if (response->status != 200) response->body = hider.hidden(response->body);
  auto reply = read_mood_chat_reply(*response);
  if (!reply) return std::unexpected(hider.hidden(reply.error()));
  return reply;
}

MoodChatServices real_mood_chat_services() {
  return {
      find_opencode_go_key,
      [](std::string_view method, std::string_view url, const std::vector<HttpHeader>& headers,
         const std::optional<std::string>& body,
         uint32_t timeout) { return http_request(method, url, headers, body, timeout); },
      [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
      },
  };
}

}  // namespace velka
