#include "frame/island_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "app/island_hover.h"
#include "app/quick_chat.h"
#include "app/accent.h"
#include "app/island_modes.h"
#include "frame/island_timers.h"
#include "app/panel_order.h"
#include "app/placement.h"
#include "comp/picture.h"
#include "comp/scene_frame.h"
#include "app/refresh.h"
#include "app/status_dots.h"
#include "scene/drip.h"
#include "frame/frame_rules.h"
#include "settings/config.h"
#include "dock/dock_geometry.h"
#include "gfx/fixed_text.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Island;

using test::Screen;

bool inside(const RectF& inner, const RectF& outer) {
  return inner.x >= outer.x - 0.01f && inner.y >= outer.y - 0.01f && inner.right() <= outer.right() + 0.01f &&
         inner.bottom() <= outer.bottom() + 0.01f;
}

TEST(IslandFrame, FirstFrameDrawsTheSliverAtTheTopMiddleAtOnce) {
  Screen s;
  refresh_island(s.app);
  ASSERT_TRUE(s.app.frame.last_frame);
  const RectF r = s.rect();
  EXPECT_EQ(s.app.frame.last_frame->shown.kind, IslandView::Kind::Sliver);
  EXPECT_NEAR(r.x + r.w / 2, 960, 0.5f);
  EXPECT_EQ(r.y, 1);  // the collapsed island hugs its edge
  EXPECT_EQ(s.app.scene->pill.rect, r);
  EXPECT_FALSE(s.pill_moving()) << "the first frame sets the pill at once";
  EXPECT_FALSE(s.app.frame.island_open);
  EXPECT_FALSE(s.host->click_away);
  // The hover area reaches up to the screen edge; the region follows the
  // exact shapes 750 ms after the change.
  ASSERT_EQ(s.app.frame.hot_rects.size(), 1u);
  EXPECT_EQ(s.app.frame.hot_rects[0].rect, dock_hover_rect(Dock::Kind::Top, 1920, 1079, r));
  EXPECT_EQ(s.host->armed[kRegionTimer], 750u);
  EXPECT_EQ(s.host->armed.count(kFrameTimer), 1u);
  ASSERT_TRUE(s.host->input_window);
  EXPECT_GE(s.host->input_window->w, static_cast<int32_t>(r.w));

  on_island_timer(s.app, kRegionTimer);
  EXPECT_EQ(s.host->armed.count(kRegionTimer), 0u);
  const RectF hover = s.app.frame.hot_rects[0].rect;
  EXPECT_EQ(s.host->input_window->x, round_to_i32(hover.x));
  EXPECT_EQ(s.host->input_window->w, round_to_i32(hover.w));
  EXPECT_EQ(s.app.frame.input_offset_x, s.host->input_window->x);
}

// The model picker's room beside the chat panel comes from the height the
// last frame painted the panel at.
TEST(IslandFrame, TheChatPanelsPaintedHeightSetsThePickersRoom) {
  Screen s(Dock::edge(Dock::Kind::Bottom, 0.5f), 520);
  EXPECT_EQ(model_picker_visible_rows(s.app), 7u);  // nothing painted yet
  open_quick_chat(s.app);
  s.app.chat_history = {{"Where?", "Here."}};
  refresh_island(s.app);
  ASSERT_TRUE(s.app.frame.last_frame);
  ASSERT_EQ(s.app.frame.last_frame->shown.kind, IslandView::Kind::Chat);
  const float painted = s.app.frame.last_frame->rect.h;
  EXPECT_EQ(s.app.frame.chat_panel_height, painted);
  EXPECT_EQ(model_picker_visible_rows(s.app),
            model_picker_rows_beside(s.app.dock, s.app.work_width, s.app.work_height, painted));
}

TEST(IslandFrame, SliverPlacementForEachDock) {
  struct Case {
    const char* what;
    Dock dock;
    // Expected edges of the sliver (NAN: not checked).
    float left, top, right_gap, bottom_gap;
  } cases[] = {
      {"top", Dock::edge(Dock::Kind::Top, 0.5f), NAN, 1, NAN, NAN},
      {"bottom", Dock::edge(Dock::Kind::Bottom, 0.5f), NAN, NAN, NAN, 1},
      {"left", Dock::edge(Dock::Kind::Left, 0.5f), 1, NAN, NAN, NAN},
      {"right", Dock::edge(Dock::Kind::Right, 0.5f), NAN, NAN, 1, NAN},
      {"top-left corner: a disc 10 in", Dock::at_corner(0), 10, 10, NAN, NAN},
      {"bottom-right corner", Dock::at_corner(3), NAN, NAN, 10, 10},
  };
  for (const auto& c : cases) {
    Screen s(c.dock);
    refresh_island(s.app);
    const RectF r = s.rect();
    const float W = s.app.work_width, H = s.app.work_height;
    if (!std::isnan(c.left)) {
      EXPECT_EQ(r.x, c.left) << c.what;
    }
    if (!std::isnan(c.top)) {
      EXPECT_EQ(r.y, c.top) << c.what;
    }
    if (!std::isnan(c.right_gap)) {
      EXPECT_NEAR(W - r.right(), c.right_gap, 0.5f) << c.what;
    }
    if (!std::isnan(c.bottom_gap)) {
      EXPECT_NEAR(H - r.bottom(), c.bottom_gap, 0.5f) << c.what;
    }
    EXPECT_EQ(s.app.frame.dial_geometry.top, 2) << c.what << ": the collapsed island has no dial";
  }
}

