// The island's frames as the window makes them from kept rasters: the App on
// the recording host with its timers fired at their times, each frame
// planned and put together from rasters (painted here by a stand-in for
// the device that fills each raster with one colour) or, when that cannot
// be, drawn on a recording canvas, as the layered window does under Wine.

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "app/island_input.h"
#include "app/island_modes.h"
#include "app/placement.h"
#include "frame/island_frame.h"
#include "app/refresh.h"
#include "comp/picture.h"
#include "comp/raster_frames.h"
#include "comp/scene_frame.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "app/apply_events.h"
#include "app/mood_calls.h"
#include "mood/records.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

constexpr float kWidth = 1920, kHeight = 1079;

// The window's side of a frame, as the layered window plans and draws it.
class KeptTarget final : public WindowTarget {
 public:
  CompResult present(CompScene& window) override {
    auto& scene = static_cast<IslandScene&>(window);  // the island's own target
    const RectF damage = frames.prepare(scene, kWidth, kHeight);
    if (scene.mood.cover.surface)
      if (const auto& p = scene.mood.cover.surface->picture()) covers.insert(p.get());
    rasters.repainted(frames.prepared(), frames.repaints(), scene.compositor->now());
    if (scene.ring)
      for (const auto* surface : {&scene.ring->main_surface, &scene.ring->highlight_surface})
        if (*surface)
          if (const auto& p = (*surface)->picture()) rings.insert(p.get());
    const RasterFrames::Plan plan = rasters.plan(*scene.compositor, frames.prepared(), damage);
    last_area = plan.area;
    last_at_rest = plan.at_rest;
    frame_new_pixels = 0;
    frame_jobs = 0;
    frame_path_strokes = 0;
    canvas_px = 0;
    if (!(plan.area.w > 0) || !(plan.area.h > 0)) return {};
    const std::vector<RectF> parts = frames.apart_within(plan.area);
    for (const RectF& p : parts) parts_px += static_cast<double>(p.w) * p.h;
    std::vector<RectF> left;
    const bool put_together = rasters.draw(frames.prepared(), plan.area, {}, pixels.data(), static_cast<size_t>(kWidth),
                                     [this](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
                                       blocks.clear();
                                       uint64_t n = 0;
                                       for (const RasterJob& j : jobs) {
                                         n += uint64_t{j.width} * j.height;
                                         largest = std::max(largest, uint64_t{j.width} * j.height);
                                       }
                                       frame_new_pixels += n;
                                       frame_jobs += jobs.size();
                                       for (const RasterJob& j : jobs)
                                         if (j.item.kind == DisplayItem::Kind::Stroke &&
                                             j.item.geometry.kind == Geometry::Kind::Path)
                                           ++frame_path_strokes;
                                       for (const RasterJob& j : jobs)
                                         if (j.item.picture && rings.contains(j.item.picture.get()) && j.item.picture->size() > 0)
                                           ++ring_drawings;
                                       for (const RasterJob& j : jobs)
                                         if (j.item.picture && covers.contains(j.item.picture.get()) &&
                                             j.item.picture->size() > 1)
                                           ++cover_drawings;
                                       for (const RasterJob& j : jobs) {
                                         PixelBlock b;
                                         b.width = j.width;
                                         b.height = j.height;
                                         b.pixels.assign(size_t{j.width} * j.height, 0xff808080u);
                                         blocks.push_back(std::move(b));
                                       }
                                       return true;
                                     },
                                     plan.at_rest, parts, &left);
    busiest = std::max(busiest, frame_new_pixels);
    jobs_in_turn.push_back(frame_jobs);
    path_strokes_in_turn.push_back(frame_path_strokes);
    last_from_rasters = put_together && left.empty();
    kept_in_turn.push_back(last_from_rasters);
    if (last_from_rasters) {
      ++from_rasters;
      frames.drawn();
    } else {
      // Drawn through the canvas: all of it, or what kept rasters left.
      ++through_canvas;
      canvas.reset();
      canvas_parts = put_together ? left : parts;
      for (const RectF& p : canvas_parts) canvas_px += static_cast<double>(p.w) * p.h;
      canvas_frames_px.push_back(canvas_px);
      for (const DisplayItem& item : frames.prepared().items)
        if (item.kind == DisplayItem::Kind::Picture && item.picture && covers.contains(item.picture.get()) &&
            item.picture->size() > 1)
          for (const RectF& p : canvas_parts)
            if (intersect_rect(p, item.bounds).w > 0 && intersect_rect(p, item.bounds).h > 0) ++cover_drawings;
      frames.draw_parts(canvas, canvas_parts);
    }
    return {};
  }
  bool settling() const override { return rasters.settling(); }
  // As the window does with its device, when `paints` is on: one colour
  // stands in for the drawing.
  bool paint_pixels(const std::shared_ptr<const Picture>& picture, float, uint32_t width, uint32_t height,
                    PixelBlock& out) override {
    if (!paints) return false;
    ++pixel_paints;
    if (picture->size() > 1) ++cover_drawings;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t{width} * height, 0xff336699u);
    return true;
  }

  SceneFrames frames;
  RasterFrames rasters;
  RecordingCanvas canvas;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth * kHeight), 0);
  int from_rasters = 0, through_canvas = 0;
  uint64_t frame_new_pixels = 0;  // of new rasters, in the last frame
  size_t frame_jobs = 0;          // new rasters asked for in the last frame
  size_t frame_path_strokes = 0;  // of them, strokes of lines and arcs
  std::vector<size_t> jobs_in_turn, path_strokes_in_turn;  // each frame drawn: the new rasters it asked for, and of strokes
  uint64_t busiest = 0;           // the most of them one frame made
  uint64_t largest = 0;           // the largest one made
  double parts_px = 0;  // the changed parts' pixels, summed over the frames
  double canvas_px = 0;  // what the canvas drew of the last frame
  std::vector<RectF> canvas_parts;
  std::vector<bool> kept_in_turn;  // each frame drawn: put together from kept rasters
  std::vector<double> canvas_frames_px;  // each frame drawn on the canvas: the pixels it drew
  RectF last_area;
  bool last_at_rest = false, last_from_rasters = false;
  bool paints = false;     // paint_pixels draws, as the window's device does
  int pixel_paints = 0;    // drawings painted into pixels for a surface
  std::unordered_set<const Picture*> covers;  // what the Mood view's cover surface held
  int cover_drawings = 0;  // the cover's drawing drawn: on the canvas (each part), into a raster or into pixels
  std::unordered_set<const Picture*> rings;  // what the colour ring's two surfaces held
  int ring_drawings = 0;  // the colour ring's drawing drawn into a raster
};

