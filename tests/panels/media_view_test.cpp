// The expanded now-playing view: cover, texts, progress and its times, the
// lyric lines, the controls and the click targets.
#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/views.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
constexpr float W = 380;

// A session with fixed texts under a still clock, so the shown position depends on the timeline
// and the playing flag alone. A nullopt timeline stands for a player that reports no position.
App playing_app(std::optional<MediaTimeline> timeline, bool playing = true) {
  App app;
  test::use_still_clock(app);
  app.media = {true, "Blue Sky", "Ann Lee", "Player", playing, timeline};
  return app;
}

// A timeline whose position was reported seconds_ago before the test's present. While playing,
// that age is added to the position: at(10, 200, 5) shows 15 s.
MediaTimeline at(double position, double length, double seconds_ago) {
  return {position, length, double(test::kNow) - seconds_ago, 1};
}

// The progress bar's width (the second rounded rectangle on its row).
std::optional<float> bar_width(const RecordingCanvas& c) {
  // Collects the filled rounded rectangles at y 78 in drawing order: the track, then the progress
  // on top. Any count but two gives nullopt, which is how the tests recognise a view without a
  // bar.
  std::vector<float> widths;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRoundedRect))
    if (op->shape.rect.y == 78) widths.push_back(op->shape.rect.w);
  if (widths.size() != 2) return std::nullopt;
  EXPECT_EQ(widths[0], W - 130);  // the track
  return widths[1];
}

// Without a session the painter returns no targets and leaves the canvas untouched, even though it
// was given a size.
TEST(MediaView, NothingWithoutASession) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas c;
  EXPECT_TRUE(paint_media_expanded(c, app, W, 146).empty());
  EXPECT_TRUE(c.ops().empty());
}

TEST(MediaView, ProgressTimesAndBar) {
  struct Case {
    const char* what;
    MediaTimeline timeline;
    bool playing;
    std::string elapsed, remaining;
    float bar;
  };
  // The track is 250 wide, so 15 s of 200 fills 18.75 and leaves 185 s, "-3:05". Positions are
  // held within the length: 250 of 200 shows 3:20 and a full bar, and -20 + 5 = -15 shows 0:00
  // with the bar at its least width of 4. From an hour on, the times gain an hours part.
  const Case cases[] = {
      {"playing runs on", at(10, 200, 5), true, "0:15", "-3:05", (W - 130) * 15 / 200},
      {"paused holds", at(10, 200, 30), false, "0:10", "-3:10", (W - 130) * 10 / 200},
      {"past the length", at(250, 200, 0), true, "3:20", "-0:00", W - 130},
      {"negative", at(-20, 200, 5), true, "0:00", "-3:20", 4},
      {"an hour", at(3600, 7200, 0), false, "1:00:00", "-1:00:00", (W - 130) / 2},
  };
  for (const Case& c : cases) {
    App app = playing_app(c.timeline, c.playing);
    RecordingCanvas canvas;
    paint_media_expanded(canvas, app, W, 146);
    const auto texts = canvas.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.elapsed), texts.end()) << c.what;
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.remaining), texts.end()) << c.what;
    auto bar = bar_width(canvas);
    ASSERT_TRUE(bar) << c.what;
    EXPECT_NEAR(*bar, c.bar, 1e-3) << c.what;
  }
}

TEST(MediaView, LyricLinesAroundTheShownPosition) {
  struct Case {
    const char* what;
    std::optional<MediaTimeline> timeline;
    std::vector<LyricLine> lines;
    std::string current;
    std::optional<std::string> next;
  };
  // The blank text at 20 s marks a stretch without words. As the current line it is drawn as a
  // note sign; as the next line it is drawn as an empty string.
  const std::vector<LyricLine> song{{5, "First"}, {10.1, "Second"}, {20, ""}, {30, "Last"}};
  // Lines are chosen for the position plus 0.15 s. At 10 s that is 10.15, so the line due at 10.1
  // is already current. Without a timeline the position counts as 0, and 0.15 is past the line at
  // 0.1.
  const Case cases[] = {
      {"before the first line", at(2, 200, 0), song, "\u266A", "First"},
      {"a line due within 0.15 s is current", at(10, 200, 0), song, "Second", std::string()},
      {"an instrumental gap", at(25, 200, 0), song, "\u266A", "Last"},
      {"after the last", at(100, 200, 0), song, "Last", std::nullopt},
      {"no timeline: t is 0.15", std::nullopt, {{0.1, "Opening"}, {3, "Then"}}, "Opening", "Then"},
      {"an empty list", at(5, 200, 0), {}, "\u266A", std::nullopt},
  };
  for (const Case& c : cases) {
    App app = playing_app(c.timeline, false);
    app.lyrics = c.lines;
    RecordingCanvas canvas;
    paint_media_expanded(canvas, app, W, 196);
    // The two lines are recognised by their height in the view, 106 and 128. A next line that was
    // not drawn stays null and compares as nullopt, which keeps it apart from one drawn with empty
    // text.
    const DrawOp* current = nullptr;
    const DrawOp* next = nullptr;
    for (const DrawOp* op : canvas.ops_of(DrawOp::Kind::DrawText)) {
      if (op->text_box.y == 106) current = op;
      if (op->text_box.y == 128) next = op;
    }
    ASSERT_TRUE(current) << c.what;
    EXPECT_EQ(current->text, c.current) << c.what;
    EXPECT_EQ(next ? std::optional(next->text) : std::nullopt, c.next) << c.what;
  }
}