// The collapsed island's input window, once it takes the exact shapes,
// reaches the screen's own edge row or column at every edge dock, whatever
// the scale: the work area's height is a pixel short of the screen, and a
// pointer thrown down to the bottom edge rests on the row below it.
TEST(IslandFrame, TheSliversInputWindowReachesTheScreensEdgeRow) {
  struct Case {
    Dock::Kind edge;
    float scale;
  } cases[] = {
      {Dock::Kind::Top, 1},    {Dock::Kind::Bottom, 1},    {Dock::Kind::Left, 1},    {Dock::Kind::Right, 1},
      {Dock::Kind::Top, 1.5f}, {Dock::Kind::Bottom, 1.5f}, {Dock::Kind::Left, 1.5f}, {Dock::Kind::Right, 1.5f},
      {Dock::Kind::Bottom, 1.25f}, {Dock::Kind::Bottom, 2},
  };
  // The monitor is 1920 x 1080 pixels; its work area as read, a row short.
  for (const Case& c : cases) {
    Screen s(Dock::edge(c.edge, 0.5f));
    take_work_area(s.app, {0, 0, 1920, 1079, c.scale});
    refresh_island(s.app);
    on_island_timer(s.app, kRegionTimer);
    ASSERT_TRUE(s.host->input_window);
    const InputRegionPlan& w = *s.host->input_window;
    const std::string what = "edge " + std::to_string(static_cast<int>(c.edge)) + " at " + std::to_string(c.scale);
    // The far edges are the sum of an origin and a size rounded each on its
    // own, a pixel past the screen at most.
    switch (c.edge) {
      case Dock::Kind::Top: EXPECT_EQ(w.y, 0) << what; break;
      case Dock::Kind::Bottom:
        EXPECT_GE(w.y + w.h, 1080) << what << ": row 1079 is on the island";
        EXPECT_LE(w.y + w.h, 1081) << what;
        break;
      case Dock::Kind::Left: EXPECT_EQ(w.x, 0) << what; break;
      default:
        EXPECT_GE(w.x + w.w, 1920) << what;
        EXPECT_LE(w.x + w.w, 1921) << what;
        break;
    }
    ASSERT_EQ(w.pieces.size(), 1u) << what;
    EXPECT_EQ(w.pieces[0].bottom, w.h) << what << ": the one rectangle fills the window";
  }
}

// One frame's layout on the App's scene, its effects left undone.
IslandFrameLayout lay_out_only(App& app) {
  IslandScene scene = std::move(*app.scene);
  app.scene.reset();
  IslandFrameLayout laid = lay_out_island_frame(app, scene);
  app.scene = std::move(scene);
  return laid;
}

// Where the first effect that `is` holds for stands in the list (the size
// when none does).
template <typename E, typename Pred>
size_t first_of(const std::vector<FrameEffect>& effects, Pred is) {
  for (size_t i = 0; i < effects.size(); ++i)
    if (const E* e = std::get_if<E>(&effects[i]); e && is(*e)) return i;
  return effects.size();
}
template <typename E>
size_t first_of(const std::vector<FrameEffect>& effects) {
  return first_of<E>(effects, [](const E&) { return true; });
}
size_t armed_at(const std::vector<FrameEffect>& effects, unsigned id) {
  return first_of<frame_effect::ArmTimer>(effects, [&](const frame_effect::ArmTimer& e) { return e.id == id; });
}
size_t killed_at(const std::vector<FrameEffect>& effects, unsigned id) {
  return first_of<frame_effect::KillTimer>(effects, [&](const frame_effect::KillTimer& e) { return e.id == id; });
}

