// A quick-chat answer whose stream breaks off midway, from the fake chat
// endpoint (Python, on 127.0.0.1) over the real worker and WinHTTP: the
// events go into the App as the island applies them, and the panel keeps
// the text that came, with the error on a line under it.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/apply_events.h"
#include "chat/chat_reply.h"
#include "chat/chat_worker.h"
#include "gfx/recording_canvas.h"
#include "panels/chat_panel.h"
#include "panels/panel_now.h"
#include "panels/views.h"
#include "support/fake_service_win.h"

namespace velka {
namespace {

constexpr Rgba kLight{0.960784f, 0.960784f, 0.968627f, 1.0f};
constexpr Rgba kErrorText{1.0f, 0.270588f, 0.227451f, 1.0f};

float top_of(const DrawOp& op) { return op.transform.apply({op.text_box.x, op.text_box.y}).y; }

TEST(ChatBrokenOffWin, WhatCameStaysAboveTheErrorLine) {
  auto chat = test::FakeService::start("chat_completions", "127.0.0.1", 120);
  ASSERT_TRUE(chat) << "the fake service did not start";
  struct Case {
    const char* question;
    std::string kept;  // empty: some prefix of `whole`
    std::string whole;
  } cases[] = {
      // Cut inside 語, after pieces that split ü, ß, — and 日 between reads.
      {"cut_utf8 please", "Gr\u00fc\u00dfe \u2014 \u65e5\u672c", ""},
      // Cut halfway through its bytes, inside an event line.
      {"cut please", "", "This answer is cut off here and never ends"},
  };
  uint64_t turn = 900;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.question);
    App app;
    app.host = still_clock_host(now_unix_seconds(), std::chrono::steady_clock::now());
    app.mode = IslandMode::Chat;
    app.input_mode = InputMode::QuickChat;
    app.work_height = 1000;
    app.chat_turn = ++turn;
    app.chat_history = {{k.question, ""}};
    app.chat_streaming = true;

    std::vector<ChatEvent> events;
    auto [sender, receiver] = make_channel<ChatRequest>();
    ASSERT_FALSE(sender.send(ChatRequest{ChatRequest::Turn{"velka-9", "kimi-k2", {{k.question, ""}}, turn}}));
    sender = Sender<ChatRequest>();
    ChatWorkerDeps deps;
    deps.connect = connect_chat_endpoint;
    deps.chat_key = [] { return std::string("test-key"); };
    deps.search_key = [] { return std::nullopt; };
    serve_chat_requests(receiver, parse_http_url(chat->url("/v1/chat/completions")), deps,
                        {[&](ChatEvent e) { events.push_back(std::move(e)); }, [](ModelListEvent) {}});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (ChatEvent{ChatEvent::Error, turn, std::string(kChatBrokenOff)}));
    for (ChatEvent& e : events) apply_ui_event(app, UiEvent::Chat{std::move(e)});

    const std::string kept = app.chat_history.back().answer;
    if (!k.kept.empty()) {
      EXPECT_EQ(kept, k.kept);
    } else {
      EXPECT_FALSE(kept.empty());
      EXPECT_TRUE(k.whole.starts_with(kept) && kept.size() < k.whole.size()) << kept;
    }
    EXPECT_FALSE(app.chat_streaming);
    EXPECT_EQ(chat_answer_text(app), kept);
    EXPECT_EQ(chat_error_under_answer(app), std::string(kChatBrokenOff));

    RecordingCanvas c;
    const float H = chat_panel_height(c, app);
    paint_chat_panel(c, app, 520, H);
    const DrawOp* answer = c.find_text(kept.substr(0, kept.find_last_not_of(' ') + 1));  // drawn without its end space
    const DrawOp* error = c.find_text("The answer broke off.");
    ASSERT_TRUE(answer && error);
    EXPECT_EQ(answer->brush.colour, kLight);
    EXPECT_EQ(error->brush.colour, kErrorText);
    EXPECT_LT(top_of(*answer), top_of(*error));
  }
}

}  // namespace
}  // namespace velka
