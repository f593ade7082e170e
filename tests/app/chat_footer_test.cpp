// The quick-chat footer ("Copy" and "New chat", or "Stop" while answering)
// and the conversation above it: at every scroll position no footer text
// is drawn over an answer line that still shows, and only what shows can
// be clicked.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/island_modes.h"
#include "app/refresh.h"
#include "gfx/recording_canvas.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Screen;

// Where a text's ink lies in the panel, its transform applied.
RectF ink_of(const DrawOp& op) {
  return transformed_bounds({op.text_box.x + op.text_metrics.left, op.text_box.y + op.text_metrics.top,
                             op.text_metrics.width, op.text_metrics.height},
                            op.transform);
}

bool overlap(const RectF& a, const RectF& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

RectF intersection(const RectF& a, const RectF& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

// A long answer in quick chat on a short screen, so the conversation
// scrolls; every line a paragraph of its own with a link in the middle one.
void long_chat(Screen& s, bool answering) {
  App& app = s.app;
  app.config.chat_model = "kimi-k2";
  open_quick_chat(app);
  app.chat_turn = 1;
  std::string answer;
  for (int i = 1; i <= 30; ++i) {
    answer += "Answer line " + std::to_string(i);
    if (i == 29) answer += " [see more](https://example.org/more)";
    answer += ".\n\n";
  }
  app.chat_history = {{"A long question?", answer}};
  app.chat_streaming = answering;
}

TEST(ChatFooter, NeverDrawnOverAShownAnswerLine) {
  struct Case {
    const char* what;
    float scroll;
    bool answering;
  };
  const Case cases[] = {
      {"pinned to the newest line", 0, false},
      {"scrolled up a little", 24, false},
      {"scrolled up by a line and a bit", 45, false},
      {"scrolled far up", 100000, false},
      {"pinned while answering", 0, true},
      {"scrolled a little while answering", 24, true},
      {"scrolled far up while answering", 100000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s(Dock::edge(Dock::Kind::Top, 0.5f), 420);
    long_chat(s, c.answering);
    s.app.chat_scroll = c.scroll;
    refresh_island(s.app);
    const RecordingCanvas canvas = test::panel_drawing(s.app);

    // The conversation's clip is the one its answer lines are drawn in.
    std::vector<RectF> shown;
    std::vector<RectF> clips;
    for (const DrawOp& op : canvas.ops()) {
      if (op.kind == DrawOp::Kind::PushClip) clips.push_back(op.layer.content_bounds);
      if (op.kind == DrawOp::Kind::PopClip && !clips.empty()) clips.pop_back();
      if (op.kind != DrawOp::Kind::DrawText || op.text.find("Answer line") == std::string::npos) continue;
      ASSERT_FALSE(clips.empty()) << "answer lines are clipped";
      const RectF part = intersection(ink_of(op), clips.back());
      if (part.h > 0 && part.w > 0) shown.push_back(part);
    }
    ASSERT_FALSE(shown.empty());

    std::vector<const char*> footer = {"Stop"};
    if (!c.answering) footer = {"Copy", "New chat"};
    for (const char* text : footer) {
      const DrawOp* op = canvas.find_text(text);
      ASSERT_NE(op, nullptr) << text;
      const RectF ink = ink_of(*op);
      for (const RectF& line : shown)
        EXPECT_FALSE(overlap(ink, line)) << text << " at y " << ink.y << " meets a line shown at " << line.y << ".."
                                         << line.bottom();
    }

    // A link hidden under the footer's row offers no click there.
    const RectF island = s.rect();
    for (const HitRegion& r : s.app.frame.hit_regions) {
      if (r.action.kind != PanelAction::Kind::OpenLink) continue;
      const RectF link{r.rect.x - island.x, r.rect.y - island.y, r.rect.w, r.rect.h};
      bool visible = false;
      for (const RectF& line : shown) visible = visible || overlap(link, line);
      EXPECT_TRUE(visible) << "a link target at y " << link.y << " is not on a shown line";
      for (const char* text : footer)
        EXPECT_FALSE(overlap(link, ink_of(*canvas.find_text(text)))) << "a link target under " << text;
    }
  }
}

}  // namespace
}  // namespace velka