TEST(IslandFrameEffects, ACardOpenedByAClickAsksForItsSoundBeforeItsRegion) {
  Screen s;
  refresh_island(s.app);
  s.settle();
  s.host->advance(std::chrono::seconds(5));
  s.app.last_click_at = s.host->now();
  open_home(s.app);
  s.host->armed.clear();
  const IslandFrameLayout laid = lay_out_only(s.app);
  ASSERT_TRUE(laid.result.has_value());
  const auto& fx = laid.effects;
  // Only the scene's own hook asks for frames while it changes.
  s.host->armed.erase(kFrameTimer);
  EXPECT_TRUE(s.host->armed.empty()) << "the layout itself arms nothing";
  EXPECT_FALSE(s.host->click_away);

  const size_t sound = first_of<frame_effect::CardSound>(fx);
  ASSERT_LT(sound, fx.size());
  EXPECT_EQ(std::get<frame_effect::CardSound>(fx[sound]).sound, static_cast<uint8_t>(CardSound::Open));
  // The sound, then the generous region and its timer, as the frame asked.
  const size_t region = first_of<frame_effect::PlaceInputWindow>(fx, [](const auto& e) { return !e.exact; });
  EXPECT_LT(sound, region);
  EXPECT_LT(region, armed_at(fx, kRegionTimer));
  EXPECT_LT(armed_at(fx, kRegionTimer), fx.size());
  EXPECT_LT(first_of<frame_effect::UpdateClickAwayHook>(fx), fx.size());
  const auto& clock = std::get<frame_effect::ArmTimer>(fx[armed_at(fx, kClockTimer)]);
  EXPECT_EQ(clock.ms, 60000u);
  EXPECT_EQ(clock.tolerance_ms, 5000u) << "Home's clock may run late";
  ASSERT_FALSE(fx.empty());
  const auto* last = std::get_if<frame_effect::ArmTimer>(&fx.back());
  ASSERT_TRUE(last) << "the frame clock comes last";
  EXPECT_EQ(last->id, kFrameTimer);
  EXPECT_EQ(last->ms, 0u);

  perform_frame_effects(s.app, fx);
  EXPECT_EQ(s.host->armed[kRegionTimer], 750u);
  EXPECT_EQ(s.host->armed[kFrameTimer], 0u);
  EXPECT_TRUE(s.host->click_away);
}

TEST(IslandFrameEffects, TheDialOpensAndCollapsesThroughItsEffects) {
  Screen s(Dock::at_corner(0));
  refresh_island(s.app);
  s.settle();
  open_home(s.app);
  const IslandFrameLayout opened = lay_out_only(s.app);
  ASSERT_TRUE(opened.result.has_value());
  const auto& fx = opened.effects;
  ASSERT_FALSE(fx.empty());
  // The dial's settling comes first; the model has not taken it yet.
  const auto* settle = std::get_if<frame_effect::SettleDial>(&fx[0]);
  ASSERT_TRUE(settle);
  EXPECT_EQ(settle->layout.geometry.top, 1);
  ASSERT_TRUE(settle->layout.rotation);
  EXPECT_FALSE(s.app.dial_rotation);
  EXPECT_LT(first_of<frame_effect::KeepSoundOpen>(fx), fx.size()) << "an opening dial keeps the output open";
  EXPECT_LT(armed_at(fx, kFadeTimer), fx.size());
  EXPECT_LT(armed_at(fx, kRegionTimer), fx.size());
  perform_frame_effects(s.app, fx);
  EXPECT_EQ(s.app.dial_rotation, settle->layout.rotation);
  EXPECT_EQ(s.app.dial_items.size(), s.app.frame.dial_geometry.count);
  EXPECT_EQ(s.host->kept_open, 1);

  // Another frame of the open dial keeps the output as it is.
  s.settle();
  refresh_island(s.app);
  EXPECT_EQ(first_of<frame_effect::KeepSoundOpen>(s.host->frame_effects), s.host->frame_effects.size());

  // A collapse: the dial goes from the model (its open timer with it), the
  // leaving bubbles fade, and the view's clock and lyric timers stop.
  s.host->arm_timer(kDialOpenTimer, 160);
  reset_to_sliver(s.app);
  const IslandFrameLayout closed = lay_out_only(s.app);
  ASSERT_TRUE(closed.result.has_value());
  const auto& gone = closed.effects;
  const auto* unsettle = std::get_if<frame_effect::SettleDial>(&gone[0]);
  ASSERT_TRUE(unsettle);
  EXPECT_EQ(unsettle->layout.geometry.top, 2);
  EXPECT_FALSE(unsettle->layout.rotation);
  EXPECT_LT(armed_at(gone, kFadeTimer), gone.size());
  EXPECT_LT(killed_at(gone, kClockTimer), gone.size());
  EXPECT_LT(killed_at(gone, kLyricTimer), gone.size());
  EXPECT_TRUE(s.app.dial_rotation) << "still the model's until the effects run";
  EXPECT_EQ(s.host->armed.count(kDialOpenTimer), 1u);
  perform_frame_effects(s.app, gone);
  EXPECT_FALSE(s.app.dial_rotation);
  EXPECT_TRUE(s.app.dial_items.empty());
  EXPECT_EQ(s.host->armed.count(kDialOpenTimer), 0u);
  EXPECT_EQ(s.host->armed.count(kClockTimer), 0u);
}

