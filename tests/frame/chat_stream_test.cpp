// A chat answer streaming into the open island: each refresh lays out only
// the part of the answer that changed, once for the panel's size and its
// paint together, and the frame shows what a fresh layout of the whole
// answer shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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

namespace velka {
namespace {

// The island open on quick chat at the top of the screen as the bench and a
// user see it: the recording host's timers fire at their times, and each
// frame is prepared as the layered window prepares it, moving the pixels it
// keeps where it can.
struct LiveChat : test::Island {
  LiveChat() {
    frames.allow_moves(true);
    auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock(
        [h = host.get()] { return std::chrono::duration<double>(h->mono.time_since_epoch()).count(); });
    app.scene->compositor->set_change_hook([h = host.get(), c = app.scene->compositor.get()] {
      h->arm_timer(kFrameTimer, comp_change_delay_ms(*c));
    });
    take_work_area(app, {0, 0, 1920, 1079, 1.0f});
    app.dock = Dock::edge(Dock::Kind::Top, 0.5f);
    refresh_island(app);
    live(3);
    app.mode = IslandMode::Chat;
    app.input_mode = InputMode::QuickChat;
    app.chat_turn = 1;
    app.chat_streaming = true;
    app.chat_history = {{"How do tides work?", ""}};
    refresh_island(app);
    live(1);
  }
  struct Frame {
    std::vector<RectF> parts;
    std::vector<PixelMove> moves;
    std::optional<float> edge;  // the bottom of what the frame draws
    // The window rows any part reaches (parts side by side count once).
    float rows() const {
      std::vector<std::pair<float, float>> spans;
      for (const RectF& p : parts) spans.emplace_back(p.y, p.bottom());
      std::sort(spans.begin(), spans.end());
      float n = 0, end = -1e9f;
      for (auto [y0, y1] : spans) {
        n += std::max(y1 - std::max(y0, end), 0.0f);
        end = std::max(end, y1);
      }
      return n;
    }
    float pixels() const {
      float n = 0;
      for (const RectF& p : parts) n += p.w * p.h;
      return n;
    }
  };
  test::FrameCount live(double seconds) {
    return test::run_island_timers(app, *host, seconds, [this] {
      const RectF area = frames.prepare(*app.scene, 1920, 1079);
      const RectF bounds = display_bounds(frames.prepared());
      drawn.push_back({frames.damage_parts(), frames.moves(),
                       bounds.h > 0 ? std::optional<float>(bounds.bottom()) : std::nullopt});
      canvas.reset();
      frames.draw(canvas, area);
      return area;
    });
  }
  // A piece of the answer, as the service sends 40 a second; the frames
  // drawn until the next.
  std::vector<Frame> piece() {
    const std::string text =
        "The moon's pull raises the sea on the side that faces it, part " + std::to_string(++pieces) + ". ";
    (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, text}}});
    drawn.clear();
    live(0.025);
    return drawn;
  }
  // The answer's `n`th word, as a service that sends a word at a time
  // does; the frames drawn until the next.
  std::vector<Frame> word(size_t n) {
    static const std::vector<std::string> words = {"The",  "moon's", "pull",    "raises", "the",  "sea",
                                                   "on",   "the",    "side",    "that",   "faces", "it,",
                                                   "and",  "the",    "earth's", "turn",   "carries"};
    (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, words[n % words.size()] + " "}}});
    drawn.clear();
    live(0.025);
    return drawn;
  }
  SceneFrames frames;
  RecordingCanvas canvas;
  std::vector<Frame> drawn;
  std::optional<float> edge;  // where the last frame's bottom was
  int pieces = 0;
};

