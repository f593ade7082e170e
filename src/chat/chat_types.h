#pragma once
// The quick-chat worker's request and report values.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velka {

struct ChatEvent {
  enum Kind : uint8_t { Thinking = 0, Searching = 1, AnswerDelta = 2, Done = 3, Error = 4 };
  uint8_t kind = Thinking;
  uint64_t turn_id = 0;
  std::string text;
};

struct ModelListEvent {
  std::variant<std::vector<std::string>, std::string> result;  // model ids, or an error text
};

struct ChatContextTurn {
  std::string question;
  std::string answer;
};

struct ChatRequest {
  struct Warm {};
  struct Turn {
    std::string session_id;
    std::string model;
    std::vector<ChatContextTurn> context;
    uint64_t turn_id = 0;
  };
  struct Models {};
  std::variant<Warm, Turn, Models> value;
};

}  // namespace velka