TEST(IslandFrame, OpeningHomeGrowsThePillWithChipsAndTargetsInWindowUnits) {
  Screen s;
  refresh_island(s.app);
  const RectF sliver = s.rect();
  s.settle();
  s.app.last_click_at = s.host->now();  // opened by a click
  expand_island(s.app);

  const RectF home = s.rect();
  EXPECT_EQ(s.app.frame.last_frame->shown.kind, IslandView::Kind::Home);
  EXPECT_GT(home.w * home.h, sliver.w * sliver.h);
  EXPECT_NEAR(home.y, 6, 0.5f);  // open views keep 6 from the edge
  EXPECT_TRUE(s.pill_moving()) << "the pill springs open";
  EXPECT_TRUE(s.app.frame.island_open);
  EXPECT_TRUE(s.host->click_away) << "a click elsewhere closes it";
  EXPECT_TRUE(s.app.frame.close_sound_due) << "the open sound played, so the close sound is due";

  // Home's own targets were moved into window units: they lie on the island.
  size_t chip_targets = 0, panel_targets = 0;
  for (const HitRegion& r : s.app.frame.hit_regions) {
    if (r.action.kind == PanelAction::Kind::OpenPanel && r.rect.w == kChipSize) {
      ++chip_targets;
      EXPECT_FALSE(inside(r.rect, home)) << "chips sit beside the island";
    } else {
      ++panel_targets;
      EXPECT_TRUE(inside(r.rect, home)) << panel_action_name(r.action.kind);
    }
  }
  EXPECT_GT(panel_targets, 0u);
  EXPECT_EQ(chip_targets, s.app.frame.chip_kinds.size());
  EXPECT_EQ(s.app.frame.chip_kinds.size(), build_panel_order(s.app, {PanelKind::Home, 0}).items.size() - 1);
  // Each chip wears its panel's glyph, not a bare disc.
  for (const PanelItem& item : s.app.frame.chip_kinds) {
    const auto& layer = s.app.scene->slots[panel_shape_slot(item)].layer;
    ASSERT_TRUE(layer) << panel_debug_text(item);
    ASSERT_TRUE(layer->surface->picture()) << panel_debug_text(item);
    EXPECT_GT(layer->surface->picture()->size(), 0u) << panel_debug_text(item);
  }

  // While it changes size, the region is everything in play; the hover
  // shapes are the island grown by 2 and each chip.
  EXPECT_TRUE(inside(home, s.app.frame.region_bounds));
  EXPECT_TRUE(inside(sliver, s.app.frame.region_bounds));
  ASSERT_EQ(s.app.frame.hot_rects.size(), 1 + s.app.frame.chip_kinds.size());
  EXPECT_EQ(s.app.frame.hot_rects[0].rect, (RectF{home.x - 2, home.y - 2, home.w + 4, home.h + 4}));
  // Home shows times: the clock ticks once a minute, coalescably.
  EXPECT_EQ(s.host->armed[kClockTimer], 60000u);
  EXPECT_EQ(s.host->tolerance[kClockTimer], 5000u);
}

TEST(IslandFrame, TheSameViewAgainAnimatesNothing) {
  Screen s;
  expand_island(s.app);
  s.settle();
  s.host->armed.erase(kRegionTimer);
  const auto regions = s.app.frame.hit_regions.size();
  refresh_island(s.app);
  EXPECT_FALSE(s.app.scene->compositor->animating()) << "no spring, fade or transition starts";
  EXPECT_EQ(s.host->armed.count(kRegionTimer), 0u) << "the region is left alone";
  EXPECT_EQ(s.app.frame.hit_regions.size(), regions) << "targets are replaced, not added to";
}

TEST(IslandFrame, CloseSoundNeverTwiceWithoutAnOpenSoundBetween) {
  Screen s;
  refresh_island(s.app);
  struct Step {
    const char* what;
    bool click;
    bool open;
    bool due_after;
  } steps[] = {
      {"opened by a click: open sound", true, true, true},
      {"closed: the close sound plays and is spent", false, false, false},
      {"opened by an event: no sound", false, true, false},
      {"closed again: no close sound is due", false, false, false},
  };
  for (const auto& step : steps) {
    s.host->advance(std::chrono::seconds(5));
    if (step.click) s.app.last_click_at = s.host->now();
    if (step.open)
      expand_island(s.app);
    else
      collapse_island(s.app);
    EXPECT_EQ(s.app.frame.close_sound_due, step.due_after) << step.what;
  }
}