TEST(ChatStream, AStreamedAnswerDamagesOnlyWhatChanged) {
  LiveChat s;
  // The panel grows a line or two with each piece and its height springs:
  // each frame draws the band its bottom edge moved through and the new
  // lines coming into view, never the answer above them.
  float most = 0;
  for (int i = 0; i < 50; ++i)
    for (const LiveChat::Frame& f : s.piece()) most = std::max(most, f.rows());
  EXPECT_LT(most, 130) << "rows damaged in the worst frame while the panel grows";
  // At its full height the answer scrolls to its end with each piece: the
  // lines already shown move up by whole pixels, and only the rows they
  // uncover (with the new lines) and the panel's springing edge are drawn.
  for (int i = 0; i < 30; ++i) (void)s.piece();
  int scrolled = 0;
  for (int i = 0; i < 20; ++i) {
    for (const LiveChat::Frame& f : s.piece()) {
      EXPECT_LT(f.rows(), 130) << "piece " << s.pieces;
      if (f.moves.empty()) continue;
      ++scrolled;
      ASSERT_EQ(f.moves.size(), 1u);
      EXPECT_LT(f.moves[0].dy, 0) << "up";
      EXPECT_GT(f.moves[0].area.h, 800) << "the conversation's clip";
    }
  }
  EXPECT_GE(scrolled, 10) << "a piece that adds lines scrolls by moving pixels";
}


// A service that sends a word at a time: the panel grows a line every few
// pieces and its bottom edge is always springing. A frame that moves the
// edge draws the rows it moved through and the rounded corners above them,
// not the whole width of the corners' rows, and a piece's new words are
// drawn as their line alone.
TEST(ChatStream, AWordByWordAnswerDrawsTheMovingEdgeAndTheNewWordsNotTheRowsAroundThem) {
  LiveChat s;
  std::vector<float> area;
  for (size_t i = 0; i < 160; ++i) {
    for (const LiveChat::Frame& f : s.word(i)) area.push_back(f.pixels());
  }
  // 4 s of frames: one each display interval while the edge moves by half
  // a pixel or more, and at each new word.
  ASSERT_GT(area.size(), 150u);
  std::sort(area.begin(), area.end());
  // Most frames only move the edge: its band across the 542-pixel panel
  // was 47 rows (25,474 px) a frame.
  EXPECT_LT(area[area.size() / 2], 15000) << "pixels drawn in the median frame";
  EXPECT_LT(area[area.size() * 9 / 10], 24000) << "pixels drawn in the ninth decile";
}

// A panel that grows with the answer streaming into it springs at the
// display's rate, between the chat's refreshes too: its bottom edge moves
// in every frame by a few pixels, never waiting for the next piece.
TEST(ChatStream, APanelGrowingWithItsAnswerGlidesAtTheDisplaysRate) {
  LiveChat s;
  for (size_t i = 0; i < 20; ++i) (void)s.word(i);
  ASSERT_TRUE(s.app.frame.last_frame);
  const float start_h = s.app.frame.last_frame->rect.h;
  size_t frames = 0;
  float largest = 0;
  for (size_t i = 20; i < 100; ++i) {  // 2 s
    for (const LiveChat::Frame& f : s.word(i)) {
      ++frames;
      if (s.edge && f.edge) largest = std::max(largest, std::abs(*f.edge - *s.edge));
      if (f.edge) s.edge = f.edge;
    }
  }
  EXPECT_GT(s.app.frame.last_frame->rect.h, start_h + 60) << "it grew";
  EXPECT_GE(frames, 2000 / kFrameIntervalMs * 3 / 4) << "frames in 2 s";
  EXPECT_LE(largest, 4.0f) << "the edge's largest step from a frame to the next";
}

// The answer at the panel's full height, its edge at rest: a piece that
// lands on the line already shown draws its own words, not the line.
TEST(ChatStream, APieceOnTheLineShownDrawsItsWordsNotTheLine) {
  LiveChat s;
  std::string start;
  for (int i = 0; i < 150; ++i) start += "The moon's pull raises the sea on the side that faces it. ";
  (void)apply_ui_event(s.app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, start}}});
  s.live(3);
  std::vector<float> area;
  for (size_t i = 0; i < 120; ++i) {
    // A piece that begins a line scrolls the answer up: those frames draw
    // the rows they uncover.
    for (const LiveChat::Frame& f : s.word(i))
      if (f.moves.empty() && !f.parts.empty()) area.push_back(f.pixels());
  }
  ASSERT_GT(area.size(), 40u);
  std::sort(area.begin(), area.end());
  // A line across the 542-pixel panel is about 11,000 px.
  EXPECT_LT(area[area.size() / 2], 3000) << "pixels drawn in the median frame";
  EXPECT_LT(area[area.size() * 9 / 10], 4000) << "pixels drawn in the ninth decile";
}

}  // namespace
}  // namespace velka