TEST(MediaView, ControlsAndClickTargets) {
  for (bool with_lyrics : {false, true}) {
    for (bool playing : {false, true}) {
      App app = playing_app(std::nullopt, playing);
      // An empty list still counts as having lyrics: the view takes the taller layout and the
      // controls move down from 116 to 170. Only an unset value gives the short layout.
      if (with_lyrics) app.lyrics = std::vector<LyricLine>{};
      RecordingCanvas canvas;
      auto regions = paint_media_expanded(canvas, app, W, with_lyrics ? 196 : 146);
      // y is the middle of the control row and c the middle of the view. With c = 190 the three
      // buttons span 102 to 150, 166 to 214 and 230 to 278, leaving gaps of 16.
      const float y = with_lyrics ? 170 : 116, c = W / 2;
      ASSERT_EQ(regions.size(), 4u);
      EXPECT_EQ(regions[0].rect, (RectF{W - 50, 28, 28, 28}));
      EXPECT_EQ(regions[0].action.kind, K::OpenMood);
      EXPECT_EQ(regions[1].rect, (RectF{c - 88, y - 20, 48, 40}));
      EXPECT_EQ(regions[1].action.kind, K::PreviousSong);
      EXPECT_EQ(regions[2].rect, (RectF{c - 24, y - 20, 48, 40}));
      EXPECT_EQ(regions[2].action.kind, K::PlayPause);
      EXPECT_EQ(regions[3].rect, (RectF{c + 40, y - 20, 48, 40}));
      EXPECT_EQ(regions[3].action.kind, K::NextSong);
      EXPECT_NE(canvas.find_text(playing ? "\uF8AE" : "\uF5B0"), nullptr);
      // No timeline: no bar and no times.
      EXPECT_FALSE(bar_width(canvas));
      EXPECT_EQ(canvas.find_text("0:00"), nullptr);
    }
  }
}

TEST(MediaView, CoverOrItsPlaceholder) {
  // Paused on purpose: the beat bars take the square while music plays, so neither the cover nor
  // its placeholder could be checked then.
  App app = playing_app(std::nullopt, false);
  RecordingCanvas placeholder;
  paint_media_expanded(placeholder, app, W, 146);
  EXPECT_NE(placeholder.find_text("\uEC4F"), nullptr);
  EXPECT_TRUE(placeholder.ops_of(DrawOp::Kind::FillImage).empty() && placeholder.ops_of(DrawOp::Kind::DrawImage).empty());

  // Four bytes for each of the 8 * 8 pixels. The checks below accept either kind of image
  // operation, so the painter may fill a shape with the cover or draw it directly.
  app.artwork = CoverImage{std::vector<uint8_t>(8 * 8 * 4, 200), 8, 8};
  RecordingCanvas cover;
  paint_media_expanded(cover, app, W, 146);
  EXPECT_EQ(cover.find_text("\uEC4F"), nullptr);
  EXPECT_FALSE(cover.ops_of(DrawOp::Kind::FillImage).empty() && cover.ops_of(DrawOp::Kind::DrawImage).empty());

  // While the beat bars run, they stand in the square.
  app.media.playing = true;
  RecordingCanvas beat;
  paint_media_expanded(beat, app, W, 146);
  EXPECT_TRUE(beat.ops_of(DrawOp::Kind::FillImage).empty() && beat.ops_of(DrawOp::Kind::DrawImage).empty());
}

}  // namespace
}  // namespace velka
