#pragma once
// Reading one streamed chat-completions reply: the bytes as they arrive,
// turned into reasoning and answer pieces and accumulated tool calls.
// Portable and free of I/O, so every way a reply can be split is tested.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

inline constexpr size_t kChatReadPiece = 16'384;
// Bounds on what one reply may make the program hold. A reply past them is
// still read to its end; the excess is dropped, never allocated.
inline constexpr size_t kChatAnswerCap = 262'144;     // answer and reasoning text of one round
inline constexpr size_t kChatLineCap = 1'048'576;     // one event-stream line
inline constexpr size_t kChatToolCallCap = 8;         // tool-call indexes 0..7
inline constexpr size_t kChatToolTextCap = 65'536;    // id, name or arguments of one call

struct ChatToolCall {
  std::string id;
  std::string name;
  std::string arguments;

  friend bool operator==(const ChatToolCall&, const ChatToolCall&) = default;
};

// A new piece of the round's text, in the order the stream gave it.
struct ChatStreamPiece {
  enum Kind : uint8_t { Reasoning, Content };
  Kind kind = Content;
  std::string_view text;
};

class ChatStreamAssembler {
 public:
  using PieceSink = std::function<void(const ChatStreamPiece&)>;

  // Takes the next bytes of the reply; each reasoning or content piece that
  // becomes complete is handed to `sink` at once. A character cut by the
  // split waits for its other bytes; a byte that can never start or continue
  // a character becomes U+FFFD, so it cannot hold back what follows.
  void feed(std::string_view bytes, const PieceSink& sink);

  const std::string& answer() const { return answer_; }
  const std::string& reasoning() const { return reasoning_; }

  // The calls that got a name, in index order. A last line without its line
  // feed is never read.
  std::vector<ChatToolCall> tool_calls() const;

  // A "data:" line was read / the stream said it was complete (its end
  // marker "[DONE]", or a choice's finish_reason). A stream that carried data
  // and then ended without saying so was cut off.
  bool saw_data() const { return saw_data_; }
  bool finished() const { return finished_; }

  // Equal states read the same rest of a stream alike.
  friend bool operator==(const ChatStreamAssembler&, const ChatStreamAssembler&) = default;

 private:
  void take_lines(const PieceSink& sink);
  void take_line(std::string_view line, const PieceSink& sink);
  void take_payload(std::string_view payload, const PieceSink& sink);

  std::string pending_;  // bytes of a character not yet complete
  std::string text_;     // decoded text not yet ended by a line feed
  size_t scanned_ = 0;   // text_ up to here holds no line feed
  bool skipping_ = false;  // inside a line past the cap, dropped up to its end
  bool saw_data_ = false;
  bool finished_ = false;
  std::string answer_;
  std::string reasoning_;
  std::vector<ChatToolCall> calls_;
};

// How many bytes at the end of `bytes` are the start of a well-formed
// character whose remaining bytes have not arrived (0 to 3).
size_t utf8_incomplete_tail(std::string_view bytes);

// Appends text up to `cap` bytes, cutting only between characters; returns
// what was appended.
std::string_view append_capped(std::string& out, std::string_view text, size_t cap);

}  // namespace velka