TEST(IslandFrame, DragCarriesTheSliverAndADropDocksIt) {
  Screen s;
  test::TempDir dir;
  test::ScopedEnv appdata("APPDATA", (dir.path() / "Roaming").string());
  test::ScopedEnv local("LOCALAPPDATA", (dir.path() / "Local").string());
  refresh_island(s.app);
  DragState drag;
  drag.island_dragging = true;
  drag.drag_point = {300, 500};
  s.app.drag = drag;
  refresh_island(s.app);
  const RectF r = s.rect();
  EXPECT_NEAR(r.x + r.w / 2, 300, 0.5f);
  EXPECT_NEAR(r.y + r.h / 2, 500, 0.5f);
  EXPECT_TRUE(s.app.scene->move_spring.enabled);
  EXPECT_FLOAT_EQ(s.app.scene->move_spring.period, 0.1f);

  // Released 40 from the left edge: the left dock, in the App and the file.
  s.app.drag.reset();
  s.host->cursor = ScreenPoint{40, 500};
  dock_island_at_point(s.app, 40, 500, "");
  EXPECT_EQ(s.app.dock.kind, Dock::Kind::Left);
  EXPECT_FALSE(s.app.hover_blocked) << "the pointer is beside the docked sliver: nothing to hold back";
  EXPECT_EQ(s.rect().x, 1);
  const Config saved = load_config();
  EXPECT_EQ(saved.dock, Dock::edge(Dock::Kind::Left, 0.5f));
  EXPECT_EQ(saved.dock_monitor, "");
  const std::string text = test::read_file(dir.path() / "Roaming" / "Velka" / "config.json");
  EXPECT_NE(text.find("\"dock\": {\n    \"left\": 0.5\n  }"), std::string::npos) << text;
}

TEST(IslandFrame, CornerDockOpensOnTheDial) {
  Screen s(Dock::at_corner(0));
  expand_island(s.app);
  const DialGeometry& dial = s.app.frame.dial_geometry;
  ASSERT_EQ(dial.top, 1);
  const size_t n = build_panel_order(s.app, {PanelKind::Home, 0}).items.size();
  EXPECT_EQ(dial.count, n);
  EXPECT_FLOAT_EQ(dial.cx, dial.radius + 28.5f);
  // The island sits beside the dial, and every panel (Home too) is a
  // target on its circle.
  EXPECT_NEAR(s.rect().x, dial.cx + dial.radius + 18.5f + 12, 0.5f);
  EXPECT_EQ(s.app.frame.chip_kinds.size(), n);
  ASSERT_TRUE(s.app.frame.dial_hot_circle.shown);
  EXPECT_FLOAT_EQ(s.app.frame.dial_hot_circle.rect.h, dial.radius + 24.5f);
  EXPECT_EQ(s.app.frame.hot_rects.size(), 1u) << "the dial's items are caught by its circle";

  // Collapsing drops the dial.
  collapse_island(s.app);
  EXPECT_EQ(s.app.frame.dial_geometry.top, 2);
  EXPECT_FALSE(s.app.frame.dial_hot_circle.shown);
  EXPECT_FALSE(s.app.dial_rotation);
}

TEST(IslandFrame, CornerDiscWearsTheRingAndTheOpenIslandTheDial) {
  Screen s(Dock::at_corner(0));
  refresh_island(s.app);
  IslandScene& scene = *s.app.scene;
  ASSERT_TRUE(scene.ring) << "a collapsed corner disc has its colour ring";
  EXPECT_EQ(scene.ring->spec.rect, s.rect());
  EXPECT_FALSE(scene.dial);

  expand_island(s.app);
  ASSERT_TRUE(scene.dial);
  EXPECT_TRUE(scene.dial->shown);
  EXPECT_FALSE(scene.ring) << "the ring bursts away when the island opens";
  const size_t n = s.app.frame.dial_geometry.count;
  ASSERT_EQ(scene.dial->bubble_slots.size(), n);
  // Every bubble grows out of nothing and follows the dial by expression.
  const uint8_t first = panel_shape_slot(s.app.dial_items[0]);
  EXPECT_TRUE(scene.slots[first].geometry->is_animating("Size"));
  EXPECT_TRUE(scene.slots[first].geometry->is_animating("Offset"));
  s.settle();
  const float hh = 18.5f;
  const Vec2 size = scene.slots[first].geometry->size();
  EXPECT_NEAR(size.x, 2 * hh, 1e-3);
  const RectF chip = dial_chip_rect(s.app.frame.dial_geometry, 0, s.app.dial_rotation.value_or(0));
  EXPECT_NEAR(scene.slots[first].geometry->offset().x, chip.x, 0.01f);
  EXPECT_NEAR(scene.slots[first].geometry->offset().y, chip.y, 0.01f);

  // Another frame binds nothing twice.
  refresh_island(s.app);
  EXPECT_EQ(scene.dial->bubble_slots.size(), n);
  EXPECT_FALSE(scene.slots[first].geometry->is_animating("Size"));

  // Closing collapses the dial once, shrinking its bubbles, and the ring
  // zooms back in round the disc.
  collapse_island(s.app);
  EXPECT_FALSE(scene.dial->shown);
  EXPECT_TRUE(scene.dial->bubble_slots.empty());
  ASSERT_TRUE(scene.ring);
  EXPECT_TRUE(scene.ring->spec.entering);
  EXPECT_FLOAT_EQ(scene.ring->ring_root->scale().x, 2.4f);
}

