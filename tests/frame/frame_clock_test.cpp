// The island's frame clock as a user meets it: frames come as often as
// what is on screen changes, stop when nothing visible moves, and start at
// once when something changes between frames (a beat, the wheel). The
// island runs on the recording host with every timer it arms fired at its
// time, the frame timer drawing the scene on a recording canvas as the
// window would.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/apply_events.h"
#include "app/island_modes.h"
#include "app/island_wheel.h"
#include "app/placement.h"
#include "frame/island_frame.h"
#include "app/refresh.h"
#include "comp/kept_parts.h"
#include "comp/scene_frame.h"
#include "comp/picture.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "panels/home_view.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

using test::FrameCount;

// An island on a 1920 x 1080 monitor whose scene runs on the host's clock.
struct LiveIsland : test::Island {
  explicit LiveIsland(Dock dock = Dock::edge(Dock::Kind::Top, 0.5f)) {
    auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock(
        [h = host.get()] { return std::chrono::duration<double>(h->mono.time_since_epoch()).count(); });
    app.dock = dock;
    take_work_area(app, {0, 0, 1920, 1079, 1.0f});
  }

  // The island by itself for a while; the frame timer draws the scene on
  // a recording canvas.
  FrameCount live(double seconds) {
    return test::run_island_timers(app, *host, seconds, [this] {
      const RectF area = frames.prepare(*app.scene, 1920, 1079);
      canvas.reset();
      frames.draw(canvas, area);
      return area;
    });
  }

  // Home opened 400 ms into a 25-minute focus session started now, and
  // settled.
  void open_home_with_countdown() {
    app.focus = FocusTimer{"Reading", host->now(), std::chrono::minutes(25)};
    host->mono += std::chrono::milliseconds(400);
    refresh_island(app);
    expand_island(app);
    live(2.3);
    ASSERT_TRUE(app.frame.last_frame);
    ASSERT_EQ(app.frame.last_frame->shown.kind, IslandView::Kind::Home);
  }

  std::optional<uint32_t> frame_timer() const {
    auto it = host->armed.find(kFrameTimer);
    if (it == host->armed.end()) return std::nullopt;
    return it->second;
  }

  void play_music() {
    app.media.has_session = app.media.playing = true;
    app.config.beat = true;
  }

  SceneFrames frames;
  RecordingCanvas canvas;
};

BandLevels levels(float v) {
  BandLevels l;
  l.bands.fill(v);
  return l;
}

TEST(FrameClock, TheCornerRingLeftAloneDrawsOnlyAsItsPixelsTurn) {
  LiveIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  ASSERT_TRUE(s.app.scene->ring);
  s.live(3);  // the ring's entrance
  const FrameCount minute = s.live(60);
  // The ring turns once in 5.2 s: it keeps moving, but a frame comes only
  // when its drawing has moved by about half a pixel, not at every 16 ms.
  EXPECT_GT(minute.drawn, 10 * 60) << "the ring still turns smoothly";
  EXPECT_LT(minute.drawn, 45 * 60);
  EXPECT_EQ(minute.empty, 0) << "every frame drawn changed pixels";
}

TEST(FrameClock, NoFramesOnceTheDialHasOpenedAndClosed) {
  LiveIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  expand_island(s.app);
  ASSERT_TRUE(s.app.scene->dial && s.app.scene->dial->shown);
  s.live(3);
  collapse_island(s.app);
  s.live(3);  // the dial fades, its layers are swept
  EXPECT_FALSE(s.app.scene->dial->c->any_animation()) << "the dial's clock stops with it";
  for (const auto& part : s.app.scene->dial->overlay_visual->children().items())
    EXPECT_FALSE(part->any_animation()) << "the ornament's turn stops with the dial";

  // Dragged to the top edge, the idle sliver never wakes.
  s.app.dock = Dock::edge(Dock::Kind::Top, 0.5f);
  refresh_island(s.app);
  s.live(3);
  EXPECT_EQ(s.live(60).drawn, 0);
  EXPECT_EQ(s.frame_timer(), std::nullopt);
}

