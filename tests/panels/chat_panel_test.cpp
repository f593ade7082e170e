// The quick-chat panel: its height, the input's caret and scroll, the
// history line, what the answer area says, the footer and the click
// targets; the picker's rows beside it and the picker layer itself.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/quick_chat.h"
#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/chat_panel.h"
#include "panels/view_size.h"
#include "panels/views.h"

namespace velka {
namespace {

using K = PanelAction::Kind;

App chat_app() {
  App app;
  test::use_still_clock(app);
  app.mode = IslandMode::Chat;
  app.input_mode = InputMode::QuickChat;
  app.work_height = 1000;
  app.config.chat_model = "kimi-k2";
  return app;
}

std::vector<K> kinds(const std::vector<HitRegion>& regions) {
  std::vector<K> out;
  for (const HitRegion& r : regions) out.push_back(r.action.kind);
  return out;
}

const HitRegion* region_of(const std::vector<HitRegion>& regions, K kind) {
  for (const HitRegion& r : regions)
    if (r.action.kind == kind) return &r;
  return nullptr;
}

// Where a text was drawn in the panel's units.
float top_of(const DrawOp& op) { return op.transform.apply({op.text_box.x, op.text_box.y}).y; }

TEST(ChatPanel, AnswerTextByState) {
  App app = chat_app();
  EXPECT_EQ(chat_answer_text(app), std::nullopt);  // no conversation yet
  app.chat_history = {{"Weather?", ""}};
  EXPECT_EQ(chat_answer_text(app), "…");
  app.chat_thinking = true;
  EXPECT_EQ(chat_answer_text(app), "Thinking…");
  app.chat_search_text = "Oslo weather";
  EXPECT_EQ(chat_answer_text(app), "Searching the web for “Oslo weather”…");
  app.chat_history.back().answer = "Cloudy.";
  EXPECT_EQ(chat_answer_text(app), "Cloudy.");
  EXPECT_EQ(chat_error_under_answer(app), std::nullopt);
  // An answer that broke off keeps what came, the error under it.
  app.chat_error = "The answer broke off. Check your connection and ask again.";
  EXPECT_EQ(chat_answer_text(app), "Cloudy.");
  EXPECT_EQ(chat_error_under_answer(app), "The answer broke off. Check your connection and ask again.");
  // With nothing received, the error takes the answer's place.
  app.chat_history.back().answer.clear();
  app.chat_error = "Couldn't reach OpenCode Go.";
  EXPECT_EQ(chat_answer_text(app), "Couldn't reach OpenCode Go.");
  EXPECT_EQ(chat_error_under_answer(app), std::nullopt);
  app.chat_history.clear();
  EXPECT_EQ(chat_answer_text(app), "Couldn't reach OpenCode Go.");  // an error alone is a conversation
}

TEST(ChatPanel, HistoryLine) {
  App app = chat_app();
  RecordingCanvas c;
  app.chat_history = {{"First?", "a"}};
  auto one = chat_history_line(c, app);
  ASSERT_TRUE(one);
  auto* fixed = dynamic_cast<const FixedTextLayout*>(one->layout.get());
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->text(), "First?");
  EXPECT_FLOAT_EQ(one->height, 15);  // one line at size 12

  app.chat_history = {{"a", "1"}, {"b", "2"}, {"Newest?", ""}};
  auto three = chat_history_line(c, app);
  EXPECT_EQ(dynamic_cast<const FixedTextLayout*>(three->layout.get())->text(), "Newest?   ·  2 earlier");

  // 300 words of "word " wrap far past two lines of 468: two lines are
  // kept, ending in "…" after a whole word.
  std::string longq;
  for (int i = 0; i < 300; ++i) longq += "word ";
  app.chat_history = {{longq, ""}};
  auto cut = chat_history_line(c, app);
  ASSERT_TRUE(cut);
  auto* cut_fixed = dynamic_cast<const FixedTextLayout*>(cut->layout.get());
  const auto lines = cut_fixed->line_texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with("word…")) << lines[1];
  EXPECT_FLOAT_EQ(cut->height, 30);
}