// Where the frame put an item's chip: its click target (the last one, as
// the panel's own targets come first).
std::optional<RectF> chip_target(const App& app, PanelItem item) {
  const PanelAction open = PanelAction::bytes(PanelAction::Kind::OpenPanel, static_cast<uint8_t>(item.kind), item.index);
  std::optional<RectF> found;
  for (const HitRegion& r : app.frame.hit_regions)
    if (r.action == open) found = r.rect;
  return found;
}

// Eight sessions in folders of one letter have eight discs of one initial:
// resting on each names its session, over that disc's own place wherever
// the chips stand, and nothing is named once the island closes.
TEST(IslandFrame, EachSessionsDiscNamesItsSessionOnHover) {
  const Dock docks[] = {Dock::at_corner(1), Dock::edge(Dock::Kind::Top, 0.5f), Dock::edge(Dock::Kind::Left, 0.5f)};
  for (const Dock& dock : docks) {
    SCOPED_TRACE(static_cast<int>(dock.kind));
    Screen s(dock);
    for (const char* name : {"velka-site", "velka-api", "vendor", "viewer", "vault", "voice", "vista", "vm"}) {
      s.app.claude.sessions.push_back(test::live_session(name));
      s.app.claude.sessions.back().name = name;
    }
    open_panel_command(s.app, PanelKind::Session, 2);
    refresh_island(s.app);
    s.settle();
    refresh_island(s.app);
    // The input window takes its exact shape 750 ms after a change, and
    // moves with it: the names move along.
    on_island_timer(s.app, kRegionTimer);
    const auto live = list_live_sessions(s.app.claude.sessions);
    ASSERT_EQ(live.size(), 8u);
    std::vector<std::string> named;
    const InputRegionPlan& input = *s.host->input_window;
    for (const HoverTip& tip : s.host->tips) {
      named.push_back(tip.text);
      // Over the chip of the session it names, in the input window's pixels.
      std::optional<RectF> chip;
      for (uint8_t i = 0; i < live.size(); ++i)
        if (live[i]->name == tip.text) chip = chip_target(s.app, {PanelKind::Session, i});
      ASSERT_TRUE(chip) << tip.text;
      const float k = s.app.scale;
      EXPECT_NEAR(tip.rect.x, chip->x * k - static_cast<float>(input.x), 0.01f) << tip.text;
      EXPECT_NEAR(tip.rect.y, chip->y * k - static_cast<float>(input.y), 0.01f) << tip.text;
      EXPECT_NEAR(tip.rect.w, chip->w * k, 0.01f);
      // Inside the input window, where the pointer can rest on it.
      EXPECT_GE(tip.rect.x, 0);
      EXPECT_LE(tip.rect.right(), static_cast<float>(input.w) + 0.01f);
    }
    // The shown session ("vendor") has a chip of its own only on the dial.
    std::vector<std::string> want{"vault", "velka-api", "velka-site", "viewer", "vista", "vm", "voice"};
    if (dock.kind == Dock::Kind::Corner) want.insert(want.begin() + 3, "vendor");
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, want);
    collapse_island(s.app);
    EXPECT_TRUE(s.host->tips.empty());
  }
}