struct KeptIsland : test::Island {
  explicit KeptIsland(Dock dock) {
    auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock(
        [h = host.get()] { return std::chrono::duration<double>(h->mono.time_since_epoch()).count(); });
    app.scene->window_target = target;
    app.dock = dock;
    take_work_area(app, {0, 0, 1920, 1079, 1.0f});
  }
  test::FrameCount live(double seconds) {
    return test::run_island_timers(app, *host, seconds, [this] {
      (void)target->present(*app.scene);
      return target->last_area;
    });
  }
  void count_from_now() {
    target->from_rasters = target->through_canvas = 0;
    target->busiest = target->largest = 0;
    target->parts_px = 0;
    target->kept_in_turn.clear();
    target->jobs_in_turn.clear();
    target->path_strokes_in_turn.clear();
    target->canvas_frames_px.clear();
  }
  bool frame_timer_armed() const { return host->armed.contains(kFrameTimer); }
  // Quick chat open at the top, a question asked, its answer about to
  // stream; frames prepared as the window prepares them.
  void ask_in_chat() {
    target->frames.allow_moves(true);  // as the window does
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
  // The answer's nth word and the space after it, as a service sends them.
  void word(size_t n) {
    static const std::vector<std::string> words = {"The",  "moon's", "pull", "raises", "the",     "sea",
                                                   "on",   "the",    "side", "that",   "faces",   "it,",
                                                   "and",  "the",    "earth's", "turn", "carries"};
    (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, words[n % words.size()] + " "}}});
  }

  std::shared_ptr<KeptTarget> target = std::make_shared<KeptTarget>();
};