TEST(ChatPanel, HeightGrowsWithInputAndConversationAndLeavesRoomForThePicker) {
  RecordingCanvas c;
  App app = chat_app();
  EXPECT_FLOAT_EQ(chat_panel_height(c, app), 64);  // the input box alone, unrounded

  // Ten lines of input (16.25 each) pass the 152 cap: the box grows by
  // 152 - 19 and no more.
  std::string input;
  for (int i = 0; i < 400; ++i) input += "typing ";
  app.input_text = {input, input.size(), false};
  EXPECT_FLOAT_EQ(chat_input_growth(c, app), 133);
  EXPECT_FLOAT_EQ(chat_panel_height(c, app), 197);
  app.input_text = {};

  app.chat_history = {{"Hi?", "Hello."}};
  float ans = 0;
  for (const auto& b : layout_chat_answer(c, app)) ans += b.height + b.gap;
  EXPECT_FLOAT_EQ(chat_panel_height(c, app), std::ceil(64 + 15 + 6 + ans + 36));
  // Streaming, it grows in steps of 20, never less than at rest.
  app.chat_streaming = true;
  const float streaming = chat_panel_height(c, app);
  EXPECT_EQ(std::fmod(streaming, 20.0f), 0.0f) << streaming;
  EXPECT_GE(streaming, std::ceil(64 + 15 + 6 + ans + 36));
  app.chat_streaming = false;

  // A long answer is capped by the work area, 150 lower while "/model"
  // stands in the input.
  std::string answer;
  for (int i = 0; i < 200; ++i) answer += "A line of the answer.\n\n";
  app.chat_history.back().answer = answer;
  EXPECT_FLOAT_EQ(chat_panel_height(c, app), 1000 - 20);
  app.input_text = {"/model", 6, false};
  EXPECT_FLOAT_EQ(chat_panel_height(c, app), 1000 - 20 - 150);
  app.input_mode = InputMode::Off;  // the command counts only in quick-chat input
  EXPECT_FLOAT_EQ(chat_panel_height(c, app), 1000 - 20);

  const ViewSize size = island_view_size(c, app, test::view_of(IslandView::Kind::Chat), test::fixed_now());
  EXPECT_EQ(size, (ViewSize{520, 980, 32}));
}

TEST(ChatPanel, EmptyInputShowsThePlaceholderAndTheCaretAtTheStart) {
  RecordingCanvas c;
  App app = chat_app();
  const Painted painted = paint_chat_panel(c, app, 520, 64);
  const auto& regions = painted.hits;
  const TextCaret& caret = painted.caret;
  const DrawOp* placeholder = c.find_text("Ask anything · Tab pastes your clipboard");
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->brush.colour, (Rgba{0.388235f, 0.388235f, 0.4f, 1.0f}));
  EXPECT_FLOAT_EQ(placeholder->text_box.x, 50);
  EXPECT_FLOAT_EQ(placeholder->text_box.y, 21.5f);
  EXPECT_TRUE(caret.shown);
  EXPECT_FLOAT_EQ(caret.x, 50);
  EXPECT_FLOAT_EQ(caret.y, 22.5f);
  EXPECT_FLOAT_EQ(caret.h, 17);
  // No conversation: the model label only, no footer.
  EXPECT_EQ(kinds(regions), std::vector<K>{K::PickModel});
  const float lw = c.measure_text("Kimi K2", text_style(12));
  EXPECT_EQ(regions[0].rect, (RectF{520 - 48 - lw, 10, lw + 34, 44}));
  EXPECT_NE(c.find_text("Kimi K2"), nullptr);
  EXPECT_EQ(c.find_text("Copy"), nullptr);
  EXPECT_EQ(c.open_depth(), 0);
}