// Sessions that start and finish change how many items stand round the open
// island, and with it the places of the others: at rest each item's disc
// and its glyph sit on its chip, whatever counts the row or the dial went
// through.
TEST(IslandFrame, ChipsSitOnTheirPlacesAfterTheirCountChanges) {
  struct Place {
    const char* what;
    Dock dock;
  };
  const Place places[] = {
      {"the top-right corner's dial", Dock::at_corner(1)},
      {"a row along the top edge", Dock::edge(Dock::Kind::Top, 0.5f)},
      {"a column beside the right edge", Dock::edge(Dock::Kind::Right, 0.5f)},
  };
  struct Step {
    const char* what;
    std::function<void(Screen&)> change;
    int more;  // items beyond those of one session
  };
  const Step steps[] = {
      {"the session's page", [](Screen&) {}, 0},
      {"a second session starts a turn: its own item",
       [](Screen& s) { s.app.claude.sessions.push_back(test::live_session("b")); }, 1},
      {"the second session's turn ends: back to one Claude item",
       [](Screen& s) { s.app.claude.sessions[1].working = false; }, 0},
      {"it starts another turn", [](Screen& s) { s.app.claude.sessions[1].working = true; }, 1},
      {"and ends that one too", [](Screen& s) { s.app.claude.sessions[1].working = false; }, 0},
  };
  for (const Place& d : places) {
    SCOPED_TRACE(d.what);
    Screen s(d.dock);
    s.app.claude.sessions = {test::live_session("a")};
    open_panel_command(s.app, PanelKind::Claude, 0);
    s.app.session_view = true;
    refresh_island(s.app);
    const bool dial = d.dock.kind == Dock::Kind::Corner;
    ASSERT_EQ(static_cast<bool>(s.app.scene->dial), dial);
    const size_t alone = s.app.frame.chip_kinds.size();
    IslandScene& scene = *s.app.scene;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change(s);
      refresh_island(s.app);
      s.settle();
      refresh_island(s.app);  // a frame at rest, as a pointer move or a tick brings
      s.settle();
      const std::vector<PanelItem>& items = s.app.frame.chip_kinds;
      ASSERT_EQ(items.size(), alone + step.more);
      if (dial) {
        ASSERT_EQ(s.app.frame.dial_geometry.count, items.size());
        EXPECT_EQ(scene.dial->bubble_slots.size(), items.size()) << "one bound bubble per item";
      }
      for (size_t i = 0; i < items.size(); ++i) {
        const PanelItem item = items[i];
        SCOPED_TRACE(test::panel_name(item.kind) + std::string(" ") + std::to_string(item.index));
        const std::optional<RectF> chip = chip_target(s.app, item);
        ASSERT_TRUE(chip);
        if (dial) {
          EXPECT_EQ(*chip, dial_chip_rect(s.app.frame.dial_geometry, i, s.app.dial_rotation.value_or(0)));
        }
        const NumberedSlot& slot = scene.slots[panel_shape_slot(item)];
        const Vec2 disc = slot.geometry->offset(), size = slot.geometry->size();
        EXPECT_NEAR(disc.x, chip->x, 0.01f);
        EXPECT_NEAR(disc.y, chip->y, 0.01f);
        EXPECT_NEAR(size.x, chip->w, 0.01f);
        EXPECT_NEAR(size.y, chip->h, 0.01f);
        ASSERT_TRUE(slot.layer) << "the item shows its glyph";
        EXPECT_EQ(slot.layer->key, panel_debug_text(item));
        EXPECT_EQ(slot.visual->opacity(), 1.0f);
        EXPECT_EQ(slot.layer->sprite->opacity(), 1.0f);
        // A chip's glyph keeps to whole pixels; the dial's follows its disc.
        const Vec3 glyph = slot.layer->sprite->offset();
        const float near = dial ? 0.01f : 0.5f;
        EXPECT_NEAR(glyph.x, chip->x, near);
        EXPECT_NEAR(glyph.y, chip->y, near);
      }
    }
  }
}

TEST(IslandFrame, BeatVisualsFollowTheView) {
  Screen s;
  s.app.media.has_session = s.app.media.playing = true;
  s.app.config.beat = true;
  refresh_island(s.app);
  IslandScene& scene = *s.app.scene;
  EXPECT_EQ(scene.beat_spec.tag, BeatSpec::Tag::Bar) << "the sliver's last dot carries the bar";
  ASSERT_TRUE(scene.beat_bar);
  BandLevels loud;
  loud.bands.fill(1);
  apply_beat_levels(s.app, loud);
  s.settle();
  EXPECT_EQ(scene.beat_bar->scale(), (Vec2{1, 1}));

  // On battery saver, or without music, no beat visual.
  s.host->saver = true;
  refresh_island(s.app);
  EXPECT_EQ(scene.beat_spec.tag, BeatSpec::Tag::None);
  EXPECT_EQ(scene.media->children().size(), 0u);
}

