// chat_probe stream: reads one reply body from standard input, feeds it to
// the assembler whole, byte by byte and cut in two at every offset, and
// prints what it assembled as JSON; exits 1 when two feedings disagree.
// chat_probe body: reads {"system", "model", "context": [[q, a]...],
// "tools": bool, "calls": [[id, name, arguments]...], "answer",
// "reasoning", "tool_messages": [...]} and prints the request body.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "chat/chat_request.h"
#include "chat/chat_stream.h"
#include "json/json.h"

using namespace velka;

namespace {

struct Assembled {
  std::string content_pieces;  // the pieces joined, as the island sees them
  std::string reasoning_pieces;
  std::string answer, reasoning;
  std::vector<ChatToolCall> calls;
  bool operator==(const Assembled&) const = default;
};

template <typename Split>
Assembled assemble(std::string_view bytes, Split split) {
  Assembled out;
  ChatStreamAssembler a;
  auto sink = [&](const ChatStreamPiece& p) {
    (p.kind == ChatStreamPiece::Content ? out.content_pieces : out.reasoning_pieces).append(p.text);
  };
  split(bytes, [&](std::string_view piece) { a.feed(piece, sink); });
  out.answer = a.answer();
  out.reasoning = a.reasoning();
  out.calls = a.tool_calls();
  return out;
}

int stream_mode() {
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto whole = assemble(bytes, [](std::string_view b, auto feed) { feed(b); });
  if (whole.content_pieces != whole.answer || whole.reasoning_pieces != whole.reasoning) {
    std::cerr << "chat_probe: the pieces do not add up to the text\n";
    return 1;
  }
  // Byte by byte, keeping the state after every prefix.
  auto ignore = [](const ChatStreamPiece&) {};
  std::vector<ChatStreamAssembler> after{ChatStreamAssembler{}};
  after.reserve(bytes.size() + 1);
  for (char c : bytes) {
    after.push_back(after.back());
    after.back().feed(std::string_view(&c, 1), ignore);
  }
  ChatStreamAssembler one;
  one.feed(bytes, ignore);
  if (!(one == after.back())) {
    std::cerr << "chat_probe: feeding byte by byte gives another result\n";
    return 1;
  }
  // A cut at k: what was read up to k, then the rest of that line in one
  // piece, must leave the state that reading it byte by byte left. Past the
  // line the two read alike.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    size_t end = bytes.find('\n', cut);
    end = end == std::string::npos ? bytes.size() : end + 1;
    ChatStreamAssembler a = after[cut];
    a.feed(std::string_view(bytes).substr(cut, end - cut), ignore);
    if (!(a == after[end])) {
      std::cerr << "chat_probe: a cut at " << cut << " gives another result\n";
      return 1;
    }
  }
  json::Array calls;
  for (const auto& c : whole.calls)
    calls.push_back(json::Object{{"arguments", c.arguments}, {"id", c.id}, {"name", c.name}});
  json::Value result = json::Object{{"content", whole.answer}, {"reasoning", whole.reasoning},
                                    {"tool_calls", std::move(calls)}};
  std::cout << json::write(result, {.sort_keys = true}) << "\n";
  return 0;
}

std::string text_of(const json::Value* v) { return v && v->is_string() ? v->as_string() : std::string(); }

int body_mode() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto spec = json::parse(input);
  if (!spec || !spec->is_object()) return 2;
  std::vector<ChatExchange> context;
  if (const json::Value* c = spec->find("context"))
    for (const auto& pair : c->as_array())
      context.push_back({pair.as_array()[0].as_string(), pair.as_array()[1].as_string()});
  json::Array messages = chat_conversation(text_of(spec->find("system")), context);
  if (const json::Value* c = spec->find("calls"); c && !c->as_array().empty()) {
    std::vector<ChatToolCall> calls;
    for (const auto& call : c->as_array())
      calls.push_back({call.as_array()[0].as_string(), call.as_array()[1].as_string(),
                       call.as_array()[2].as_string()});
    messages.push_back(assistant_tool_calls_message(text_of(spec->find("answer")),
                                                    text_of(spec->find("reasoning")), calls));
  }
  const json::Value* tools = spec->find("tools");
  std::cout << chat_request_body(text_of(spec->find("model")), messages, tools && tools->as_bool()) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "stream") return stream_mode();
  if (mode == "body") return body_mode();
  std::cerr << "usage: chat_probe stream|body < input\n";
  return 2;
}
