#pragma once
// One quick-chat turn: up to four streamed rounds over the worker's
// connection, the model's web searches answered between them, every step
// reported as a ChatEvent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"
#include "chat/chat_stream.h"
#include "chat/chat_types.h"
#include "json/json.h"

namespace velka {

inline constexpr int kChatRounds = 4;  // the last one never offers tools

// The worker's connection to the chat endpoint, one request at a time. A
// request is an opaque handle that chat_cancel may close from another
// thread; the calls on it then fail.
class ChatTransport {
 public:
  virtual ~ChatTransport() = default;
  // A new request on the connection, or null when none can be opened. The
  // connection's own time-outs apply to every request alike.
  virtual void* open(std::string_view method, std::string_view path) = 0;
  // Sends the header lines ("Name: value\r\n" each) and the body and waits
  // for the reply's status; 0 when sending or receiving failed.
  virtual uint32_t send(void* request, std::string_view header_lines, std::string_view body) = 0;
  // Bytes read (0 at the end), or nothing when the read failed.
  virtual std::optional<size_t> read(void* request, char* buffer, size_t size) = 0;
  virtual void close(void* request) = 0;
};

struct ChatTurnSpec {
  uint64_t turn_id = 0;
  std::string key;         // the bearer key, already checked for header use
  std::string session_id;
  std::string model;
  std::vector<ChatExchange> context;
  std::string path;        // the endpoint's path
};

struct ChatTurnTools {
  bool can_search = false;  // a search key exists: the tool is offered
  // The tool message that answers one call (it may post Searching).
  std::function<json::Value(const ChatToolCall&)> answer;
};

using ChatPost = std::function<void(ChatEvent)>;

void stream_chat_reply(ChatTransport& transport, const ChatTurnSpec& turn, const ChatTurnTools& tools,
                       const CivilTime& today, const ChatPost& post);

// Reads a reply body to its end or to `cap` bytes (the rest is read and
// dropped); false when a read failed.
bool read_chat_body(ChatTransport& transport, void* request, std::string& out, size_t cap);

inline constexpr std::string_view kChatUnreachable = "Couldn't reach OpenCode Go.";
inline constexpr std::string_view kChatConnectionLost = "Couldn't reach OpenCode Go. Check your connection.";
inline constexpr std::string_view kChatBrokenOff = "The answer broke off. Check your connection and ask again.";

}  // namespace velka