TEST(KeptFrames, TheDialLeftOpenIsPutTogetherFromKeptRasters) {
  KeptIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  expand_island(s.app);
  ASSERT_TRUE(s.app.scene->dial && s.app.scene->dial->shown);
  s.live(1.6);  // its springs and fade are over; the comets and the ornament turn on
  s.count_from_now();
  const uint64_t evaluated = s.app.scene->compositor->expressions_evaluated();
  const test::FrameCount second = s.live(1.5);
  const double per_frame =
      static_cast<double>(s.app.scene->compositor->expressions_evaluated() - evaluated) / second.drawn;
  // The comets' arcs and the ornament follow the clock; the bubbles, the
  // chords and the bed follow the dial at rest and are not evaluated again.
  EXPECT_LE(per_frame, 16) << "only what follows the clock is evaluated each frame";
  EXPECT_GE(second.drawn, 30 * 1.5) << "the comets turn smoothly";
  EXPECT_LE(second.drawn, 40 * 1.5) << "a frame as the comets move a few pixels, not every half pixel";
  // The comets' heads and tails change, each apart from the other, and the
  // ornament's star each time it has turned half a pixel; the ring, the
  // bubbles, the chords and the ornament's circles do not.
  const DialState& dial = *s.app.scene->dial;
  const double box = 4.0 * dial.r * dial.r;
  EXPECT_LT(s.target->parts_px / second.drawn, 0.8 * box) << "a frame puts together only what changed";

  EXPECT_EQ(s.target->through_canvas, 0) << "every frame of the open dial comes from kept rasters";
  EXPECT_EQ(s.target->from_rasters, second.drawn - second.empty);
  EXPECT_GT(s.target->rasters.sampled(), 0u) << "the comets are sampled as they turn";
}

// The colour ring is the dearest drawing of the corner (160 round strokes,
// which the device under Wine draws at a fixed cost apiece), and the dial
// zooms it from the disc to well over twice its size and back: a raster of
// it must serve the whole growth, and the collapse must come back to the
// rasters already drawn, or the dial stalls for a frame of the device at
// each scale it passes.
TEST(KeptFrames, TheDialsOpeningAndCollapseDrawTheRingAFewTimesAtMost) {
  KeptIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  s.live(1);
  ASSERT_GT(s.target->ring_drawings, 0) << "the idle disc's ring is drawn";
  s.target->ring_drawings = 0;
  s.count_from_now();
  expand_island(s.app);
  ASSERT_TRUE(s.app.scene->dial && s.app.scene->dial->shown);
  s.live(1.6);
  const int opening = s.target->ring_drawings;
  const int opening_canvas = s.target->through_canvas;
  s.live(5);  // left open for longer than any raster stays unused
  s.target->ring_drawings = 0;
  s.count_from_now();
  collapse_island(s.app);
  s.live(2);
  const int collapse = s.target->ring_drawings;
  EXPECT_LE(opening, 1) << "the ring bursting out is drawn once at most";
  EXPECT_EQ(collapse, 0) << "the ring coming back is sampled from the rasters drawn before the dial";
  EXPECT_LE(opening_canvas, 1) << "the opening is put together from kept rasters";
  EXPECT_EQ(s.target->through_canvas, 0) << "the collapse is put together from kept rasters";
}

// As the dial opens its chords and the ornament are drawn on, each stroke
// growing from its start: new geometry every frame for a second. Each
// must come from one raster of its whole stroke, or every frame asks the
// device for dozens of new rasters (a millisecond apiece under Wine) and
// those that need more than a frame may make go through the canvas whole.
TEST(KeptFrames, TheDialsDrawOnComesFromRastersOfItsWholeStrokes) {
  KeptIsland s(Dock::at_corner(0));
  refresh_island(s.app);
  s.live(1);
  for (const char* opening : {"the first opening", "a later opening"}) {
    s.count_from_now();
    expand_island(s.app);
    ASSERT_TRUE(s.app.scene->dial && s.app.scene->dial->shown);
    s.live(0.8);  // the draw-on, the last stroke's included
    const size_t drawing_on = s.target->path_strokes_in_turn.size();
    s.live(0.8);  // the springs settle
    size_t strokes = 0;  // of lines and arcs, as the open dial lists them
    for (const DisplayItem& item : build_display_list(*s.app.scene->root, kWidth, kHeight).items)
      if (item.kind == DisplayItem::Kind::Stroke && item.geometry.kind == Geometry::Kind::Path) ++strokes;
    const auto& made = s.target->path_strokes_in_turn;
    const auto& kept = s.target->kept_in_turn;
    ASSERT_GT(drawing_on, 20u) << opening << ": the opening moves";
    ASSERT_GT(strokes, 20u) << opening << ": the chords and the ornament's star";
    size_t most = 0, all = 0, canvas = 0;
    for (size_t f = 1; f < made.size(); ++f) {
      if (f < drawing_on) most = std::max(most, made[f]);
      all += made[f];
      if (!kept[f]) ++canvas;
    }
    EXPECT_LE(most, 4u) << opening << ": a few new rasters of strokes a frame as they are drawn on";
    EXPECT_LE(all, 3 * strokes) << opening << ": each stroke drawn a few times at most, not once a frame";
    EXPECT_EQ(canvas, 0u) << opening << ": no frame after the first goes through the canvas";
    s.live(3);
    collapse_island(s.app);
    s.live(3);
  }
}

