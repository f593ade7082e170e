// A chat answer streaming into the open island: each refresh lays out only
// the part of the answer that changed, once for the panel's size and its
// paint together, and the frame shows what a fresh layout of the whole
// answer shows.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "app/apply_events.h"
#include "frame/island_timers.h"
#include "app/placement.h"
#include "frame/island_frame.h"
#include "app/refresh.h"
#include "comp/scene_frame.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

// The fixed typesetter, counting the layouts of texts that start "Paragraph".
class CountingTypesetter final : public Typesetter {
 public:
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override {
    if (text.starts_with("Paragraph")) ++paragraphs;
    return inner.make_text_layout(text, style, align, width, height, wrap);
  }
  FixedTypesetter inner;
  int paragraphs = 0;
};

// The island open on quick chat at the top of a 1920 x 1080 screen, a
// question asked and its answer about to stream.
struct ChatScreen : test::Island {
  ChatScreen() : text(std::make_shared<CountingTypesetter>()) {
    auto made = comp_init(text, 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock([this] { return clock; });
    take_work_area(app, {0, 0, 1920, 1079, 1.0f});
    app.mode = IslandMode::Chat;
    app.input_mode = InputMode::QuickChat;
    app.config.chat_model = "kimi-k2";
    app.chat_turn = 1;
    app.chat_history = {{"Tell me about it?", ""}};
    app.chat_streaming = true;
    refresh_island(app);
  }
  // A delta, then the repaint it arms.
  void stream(std::string_view delta) {
    apply_ui_event(app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, app.chat_turn, std::string(delta)}});
    on_island_timer(app, kChatRepaintTimer);
  }
  // The answer's text as the frame draws it, with where each piece goes.
  std::string answer_drawn() {
    clock += 10;  // every fade and spring is over
    SceneFrames frames;
    RecordingCanvas c;
    frames.draw(c, frames.prepare(*app.scene, 1920, 1079));
    std::ostringstream out;
    for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) {
      if (op->text.find("Tell me") != std::string::npos) continue;
      out << op->text << " @" << op->text_box.x << "," << op->text_box.y << " " << op->text_box.w << "\n";
    }
    return out.str();
  }
  std::shared_ptr<CountingTypesetter> text;
  double clock = 100;
};

std::string long_answer() {
  std::string out = "## Streaming\n\n";
  for (int i = 0; i < 30; ++i) {
    out += "Paragraph " + std::to_string(i) + " of the answer runs on for a few words.\n\n";
    if (i % 10 == 3) out += "- a point with $x^2$\n- another point\n\n";
    if (i % 10 == 6) out += "$$\\frac{a}{b} + c$$\n\n| k | v |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\n\n";
  }
  return out;
}

TEST(ChatStream, EachRefreshLaysOutOnlyTheOpenBlockOnce) {
  ChatScreen s;
  const std::string answer = long_answer();
  int most = 0;
  for (size_t at = 0; at < answer.size(); at += 13) {
    s.text->paragraphs = 0;
    s.stream(std::string_view(answer).substr(at, 13));
    most = std::max(most, s.text->paragraphs);
  }
  // The open paragraph, and the one that settled in this delta: never the
  // whole answer, and never twice for the size query and the paint.
  EXPECT_LE(most, 2);
  EXPECT_EQ(s.app.chat_history.back().answer, answer);
}

TEST(ChatStream, TheFrameShowsWhatTheWholeAnswerAtOnceShows) {
  const std::string answer = long_answer();
  ChatScreen streamed;
  for (size_t at = 0; at < answer.size(); at += 7) streamed.stream(std::string_view(answer).substr(at, 7));
  ChatScreen whole;
  whole.stream(answer);
  const std::string drawn = whole.answer_drawn();
  EXPECT_NE(drawn.find("Paragraph 29 of the answer"), std::string::npos) << drawn;
  EXPECT_EQ(streamed.answer_drawn(), drawn);

  // The answer done: the footer comes in and the kept blocks stay right.
  for (ChatScreen* s : {&streamed, &whole})
    apply_ui_event(s->app, UiEvent::Chat{ChatEvent{ChatEvent::Done, s->app.chat_turn, ""}});
  EXPECT_EQ(streamed.answer_drawn(), whole.answer_drawn());
}

}  // namespace
}  // namespace velka
