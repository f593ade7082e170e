#include "app/quick_chat.h"

#include <gtest/gtest.h>

#include "app/apply_events.h"
#include "app/island_input.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "chat/chat_cancel.h"
#include "dock/pointer.h"
#include "frame/island_timers.h"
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

// Quick chat on a screen, its pointer moved as a hand moves it and heard as
// Wine hears it: a move over the island's input window, a leave when it goes
// off it, and nothing for a pointer brought back to the point Wine last
// heard of it at, nor for one the island grows or shrinks under.
// Over the island's input window, whose shapes the last frame laid out.
bool over_input_window(const App& app, ScreenPoint p) {
  return press_reaches_island(true, app.frame.hot_rects,
                              island_point(p.x, p.y, app.window_origin_x, app.window_origin_y, app.scale));
}

struct ChatScreen : test::Screen {
  ChatScreen() {
    auto [s, r] = make_channel<ChatRequest>();
    app.chat_requests = std::move(s);
    worker = std::move(r);
    app.chat_session_id = "velka-1";
    app.config.chat_model = "kimi-k2";
    open_quick_chat(app);
    refresh_island(app);
    settle();
  }
  void move_to(ScreenPoint p) {
    host->cursor = p;
    if (over_input_window(app, p)) {
      heard = p;
      (void)pointer_over_island(app);
    } else if (app.hover_tracking) {
      pointer_left_island(app);
    }
  }
  // Back to where it was last heard of: Wine posts nothing.
  void back_unheard(ScreenPoint p) {
    ASSERT_TRUE(heard && heard->x == p.x && heard->y == p.y) << "the point it was last heard at";
    host->cursor = p;
  }
  void ask(const std::string& question) {
    app.input_text = {question, 0, false};
    ASSERT_TRUE(press_island_key(app, vk::kReturn, false, false));
    ASSERT_TRUE(app.chat_streaming);
  }
  void stream(int lines) {
    for (int i = 0; i < lines; ++i) {
      const std::string line = "Line " + std::to_string(++n) + " of the answer adds one more thought.\n\n";
      apply_ui_event(app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, app.chat_turn, line}});
      on_island_timer(app, kChatRepaintTimer);
      settle();
    }
  }
  void done() {
    apply_ui_event(app, UiEvent::Chat{ChatEvent{ChatEvent::Done, app.chat_turn, ""}});
    settle();
  }
  float height() const { return rect().h; }
  Receiver<ChatRequest> worker;
  std::optional<ScreenPoint> heard;  // where Wine last heard of the pointer, on its windows
  int n = 0;
};

// The panel held under a still pointer keeps the height it first showed
// Stop at while the answer streams into it; a pointer away lets it take the
// answer's room. Whether the pointer is there is read from where it is,
// however it came there: with a move, or back to the pixel it left from,
// which brings none. Each path begins with the first question asked from
// the input line and ends with the next one asked without a move.
TEST(QuickChat, ThePanelIsHeldWhereverThePointerRestsOnIt) {
  enum Where { InputLine, BesideOnInputLine, Answer, Bare };
  enum Outcome {
    Held,       // the answer runs on inside the panel
    TakesRoom,  // the panel grows with the answer
    MeetsHand,  // it grows until it reaches the pointer below it, then holds
    Settles,    // come whole with the pointer away: the panel fits it, less than a step of 20 lower
  };
  using At = std::function<ScreenPoint(Where)>;
  struct Case {
    const char* what;
    std::function<void(ChatScreen&, const At&)> path;  // while and after the first answer streams
    Outcome first, second;
  } cases[] = {
      {"never left", [](ChatScreen& c, const At&) { c.stream(12), c.done(); }, Held, Held},
      {"left during the answer",
       [](ChatScreen& c, const At& at) { c.stream(2), c.move_to(at(Bare)), c.stream(10), c.done(); }, TakesRoom,
       TakesRoom},
      {"left and back onto the input line",
       [](ChatScreen& c, const At& at) {
         c.stream(2), c.move_to(at(Bare)), c.stream(10), c.done();
         c.move_to(at(BesideOnInputLine));
       },
       TakesRoom, Held},
      {"left and back to the very pixel on the input line",
       [](ChatScreen& c, const At& at) {
         c.stream(2), c.move_to(at(Bare)), c.stream(10), c.done();
         c.back_unheard(at(InputLine));
       },
       TakesRoom, Held},
      // The next question's panel has the size the last answer left: it is
      // placed anew only once the answer grows it.
      {"a short answer, left and back to the very pixel",
       [](ChatScreen& c, const At& at) {
         c.stream(1), c.move_to(at(Bare)), c.done();
         c.back_unheard(at(InputLine));
       },
       Settles, Held},
      {"left and back onto the answer while it streams",
       [](ChatScreen& c, const At& at) {
         c.stream(2), c.move_to(at(Bare)), c.stream(6), c.move_to(at(Answer));
         const float h = c.height();
         c.stream(4);
         EXPECT_EQ(c.height(), h) << "held again from the pointer's return";
         c.done();
       },
       TakesRoom, MeetsHand},
      {"left from the answer and back to its very pixel while it streams",
       [](ChatScreen& c, const At& at) {
         const ScreenPoint left_from = at(Answer);
         c.stream(6), c.move_to(left_from), c.move_to(at(Bare)), c.stream(2), c.back_unheard(left_from);
         c.stream(1);  // the panel grows once more under the pointer, and is seen there
         const float h = c.height();
         c.stream(4);
         EXPECT_EQ(c.height(), h) << "held again from the pointer's return";
         c.done();
       },
       TakesRoom, Held},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ChatScreen c;
    const RectF input = c.rect();
    const ScreenPoint line{static_cast<int32_t>(input.x + input.w / 2), static_cast<int32_t>(input.y + 30)};
    auto at = [&](Where w) {
      switch (w) {
        case InputLine: return line;
        case BesideOnInputLine: return ScreenPoint{line.x + 7, line.y};
        case Answer: return ScreenPoint{line.x, static_cast<int32_t>(c.rect().bottom() - 40)};
        case Bare: return ScreenPoint{200, 800};
      }
      return line;
    };
    auto expect = [&](Outcome o, float from, const char* which) {
      const RectF r = c.rect();
      const int32_t hand = c.host->cursor->y;
      switch (o) {
        case Held: EXPECT_EQ(r.h, from) << which << " ran on inside the panel"; break;
        case Settles:
          EXPECT_LE(r.h, from) << which << " fits the panel";
          EXPECT_GT(r.h, from - 20) << which << " fits the panel";
          break;
        case TakesRoom: EXPECT_GT(r.h, from + 100) << which << " took its room"; break;
        case MeetsHand:
          EXPECT_GT(hand, r.y + from) << "the pointer below the panel at first";
          EXPECT_TRUE(over_input_window(c.app, *c.host->cursor) && r.bottom() < hand + 60)
              << which << " grew to the pointer at " << hand << ": " << r.y << " to " << r.bottom();
          c.stream(3);
          EXPECT_EQ(c.height(), r.h) << which << " held there";
          break;
      }
    };
    c.move_to(line);
    ASSERT_TRUE(c.app.hovering);
    c.ask("How do tides work?");
    const float first = c.height();
    k.path(c, at);
    ASSERT_FALSE(c.app.chat_streaming);
    expect(k.first, first, "the first answer");
    c.ask("And the moon?");
    const float second = c.height();
    c.stream(10);
    expect(k.second, second, "the next answer");
  }
}

}  // namespace
}  // namespace velka