TEST(FrameClock, ABeatDrawsAtOnceWhereverItsBarsAre) {
  struct Case {
    const char* what;
    Dock dock;
    bool media_view;
  } cases[] = {
      {"the idle sliver's bar", Dock::edge(Dock::Kind::Top, 0.5f), false},
      {"the media view without a cover", Dock::edge(Dock::Kind::Top, 0.5f), true},
      {"the pulse round the corner disc", Dock::at_corner(0), false},
  };
  for (const Case& c : cases) {
    LiveIsland s(c.dock);
    s.play_music();
    if (c.media_view) {
      s.app.mode = IslandMode::Expanded;
      s.app.peek_choice = kPeekMedia;
    }
    refresh_island(s.app);
    ASSERT_NE(s.app.scene->beat_spec.tag, BeatSpec::Tag::None) << c.what;
    s.live(3);
    s.host->arm_timer(kFrameTimer, 500);  // whatever the clock had in mind
    EXPECT_FALSE(apply_ui_event(s.app, UiEvent{UiEvent::Beat{levels(0.9f)}})) << c.what;
    ASSERT_TRUE(s.frame_timer()) << c.what;
    EXPECT_LE(*s.frame_timer(), kFrameIntervalMs) << c.what << ": the beat asks for the next frame";
    const FrameCount beat = s.live(0.05);
    EXPECT_GT(beat.drawn, 0) << c.what;
    EXPECT_GT(beat.damaged, 0) << c.what << ": the bars moved";
    // Levels as fast as the display: the bars move at its rate, not faster.
    FrameCount second;
    for (int i = 0; i < 60; ++i) {
      (void)apply_ui_event(s.app, UiEvent{UiEvent::Beat{levels(i % 2 ? 0.2f : 0.9f)}});
      second.drawn += s.live(1.0 / 60).drawn;
    }
    EXPECT_GE(second.drawn, 55) << c.what;
    EXPECT_LE(second.drawn, 62) << c.what;
    // Once the bars have settled (and with nothing endless on screen) the
    // clock stops again.
    if (c.dock.kind != Dock::Kind::Corner) {
      s.live(1);
      EXPECT_EQ(s.frame_timer(), std::nullopt) << c.what;
    }
  }
}

// Frames drawn over `seconds` with what each drew: its damaged area and texts.
struct Drawn {
  int frames = 0;
  double area = 0;  // pixels, over the frames that drew
  std::vector<std::string> texts;
  size_t clears = 0, rims = 0;  // parts cleared first; rims stroked
};

Drawn draw_for(LiveIsland& s, double seconds) {
  Drawn d;
  test::run_island_timers(s.app, *s.host, seconds, [&] {
    const RectF area = s.frames.prepare(*s.app.scene, 1920, 1079);
    s.canvas.reset();
    s.frames.draw(s.canvas, area);
    if (area.w > 0 && area.h > 0) {
      ++d.frames;
      for (const RectF& part : s.frames.parts_within(area)) d.area += static_cast<double>(part.w) * part.h;
      for (const std::string& t : s.canvas.texts()) d.texts.push_back(t);
      d.clears += s.canvas.ops_of(DrawOp::Kind::Clear).size();
      d.rims += s.canvas.ops_of(DrawOp::Kind::DrawRoundedRect).size();
    }
    return area;
  });
  return d;
}