// Planning a frame from kept rasters asks the frame clock whether anything
// still moves: that must reuse the tick's walk of the tree, or the idle
// corner's ring pays for a second walk every frame.
TEST(KeptFrames, PlanningAKeptFrameWalksTheTreeNoMoreThanTheTick) {
  struct Case {
    const char* what;
    void (*run)(App&);
  } cases[] = {
      {"the idle corner disc", [](App& a) { refresh_island(a); }},
      {"the dial left open", [](App& a) {
         refresh_island(a);
         expand_island(a);
       }},
  };
  for (const Case& c : cases) {
    KeptIsland s(Dock::at_corner(0));
    c.run(s.app);
    s.live(0.5);
    const Compositor& clock = *s.app.scene->compositor;
    const uint64_t w0 = clock.walks();
    const test::FrameCount n = s.live(1);
    ASSERT_GT(n.drawn, 20) << c.what << ": it keeps moving";
    EXPECT_GT(s.target->from_rasters, 0) << c.what;
    EXPECT_LE(clock.walks() - w0, static_cast<uint64_t>(n.drawn) + 2) << c.what << ": one walk of the tree a frame";
  }
}

TEST(KeptFrames, ATransitionEndsDrawnExactly) {
  struct Case {
    const char* what;
    Dock dock;
    void (*run)(App&);
    bool kept;  // whether frames of it come from kept rasters
  } cases[] = {
      {"the sliver's entrance", Dock::edge(Dock::Kind::Top, 0.5f), [](App& a) { refresh_island(a); }, true},
      {"the corner disc's entrance", Dock::at_corner(0), [](App& a) { refresh_island(a); }, true},
      {"Home opening", Dock::edge(Dock::Kind::Top, 0.5f), [](App& a) {
         refresh_island(a);
         expand_island(a);
       }, false},
      {"Home opening and closing", Dock::edge(Dock::Kind::Top, 0.5f), [](App& a) {
         refresh_island(a);
         expand_island(a);
         collapse_island(a);
       }, true},
  };
  for (const Case& c : cases) {
    KeptIsland s(c.dock);
    c.run(s.app);
    s.live(6);
    if (c.kept) {
      EXPECT_GT(s.target->from_rasters, 0) << c.what << ": frames of it come from kept rasters";
    }
    const bool endless = c.dock.kind == Dock::Kind::Corner;  // the ring turns on
    if (!endless) {
      EXPECT_FALSE(s.target->last_from_rasters) << c.what << ": the last frame is drawn exactly";
      EXPECT_TRUE(s.target->last_at_rest) << c.what;
      EXPECT_FALSE(s.target->rasters.settling()) << c.what << ": nothing put together is left soft";
      EXPECT_FALSE(s.frame_timer_armed()) << c.what << ": and the frame clock stops";
    } else {
      EXPECT_TRUE(s.target->last_from_rasters) << c.what;
    }
  }
}