TEST(ChatPanel, LongInputScrollsToKeepTheCaretLineInView) {
  RecordingCanvas c;
  App app = chat_app();
  std::string input;
  for (int i = 0; i < 400; ++i) input += "typing ";
  app.input_text = {input, input.size(), false};
  const float e = chat_input_growth(c, app);
  const TextCaret caret = paint_chat_panel(c, app, 520, 400).caret;
  const float vis = e + 21;
  // The caret sits inside the visible band of the input box.
  EXPECT_GE(caret.y, 21.5f);
  EXPECT_LE(caret.y + caret.h, vis + 21.5f + 1);
  const DrawOp* text = c.find_text("typing typing");
  ASSERT_TRUE(text);
  EXPECT_LT(text->text_box.y, 21.5f);  // scrolled up
  EXPECT_EQ(text->brush.colour, (Rgba{0.960784f, 0.960784f, 0.968627f, 1.0f}));
}

TEST(ChatPanel, SelectAllFillsTheTextsRectangles) {
  RecordingCanvas c;
  App app = chat_app();
  app.input_text = {"select me", 9, true};
  paint_chat_panel(c, app, 520, 64);
  size_t fills = 0;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRoundedRect))
    if (op->brush.colour == (Rgba{0.039216f, 0.517647f, 1.0f, 0.45f})) ++fills;
  EXPECT_EQ(fills, 1u);
}

TEST(ChatPanel, ConversationFooterAndLinks) {
  RecordingCanvas c;
  App app = chat_app();
  app.chat_history = {{"Where?", "See [the docs](https://example.org/docs) and [mail](mailto:x@y)."}};
  const float H = chat_panel_height(c, app);
  auto regions = paint_chat_panel(c, app, 520, H).hits;
  EXPECT_EQ(kinds(regions), (std::vector<K>{K::PickModel, K::OpenLink, K::CopyAnswer, K::NewChat}));
  EXPECT_EQ(region_of(regions, K::OpenLink)->action.text, "https://example.org/docs");
  EXPECT_NE(c.find_text("Where?"), nullptr);
  const float copy_w = c.measure_text("Copy", text_style(12));
  const HitRegion* copy = region_of(regions, K::CopyAnswer);
  const HitRegion* fresh = region_of(regions, K::NewChat);
  EXPECT_FLOAT_EQ(copy->rect.x, 20);
  EXPECT_FLOAT_EQ(fresh->rect.x, 26 + copy_w + 18 - 6);
  EXPECT_LE(copy->rect.y + 4, H - 32);
  EXPECT_EQ(c.open_depth(), 0);

  // While answering: Stop alone, right-aligned.
  app.chat_streaming = true;
  c.reset();
  regions = paint_chat_panel(c, app, 520, H).hits;
  EXPECT_EQ(kinds(regions), (std::vector<K>{K::PickModel, K::OpenLink, K::StopAnswer}));
  const float stop_w = c.measure_text("Stop", text_style(12));
  EXPECT_EQ(region_of(regions, K::StopAnswer)->rect, (RectF{520 - 32 - stop_w, H - 36, stop_w + 12, 28}));
}

