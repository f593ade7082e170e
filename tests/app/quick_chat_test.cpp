#include "app/quick_chat.h"

#include <gtest/gtest.h>

#include "app/apply_events.h"
#include "chat/chat_cancel.h"
#include "support/island_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

using test::Island;

struct ChatIsland : Island {
  ChatIsland() {
    auto [s, r] = make_channel<ChatRequest>();
    app.chat_requests = std::move(s);
    worker = std::move(r);
    app.mode = IslandMode::Chat;
    app.input_mode = InputMode::QuickChat;
    app.chat_session_id = "velka-1";
    app.config.chat_model = "kimi-k2";
  }
  void type(std::string text) { app.input_text = {std::move(text), 0, false}; }
  std::optional<ChatRequest::Turn> sent() {
    auto r = worker.try_recv();
    if (!r) return std::nullopt;
    return std::get<ChatRequest::Turn>(r->value);
  }
  Receiver<ChatRequest> worker;
};

TEST(QuickChat, AskingTakesTheInputAndSendsTheTurn) {
  ChatIsland i;
  i.type("   ");
  send_chat_question(i.app);
  EXPECT_EQ(i.app.input_text.text, "");
  EXPECT_FALSE(i.sent());
  EXPECT_EQ(i.app.chat_turn, 0u);

  i.app.chat_error = "old error";
  i.app.chat_scroll = 40;
  i.type(" What is 2+2? ");
  send_chat_question(i.app);
  auto turn = i.sent();
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->context, (std::vector<ChatExchange>{{"What is 2+2?", ""}}));
  EXPECT_EQ(turn->model, "kimi-k2");
  EXPECT_EQ(turn->session_id, "velka-1");
  EXPECT_EQ(turn->turn_id, i.app.chat_turn);
  EXPECT_TRUE(i.app.chat_streaming);
  EXPECT_FALSE(i.app.chat_error);
  EXPECT_EQ(i.app.chat_scroll, 0);

  // Typed while the answer streams: dropped.
  i.type("and 3+3?");
  send_chat_question(i.app);
  EXPECT_EQ(i.app.input_text.text, "");
  EXPECT_FALSE(i.sent());
  EXPECT_EQ(i.app.chat_history.size(), 1u);
}

TEST(QuickChat, ANewChatIgnoresTheOldTurnsQueuedEvents) {
  ChatIsland i;
  i.type("first");
  send_chat_question(i.app);
  uint64_t old_turn = i.sent()->turn_id;
  start_new_chat(i.app);
  EXPECT_TRUE(chat_turn_cancelled(old_turn));
  EXPECT_TRUE(i.app.chat_history.empty());
  EXPECT_FALSE(i.app.chat_streaming);
  EXPECT_NE(i.app.chat_session_id, "velka-1");
  // A delta of the abandoned turn still in the queue changes nothing.
  i.type("second");
  send_chat_question(i.app);
  apply_ui_event(i.app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, old_turn, "old text"}});
  ASSERT_EQ(i.app.chat_history.size(), 1u);
  EXPECT_EQ(i.app.chat_history[0].answer, "");
  EXPECT_EQ(chat_answer_to_copy(i.app), std::nullopt);
}

TEST(QuickChat, StopCancelsTheTurn) {
  ChatIsland i;
  i.type("q");
  send_chat_question(i.app);
  uint64_t t = i.sent()->turn_id;
  stop_chat_answer(i.app);
  EXPECT_TRUE(chat_turn_cancelled(t));
  EXPECT_FALSE(i.app.chat_streaming);
}

// What came before the Stop stays; what the worker sent before it saw the
// Stop changes nothing.
TEST(QuickChat, AStoppedAnswerEndsWhereTheUserStoppedIt) {
  ChatIsland i;
  i.type("Tell me a story");
  send_chat_question(i.app);
  const uint64_t t = i.sent()->turn_id;
  auto event = [&](ChatEvent::Kind kind, std::string text = {}) {
    apply_ui_event(i.app, UiEvent::Chat{ChatEvent{kind, t, std::move(text)}});
  };
  event(ChatEvent::Delta, "Once upon a time there");
  event(ChatEvent::Thinking);
  stop_chat_answer(i.app);
  EXPECT_FALSE(i.app.chat_thinking);

  event(ChatEvent::Delta, " was a");
  event(ChatEvent::Searching, "stories");
  event(ChatEvent::Error, "The answer broke off. Check your connection and ask again.");
  event(ChatEvent::Done);
  EXPECT_EQ(i.app.chat_history.back().answer, "Once upon a time there");
  EXPECT_FALSE(i.app.chat_error);
  EXPECT_FALSE(i.app.chat_search_text);
  EXPECT_FALSE(i.app.chat_thinking);
  EXPECT_EQ(chat_answer_to_copy(i.app), "Once upon a time there");

  // The next turn streams as ever.
  i.type("Another");
  send_chat_question(i.app);
  const uint64_t u = i.sent()->turn_id;
  apply_ui_event(i.app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, u, "Whole."}});
  EXPECT_EQ(i.app.chat_history.back().answer, "Whole.");
}