TEST(FrameClock, AFocusCountdownOnHomeRedrawsOnlyItsTimeAndRing) {
  LiveIsland s;
  s.app.focus = FocusTimer{"Reading", s.host->now(), 25min};
  refresh_island(s.app);
  expand_island(s.app);
  s.live(3);  // Home opens and settles
  ASSERT_TRUE(s.app.frame.last_frame);
  ASSERT_EQ(s.app.frame.last_frame->shown.kind, IslandView::Kind::Home);
  const RectF home = s.app.frame.last_frame->rect;
  auto painted = [&] {
    for (const Layer& l : s.app.scene->layers)
      if (!l.retired && l.key == "Home") return l.surface->picture();
    return std::shared_ptr<const Picture>{};
  };
  // A frame a second; what changed on Home is its countdown's row (the
  // ring and the time), and the frame draws no more than that row and the
  // focus chip beside the island, not Home's other rows.
  for (int second = 0; second < 5; ++second) {
    const auto before = painted();
    const Drawn d = draw_for(s, 1);
    const auto after = painted();
    ASSERT_TRUE(before && after);
    EXPECT_EQ(d.frames, 1) << "second " << second;
    const auto changed = picture_difference(*before, *after);
    ASSERT_TRUE(changed) << "second " << second;
    EXPECT_GT(changed->h, 0) << "the time changed";
    EXPECT_LE(changed->h, 40) << "one row of Home's " << home.h << " px";
    EXPECT_LT(d.area, 0.8 * home.w * home.h) << "second " << second;
    // The time and the chip's ring lie apart: the frame draws the two, not
    // the rows between them (under Wine every text drawn again costs).
    EXPECT_LT(d.area, 0.25 * home.w * home.h) << "second " << second;
    int below = 0;  // texts of the rows under the countdown's
    for (const std::string& t : d.texts) below += t.find("planned") != std::string::npos;
    EXPECT_LE(below, 1) << "second " << second;
    for (const std::string& t : d.texts)
      EXPECT_NE(t, "Reading") << "second " << second << ": the session's label did not change";
    // Inside Home's opaque body a part is not cleared and gets no shadow or
    // rim (under Wine each shape drawn costs, whatever its size): only the
    // chip's part, which holds the chip's edge, draws them.
    EXPECT_LE(d.clears, 1u) << "second " << second;
    EXPECT_LE(d.rims, 1u) << "second " << second;
  }
}

// Home opened between two of the countdown's seconds: its time changes on
// the countdown's seconds, one frame a second and none between them, no
// second skipped; its rings, whose arcs move by hundredths of a pixel a
// second, are drawn again only every few seconds.
TEST(FrameClock, AFocusCountdownOnHomeTicksOnItsSecondsAndItsRingsWhenTheyMove) {
  LiveIsland s;
  const Instant start = s.host->now();
  ASSERT_NO_FATAL_FAILURE(s.open_home_with_countdown());
  struct Frame {
    int64_t ms;  // since the session began
    size_t parts;
    std::vector<std::string> texts;
  };
  std::vector<Frame> frames;
  test::run_island_timers(s.app, *s.host, 30, [&] {
    const RectF area = s.frames.prepare(*s.app.scene, 1920, 1079);
    s.canvas.reset();
    s.frames.draw(s.canvas, area);
    if (area.w > 0 && area.h > 0)
      frames.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(s.host->now() - start).count(),
                        s.frames.parts_within(area).size(), s.canvas.texts()});
    return area;
  });
  ASSERT_EQ(frames.size(), 30u);
  size_t with_more = 0;  // frames that drew more than the time
  for (const Frame& f : frames) {
    // A whole second of the countdown: its digits change as it ends.
    EXPECT_LE(f.ms % 1000, 20) << "a frame " << f.ms % 1000 << " ms after the second";
    // The time is drawn a character at a time: its last digit, at least.
    const std::string shown = focus_time_left_text(static_cast<uint64_t>((25 * 60 * 1000 - f.ms) / 1000));
    EXPECT_NE(std::find(f.texts.begin(), f.texts.end(), shown.substr(shown.size() - 1)), f.texts.end())
        << "at " << f.ms << " ms: " << shown;
    with_more += f.parts > 1;
  }
  // The Home row's ring (8 pixels across) and the focus chip's (10) move a
  // quarter pixel along their arcs every 6 to 8 seconds of a 25-minute session.
  EXPECT_LE(with_more, 12u);
}

