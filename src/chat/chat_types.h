#pragma once
// The quick-chat worker's requests and the events it reports.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velka {

// One question of the quick chat and its answer as received so far.
struct ChatExchange {
  std::string question;
  std::string answer;

  friend bool operator==(const ChatExchange&, const ChatExchange&) = default;
};

struct ChatEvent {
  // Searching, Delta and Error carry a text: the query, the new piece of
  // answer, the sentence to show.
  enum Kind : uint8_t { Thinking = 0, Searching = 1, Delta = 2, Done = 3, Error = 4 };
  uint8_t kind = Thinking;
  uint64_t turn_id = 0;
  std::string text;

  friend bool operator==(const ChatEvent&, const ChatEvent&) = default;
};

struct ModelListEvent {
  // The service's model ids in its order, or the sentence to show.
  std::variant<std::vector<std::string>, std::string> result;
};

struct ChatRequest {
  struct Warm {};
  struct Turn {
    std::string session_id;
    std::string model;
    std::vector<ChatExchange> context;  // oldest first; the new question last, unanswered
    uint64_t turn_id = 0;
  };
  struct Models {};
  std::variant<Warm, Turn, Models> value;
};

}  // namespace velka
