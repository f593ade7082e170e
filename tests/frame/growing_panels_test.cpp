// Panels that grow while they are shown: a streaming chat answer, the
// clipboard list, a Claude session's page, Today's tasks. What was already
// on screen keeps its full strength while the island grows around it; the
// frames are drawn on the compositor's clock as the window draws them.
#include <gtest/gtest.h>

#include <map>

#include "app/apply_events.h"
#include "app/island_input.h"
#include "app/island_modes.h"
#include "app/quick_chat.h"
#include "app/refresh.h"
#include "app/today_app.h"
#include "comp/scene_frame.h"
#include "frame/island_timers.h"
#include "gfx/recording_canvas.h"
#include "support/island_fixture.h"
#include "today/today_note.h"

namespace velka {
namespace {

using test::Screen;

// The moments after a change at which a frame is looked at, in seconds: at
// once, while an entrance would be waiting, fading and springing, and after.
constexpr double kMoments[] = {0, 0.04, 0.09, 0.15, 0.25};

// How strongly each text shows in a frame drawn now: the opacity of the
// groups it is drawn in (its own colour aside), and where one text is drawn
// more than once (a layer fading out over its successor) the two together.
std::map<std::string, float> text_strengths(IslandScene& scene) {
  SceneFrames frames;
  RecordingCanvas c;
  frames.draw(c, frames.prepare(scene, 1920, 1080));
  std::map<std::string, float> missing;  // 1 - strength
  std::vector<float> stack{1};
  for (const DrawOp& op : c.ops()) {
    if (op.kind == DrawOp::Kind::PushLayer) stack.push_back(stack.back() * op.layer.opacity);
    else if (op.kind == DrawOp::Kind::PopLayer && stack.size() > 1) stack.pop_back();
    else if (op.kind == DrawOp::Kind::DrawText) {
      missing.try_emplace(op.text, 1.0f).first->second *= 1 - stack.back();
    }
  }
  std::map<std::string, float> out;
  for (const auto& [text, m] : missing) out[text] = 1 - m;
  return out;
}

// The strength of the text drawn that contains `fragment` (0 when none is).
float strength_of(const std::map<std::string, float>& texts, std::string_view fragment) {
  float best = 0;
  for (const auto& [text, s] : texts)
    if (text.find(fragment) != std::string::npos) best = std::max(best, s);
  return best;
}

std::string answer_line(int n) { return "Line " + std::to_string(n) + " of the answer adds one more thought."; }

// Quick chat open, a question asked and its answer about to stream.
void ask_in_chat(App& app) {
  app.config.chat_model = "kimi-k2";
  open_quick_chat(app);
  app.chat_turn = 1;
  app.chat_history = {{"How do tides work?", ""}};
  app.chat_streaming = true;
  app.input_text = InputLine{};
  refresh_island(app);
}

TEST(GrowingPanels, AStreamingAnswerNeverDimsWhatIsAlreadyShown) {
  Screen s;
  App& app = s.app;
  ask_in_chat(app);
  s.clock += 1;  // the panel's entrance is over

  std::vector<float> heights;
  for (int n = 1; n <= 12; ++n) {
    // The model sends a line at a time, a little over a quarter second apart.
    s.host->advance(std::chrono::milliseconds(300));
    const std::string delta = answer_line(n) + "\n\n";
    apply_ui_event(app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, app.chat_turn, delta}});
    on_island_timer(app, kChatRepaintTimer);
    heights.push_back(s.rect().h);
    const double t0 = s.clock;
    for (double moment : kMoments) {
      s.clock = t0 + moment;
      const auto texts = text_strengths(*app.scene);
      const std::string at = "after line " + std::to_string(n) + ", " + std::to_string(int(moment * 1000)) + " ms";
      EXPECT_GE(strength_of(texts, "How do tides work?"), 0.9f) << "the question, " << at;
      for (int shown = 1; shown <= n; ++shown)
        EXPECT_GE(strength_of(texts, answer_line(shown)), 0.9f) << "line " << shown << ", " << at;
    }
    s.clock = t0 + 0.3;
  }
  // The test is only worth something while the panel grew under it.
  int steps = 0;
  for (size_t i = 1; i < heights.size(); ++i) steps += heights[i] > heights[i - 1];
  EXPECT_GE(steps, 8) << "the panel grows with the answer";
  EXPECT_EQ(app.scene->layers.size(), 1u) << "one panel layer, grown in place";
}

