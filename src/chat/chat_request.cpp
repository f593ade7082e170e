/*
 * Builds the JSON that a chat round sends and turns a failed reply into one sentence. The system
 * prompt opens the conversation array, to which the caller adds tool-call messages and their
 * answers between rounds; each round then serialises the whole array again. Members are listed by
 * hand in byte order, and a new one must go in its sorted place to keep the bytes as the header
 * promises.
 */
#include "chat/chat_request.h"

#include "base/utf.h"

namespace velka {

namespace {

constexpr std::string_view kBrief =
    "You are Halvoran's quick assistant, living as a small island on the user's Windows desktop. "
    "Answer in English. Lead with the answer, keep it short (a few sentences or one code block), and use plain "
    "Markdown: `code`, fenced code blocks, short lists. No preamble.";

// This only asks the model to hold back. With a search key, stream_chat_reply offers the tool in
// each of its first three rounds, and the prompt keeps this text in the last round too, where no
// tool is offered. The tool's name here must match the one in web_search_tool_declaration.
constexpr std::string_view kSearchPolicy =
    "You can search the web with the web_search tool, but each search costs the user money, so be sparing. "
    "Answer from what you know whenever you can; search only when the answer depends on something recent or live "
    "(news, prices, versions, schedules, scores, weather) or the user asks you to look something up. When you do "
    "search, use a single well-chosen query that covers everything you need: merge related questions into one "
    "query instead of making several calls, and never call the tool more than once in a turn. Search again only "
    "if the results genuinely missed what was asked. Answer from the results and cite the pages you used as "
    "Markdown links.";

// Long enough for any sentence a service means for a person.
constexpr size_t kErrorMessageCap = 600;

json::Value message(std::string_view role, std::string_view content) {
  return json::Object{{"content", content}, {"role", role}};
}

}  // namespace

std::string chat_system_prompt(const CivilTime& today, bool can_search) {
  std::string text(kBrief);
  text += " Today is ";
  // The search policy turns on what is recent, which the model can only judge when it is told the
  // date.
  text += format_time("%A, %B %-d, %Y", today);
  text += ".";
  if (can_search) {
    text += ' ';
    text += kSearchPolicy;
  }
  return text;
}

json::Array chat_conversation(std::string_view system_prompt, const std::vector<ChatExchange>& context) {
  json::Array messages;
  // One system message and at most two for each exchange: six exchanges need no more than 13
  // places.
  messages.reserve(1 + 2 * context.size());
  messages.push_back(message("system", system_prompt));
  for (const ChatExchange& exchange : context) {
    messages.push_back(message("user", exchange.question));
    // The newest exchange has no answer yet, and an earlier turn may have ended without one; an
    // empty assistant message is not sent for them.
    if (!exchange.answer.empty()) messages.push_back(message("assistant", exchange.answer));
  }
  return messages;
}

// Nested from the inside out: the query's schema goes into the parameters, these into the
// function, and the function into the tool. "query" is the only argument and is required.
json::Value web_search_tool_declaration() {
  json::Value query = json::Object{{"description", "What to search for, as you would type it into Google."},
                                   {"type", "string"}};
  json::Value parameters = json::Object{{"properties", json::Object{{"query", std::move(query)}}},
                                        {"required", json::Array{"query"}},
                                        {"type", "object"}};
  json::Value function = json::Object{
      {"description",
       "Search the web (Google). Use it for anything current, recent or time-sensitive, for facts you are not "
       "sure of, and whenever the user asks you to look something up. Returns titles, links and snippets."},
      {"name", "web_search"},
      {"parameters", std::move(parameters)}};
  return json::Object{{"function", std::move(function)}, {"type", "function"}};
}

std::string chat_request_body(std::string_view model, const json::Array& messages, bool offer_tools) {
  json::Writer w;
  w.begin_object();
  w.key("messages");
  w.begin_array();
  for (const json::Value& m : messages) w.value(m, true);
  w.end_array();
  w.key("model");
  w.string(model);
  w.key("stream");
  w.boolean(true);
  // Without tools the key is left out altogether, so the model has nothing to call and the round
  // can end the turn with an answer.
  if (offer_tools) {
    w.key("tools");
    w.begin_array();
    w.value(web_search_tool_declaration(), true);
    w.end_array();
  }
  w.end_object();
  return w.take();
}

// Must follow the messages sent so far and come before the tool answers, since a chat-completions
// service matches each answer to a call by its id. The arguments go back as the string the model
// streamed, neither parsed nor rewritten.
json::Value assistant_tool_calls_message(std::string_view answer, std::string_view reasoning,
                                         const std::vector<ChatToolCall>& calls) {
  json::Array tool_calls;
  for (const ChatToolCall& call : calls)
    tool_calls.push_back(json::Object{
        {"function", json::Object{{"arguments", call.arguments}, {"name", call.name}}},
        {"id", call.id},
        {"type", "function"}});
  json::Object m{{"content", answer}};
  // Added between "content" and "role" because that is its place in byte order.
  if (!reasoning.empty()) m.emplace_back("reasoning_content", reasoning);
  m.emplace_back("role", "assistant");
  m.emplace_back("tool_calls", std::move(tool_calls));
  return m;
}

std::string models_url_for_endpoint(std::string_view endpoint_path) {
  // "/v1/chat/completions" becomes "/v1/models"; the slash before "chat" is not part of the
  // prefix, so none is doubled.
  size_t chat = endpoint_path.find("/chat/");
  if (chat == std::string_view::npos) return "/models";
  return std::string(endpoint_path.substr(0, chat)) + "/models";
}

std::string chat_error_text(uint32_t status, std::string_view body) {
  // The cut may fall inside a character; the decoding below then replaces the broken end instead
  // of failing. A body cut short is seldom complete JSON and so usually ends in the status
  // sentence.
  body = body.substr(0, std::min(body.size(), kChatErrorBodyCap));
  std::string text;
  for (size_t pos = 0; pos < body.size();) append_utf8(text, next_code_point(body, pos));
  if (auto root = json::parse(text, {.max_depth = 32, .duplicates = json::Duplicates::LastWins});
      root && root->is_object()) {
    const json::Value* error = root->find("error");
    const json::Value* m = error && error->is_object() ? error->find("message") : nullptr;
    // Also reached when "error" is a plain string: {"error":"x","message":"y"} shows "y".
    if (!m || !m->is_string()) m = root->find("message");
    if (m && m->is_string()) {
      std::string shown;
      // Cuts at 600 bytes without splitting a character.
      append_capped(shown, m->as_string(), kErrorMessageCap);
      return shown;
    }
  }
  return "OpenCode Go answered " + std::to_string(status) + ".";
}

}  // namespace velka