// Once an answer has come the panel ends under Copy and New chat as it ends
// under Stop while the answer streams, whatever the answer's shape: no band
// of nothing is left under the footer.
TEST(ChatPanel, AtRestThePanelEndsUnderTheFooterAsItDoesUnderStop) {
  struct Case {
    const char* name;
    std::string answer;
    std::optional<std::string> error;
    bool stopped = false;
  } cases[] = {
      {"one word", "Hello.", std::nullopt},
      {"a formula and a list", "The roots:\n\n$$x = \\frac{-b}{2a}$$\n\n- one\n- two", std::nullopt},
      {"a code block", "```\nprint(1)\n```", std::nullopt},
      {"an error alone", "", "The model answered with an error (500)"},
      {"stopped", "Once upon a time", std::nullopt, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingCanvas c;
    App app = chat_app();
    app.chat_history = {{"A question", k.answer}};
    app.chat_error = k.error;
    if (k.stopped) {
      app.chat_streaming = true;
      stop_chat_answer(app);
    }
    const float H = chat_panel_height(c, app);
    const auto hits = paint_chat_panel(c, app, 520, H).hits;
    const HitRegion* copy = region_of(hits, K::CopyAnswer);
    ASSERT_TRUE(copy);
    const float footer_y = copy->rect.y + 4;  // the text's box, 20 high
    EXPECT_LE(footer_y, H - 32) << "the footer fits";
    EXPECT_GT(footer_y, H - 33) << "the panel is " << H - 32 - footer_y << " taller than its footer";

    // Stop, while it streams, stands where the panel's height puts it.
    app.chat_streaming = true;
    const float streaming = chat_panel_height(c, app);
    c.reset();
    const auto streaming_hits = paint_chat_panel(c, app, 520, streaming).hits;
    const HitRegion* stop_at = region_of(streaming_hits, K::StopAnswer);
    ASSERT_TRUE(stop_at);
    EXPECT_EQ(stop_at->rect.y + 4, streaming - 32);
    EXPECT_GE(streaming, H);
  }
}

// Stop stands at the panel's foot. While the pointer is on the panel the
// answer grows within the height Stop was last shown at, its newest line in
// view above Stop; away from it the panel takes the answer's room again.
TEST(ChatPanel, StopStaysPutUnderThePointerWhileTheAnswerGrows) {
  RecordingCanvas c;
  App app = chat_app();
  app.chat_history = {{"Tell me more", ""}};
  app.chat_streaming = true;
  int lines = 0;
  auto grow = [&](int n) {
    for (int i = 0; i < n; ++i) app.chat_history.back().answer += "Line " + std::to_string(++lines) + " of it.\n\n";
  };
  // One refresh as the island makes it: the height the panel asks for, the
  // paint at that height, and what the frame keeps of it.
  auto refresh = [&] {
    const float H = chat_panel_height(c, app);
    c.reset();
    Painted painted = paint_chat_panel(c, app, 520, H);
    app.frame.chat_panel_height = H;
    app.frame.hit_regions = painted.hits;
    return H;
  };
  auto stop = [&] {
    const HitRegion* r = region_of(app.frame.hit_regions, K::StopAnswer);
    return r ? std::optional<RectF>(r->rect) : std::nullopt;
  };

  // The pointer already on the panel when the question goes: the panel
  // takes its room for the turn as ever.
  const float unheld = chat_panel_height(c, app);
  app.hovering = true;
  EXPECT_FLOAT_EQ(refresh(), unheld);
  ASSERT_TRUE(stop());

  // Away from the panel, Stop goes down with each growth.
  app.hovering = false;
  grow(3);
  refresh();
  const RectF first = *stop();
  grow(3);
  const float H = refresh();
  EXPECT_GT(stop()->y, first.y);
  const RectF aimed = *stop();
  EXPECT_EQ(aimed.y, H - 36);

  // On the panel: Stop stays where it was aimed at through every growth,
  // and the newest line shows above it.
  app.hovering = true;
  for (int round = 0; round < 6; ++round) {
    grow(1 + round % 3);
    EXPECT_FLOAT_EQ(refresh(), H) << round;
    ASSERT_TRUE(stop()) << round;
    EXPECT_EQ(*stop(), aimed) << round;
    const DrawOp* newest = c.find_text("Line " + std::to_string(lines) + " of it.");
    ASSERT_TRUE(newest) << round;
    EXPECT_LT(top_of(*newest) + 16, aimed.y) << round;
  }

  // The pointer gone, the panel grows again.
  app.hovering = false;
  EXPECT_GT(refresh(), H);
  EXPECT_GT(stop()->y, aimed.y);

  // An answer that ended with the pointer away has its room, and keeps it
  // when the pointer comes back. (Ended under the pointer, the island keeps
  // the panel held until the pointer leaves.)
  app.hovering = true;
  const float held = refresh();
  grow(4);
  EXPECT_FLOAT_EQ(refresh(), held);
  app.hovering = false;
  app.chat_streaming = false;
  const float fitted = refresh();
  EXPECT_GT(fitted, held);
  app.hovering = true;
  EXPECT_FLOAT_EQ(refresh(), fitted);
  EXPECT_TRUE(region_of(app.frame.hit_regions, K::CopyAnswer));
}

// Held under the pointer at a few lines, the conversation keeps its first
// row, the question, for as long as the newest line still fits above the
// footer's row: the gap a paragraph leaves after it is no reason to scroll.
// It scrolls once the newest line would reach the footer, by whole rows.
TEST(ChatPanel, AHeldPanelKeepsTheQuestionWhileTheNewestLineStillFits) {
  RecordingCanvas c;
  App app = chat_app();
  app.chat_history = {{"slow tell me about it", "Thinking about it slowly and more"}};
  app.chat_streaming = true;
  const float H = chat_panel_height(c, app);
  app.frame.chat_panel_height = H;
  app.frame.hit_regions = paint_chat_panel(c, app, 520, H).hits;
  app.hovering = true;
  const float clip_top = 64, foot = H - 36;
  bool scrolled = false;
  for (int words = 0; words < 120 && !scrolled; ++words) {
    app.chat_history.back().answer += " and more";
    ASSERT_FLOAT_EQ(chat_panel_height(c, app), H) << "held";
    c.reset();
    paint_chat_panel(c, app, 520, H);
    const DrawOp* question = c.find_text("slow tell me about it");
    const DrawOp* answer = c.find_text("Thinking about it");
    ASSERT_TRUE(question && answer);
    const float answer_end = top_of(*answer) + answer->text_metrics.height;
    ASSERT_LE(answer_end, foot + 0.01f) << words << ": the newest line shows whole above Stop";
    if (top_of(*question) >= clip_top - 0.01f) continue;
    scrolled = true;
    // The newest line would not have fitted with the question still in view.
    const float line = answer->text_metrics.height / static_cast<float>(answer->text_metrics.line_count);
    EXPECT_GT(answer_end + (clip_top - top_of(*question)), foot - 0.01f)
        << words << ": the question left with room for the answer below it (a line is " << line << ")";
  }
  EXPECT_TRUE(scrolled) << "the answer outgrew the held panel";
}

// A conversation pinned to its newest line that overflows its clip starts
// with a whole row at the clip's top edge, under the input field: no line
// of the history or the answer is cut in half there, and the newest line
// still shows whole above the foot. Held under the pointer while the
// answer streams, and at rest at the panel's full height.
TEST(ChatPanel, APinnedConversationShowsItsOldestRowWhole) {
  struct Case {
    const char* what;
    bool held;        // streaming, the pointer on the panel
    bool paragraphs;  // many one-line paragraphs, else one long wrapping one
  } cases[] = {
      {"held, paragraphs", true, true},
      {"held, one paragraph", true, false},
      {"at rest, paragraphs", false, true},
      {"at rest, one paragraph", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCanvas c;
    App app = chat_app();
    app.work_height = 360;  // the panel's full height comes soon
    app.chat_history = {{"How do tides work?", ""}};
    app.chat_streaming = true;
    // Stop shown once at the first height, the pointer then on the panel.
    const float first = chat_panel_height(c, app);
    app.frame.chat_panel_height = first;
    app.frame.hit_regions = paint_chat_panel(c, app, 520, first).hits;
    app.hovering = k.held;
    int cut = 0, overflowing = 0;
    for (int step = 1; step <= 40; ++step) {
      std::string& answer = app.chat_history.back().answer;
      answer += k.paragraphs ? "Row " + std::to_string(step) + " of the answer.\n\n"
                             : "the moon's pull raises the sea " + std::to_string(step) + " ";
      app.chat_streaming = k.held;
      const float H = chat_panel_height(c, app);
      if (k.held) {
        EXPECT_FLOAT_EQ(H, first) << step;
      }
      c.reset();
      paint_chat_panel(c, app, 520, H);
      const float clip_top = 64, foot = k.held ? H - 36 : H - 6;
      float lowest = 0;
      bool over = false;
      for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) {
        const bool ours = op->text.starts_with("Row ") || op->text.starts_with("the moon") ||
                          op->text.starts_with("How do tides");
        if (!ours || op->text_metrics.line_count == 0) continue;
        const float top = top_of(*op), line = op->text_metrics.height / static_cast<float>(op->text_metrics.line_count);
        for (uint32_t n = 0; n < op->text_metrics.line_count; ++n) {
          const float y0 = top + static_cast<float>(n) * line, y1 = y0 + line;
          over |= y0 < clip_top - 0.01f;
          // While it streams the answer moves by whole pixels: its top row
          // may lose less than one of its top.
          if (y0 < clip_top - 1 && y1 > clip_top + 0.01f) ++cut;
          if (y1 > clip_top) lowest = std::max(lowest, y1);
        }
      }
      overflowing += over;
      EXPECT_LE(lowest, foot + 0.01f) << step << ": the newest line shows whole";
    }
    EXPECT_GT(overflowing, 10) << "the conversation ran past its clip";
    EXPECT_EQ(cut, 0) << "rows cut by the clip's top edge";
  }
}

// An answer the user stopped ends with a grey "Stopped" under what came;
// the panel makes room for it, the footer comes after it, and Copy takes the
// answer alone. Stopped before anything came, the mark stands alone.
TEST(ChatPanel, AStoppedAnswerIsMarkedUnderWhatCame) {
  RecordingCanvas c;
  App app = chat_app();
  app.chat_history = {{"Tell me a story", "Once upon a time there"}};
  app.chat_streaming = true;
  const float streaming = chat_panel_height(c, app);
  stop_chat_answer(app);
  const float H = chat_panel_height(c, app);
  auto hits = paint_chat_panel(c, app, 520, H).hits;
  const DrawOp* kept = c.find_text("Once upon a time there");
  const DrawOp* mark = c.find_text("Stopped");
  ASSERT_TRUE(kept && mark);
  EXPECT_EQ(kept->brush.colour, (Rgba{0.960784f, 0.960784f, 0.968627f, 1.0f}));
  EXPECT_EQ(mark->brush.colour, (Rgba{0.596078f, 0.596078f, 0.615686f, 1.0f}));
  EXPECT_GT(top_of(*mark), top_of(*kept) + 10);
  EXPECT_GE(H, streaming);
  const HitRegion* copy = region_of(hits, K::CopyAnswer);
  ASSERT_TRUE(copy);
  EXPECT_GT(copy->rect.y, top_of(*mark));
  EXPECT_EQ(chat_answer_to_copy(app), "Once upon a time there");

  // Stopped while the model was still thinking: no "Thinking…" left over.
  app.input_text = {"Another", 7, false};
  send_chat_question(app);
  c.reset();
  paint_chat_panel(c, app, 520, chat_panel_height(c, app));
  EXPECT_FALSE(c.find_text("Stopped"));  // a new turn is not marked
  app.chat_thinking = true;
  stop_chat_answer(app);
  c.reset();
  paint_chat_panel(c, app, 520, chat_panel_height(c, app));
  EXPECT_TRUE(c.find_text("Stopped"));
  EXPECT_FALSE(c.find_text("Thinking"));
  EXPECT_FALSE(c.find_text("…"));

  start_new_chat(app);
  c.reset();
  paint_chat_panel(c, app, 520, chat_panel_height(c, app));
  EXPECT_FALSE(c.find_text("Stopped"));
}

TEST(ChatPanel, ErrorIsDrawnInRedUnderTheHistoryLine) {
  RecordingCanvas c;
  App app = chat_app();
  app.chat_history = {{"Hello?", ""}};
  app.chat_error = "OpenCode Go turned the key away.";
  paint_chat_panel(c, app, 520, chat_panel_height(c, app));
  const DrawOp* error = c.find_text("turned the key away");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->brush.colour, (Rgba{1.0f, 0.270588f, 0.227451f, 1.0f}));
  const DrawOp* question = c.find_text("Hello?");
  ASSERT_TRUE(question);
  EXPECT_LT(top_of(*question), top_of(*error));
}