// A countdown's seconds change its last digits: from its second minute on,
// nearly every second draws only parts whose drawing an earlier second drew
// the same (the same digits over the same row), which the window copies
// from the pixels the device drew then.
TEST(FrameClock, AFocusCountdownsSecondsComeBackToPartsDrawnBefore) {
  LiveIsland s;
  const Instant start = s.host->now();
  ASSERT_NO_FATAL_FAILURE(s.open_home_with_countdown());
  std::set<uint64_t> seen;
  int frames = 0, second_minute = 0, drawn_before = 0, unkeyed = 0;
  test::run_island_timers(s.app, *s.host, 125, [&] {
    const RectF area = s.frames.prepare(*s.app.scene, 1920, 1079);
    if (area.w > 0 && area.h > 0) {
      ++frames;
      bool all_seen = true;
      std::vector<uint64_t> keys;
      for (const RectF& part : s.frames.parts_within(area)) {
        const std::optional<uint64_t> key = display_part_key(s.frames.prepared(), part);
        unkeyed += !key;
        all_seen = all_seen && key && seen.contains(*key);
        if (key) keys.push_back(*key);
      }
      seen.insert(keys.begin(), keys.end());
      if (s.host->now() - start > 65s) {
        ++second_minute;
        drawn_before += all_seen;
      }
    }
    s.canvas.reset();
    s.frames.draw(s.canvas, area);
    return area;
  });
  EXPECT_GE(frames, 120);
  EXPECT_EQ(unkeyed, 0) << "every part's drawing can be told by its values";
  ASSERT_GT(second_minute, 50);
  // The seconds whose rings move (each of the two every 6 to 8 s) or whose
  // minute turns draw something new; the others only digits seen before.
  EXPECT_GE(drawn_before, second_minute / 2) << drawn_before << " of " << second_minute << " seconds";
}

TEST(FrameClock, TheCornerDiscAfterItsDialCollapsedEvaluatesNoneOfTheHiddenDial) {
  LiveIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  s.live(3);
  const Compositor& c = *s.app.scene->compositor;
  auto cost = [&] {
    const uint64_t e0 = c.evaluations(), w0 = c.walks();
    const FrameCount n = s.live(10);
    return std::tuple{n.drawn, c.evaluations() - e0, c.walks() - w0};
  };
  const auto [frames, evaluated, walks] = cost();
  expand_island(s.app);
  s.live(2);
  ASSERT_TRUE(s.app.dial_rotation) << "the dial opened";
  collapse_island(s.app);
  s.live(3);
  const auto [frames_after, evaluated_after, walks_after] = cost();
  EXPECT_NEAR(frames_after, frames, frames * 0.1 + 2) << "the ring turns as before";
  // Nothing of the collapsed dial is evaluated: not its comets, chords and
  // ornament, not its bubbles' cards, and not the glyph layers those cards
  // clip away to nothing (all of them would cost seven times the ring's).
  // A frame costs what it cost before the dial opened.
  EXPECT_LE(static_cast<double>(evaluated_after) / frames_after, 1.05 * static_cast<double>(evaluated) / frames)
      << "the hidden dial's expressions are not evaluated: " << evaluated_after << " in " << frames_after
      << " frames, against " << evaluated << " in " << frames << " before the dial opened";
  EXPECT_LE(walks_after, static_cast<uint64_t>(frames_after) + 2) << "one walk of the tree a frame";
  EXPECT_LE(walks, static_cast<uint64_t>(frames) + 2);
}

// The idle ring and the dial left open only turn: values move, what a
// frame reaches does not, so their frames do not walk the tree.
TEST(FrameClock, WhatOnlyTurnsDoesNotWalkTheTreeEachFrame) {
  for (const bool open : {false, true}) {
    const char* what = open ? "the dial left open" : "the idle corner disc";
    LiveIsland s(Dock::at_corner(0));
    refresh_island(s.app);
    if (open) expand_island(s.app);
    s.live(2);
    const Compositor& c = *s.app.scene->compositor;
    const uint64_t w0 = c.walks();
    const FrameCount n = s.live(2);
    ASSERT_GT(n.drawn, 20) << what << ": it keeps turning";
    EXPECT_LE(c.walks() - w0, 2u) << what << ": " << n.drawn << " frames";
  }
}

TEST(FrameClock, AWheelNotchOverTheDialDrawsAtOnce) {
  LiveIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  expand_island(s.app);
  s.live(2);
  ASSERT_TRUE(s.app.dial_rotation);
  const DialGeometry& g = s.app.frame.dial_geometry;
  s.host->arm_timer(kFrameTimer, 500);
  on_island_wheel(s.app, -120, {g.cx + g.radius, g.cy});
  ASSERT_TRUE(s.app.dial_spin);
  EXPECT_EQ(s.frame_timer(), 0u) << "the turn is drawn from the next frame on";
  EXPECT_GT(s.live(0.1).drawn, 0);
}

}  // namespace
}  // namespace velka
