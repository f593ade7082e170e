// The shelf frame's titles and subtitles, and the clipboard tab.
#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/shelf_view.h"
#include "panels/widgets.h"

namespace velka {
namespace {

using test::clip;
using test::fixed_now;
using test::kNow;
using K = PanelAction::Kind;

// A single App is changed step by step, so each expectation depends on the state left by the lines
// above it. A new case put in the middle must not disturb what the later ones build on.
TEST(ShelfSubtitle, ByTab) {
  App app;
  test::use_still_clock(app);
  const PanelNow now = fixed_now();
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Claude, now), "No sessions");
  app.claude.sessions.resize(1);
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Claude, now), "1 session");
  app.claude.sessions.resize(2);
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Claude, now), "2 sessions");
  // The notice wins over the session count, although two sessions are still held. 3725 s is 1 h 2
  // min 5 s and shows as "1h 2m" with the seconds dropped; the cost is padded to two decimals.
  app.last_notice = TurnNotice{"velka", std::chrono::seconds(3725), 0.4};
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Claude, now), "Last turn: velka in 1h 2m · $0.40");
  // A turn of 20 s reads "1m", not "0m", and without a cost the amount and its separator both go.
  app.last_notice = TurnNotice{"velka", std::chrono::seconds(20), std::nullopt};
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Claude, now), "Last turn: velka in 1m");

  const std::string date = format_time("%a %-d %b", now.local);
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Today, now), date);
  // Done blocks are left out of the sum: 45 + 30 = 75 minutes gives "1h 15m", and the finished 50
  // do not count. Once all three are done the homework part disappears instead of showing zero.
  app.plan = std::vector<PlanBlock>(3);
  (*app.plan)[0].minutes = 45;
  (*app.plan)[1].minutes = 30;
  (*app.plan)[2].minutes = 50;
  (*app.plan)[2].done = true;
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Today, now), date + " · 1h 15m of homework");
  (*app.plan)[0].done = (*app.plan)[1].done = true;
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Today, now), date);

  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Clipboard, now), "0 items");
  app.clipboard.items = {clip(ClipKind::Text, "a", 1)};
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Clipboard, now), "1 item");
  // While searching, the query in curly quotes replaces the item count. The mode stays on for the
  // Settings check below, which shows that it leaves that tab's subtitle alone.
  app.input_mode = InputMode::ClipboardSearch;
  app.input_text.text = "kéy";
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Clipboard, now), "“kéy”");
  EXPECT_EQ(shelf_subtitle(app, ShelfTab::Settings, now), "What the corner ring shows in its centre");
}

TEST(ShelfFrame, TitleSubtitleAndBodyBox) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas canvas;
  paint_shelf(canvas, app, ShelfTab::Clipboard, 540, 116, fixed_now());
  const DrawOp* title = canvas.find_text("Clipboard");
  const DrawOp* subtitle = canvas.find_text("0 items");
  ASSERT_TRUE(title && subtitle);
  const float tw = canvas.measure_text("Clipboard", text_style(15, FontFamily::SegoeUi, 2));
  EXPECT_EQ(title->text_box.x, 26);
  EXPECT_FLOAT_EQ(subtitle->text_box.x, 26 + tw + 8);
  // The subtitle starts 8 after the measured title and gives up the title's width, so its right
  // edge stays put: 26 + tw + 8 + 540 - 104 - tw = 470, which is 70 from the panel's edge for a
  // title of any width.
  EXPECT_FLOAT_EQ(subtitle->text_box.w, 540 - 104 - tw);
}

// While another program holds the bridge's port the Claude tab's header
// says so in amber instead of counting sessions none of which can report;
// once the bridge listens the count is back.
TEST(ShelfFrame, ClaudeHeaderTellsTheBridgeCannotListen) {
  App app;
  test::use_still_clock(app);
  app.claude.bridge_trouble = BridgeTrouble{BridgeTrouble::Kind::Taken, 47615};
  RecordingCanvas held;
  paint_shelf(held, app, ShelfTab::Claude, 540, 420, fixed_now());
  const DrawOp* sentence = held.find_text("Another program holds port 47615; set bridge_port in config.json.");
  ASSERT_NE(sentence, nullptr);
  EXPECT_EQ(sentence->brush.colour, palette::kAmber);
  EXPECT_EQ(held.find_text("No sessions"), nullptr);

  app.claude.bridge_trouble.reset();
  // A second canvas keeps the first paint's text out of the check that the warning is gone.
  RecordingCanvas listening;
  paint_shelf(listening, app, ShelfTab::Claude, 540, 420, fixed_now());
  EXPECT_NE(listening.find_text("No sessions"), nullptr);
  EXPECT_EQ(listening.find_text("Another program holds port 47615; set bridge_port in config.json."), nullptr);
}

TEST(ClipboardTab, EmptyAndNoMatches) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas canvas;
  EXPECT_TRUE(paint_clipboard_tab(canvas, app, 540, 116, fixed_now()).empty());
  EXPECT_NE(canvas.find_text("Copy something and it shows up here."), nullptr);
  app.clipboard.items = {clip(ClipKind::Text, "hello", kNow)};
  app.input_mode = InputMode::ClipboardSearch;
  app.input_text.text = "zebra";
  // Without the reset, the hint from the first paint would still be recorded and the last check
  // would find it.
  canvas.reset();
  EXPECT_TRUE(paint_clipboard_tab(canvas, app, 540, 116, fixed_now()).empty());
  EXPECT_NE(canvas.find_text("No matches."), nullptr);
  EXPECT_EQ(canvas.find_text("Copy something"), nullptr);
}