// An answer that broke off stays as it came, in the answer's colour, with
// the error on a line of its own under it; the panel grows by that line,
// the footer moves below it, and Copy takes the answer, not the error.
TEST(ChatPanel, AnAnswerThatBrokeOffKeepsWhatCameAboveTheError) {
  RecordingCanvas c;
  App app = chat_app();
  app.chat_history = {{"Hello?", "The first half of the **answer** and"}};
  const float whole = chat_panel_height(c, app);
  app.chat_error = "The answer broke off. Check your connection and ask again.";
  const float H = chat_panel_height(c, app);
  EXPECT_GE(H, whole);
  const auto hits = paint_chat_panel(c, app, 520, H).hits;
  const DrawOp* kept = c.find_text("The first half of the");
  const DrawOp* error = c.find_text("The answer broke off.");
  ASSERT_TRUE(kept && error);
  EXPECT_EQ(kept->brush.colour, (Rgba{0.960784f, 0.960784f, 0.968627f, 1.0f}));
  EXPECT_EQ(error->brush.colour, (Rgba{1.0f, 0.270588f, 0.227451f, 1.0f}));
  EXPECT_LT(top_of(*kept), top_of(*error));
  const HitRegion* copy = region_of(hits, K::CopyAnswer);
  ASSERT_TRUE(copy);
  EXPECT_GT(copy->rect.y, top_of(*error));
  EXPECT_EQ(chat_answer_to_copy(app), "The first half of the **answer** and");
}

