/*
 * Applies the rules for asking, copying and restarting to a history and a turn number that the
 * caller owns. Each accepted question takes a new number, and cancels go by that number, so
 * starting anew cancels the old one and then moves past it.
 */
#include "chat/chat_conversation.h"

#include "chat/chat_cancel.h"
#include "ucd/ucd.h"

namespace velka {

std::optional<ChatRequest::Turn> begin_chat_turn(std::vector<ChatExchange>& history, uint64_t& chat_turn,
                                                 bool answering, std::string_view text,
                                                 const std::string& session_id, const std::string& model) {
  std::string_view question = ucd::trim_white_space(text);
  if (question.empty() || answering) return std::nullopt;
  ++chat_turn;
  // Makes room for the new exchange: at 200 the oldest one goes, and the push brings the count
  // back to 200.
  if (history.size() >= kChatHistoryCap) history.erase(history.begin(), history.end() - (kChatHistoryCap - 1));
  history.push_back({std::string(question), {}});
  // The new question is one of the six: with 8 exchanges this is 2, so exchanges 2 to 7 are sent.
  size_t from = history.size() > kChatContextExchanges ? history.size() - kChatContextExchanges : 0;
  return ChatRequest::Turn{session_id, model, {history.begin() + static_cast<ptrdiff_t>(from), history.end()},
                           chat_turn};
}

// Looks at the last exchange only; an unanswered question gives nothing even when earlier ones
// have answers.
std::optional<std::string> last_chat_answer(const std::vector<ChatExchange>& history) {
  if (history.empty() || history.back().answer.empty()) return std::nullopt;
  return history.back().answer;
}

void abandon_chat_turn(uint64_t& chat_turn) {
  // With turn 4 running, the cancel covers up to 4, the number becomes 5 and the next question
  // gets 6, which the cancel does not reach.
  cancel_chat_request(chat_turn);
  ++chat_turn;
}

}  // namespace velka