// A playlist asked for as a user asks for one: Home, its Mood chip,
// "Surprise me", the Thinking view, then the playlist arrives. Its card
// comes in through the canvas; then what the drifting cover needs kept is
// made: the cover, and of the panel's layers stacked under and over it
// (shadows, fill, rim, clips, the card) only the part round the cover,
// not each of them whole. After that every frame of the drift is put
// together from them.
void show_playlist(KeptIsland& s, const std::filesystem::path& history) {
  s.app.mood_memory.path = history;
  s.app.mood_threads.request = [](MoodJob) { return true; };
  s.app.mood_threads.play = [](QqPlayJob) { return true; };
  refresh_island(s.app);
  s.live(2);
  expand_island(s.app);
  s.live(2);
  open_mood_view(s.app);
  s.live(2);
  request_mood_surprise(s.app);
  s.live(1.5);
  ASSERT_TRUE(std::holds_alternative<MoodState::Thinking>(s.app.mood.value));
  Playlist p;
  p.title = "Night Bus";
  p.vibe = "late-night drive";
  p.card = CardStyle::Radio;
  p.design = CoverDesign::Stars;
  for (const char* title : {"Plastic Love", "Stay With Me", "Ride on Time"})
    p.songs.push_back(PlaylistSong{title, "Someone", "it glows", title, "Someone", 1});
  (void)apply_ui_event(s.app, UiEvent{UiEvent::Mood{MoodUpdate{MoodUpdate::Ready{p}}, s.app.mood_request_id}});
  refresh_island(s.app);
}

TEST(KeptFrames, TheMoodViewKeepsOnlyWhatItsDriftingCoverCovers) {
  KeptIsland s(Dock::edge(Dock::Kind::Top, 0.5f));
  test::TempDir history;
  show_playlist(s, history.path() / "mood_history.json");
  // The card's entrance (the panel growing round it) is sampled from
  // rasters of its layers whole, as any entrance is; the drift after it
  // must not be.
  s.live(1.5);
  s.count_from_now();
  s.live(6);
  ASSERT_TRUE(s.app.frame.last_frame);
  const RectF panel = s.app.frame.last_frame->rect;
  ASSERT_GT(panel.h, 400) << "the card and its songs are shown";
  EXPECT_GT(s.target->rasters.kept(), 0u) << "rasters are kept for the drift";
  const float cover_w = panel.w - 32, cover_h = cover_w * 184 / 408;
  const float cell = RasterFrames::kPartCell;
  const auto cover_cells = static_cast<uint64_t>((std::ceil(cover_w / cell) + 1) * cell * (std::ceil(cover_h / cell) + 1) * cell);
  EXPECT_LE(s.target->largest, cover_cells) << "no layer is made whole, only round the cover";
  EXPECT_LT(s.target->busiest, static_cast<uint64_t>(12 * cover_w * cover_h)) << "a dozen layers at most";

  s.count_from_now();
  const test::FrameCount n = s.live(24);  // more than one turn of the drift
  EXPECT_GT(n.drawn, 20) << "the cover drifts on";
  EXPECT_EQ(s.target->through_canvas, 0) << "every frame of the drift is put together from kept rasters";
  EXPECT_EQ(s.target->busiest, 0u) << "and makes none anew";
}

// The drifting cover is the costliest drawing of the view (gradients,
// glows, thousands of grain specks): under Wine each time the device draws
// it costs a second on a loaded machine. It is drawn once, into its
// surface's pixels, and neither the frames of the panel's entrance that go
// through the canvas nor the rasters its drift is put together from draw it
// again; the drift still moves and comes from kept rasters.
TEST(KeptFrames, TheMoodViewsCoverIsDrawnOnceForItsEntranceAndItsDrift) {
  for (Dock dock : {Dock::edge(Dock::Kind::Top, 0.5f), Dock::edge(Dock::Kind::Left, 0.37f)}) {
    SCOPED_TRACE(dock.kind == Dock::Kind::Top ? "top" : "left");
    KeptIsland s(dock);
    s.target->paints = true;
    test::TempDir history;
    show_playlist(s, history.path() / "mood_history.json");
    s.live(4);  // the card's entrance
    ASSERT_TRUE(s.app.scene->mood.cover.surface) << "the cover is shown";
    EXPECT_EQ(s.target->pixel_paints, 1) << "the cover is painted into pixels once";
    EXPECT_EQ(s.target->cover_drawings, 1) << "and its drawing is drawn nowhere else";
    s.count_from_now();
    const test::FrameCount n = s.live(12);
    EXPECT_GT(n.drawn, 10) << "the cover drifts on";
    EXPECT_EQ(s.target->through_canvas, 0) << "its frames are put together from kept rasters";
    EXPECT_EQ(s.target->pixel_paints, 1);
    EXPECT_EQ(s.target->cover_drawings, 1);
  }
}