TEST(ChatPanel, ALinkScrolledOutOfViewGetsNoTarget) {
  RecordingCanvas c;
  App app = chat_app();
  std::string answer = "[top link](https://example.org/top)\n\n";
  for (int i = 0; i < 100; ++i) answer += "Filler paragraph.\n\n";
  app.chat_history = {{"Long?", answer}};
  auto regions = paint_chat_panel(c, app, 520, 300).hits;  // pinned to the bottom
  EXPECT_EQ(region_of(regions, K::OpenLink), nullptr);
  app.chat_scroll = 100000;  // scrolled to the top
  c.reset();
  regions = paint_chat_panel(c, app, 520, 300).hits;
  EXPECT_NE(region_of(regions, K::OpenLink), nullptr);
}

// A long answer paints the blocks in and near its clip only, and none that
// shows is left out, wherever it is scrolled.
TEST(ChatPanel, ALongAnswerPaintsTheBlocksInView) {
  App app = chat_app();
  std::string answer;
  // Each paragraph wraps to three lines, taller than the margin kept.
  for (int i = 0; i < 200; ++i)
    answer += "Paragraph " + std::to_string(i) + " of a long answer" + std::string(30, ' ') + std::string(150, 'x') +
              ".\n\n";
  app.chat_history = {{"Long?", answer}};
  const float H = 400, clip_top = 64, clip_bottom = H - 6;
  for (float scroll : {0.0f, 900.0f, 3000.0f, 100000.0f}) {
    app.chat_scroll = scroll;
    RecordingCanvas c;
    paint_chat_panel(c, app, 520, H);
    std::vector<int> drawn;
    std::vector<RectF> boxes;
    for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) {
      if (!op->text.starts_with("Paragraph ")) continue;
      drawn.push_back(std::stoi(op->text.substr(10)));
      const Point at = op->transform.apply({op->text_box.x, op->text_box.y});
      boxes.push_back({at.x, at.y, op->text_box.w, op->text_metrics.height});
    }
    SCOPED_TRACE(::testing::Message() << "scrolled by " << scroll);
    ASSERT_FALSE(drawn.empty());
    EXPECT_LT(drawn.size(), 30u) << "a 400-high panel shows some 8 of the 200 paragraphs";
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], drawn[i - 1] + 1);
    // The ones drawn reach past both edges of the clip, or are the answer's
    // ends: nothing in view is missing.
    if (drawn.front() > 0) {
      EXPECT_LE(boxes.front().y, clip_top);
    }
    if (drawn.back() < 199) {
      EXPECT_GE(boxes.back().y + boxes.back().h, clip_bottom);
    }
  }
}