// Quick chat with the pointer resting on it keeps the height it showed
// Stop at while the answer streams, and keeps it when the answer ends,
// breaks off or is stopped: nothing springs under a still hand. Once the
// pointer leaves, the panel takes the answer's room.
TEST(GrowingPanels, AChatPanelHeldUnderThePointerStaysSoPastItsAnswersEndUntilThePointerLeaves) {
  struct Case {
    const char* what;
    void (*end)(App&);
  } cases[] = {
      {"the answer ends",
       [](App& a) { apply_ui_event(a, UiEvent::Chat{ChatEvent{ChatEvent::Done, a.chat_turn, ""}}); }},
      {"it breaks off",
       [](App& a) {
         apply_ui_event(a, UiEvent::Chat{ChatEvent{ChatEvent::Error, a.chat_turn, "The answer broke off."}});
       }},
      {"it is stopped", [](App& a) { stop_chat_answer(a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    App& app = s.app;
    ask_in_chat(app);
    int n = 0;
    auto stream = [&](int lines) {
      for (int i = 0; i < lines; ++i) {
        apply_ui_event(app, UiEvent::Chat{ChatEvent{ChatEvent::Delta, app.chat_turn, answer_line(++n) + "\n\n"}});
        on_island_timer(app, kChatRepaintTimer);
      }
    };
    stream(2);
    pointer_over_island(app);
    stream(1);
    const float held = s.rect().h;
    stream(8);
    ASSERT_EQ(s.rect().h, held) << "held while it streams";
    c.end(app);
    ASSERT_FALSE(app.chat_streaming);
    EXPECT_EQ(s.rect().h, held) << "and once it is over, the pointer still on it";
    refresh_island(app);
    EXPECT_EQ(s.rect().h, held) << "at the next refresh too";
    pointer_left_island(app);
    EXPECT_GT(s.rect().h, held + 100) << "the pointer gone, the panel takes the answer's room";
    pointer_over_island(app);
    const float fitted = s.rect().h;
    refresh_island(app);
    EXPECT_EQ(s.rect().h, fitted) << "and keeps it when the pointer comes back";
  }
}

// Other panels that grow while shown: a text already there keeps its
// strength at every moment after the growth.
TEST(GrowingPanels, OtherPanelsKeepTheirContentWhileTheyGrow) {
  struct Case {
    const char* what;
    const char* kept;  // a text on screen before the growth
    std::function<void(Screen&)> open;
    std::function<void(Screen&)> grow;
  };
  const std::vector<Case> cases = {
      {"the clipboard list takes a new item", "first copied text",
       [](Screen& s) {
         s.app.clipboard.items = {ClipItem{ClipKind::Text, "first copied text", 1'779'999'000, false, {}}};
         s.app.mode = IslandMode::ShelfClipboard;
         refresh_island(s.app);
       },
       [](Screen& s) {
         s.app.clipboard.items.insert(s.app.clipboard.items.begin(),
                                      ClipItem{ClipKind::Text, "second copied text", 1'779'999'500, false, {}});
         refresh_island(s.app);
       }},
      {"a Claude session's page gets a task", "first step",
       [](Screen& s) {
         ClaudeSession session = test::live_session("s1");
         session.name = "velka";
         session.todos.todos.push_back({"first step", "in_progress", std::nullopt});
         s.app.claude.sessions = {session};
         open_panel_command(s.app, PanelKind::Claude, 0);
         s.app.session_view = true;
         refresh_island(s.app);
       },
       [](Screen& s) {
         for (int i = 0; i < 3; ++i)
           s.app.claude.sessions[0].todos.todos.push_back({"later step " + std::to_string(i), "pending", std::nullopt});
         refresh_island(s.app);
       }},
      {"Today gets a task", "water the plants",
       [](Screen& s) {
         s.app.mode = IslandMode::ShelfToday;
         open_today_note(s.app);
         ASSERT_TRUE(s.app.today);
         (void)today_add_task(*s.app.today, "water the plants");
         refresh_island(s.app);
       },
       [](Screen& s) {
         for (const char* task : {"call the garage", "post the letter"}) (void)today_add_task(*s.app.today, task);
         refresh_island(s.app);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    c.open(s);
    s.clock += 1;
    ASSERT_GE(strength_of(text_strengths(*s.app.scene), c.kept), 0.99f) << "shown before it grows";
    const float before = s.rect().h;
    c.grow(s);
    EXPECT_GT(s.rect().h, before + 0.5f) << "the panel grew";
    const double t0 = s.clock;
    for (double moment : kMoments) {
      s.clock = t0 + moment;
      EXPECT_GE(strength_of(text_strengths(*s.app.scene), c.kept), 0.9f) << int(moment * 1000) << " ms after";
    }
  }
}

}  // namespace
}  // namespace velka
