#pragma once
// The layout cost of a chat answer streaming into the quick-chat panel: a
// long answer arriving in deltas of about 105 bytes, refreshed after each.
// "full" lays the whole answer out twice per refresh, once for the panel's
// size and once for its paint, as the panel did before it kept its layout;
// "kept" is the panel's own kept layout, asked twice per refresh the same
// way; "panel" is the panel's whole refresh (size query, then the paint
// into a picture recorder over the same typesetter, as the island paints).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "comp/picture.h"
#include "md/markdown_stream.h"
#include "panels/chat_panel.h"
#include "panels/views.h"

namespace velka::bench {

inline std::string read_answer(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct StreamFigures {
  double full_ms = 0, kept_ms = 0, panel_ms = 0;
};

inline StreamFigures stream_answer(Typesetter& ts, const std::string& answer, size_t deltas) {
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const size_t piece = (answer.size() + deltas - 1) / deltas;
  StreamFigures f;

  for (size_t end = piece;; end += piece) {
    const std::string_view text = std::string_view(answer).substr(0, std::min(end, answer.size()));
    const auto t0 = clock::now();
    for (int twice = 0; twice < 2; ++twice) {
      std::vector<LaidOutBlock> out;
      for (const MarkdownBlock& b : parse_markdown_blocks(text))
        if (auto laid = layout_markdown_block(ts, b)) out.push_back(std::move(*laid));
    }
    f.full_ms += ms(clock::now() - t0);
    if (end >= answer.size()) break;
  }

  MarkdownStreamLayout kept;
  for (size_t end = piece;; end += piece) {
    const std::string_view text = std::string_view(answer).substr(0, std::min(end, answer.size()));
    const auto t0 = clock::now();
    for (int twice = 0; twice < 2; ++twice) (void)kept.layout(ts, text, 1);
    f.kept_ms += ms(clock::now() - t0);
    if (end >= answer.size()) break;
  }

  App app;
  app.mode = IslandMode::Chat;
  app.input_mode = InputMode::QuickChat;
  app.work_height = 1000;
  app.chat_turn = 1;
  app.chat_history = {{"Explain the estimate?", ""}};
  app.chat_streaming = true;
  for (size_t at = 0; at < answer.size(); at += piece) {
    app.chat_history.back().answer.append(std::string_view(answer).substr(at, piece));
    const auto t0 = clock::now();
    const float h = chat_panel_height(ts, app);
    PictureRecorder recorder(ts);
    (void)paint_chat_panel(recorder, app, kChatPanelWidth, h);
    (void)recorder.finish();
    f.panel_ms += ms(clock::now() - t0);
  }
  return f;
}

// Prints the figures for the answer once, and four times over: the least of
// three runs, since the machine may be busy.
inline void print_stream_figures(Typesetter& ts, const std::string& answer, const char* engine) {
  std::string four = answer;
  for (int i = 0; i < 3; ++i) four += "\n\n" + answer;
  std::printf("%s: total layout time while an answer streams (ms)\n", engine);
  std::printf("%8s %7s %10s %10s %10s\n", "answer", "deltas", "full x2", "kept x2", "panel");
  const struct {
    const std::string* text;
    size_t deltas;
  } runs[] = {{&answer, 200}, {&four, 800}, {&four, 200}};
  for (const auto& r : runs) {
    StreamFigures f = stream_answer(ts, *r.text, r.deltas);
    for (int again = 0; again < 2; ++again) {
      const StreamFigures g = stream_answer(ts, *r.text, r.deltas);
      f = {std::min(f.full_ms, g.full_ms), std::min(f.kept_ms, g.kept_ms), std::min(f.panel_ms, g.panel_ms)};
    }
    std::printf("%6.1fKB %7zu %10.1f %10.1f %10.1f\n", r.text->size() / 1024.0, r.deltas, f.full_ms, f.kept_ms,
                f.panel_ms);
  }
}

}  // namespace velka::bench