// A heart or a thumb clicked in the playlist repaints the panel's layer,
// which lies over the drifting cover: the frame that shows the click draws
// only what it changed through the canvas and puts the cover together
// from kept rasters, and the layer's pixels kept round the cover hold for
// its new drawing, so no frame after makes them again. Docked at the left
// the panel lies lower, and the thumbs' change reaches into those kept
// pixels: that much of them is painted again.
TEST(KeptFrames, AClickInTheMoodViewDrawsOnlyWhatItChangedThroughTheCanvas) {
  for (Dock dock : {Dock::edge(Dock::Kind::Top, 0.5f), Dock::edge(Dock::Kind::Left, 0.37f)}) {
    SCOPED_TRACE(dock.kind == Dock::Kind::Top ? "top" : "left");
    KeptIsland s(dock);
    test::TempDir history;
    show_playlist(s, history.path() / "mood_history.json");
    s.live(6);  // the entrance is over and the drift is put together from kept rasters
    ASSERT_TRUE(s.app.frame.last_frame);
    ASSERT_EQ(s.app.mood_memory.lists.size(), 1u);
    const Record& shown = s.app.mood_memory.lists[0];
    const RectF panel = s.app.frame.last_frame->rect;
    // The panel's own units: the cover, the buttons' row under it, the songs.
    const float W = panel.w, cover_h = (W - 32) * 184 / 408, buttons = cover_h + 28, first_song = buttons + 42;
    const double cover_px = static_cast<double>(W - 32) * cover_h;
    struct Click {
      const char* what;
      Point at;
      bool (*shows)(const Record&);
    } clicks[] = {
        {"the first song's heart", {W - 70, first_song + 22}, [](const Record& r) { return r.songs[0].liked; }},
        {"the same heart again", {W - 70, first_song + 22}, [](const Record& r) { return !r.songs[0].liked; }},
        {"thumbs up", {W - 94 + 36 + 18, buttons + 16}, [](const Record& r) { return r.verdict == true; }},
        {"thumbs down", {W - 94 + 18, buttons + 16}, [](const Record& r) { return r.verdict == false; }},
    };
    for (const Click& c : clicks) {
      s.count_from_now();
      s.host->advance(std::chrono::milliseconds(40));  // a click comes between frames
      const ScreenPoint at{static_cast<int32_t>(panel.x + c.at.x), static_cast<int32_t>(panel.y + c.at.y)};
      ASSERT_TRUE(press_island(s.app, at)) << c.what;
      release_island_press(s.app, {static_cast<float>(at.x), static_cast<float>(at.y)});
      EXPECT_TRUE(c.shows(shown)) << c.what;
      double canvas_px = -1;  // of the first frame after the click
      std::vector<RectF> canvas_parts;
      int frames = 0;
      (void)test::run_island_timers(s.app, *s.host, 2.0, [&] {
        (void)s.target->present(*s.app.scene);
        if (frames++ == 0) {
          canvas_px = s.target->canvas_px;
          canvas_parts = s.target->canvas_parts;
        }
        return s.target->last_area;
      });
      ASSERT_GT(frames, 1) << c.what << ": the cover drifts on";
      EXPECT_GT(canvas_px, 0) << c.what << ": the click's frame draws what it changed through the canvas";
      EXPECT_LT(canvas_px, cover_px / 4) << c.what << ": and not the drifting cover";
      for (const RectF& p : canvas_parts)
        EXPECT_FALSE(p.x < panel.x + 16 + W - 32 && p.right() > panel.x + 16 && p.y < panel.y + 16 + cover_h &&
                     p.bottom() > panel.y + 16)
            << c.what << ": a part drawn through the canvas reaches the cover: " << p.x << "," << p.y << " " << p.w
            << "x" << p.h;
      EXPECT_EQ(s.target->through_canvas, 1) << c.what << ": the frames after it are put together from kept rasters";
      // Of the layer's pixels kept round the cover, at most what the click
      // changed there is painted again.
      EXPECT_LT(s.target->busiest, 64u * 64) << c.what << ": the layer's kept pixels round the cover hold";
    }
  }
}

