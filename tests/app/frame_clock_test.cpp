// The island's frame clock as a user meets it: frames come as often as
// what is on screen changes, stop when nothing visible moves, and start at
// once when something changes between frames (a beat, the wheel). The
// island runs on the recording host with every timer it arms fired at its
// time, the frame timer drawing the scene on a recording canvas as the
// window would.

#include <gtest/gtest.h>

#include "app/apply_events.h"
#include "app/island_modes.h"
#include "app/island_timers.h"
#include "app/island_wheel.h"
#include "app/placement.h"
#include "app/refresh.h"
#include "comp/scene_frame.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

struct Frames {
  int drawn = 0;
  int empty = 0;  // frames that changed no pixel
  double damaged = 0;
};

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

  // Runs the island for `seconds` with nothing happening but its timers:
  // each fires at its time (again every period until killed); the frame
  // timer draws a frame and is armed again as the window arms it.
  Frames live(double seconds) {
    const Instant end = host->mono + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
    Frames n;
    for (int guard = 0; guard < 200'000; ++guard) {
      std::optional<std::pair<Instant, unsigned>> next;
      for (auto [id, ms] : host->armed) {
        const Instant at = host->armed_at[id] + std::chrono::milliseconds(ms);
        if (!next || at < next->first) next = {at, id};
      }
      if (!next || next->first > end) break;
      if (next->first > host->mono) host->advance(std::chrono::duration_cast<std::chrono::milliseconds>(next->first - host->mono));
      host->mono = std::max(host->mono, next->first);
      const unsigned id = next->second;
      host->armed_at[id] = host->mono;
      if (id != kSceneFrameTimer) {
        on_island_timer(app, id);
        continue;
      }
      host->armed.erase(id);
      const bool moving = app.scene->compositor->animating();
      const RectF area = frames.prepare(*app.scene, 1920, 1079);
      canvas.reset();
      frames.draw(canvas, area);
      ++n.drawn;
      if (!(area.w > 0 && area.h > 0)) ++n.empty;
      n.damaged += static_cast<double>(area.w) * area.h;
      if (auto delay = comp_after_frame_delay_ms(*app.scene, moving)) host->arm_timer(kSceneFrameTimer, *delay);
    }
    if (end > host->mono) host->advance(std::chrono::duration_cast<std::chrono::milliseconds>(end - host->mono));
    return n;
  }

  std::optional<uint32_t> frame_timer() const {
    auto it = host->armed.find(kSceneFrameTimer);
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
  const Frames minute = s.live(60);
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
    s.host->arm_timer(kSceneFrameTimer, 500);  // whatever the clock had in mind
    EXPECT_FALSE(apply_ui_event(s.app, UiEvent{UiEvent::Beat{levels(0.9f)}})) << c.what;
    EXPECT_EQ(s.frame_timer(), 0u) << c.what << ": the beat asks for a frame at once";
    const Frames beat = s.live(0.05);
    EXPECT_GT(beat.drawn, 0) << c.what;
    EXPECT_GT(beat.damaged, 0) << c.what << ": the bars moved";
    // Once the bars have settled (and with nothing endless on screen) the
    // clock stops again.
    if (c.dock.kind != Dock::Kind::Corner) {
      s.live(1);
      EXPECT_EQ(s.frame_timer(), std::nullopt) << c.what;
    }
  }
}

TEST(FrameClock, AWheelNotchOverTheDialDrawsAtOnce) {
  LiveIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  expand_island(s.app);
  s.live(2);
  ASSERT_TRUE(s.app.dial_rotation);
  const DialGeometry& g = s.app.dial_geometry;
  s.host->arm_timer(kSceneFrameTimer, 500);
  on_island_wheel(s.app, -120, {g.cx + g.radius, g.cy});
  ASSERT_TRUE(s.app.dial_spin);
  EXPECT_EQ(s.frame_timer(), 0u) << "the turn is drawn from the next frame on";
  EXPECT_GT(s.live(0.1).drawn, 0);
}

}  // namespace
}  // namespace velka