TEST(QuickChat, ThePicker) {
  ChatIsland i;
  i.type("/model");
  EXPECT_EQ(parse_model_command(i.app), "");
  // Before the first list: the configured model alone.
  EXPECT_EQ(build_model_picker_list(i.app), std::vector<std::string>{"kimi-k2"});
  i.app.models = std::vector<std::string>{"qwen3-coder", "gpt-5", "deepseek-v4.1-flash", "glm-4.6", "kimi-k2"};
  EXPECT_EQ(build_model_picker_list(i.app),
            (std::vector<std::string>{"deepseek-v4.1-flash", "glm-4.6", "kimi-k2", "qwen3-coder"}));
  EXPECT_EQ(find_chat_model_row(i.app), 2u);
  move_model_picker_selection(i.app, +5);
  EXPECT_EQ(i.app.picker_row, 3u);
  i.type("/model deep");
  clamp_model_picker_scroll(i.app);
  EXPECT_EQ(i.app.picker_row, 0u);
  i.app.input_mode = InputMode::TodayTask;
  EXPECT_EQ(parse_model_command(i.app), std::nullopt);
}

TEST(QuickChat, ChoosingAModelWritesTheSetting) {
  ChatIsland i;
  test::TempDir dir;
  test::ScopedEnv appdata("APPDATA", dir.path().string());
  i.type("/model kimi");
  set_chat_model(i.app, "qwen3-coder");
  EXPECT_EQ(i.app.config.chat_model, "qwen3-coder");
  EXPECT_EQ(i.app.input_text.text, "");
  EXPECT_EQ(parse_model_command(i.app), std::nullopt);  // the picker closes
  std::string written = test::read_file(dir.path() / "Velka" / "config.json");
  EXPECT_NE(written.find("\"chat_model\": \"qwen3-coder\""), std::string::npos) << written;
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

// A turn that fails is logged once a streak, with the endpoint's address
// as the log gives addresses (its query, which may carry a key, left out)
// and the sentence the panel shows: the same failure again is not news,
// another one is, and so is the same one after an answer came.
TEST(QuickChat, AFailedTurnIsLoggedOncePerStreak) {
  ChatIsland i;
  i.app.config.chat_endpoint = "http://127.0.0.1:8766/v1/chat/completions?key=s3cret-key";
  auto turn = [&](ChatEvent::Kind end, std::string text = {}) {
    i.type("error_500 please");
    send_chat_question(i.app);
    const uint64_t t = i.sent()->turn_id;
    apply_ui_event(i.app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, t, end == ChatEvent::Done ? "Fine." : ""}});
    apply_ui_event(i.app, UiEvent::Chat{ChatEvent{end, t, std::move(text)}});
  };
  auto lines = [&] { return test::log_lines(i, "chat: "); };
  const std::string at = "chat: a question to http://127.0.0.1:8766/\u2026 failed: ";
  const std::string status = "OpenCode Go answered 500.";
  const std::string gone = "Couldn't reach OpenCode Go.";

  turn(ChatEvent::Error, status);
  EXPECT_EQ(i.app.chat_error, status) << "the panel says it";
  turn(ChatEvent::Error, status);
  EXPECT_EQ(lines(), (std::vector<std::string>{at + status}));
  turn(ChatEvent::Error, gone);
  EXPECT_EQ(lines(), (std::vector<std::string>{at + status, at + gone}));
  turn(ChatEvent::Done);
  turn(ChatEvent::Error, gone);
  // A sentence of more than one line is logged by its first.
  turn(ChatEvent::Error, "OpenCode Go answered 502.\n<html>");
  EXPECT_EQ(lines(), (std::vector<std::string>{at + status, at + gone, at + gone, at + "OpenCode Go answered 502."}));
  for (const std::string& line : lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

}  // namespace
}  // namespace velka