// A growing panel changes the pill's size every frame: its cards are
// stretched from kept corners and edges and what they hold moves and fades
// from kept rasters, so only the first frame (new paint) and the one at
// rest go through the canvas.
TEST(KeptFrames, APanelGrowingIsPutTogetherFromKeptRastersAfterItsFirstFrame) {
  struct Case {
    const char* what;
    void (*before)(App&);
    void (*act)(App&);
    bool endless;  // a caret blinks on: no frame is ever at rest
  } cases[] = {
      {"Home opening", [](App&) {}, [](App& a) { expand_island(a); }, false},
      {"Settings opening from Home", [](App& a) { expand_island(a); }, [](App& a) { set_island_mode(a, 3); },
       false},
      {"Clipboard opening from Home", [](App& a) { expand_island(a); }, [](App& a) { set_island_mode(a, 2); },
       false},
      {"quick chat growing out of the sliver", [](App&) {}, [](App& a) { open_quick_chat(a); }, true},
  };
  for (const Case& c : cases) {
    KeptIsland s(Dock::edge(Dock::Kind::Top, 0.5f));
    refresh_island(s.app);
    c.before(s.app);
    s.live(4);
    s.count_from_now();
    c.act(s.app);
    s.live(4);
    const std::vector<bool>& kept = s.target->kept_in_turn;
    ASSERT_GE(kept.size(), 20u) << c.what << ": it grows over many frames";
    std::string turns;  // k: put together from kept rasters, c: drawn through the canvas
    for (bool k : kept) turns += k ? 'k' : 'c';
    // A layer too large to keep whole coming in, or layers coming to rest
    // that would cost more than the canvas, go through it once or twice.
    const auto middle = std::count(turns.begin() + 1, turns.end() - 1, 'c');
    EXPECT_LE(middle, 2) << c.what << ": the frames after the first are put together: " << turns;
    EXPECT_EQ(turns.back(), c.endless ? 'k' : 'c') << c.what << ": the frame at rest is drawn exactly: " << turns;
    if (!c.endless) {
      EXPECT_TRUE(s.target->last_at_rest) << c.what;
      EXPECT_FALSE(s.target->rasters.settling()) << c.what << ": nothing put together is left soft";
    } else {
      EXPECT_EQ(s.target->rasters.sampled(), 0u) << c.what << ": what rests is drawn from exact rasters";
    }
  }
}

// Settings opened from Home as a user opens it, by a click on its chip: the
// panel reaches its size while the chips beside it still slide into their
// new places. Its large layers stop then, and making them exact in that
// frame (or drawing the panel whole on the canvas) is a hitch in the middle
// of the motion: they keep what they were last put together with until the
// frame at rest draws the panel exactly.
TEST(KeptFrames, SettingsOpenedByItsChipDrawsNoPanelThroughTheCanvasUntilItRests) {
  KeptIsland s(Dock::edge(Dock::Kind::Top, 0.5f));
  refresh_island(s.app);
  expand_island(s.app);
  s.live(4);
  const auto chip = std::find_if(s.app.frame.hit_regions.begin(), s.app.frame.hit_regions.end(), [](const auto& r) {
    return r.action == PanelAction::bytes(PanelAction::Kind::OpenPanel, static_cast<uint8_t>(PanelKind::Settings), 0);
  });
  ASSERT_NE(chip, s.app.frame.hit_regions.end()) << "Home shows the Settings chip";
  const PointF at{chip->rect.x + chip->rect.w / 2, chip->rect.y + chip->rect.h / 2};
  s.count_from_now();
  ASSERT_TRUE(press_island(s.app, {static_cast<int32_t>(at.x), static_cast<int32_t>(at.y)}));
  release_island_press(s.app, at);
  ASSERT_EQ(s.app.mode, IslandMode::ShelfSettings);
  s.live(4);
  ASSERT_TRUE(s.app.frame.last_frame);
  const RectF panel = s.app.frame.last_frame->rect;
  ASSERT_GT(panel.h, 400) << "the settings are shown";
  const std::vector<bool>& kept = s.target->kept_in_turn;
  ASSERT_GE(kept.size(), 20u) << "it opens over many frames";
  ASSERT_FALSE(kept.back()) << "the frame at rest is drawn exactly";
  ASSERT_TRUE(s.target->last_at_rest);
  EXPECT_FALSE(s.target->rasters.settling()) << "nothing put together is left soft";
  // What enters goes through the canvas in its first frames, a strip of
  // the growing panel; no frame while it moves draws the panel whole.
  const std::vector<double>& px = s.target->canvas_frames_px;
  const double whole = static_cast<double>(panel.w) * panel.h;
  for (size_t n = 0; n + 1 < px.size(); ++n)
    EXPECT_LT(px[n], whole / 2) << "canvas frame " << n << " of " << px.size() << " while it moves";
  EXPECT_GE(px.back(), whole) << "the frame at rest draws the whole panel exactly";
}

