/*
 * Checks how a question becomes a turn and what the conversation keeps. begin_chat_turn takes the
 * history and the current turn number by reference: an accepted question is appended to the one
 * and raises the other, and the returned turn carries a copy of the latest exchanges as context.
 * Whether a turn is cancelled is looked up by its number alone, so each test starts from
 * test::next_turn().
 */
#include "chat/chat_conversation.h"

#include <gtest/gtest.h>

#include "chat/chat_cancel.h"
#include "scripted_transport.h"

namespace velka {
namespace {

TEST(ChatConversation, Questions) {
  std::vector<ChatExchange> history;
  const uint64_t start = test::next_turn();
  uint64_t turn = start;
  // The ideographic space U+3000 counts as blank too. A refused question leaves both the turn
  // number and the history untouched.
  EXPECT_EQ(begin_chat_turn(history, turn, false, " \t\u3000 ", "s", "m"), std::nullopt);
  EXPECT_EQ(turn, start);
  EXPECT_TRUE(history.empty());
  EXPECT_EQ(begin_chat_turn(history, turn, true, "while answering", "s", "m"), std::nullopt);
  EXPECT_TRUE(history.empty());

  auto t = begin_chat_turn(history, turn, false, "  What is 2+2?\n", "velka-9", "kimi-k2");
  ASSERT_TRUE(t);
  EXPECT_EQ(turn, start + 1);
  EXPECT_EQ(t->turn_id, start + 1);
  EXPECT_EQ(t->session_id, "velka-9");
  EXPECT_EQ(t->model, "kimi-k2");
  // The question is trimmed, and the context ends with it, its answer still empty.
  EXPECT_EQ(t->context, (std::vector<ChatExchange>{{"What is 2+2?", ""}}));
}

TEST(ChatConversation, TheSeventhQuestionSendsTheLastSix) {
  std::vector<ChatExchange> history;
  uint64_t turn = test::next_turn();
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(begin_chat_turn(history, turn, false, "q" + std::to_string(i), "s", "m"));
    if (i != 3) history.back().answer = "a" + std::to_string(i);  // turn 3 failed: no answer
  }
  auto t = begin_chat_turn(history, turn, false, "q7", "s", "m");
  ASSERT_TRUE(t);
  // q1 falls out of the context but stays in the history. The failed q3 is sent with its empty
  // answer and still takes one of the six places.
  std::vector<ChatExchange> want{{"q2", "a2"}, {"q3", ""}, {"q4", "a4"}, {"q5", "a5"}, {"q6", "a6"}, {"q7", ""}};
  EXPECT_EQ(t->context, want);
  EXPECT_EQ(history.size(), 7u);
}

TEST(ChatConversation, HistoryIsCapped) {
  std::vector<ChatExchange> history;
  uint64_t turn = test::next_turn();
  for (size_t i = 0; i < kChatHistoryCap + 50; ++i)
    ASSERT_TRUE(begin_chat_turn(history, turn, false, "q" + std::to_string(i), "s", "m"));
  EXPECT_EQ(history.size(), kChatHistoryCap);
  EXPECT_EQ(history.back().question, "q" + std::to_string(kChatHistoryCap + 49));
  // Questions q0 to q(cap + 49) were asked, so the 50 oldest are gone and q50 is in front.
  EXPECT_EQ(history.front().question, "q50");
}

TEST(ChatConversation, LastAnswer) {
  EXPECT_EQ(last_chat_answer({}), std::nullopt);
  // Only the last exchange counts: an empty answer there is not replaced by an earlier one, while
  // a partial answer is good enough.
  EXPECT_EQ(last_chat_answer({{"q", "a"}, {"q2", ""}}), std::nullopt);
  EXPECT_EQ(last_chat_answer({{"q", ""}, {"q2", "half an ans"}}), "half an ans");
}

TEST(ChatConversation, ANewChatLeavesTheOldTurnBehind) {
  uint64_t turn = test::next_turn();
  std::vector<ChatExchange> history;
  ASSERT_TRUE(begin_chat_turn(history, turn, false, "old", "s", "m"));
  uint64_t old_turn = turn;
  abandon_chat_turn(turn);
  EXPECT_TRUE(chat_turn_cancelled(old_turn));
  EXPECT_NE(turn, old_turn);  // queued events of the old turn fail the turn test
  history.clear();
  auto next = begin_chat_turn(history, turn, false, "new", "s", "m");
  ASSERT_TRUE(next);
  // The cancellation sticks to the old number, so the next turn must have a number of its own or
  // it would end before it began.
  EXPECT_FALSE(chat_turn_cancelled(next->turn_id));
}

}  // namespace
}  // namespace velka