TEST(ClipboardTab, SixRowsPinnedFirstPinBeforePaste) {
  App app;
  test::use_still_clock(app);
  // A higher index means a newer item: item 9 is at kNow - 91 and item 0 at kNow - 100, until item
  // 0 is moved back to kNow - 1000 below.
  for (int i = 0; i < 10; ++i) app.clipboard.items.push_back(clip(ClipKind::Text, "item " + std::to_string(i), kNow - 100 + i));
  app.clipboard.items[8].pinned = true;  // old pinned items still come first
  app.clipboard.items[0].at = kNow - 1000;
  app.clipboard.items[0].pinned = true;
  RecordingCanvas canvas;
  // The first row needs a height of 116 and each further one 40 more, so 316 holds exactly six
  // rows, with two regions each.
  const auto regions = paint_clipboard_tab(canvas, app, 540, 40 * 6 - 4 + 80, fixed_now());
  ASSERT_EQ(regions.size(), 12u);
  // These are indices into clipboard.items, which is what the actions carry, not row numbers. The
  // pinned items come first, newer before older (8, then 0), followed by the unpinned ones from
  // the newest down.
  const uint64_t expected_order[] = {8, 0, 9, 7, 6, 5};
  for (size_t r = 0; r < 6; ++r) {
    const float y = 58 + 40 * static_cast<float>(r);
    EXPECT_EQ(regions[2 * r].rect, (RectF{540 - 52, y + 6, 28, 28}));
    EXPECT_EQ(regions[2 * r].action, PanelAction::at(K::TogglePin, expected_order[r]));
    EXPECT_EQ(regions[2 * r + 1].rect, (RectF{22, y, 540 - 78, 40}));
    EXPECT_EQ(regions[2 * r + 1].action, PanelAction::at(K::PasteClip, expected_order[r]));
    // The row region ends 4 units before the pin: a click on the pin never pastes.
    EXPECT_EQ(regions[2 * r + 1].rect.right() + 4, regions[2 * r].rect.x);
  }
  EXPECT_EQ(canvas.find_text("item 1"), nullptr);  // the seventh match is not listed
}

TEST(ClipboardTab, KindsFirstLinesAndAges) {
  App app;
  test::use_still_clock(app);
  // Ages are rounded down to the largest unit that fits: 30 s is "now", 90 minutes is "1h" and
  // 7200 s is "2h".
  app.clipboard.items = {
      clip(ClipKind::Text, "\n  \r\n   first real line  \nsecond", kNow - 30),
      clip(ClipKind::Code, "int main() {\n  return 0;\n}", kNow - 90 * 60),
      clip(ClipKind::Image, "Image 640 × 480", kNow - 7200),
      clip(ClipKind::Link, "https://example.org/a", kNow - 3 * 86400),
      clip(ClipKind::Text, " \t\n ", kNow - 4 * 86400),
  };
  RecordingCanvas canvas;
  const auto regions = paint_clipboard_tab(canvas, app, 540, 5 * 40 - 4 + 80, fixed_now());
  // Five items with two regions each: the clip of nothing but white space keeps its row too.
  EXPECT_EQ(regions.size(), 10u);
  const DrawOp* text_line = canvas.find_text("first real line");
  ASSERT_NE(text_line, nullptr);
  // find_text also accepts part of a string, as the "int main" search below shows, so this exact
  // comparison is what proves that the trailing spaces were cut.
  EXPECT_EQ(text_line->text, "first real line");
  EXPECT_EQ(text_line->style, text_style(13));
  const DrawOp* code_line = canvas.find_text("int main");
  ASSERT_NE(code_line, nullptr);
  EXPECT_EQ(code_line->style, text_style(12.5f, FontFamily::CascadiaMono));
  EXPECT_NE(canvas.find_text("Text · now"), nullptr);
  EXPECT_NE(canvas.find_text("Code · 1h"), nullptr);
  EXPECT_NE(canvas.find_text("Image · this session · 2h"), nullptr);
  EXPECT_NE(canvas.find_text("Link · 3d"), nullptr);
  EXPECT_NE(canvas.find_text("Text · 4d"), nullptr);  // white space only: an empty first line, its kind line still
  EXPECT_EQ(clip_first_line(" \t\n "), "");
  EXPECT_EQ(clip_first_line("a\r\nb"), "a");
}

// Pins the limit for one row: a height of 115 gives no region, while 116 gives the row's pin and
// paste regions.
TEST(ClipboardTab, PanelTooShortDrawsNoRow) {
  App app;
  test::use_still_clock(app);
  app.clipboard.items = {clip(ClipKind::Text, "hello", kNow)};
  RecordingCanvas canvas;
  EXPECT_TRUE(paint_clipboard_tab(canvas, app, 540, 80 + 35, fixed_now()).empty());
  EXPECT_EQ(paint_clipboard_tab(canvas, app, 540, 80 + 36, fixed_now()).size(), 2u);
}

}  // namespace
}  // namespace velka