// Quick chat open at the top, an answer streaming word by word as the
// service sends it: the panel grows a line every few words, and the
// answer's painted surface with it. Its kept pixels grow with the surface:
// a frame makes rasters of the new words and the rows the surface gained,
// never the answer again.
TEST(KeptFrames, AnAnswerWhoseSurfaceGrowsKeepsItsPixelsAndDrawsOnlyWhatItGained) {
  KeptIsland s(Dock::edge(Dock::Kind::Top, 0.5f));
  s.ask_in_chat();
  // Some lines to start from, then the words that grow it.
  for (size_t i = 0; i < 30; ++i) s.word(i);
  s.live(1);
  ASSERT_TRUE(s.app.frame.last_frame);
  const float start_h = s.app.frame.last_frame->rect.h;
  s.count_from_now();
  std::vector<uint64_t> made;  // new raster pixels of each frame
  for (size_t i = 0; i < 200; ++i) {
    s.word(i);
    const size_t before = s.target->kept_in_turn.size();
    s.live(0.025);
    if (s.target->kept_in_turn.size() > before) made.push_back(s.target->frame_new_pixels);
  }
  ASSERT_GT(s.app.frame.last_frame->rect.h, start_h + 100) << "the panel grew over many lines";
  ASSERT_GT(made.size(), 150u);
  std::sort(made.begin(), made.end());
  // A line across the 520-pixel answer is some 10,000 px.
  EXPECT_LT(made[made.size() * 9 / 10], 12000u) << "new raster pixels in the ninth decile frame";
  EXPECT_LE(s.target->through_canvas, 2) << "frames of the growing answer drawn through the canvas";
}

// An answer streaming word by word into a panel that keeps its size: held
// where it showed Stop while the pointer rests on it, or at the work area's
// full height. Nothing else moves, and the answer scrolls a line up at each
// new line: its pixels kept from the frames before are moved and painted
// where it changed, as the window's are, so its frames are put together
// from them, not drawn through the canvas.
TEST(KeptFrames, AnAnswerScrollingInAPanelThatKeepsItsSizeIsPutTogetherFromKeptRasters) {
  struct Case {
    const char* what;
    bool pointer_on_panel;
    size_t words_before;  // streamed before the count begins
  } cases[] = {
      {"the pointer on the panel", true, 30},
      {"the panel at its full height", false, 1500},
  };
  for (const Case& c : cases) {
    KeptIsland s(Dock::edge(Dock::Kind::Top, 0.5f));
    s.ask_in_chat();
    s.app.hovering = c.pointer_on_panel;
    for (size_t i = 0; i < c.words_before; ++i) s.word(i);
    s.live(2);
    ASSERT_TRUE(s.app.frame.last_frame);
    const float height = s.app.frame.last_frame->rect.h;
    s.count_from_now();
    int scrolled = 0;
    std::vector<uint64_t> made;  // new raster pixels of each frame
    for (size_t i = 0; i < 200; ++i) {
      s.word(i);
      const size_t before = s.target->kept_in_turn.size();
      s.live(0.025);
      if (s.target->kept_in_turn.size() == before) continue;
      made.push_back(s.target->frame_new_pixels);
      scrolled += !s.target->frames.moves().empty();
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.app.frame.last_frame->rect.h, height) << "the panel kept its size";
    ASSERT_GT(made.size(), 80u);
    EXPECT_GE(scrolled, 10) << "the answer scrolled line by line";
    EXPECT_LE(s.target->through_canvas, 2) << "frames drawn through the canvas";
    // A line across the 520-pixel answer is some 10,000 px: most frames make
    // rasters of the new words, one that scrolls of the rows it uncovers and
    // the lines the words went to, never of the whole panel but once.
    const auto large = std::count_if(made.begin(), made.end(), [](uint64_t n) { return n > 60000; });
    std::sort(made.begin(), made.end());
    EXPECT_LT(made[made.size() / 2], 4000u) << "new raster pixels in the median frame";
    EXPECT_LT(made[made.size() * 9 / 10], 40000u) << "new raster pixels in the ninth decile frame";
    EXPECT_LE(large, 1) << "frames that made rasters of more than some six lines";
  }
}

}  // namespace
}  // namespace velka
