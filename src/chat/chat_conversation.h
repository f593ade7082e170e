#pragma once
// The quick-chat conversation as the interface thread keeps it: asking,
// copying the last answer, starting anew. The island's record holds the
// values; these functions are the rules that change them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_types.h"

namespace velka {

inline constexpr size_t kChatContextExchanges = 6;
// The oldest exchanges go past this; only the last six are ever sent.
inline constexpr size_t kChatHistoryCap = 200;

// A new question: trimmed; nothing when it is empty or a turn is still in
// progress. Otherwise the turn number goes up, the exchange is added and the
// request for the worker is returned, with the last six exchanges as its
// context.
std::optional<ChatRequest::Turn> begin_chat_turn(std::vector<ChatExchange>& history, uint64_t& chat_turn,
                                                 bool answering, std::string_view text,
                                                 const std::string& session_id, const std::string& model);

// The answer to copy: the last exchange's, when there is one and it is not
// empty.
std::optional<std::string> last_chat_answer(const std::vector<ChatExchange>& history);

// A new chat: the turn in progress is cancelled and the turn number moves
// on, so that events of the old chat still in the queue no longer pass the
// turn test and cannot change the new one.
void abandon_chat_turn(uint64_t& chat_turn);

}  // namespace velka
