#pragma once
// What one quick-chat round sends: the system message, the conversation,
// the web-search tool's declaration and the request body. Every object is
// written with its keys in byte order and the body is compact, so the same
// values always give the same bytes.

#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "chat/chat_stream.h"
#include "chat/chat_types.h"
#include "json/json.h"

namespace velka {

// The system message: the assistant's brief, today's local date, and the
// search policy when a search key exists.
std::string chat_system_prompt(const CivilTime& today, bool can_search);

// The system message, then for every exchange its question and, when it has
// one, its answer.
json::Array chat_conversation(std::string_view system_prompt, const std::vector<ChatExchange>& context);

// The one function tool offered to the model.
json::Value web_search_tool_declaration();

// {"messages":...,"model":...,"stream":true[,"tools":[...]]}
std::string chat_request_body(std::string_view model, const json::Array& messages, bool offer_tools);

// The assistant message that records a round's tool calls in the
// conversation; the reasoning only when there was some.
json::Value assistant_tool_calls_message(std::string_view answer, std::string_view reasoning,
                                         const std::vector<ChatToolCall>& calls);

// The path of the model list beside a chat-completions path: what precedes
// the first "/chat/", then "/models" ("/models" without one).
std::string models_url_for_endpoint(std::string_view endpoint_path);

// The sentence for a reply other than 200: its "error"."message", else its
// "message", else "OpenCode Go answered {status}.". The body is cut at the
// cap first and read with invalid UTF-8 replaced.
inline constexpr size_t kChatErrorBodyCap = 65'536;
std::string chat_error_text(uint32_t status, std::string_view body);

}  // namespace velka
