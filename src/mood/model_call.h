#pragma once
// One blocking, non-streamed chat completion for the mood worker: a system
// text and a user text in, the model's answer or one user-facing sentence out.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/checked.h"
#include "net/http.h"

namespace velka {

inline constexpr uint32_t kMoodChatTimeoutMs = 90000;

// The request's way out, injectable for tests.
using MoodHttp = HttpSend;

struct MoodChatServices {
  std::function<std::optional<std::string>()> find_key;
  MoodHttp http;
  std::function<int64_t()> unix_nanos;
};
// The key lookup, http_request and the system clock.
MoodChatServices real_mood_chat_services();

// The answer text (may be empty) or the sentence the user sees.
Checked<std::string, std::string> mood_chat_completion(const MoodChatServices& services,
                                                             std::string_view endpoint, std::string_view model,
                                                             std::string_view system, std::string_view user);

// {"messages":[{"content":…,"role":"system"},{"content":…,"role":"user"}],"model":…,"stream":false}
std::string mood_chat_body(std::string_view model, std::string_view system, std::string_view user);
// "velka-mood-" and the nanoseconds in lower-case hex (0 before 1970).
std::string mood_session_header(int64_t unix_nanos);
// What a reply says: the content of a 200, else the error sentence of
// chat/model_error.h.
Checked<std::string, std::string> read_mood_chat_reply(const HttpResponse& response);

}  // namespace velka