TEST(IslandFrame, ThePickerDripsOutOfTheChatAndBack) {
  Screen s;
  auto [requests, worker] = make_channel<ChatRequest>();
  s.app.chat_requests = std::move(requests);
  s.app.mode = IslandMode::Chat;
  s.app.input_mode = InputMode::QuickChat;
  s.app.config.chat_model = "kimi-k2";
  refresh_island(s.app);
  IslandScene& scene = *s.app.scene;
  EXPECT_FALSE(scene.drip);

  s.app.input_text = {"/model", 0, false};
  refresh_island(s.app);
  ASSERT_TRUE(s.app.frame.picker_rect.shown);
  const RectF picker = s.app.frame.picker_rect.rect;
  ASSERT_TRUE(scene.drip);
  const NumberedSlot& slot = scene.slots[kDripSlot];
  EXPECT_TRUE(slot.geometry->is_animating("Size"));
  EXPECT_TRUE(scene.drip->body->is_animating("Path"));
  ASSERT_TRUE(slot.layer);
  EXPECT_EQ(slot.layer->key, "Picker");
  EXPECT_TRUE(std::ranges::any_of(s.app.frame.hit_regions, [&](const HitRegion& r) {
    return inside(r.rect, picker) && r.rect.y > picker.y;
  })) << "the picker's rows are click targets in window units";
  s.settle();
  EXPECT_EQ(slot.geometry->size(), (Vec2{picker.w, picker.h}));

  // The command cleared while the chat stays open: the drop drips back in.
  s.app.input_text = {"", 0, false};
  refresh_island(s.app);
  EXPECT_TRUE(scene.drip->body->is_animating("Path"));
  s.settle();
  EXPECT_EQ(slot.geometry->size(), (Vec2{0, 0}));
}

TEST(IslandFrame, ScaleChangesLayOutAfreshOnlyBeyondAThousandth) {
  Screen s;
  expand_island(s.app);
  take_work_area(s.app, {0, 0, 1920, 1079, 1.0005f});
  EXPECT_TRUE(s.app.frame.last_frame);
  take_work_area(s.app, {0, 0, 1920, 1079, 1.5f});
  EXPECT_FALSE(s.app.frame.last_frame);
  EXPECT_TRUE(s.app.frame.chip_kinds.empty());
  EXPECT_FLOAT_EQ(s.app.scene->scale, 1.5f);
  EXPECT_FLOAT_EQ(s.app.work_height, 1079 / 1.5f);
  refresh_island(s.app);
  EXPECT_FALSE(s.pill_moving()) << "after a scale change everything is set at once";
}

TEST(IslandHover, RestingOnTheSliverOpensHome) {
  Screen s;
  refresh_island(s.app);
  s.app.hovering = true;
  const RectF r = s.rect();
  auto rest_at = [&](float x, float y) {
    s.host->cursor = ScreenPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    open_island_on_hover(s.app);
  };

  s.app.hover_blocked = true;  // just dropped there
  rest_at(r.x + 10, r.y + 2);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);
  s.app.hover_blocked = false;

  s.app.hover_tracking = true;
  rest_at(r.x - 200, r.y + 300);  // off the island
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);
  EXPECT_FALSE(s.app.hover_tracking) << "the next move arms the hover again";

  s.app.last_collapse_at = s.host->now() - std::chrono::milliseconds(180);
  rest_at(r.x + 10, r.y + 2);
  EXPECT_EQ(s.app.mode, IslandMode::Sliver);
  EXPECT_EQ(s.host->armed[kHoverOpenTimer], 320u) << "tries again when the 500 ms are over";

  s.host->advance(std::chrono::milliseconds(320));
  on_island_timer(s.app, kHoverOpenTimer);
  EXPECT_EQ(s.app.mode, IslandMode::Home);
  EXPECT_EQ(s.host->armed.count(kHoverOpenTimer), 0u);
}

TEST(IslandTimers, DialSpinEndOpensThePanelUnderTheDial) {
  Screen s(Dock::at_corner(0));
  expand_island(s.app);
  ASSERT_TRUE(s.app.dial_rotation);
  const size_t n = s.app.dial_items.size();
  // The dial came to rest one step on: the item after Home is at the start.
  const int32_t rotation = *s.app.dial_rotation - 1;
  s.app.dial_rotation = rotation;
  s.app.dial_spin = DialSpin{};
  on_island_timer(s.app, kDialSpinTimer);
  EXPECT_FALSE(s.app.dial_spin);
  EXPECT_EQ(s.host->armed[kDialOpenTimer], 160u);
  on_island_timer(s.app, kDialOpenTimer);
  const auto index = static_cast<size_t>(((-static_cast<int64_t>(rotation)) % static_cast<int64_t>(n) + n) % n);
  EXPECT_EQ(choose_island_view(s.app).kind, s.app.dial_items[index]);
}

}  // namespace
}  // namespace velka