TEST(ModelPicker, RowsBesideThePanel) {
  struct Case {
    const char* what;
    Dock dock;
    float A, B, H;
    uint64_t rows;
  };
  const Case cases[] = {
      {"top edge, 1080 high: 868 below", Dock::edge(Dock::Kind::Top, 0.5f), 1920, 1080, 200, 7},
      {"bottom edge: above, 520 - 6 - 300 - 6 = 208", Dock::edge(Dock::Kind::Bottom, 0.5f), 1100, 520, 300, 4},
      {"top edge, little room below", Dock::edge(Dock::Kind::Top, 0.5f), 1100, 520, 400, 1},
      {"top-left corner: below", Dock::at_corner(0), 1100, 520, 200, 7},
      {"bottom-right corner: above", Dock::at_corner(3), 1100, 520, 300, 4},
      {"left edge low down: above", Dock::edge(Dock::Kind::Left, 0.9f), 1100, 1000, 200, 7},
      {"right edge high up: below, clamped to the top", Dock::edge(Dock::Kind::Right, 0.0f), 1100, 520, 300, 4},
      {"float in the lower half: above", Dock::floating(0.5f, 0.8f), 1100, 520, 200, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(model_picker_rows_beside(c.dock, c.A, c.B, c.H), c.rows) << c.what;

  App app = chat_app();
  EXPECT_EQ(model_picker_visible_rows(app), 7u);  // before the panel was painted
  app.dock = Dock::edge(Dock::Kind::Bottom, 0.5f);
  app.work_width = 1100;
  app.work_height = 520;
  app.frame.chat_panel_height = 300;  // as the frame keeps it after a paint 300 high
  EXPECT_EQ(model_picker_visible_rows(app), 4u);
}

TEST(ModelPicker, LayerRowsBadgesAndStatus) {
  RecordingCanvas c;
  App app = chat_app();
  app.input_text = {"/model", 6, false};
  auto regions = paint_model_picker(c, app, 300);
  EXPECT_NE(c.find_text("Loading…"), nullptr);
  ASSERT_EQ(regions.size(), 1u);  // the configured model before the first list
  EXPECT_EQ(regions[0].action, PanelAction::with_text(K::SetChatModel, "kimi-k2"));
  EXPECT_EQ(regions[0].rect, (RectF{8, 34, 284, 32}));

  app.models = std::vector<std::string>{"minimax-m2-free", "kimi-k2", "glm-4.6", "qwen3-coder"};
  c.reset();
  regions = paint_model_picker(c, app, 300);
  EXPECT_NE(c.find_text("4 models"), nullptr);
  ASSERT_EQ(regions.size(), 4u);
  EXPECT_NE(c.find_text("FREE"), nullptr);
  // The check sits on the configured row only.
  size_t checks = 0;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
    if (op->style.family() == FontFamily::FluentIcons) ++checks;
  EXPECT_EQ(checks, 1u);

  app.models_error = "Couldn't reach OpenCode Go.";
  app.input_text = {"/model zzz", 10, false};
  c.reset();
  regions = paint_model_picker(c, app, 300);
  EXPECT_TRUE(regions.empty());
  EXPECT_NE(c.find_text("Offline"), nullptr);
  EXPECT_NE(c.find_text("No model matches “zzz”"), nullptr);
}

TEST(ModelPicker, ScrollThumbFollowsTheFirstRow) {
  RecordingCanvas c;
  App app = chat_app();
  app.input_text = {"/model", 6, false};
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back("model-" + std::to_string(i));
  app.models = ids;
  app.picker_row = 9;
  clamp_model_picker_scroll(app);  // 11 rows with the configured kimi-k2; 7 shown: 3 to 9
  EXPECT_EQ(app.picker_top, 3u);
  auto regions = paint_model_picker(c, app, 300);
  ASSERT_EQ(regions.size(), 7u);
  const float t = 7 * 32 - 12;
  const float h = std::max(7 * t / 11, 18.0f);
  bool thumb = false;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRoundedRect)) {
    if (op->brush.colour != (Rgba{1, 1, 1, 0.22f})) continue;
    thumb = true;
    EXPECT_FLOAT_EQ(op->shape.rect.y, 40 + (t - h) * 3 / 4);  // first row 3 of 0 to 11 - 7
    EXPECT_FLOAT_EQ(op->shape.rect.h, h);
  }
  EXPECT_TRUE(thumb);
}

}  // namespace
}  // namespace velka
