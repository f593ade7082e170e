#include "chat/chat_reply.h"

#include "chat/chat_cancel.h"
#include "chat/chat_request.h"
#include "chat/hidden_failure.h"
#include "net/http.h"

namespace velka {

namespace {

void post_event(const ChatPost& post, uint8_t kind, uint64_t turn_id, std::string_view text = {}) {
  post(ChatEvent{kind, turn_id, std::string(text)});
}

// Takes the round's request back; false when a cancel took it first (the
// canceller has closed it and the turn must end without a word).
bool take_back(ChatTransport& transport) {
  void* request = take_chat_request();
  if (!request) return false;
  transport.close(request);
  return true;
}

}  // namespace

bool read_chat_body(ChatTransport& transport, void* request, std::string& out, size_t cap) {
  std::string piece(kChatReadPiece, '\0');
  for (;;) {
    auto n = transport.read(request, piece.data(), piece.size());
    if (!n) return false;
    if (*n == 0) return true;
    if (out.size() < cap) out.append(piece, 0, std::min(*n, cap - out.size()));
  }
}

void stream_chat_reply(ChatTransport& transport, const ChatTurnSpec& turn, const ChatTurnTools& tools,
                       const CivilTime& today, const ChatPost& post) {
  const uint64_t id = turn.turn_id;
  json::Array conversation = chat_conversation(chat_system_prompt(today, tools.can_search), turn.context);
  const std::vector<HttpHeader> sent = {{"Content-Type", "application/json"},
                                        {"Accept", "text/event-stream"},
                                        {"Authorization", "Bearer " + turn.key},
                                        {"x-opencode-session", turn.session_id}};
  auto headers = http_header_block(sent);
  if (!headers) {
    post_event(post, ChatEvent::Error, id, kChatUnreachable);
    return;
  }
  std::string piece(kChatReadPiece, '\0');

  for (int round = 0; round < kChatRounds; ++round) {
    const bool offer_tools = tools.can_search && round != kChatRounds - 1;
    std::string body = chat_request_body(turn.model, conversation, offer_tools);
    if (chat_turn_cancelled(id)) return;
    void* request = transport.open("POST", turn.path);
    if (!request) {
      post_event(post, ChatEvent::Error, id, kChatUnreachable);
      return;
    }
    publish_chat_request(request);
    // A cancel between the check above and the publish found the slot
    // empty; it must still stop this round.
    if (chat_turn_cancelled(id)) {
      take_back(transport);
      return;
    }
    uint32_t status = transport.send(request, *headers, body);
    if (status == 0) {
      if (take_back(transport)) post_event(post, ChatEvent::Error, id, kChatConnectionLost);
      return;
    }

    ChatStreamAssembler stream;
    std::string error_body;
    bool broken = false;
    if (status == 200) {
      bool thinking_posted = false;
      auto sink = [&](const ChatStreamPiece& p) {
        if (p.kind == ChatStreamPiece::Content) {
          post_event(post, ChatEvent::Delta, id, p.text);
        } else if (!thinking_posted) {
          thinking_posted = true;
          post_event(post, ChatEvent::Thinking, id);
        }
      };
      for (;;) {
        auto n = transport.read(request, piece.data(), piece.size());
        if (!n) {
          broken = true;
          break;
        }
        if (*n == 0) break;
        stream.feed(std::string_view(piece.data(), *n), sink);
      }
    } else {
      read_chat_body(transport, request, error_body, kChatErrorBodyCap);
    }
    if (!take_back(transport)) return;

    if (status != 200) {
      // The service may quote the request back; the key never reaches the
      // panel, neither as sent nor as the message decodes it.
      post_event(post, ChatEvent::Error, id,
                 hidden_failure(sent, error_body, [&](std::string_view body) { return chat_error_text(status, body); }));
      return;
    }
    // Only a cancel may end a stream early without a word; a stream that
    // broke off by itself must not pass for a whole answer. A connection
    // that simply closes mid-stream reads as an end, so the stream's own
    // end marker decides. A reply with no event lines at all is no stream
    // and ends as an empty answer.
    if (broken || (stream.saw_data() && !stream.finished())) {
      post_event(post, ChatEvent::Error, id, kChatBrokenOff);
      return;
    }
    std::vector<ChatToolCall> calls = stream.tool_calls();
    if (calls.empty() || !offer_tools || !tools.answer) {
      post_event(post, ChatEvent::Done, id);
      return;
    }
    conversation.push_back(assistant_tool_calls_message(stream.answer(), stream.reasoning(), calls));
    for (const ChatToolCall& call : calls) {
      if (chat_turn_cancelled(id)) return;
      conversation.push_back(tools.answer(call));
    }
  }
}

}  // namespace velka
