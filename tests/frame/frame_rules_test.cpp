/*
 * Checks the rules that choose how the island moves, sounds, lays out its extras and times its
 * clock, using hand-filled values instead of a running island or scene. Transition tests build a
 * TransitionFacts from two views, adjust the fields under test and read the resulting plan. The
 * one piece of state that spans transitions, whether a close sound is due, comes back in the plan
 * and has to be passed into the next facts. Layout and timer tests compare returned rectangles and
 * intervals with worked numbers.
 */
#include "frame/frame_rules.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

using VK = IslandView::Kind;

IslandView view(VK kind, ShelfTab tab = ShelfTab::Claude) {
  IslandView v;
  v.kind = kind;
  v.tab = tab;
  return v;
}

// Starts from a growing island, 1440 to 80000 square pixels, with no click recorded. Tests that
// need a shrinking or equal size must change the areas themselves, because the pill's spring
// depends on them.
TransitionFacts change(std::optional<IslandView> from, IslandView to) {
  TransitionFacts f;
  f.previous = from;
  f.current = to;
  f.rect_changed = true;
  f.old_area = 180 * 8;
  f.new_area = 400 * 200;
  return f;
}

// With no previous view there is nothing to animate from: the pill still has to move to its place,
// but without a spring, and even a recent click stays silent.
TEST(FrameTransition, FirstFrameIsPlacedAtOnceWithNoSound) {
  TransitionFacts f = change(std::nullopt, view(VK::Home));
  f.recent_click = true;
  TransitionPlan p = plan_transition(f);
  EXPECT_EQ(p.kind, 0);
  EXPECT_TRUE(p.move_pill);
  EXPECT_FALSE(p.pill_spring);
  EXPECT_FALSE(p.sound);
}

TEST(FrameTransition, OpeningSoundsOnlyForAClick) {
  TransitionFacts by_click = change(view(VK::Sliver), view(VK::Home));
  by_click.recent_click = true;
  TransitionPlan a = plan_transition(by_click);
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.sound, CardSound::Open);
  // An audible opening makes a close sound due; a silent one, as in the next two plans, leaves it
  // clear so that the closing is silent too.
  EXPECT_TRUE(a.close_sound_due);
  EXPECT_EQ(a.pill_spring, (PillSpring{0.34f, 0.82f}));  // growing

  TransitionPlan b = plan_transition(change(view(VK::Sliver), view(VK::Home)));  // an event opened it
  EXPECT_EQ(b.kind, 1);
  EXPECT_FALSE(b.sound);
  EXPECT_FALSE(b.close_sound_due);

  by_click.card_sounds = false;
  TransitionPlan c = plan_transition(by_click);
  EXPECT_FALSE(c.sound);
  EXPECT_FALSE(c.close_sound_due);
}

TEST(FrameTransition, NoTwoCloseSoundsInARow) {
  TransitionFacts close = change(view(VK::Home), view(VK::Sliver));
  // Swapping the areas makes the island shrink from 80000 to 1440, which selects the 0.36/0.8
  // spring instead of the growing one.
  std::swap(close.old_area, close.new_area);
  close.close_sound_due = true;
  TransitionPlan first = plan_transition(close);
  EXPECT_EQ(first.kind, 2);
  EXPECT_EQ(first.sound, CardSound::Close);
  EXPECT_FALSE(first.close_sound_due);
  EXPECT_EQ(first.pill_spring, (PillSpring{0.36f, 0.8f}));

  // Opened by an event (no sound), closed again: the flag is still clear.
  close.close_sound_due = first.close_sound_due;
  TransitionPlan second = plan_transition(close);
  EXPECT_FALSE(second.sound);
}

// The sign of new position minus old sets the direction: 0 to 2 gives 1, and 2 to 0 gives -1. Both
// positions must be known for a slide.
TEST(FrameTransition, SlidesFollowThePanelOrder) {
  TransitionFacts f = change(view(VK::Home), view(VK::MediaExpanded));
  f.old_position = 0;
  f.new_position = 2;
  f.recent_click = true;
  // Equal areas neither grow nor shrink, which selects the third spring, 0.28/1.0.
  f.new_area = f.old_area;
  TransitionPlan fwd = plan_transition(f);
  EXPECT_EQ(fwd.kind, 3);
  EXPECT_EQ(fwd.direction, 1);
  EXPECT_EQ(fwd.sound, CardSound::Forward);
  EXPECT_EQ(fwd.pill_spring, (PillSpring{0.28f, 1.0f}));

  std::swap(f.old_position, f.new_position);
  TransitionPlan back = plan_transition(f);
  EXPECT_EQ(back.direction, -1);
  EXPECT_EQ(back.sound, CardSound::Back);

  f.new_position.reset();  // not in the order: a plain change
  TransitionPlan plain = plan_transition(f);
  EXPECT_EQ(plain.kind, 0);
  EXPECT_FALSE(plain.sound);
}

TEST(FrameTransition, SameViewAndSizeAnimatesNothing) {
  TransitionFacts f = change(view(VK::Shelf, ShelfTab::Today), view(VK::Shelf, ShelfTab::Today));
  f.rect_changed = false;
  f.recent_click = true;
  TransitionPlan p = plan_transition(f);
  EXPECT_FALSE(p.view_changed);
  EXPECT_FALSE(p.move_pill);
  EXPECT_FALSE(p.sound);
  EXPECT_FALSE(p.pill_spring);

  // Another shelf tab is another view.
  f.current.tab = ShelfTab::Clipboard;
  // The rectangle is still unchanged here, so the tab alone makes the views differ.
  EXPECT_TRUE(plan_transition(f).view_changed);
}

TEST(FrameLayout, PickerAndMoodControlsPlaces) {
  RectF island{400, 6, 360, 120};
  // Height is 32 a row plus 42, with at least one row counted: 0 models still give 32 + 42 = 74.
  // The next case caps 20 models at the maximum of 8, giving 298.
  EXPECT_FLOAT_EQ(model_picker_rect(island, 0, 8, false).h, 74);
  RectF below = model_picker_rect(island, 20, 8, false);
  EXPECT_FLOAT_EQ(below.h, 8 * 32 + 42);
  EXPECT_FLOAT_EQ(below.x, 430);
  // The gap to the island is 12: 6 + 120 + 12 = 138.
  EXPECT_FLOAT_EQ(below.y, 138);
  RectF above = model_picker_rect({400, 600, 361, 120}, 3, 8, true);
  EXPECT_FLOAT_EQ(above.x, 431);  // 430.5 rounded
  EXPECT_FLOAT_EQ(above.y, 600 - 12 - (3 * 32 + 42));

  // The expected places follow from controls 196 high and a gap of 12. Below an island at 600,
  // they would end at 600 + 200 + 12 + 196 = 1008, past 1000, so they go above at 600 - 208 = 392.
  // Above an island at 100, they would start at -108, so they go below at 312.
  const float H = 1000;
  // Top dock: below, since it fits.
  EXPECT_FLOAT_EQ(mood_controls_rect({100, 300, 400, 200}, Dock::edge(Dock::Kind::Top, 0.5f), H).y, 512);
  // Bottom dock: above.
  EXPECT_FLOAT_EQ(mood_controls_rect({100, 700, 400, 200}, Dock::edge(Dock::Kind::Bottom, 0.5f), H).y, 492);
  // Top dock where below would run off: above.
  EXPECT_FLOAT_EQ(mood_controls_rect({100, 600, 400, 200}, Dock::edge(Dock::Kind::Top, 0.5f), H).y, 392);
  // Bottom dock with no room above: below.
  EXPECT_FLOAT_EQ(mood_controls_rect({100, 100, 400, 200}, Dock::edge(Dock::Kind::Bottom, 0.5f), H).y, 312);

  // A corner and a floating dock decide by their own place, whatever the second argument says; the
  // left edge compares that argument with half the height, so 501 of 1000 counts as lower.
  EXPECT_TRUE(dock_in_lower_half(Dock::at_corner(2), 0, H));
  EXPECT_FALSE(dock_in_lower_half(Dock::at_corner(1), 900, H));
  EXPECT_TRUE(dock_in_lower_half(Dock::edge(Dock::Kind::Left, 0.5f), 501, H));
  EXPECT_TRUE(dock_in_lower_half(Dock::floating(0.2f, 0.5f), 0, H));
  EXPECT_FALSE(dock_in_lower_half(Dock::floating(0.2f, 0.49f), 900, H));
}

TEST(FrameLayout, HoverShapesAndRegionBounds) {
  HoverFacts f;
  f.sliver = true;
  f.dock = Dock::Kind::Top;
  f.W = 1000, f.H = 600;
  f.island = {410, 1, 180, 8};
  HoverShapes sliver = build_hover_shapes(f);
  ASSERT_EQ(sliver.rects.size(), 1u);
  // The sliver's hover area is wider than its drawing: 180 plus 40 on each side.
  EXPECT_FLOAT_EQ(sliver.rects[0].rect.w, 260);
  EXPECT_FLOAT_EQ(sliver.rects[0].radius, 0);
  EXPECT_EQ(sliver.dial.shown, 0u);

  f.sliver = false;
  f.island = {300, 6, 400, 60};
  f.view_radius = 40;
  f.chips = {{720, 10, 37, 37}};
  f.picker = RectF{350, 78, 300, 138};
  DialGeometry dial;
  dial.cx = 100, dial.cy = 90, dial.radius = 52;
  f.dial = dial;
  // Each open shape is grown by 2 on every side, and the order is island, chips, picker. The
  // chip's 37 becomes 41, with radius 37 / 2 + 2 = 20.5.
  HoverShapes open = build_hover_shapes(f);
  ASSERT_EQ(open.rects.size(), 3u);
  EXPECT_FLOAT_EQ(open.rects[0].rect.x, 298);
  EXPECT_FLOAT_EQ(open.rects[0].rect.h, 64);
  EXPECT_FLOAT_EQ(open.rects[0].radius, 32);  // min(40, 60 / 2) + 2
  EXPECT_FLOAT_EQ(open.rects[1].radius, 20.5f);
  EXPECT_FLOAT_EQ(open.rects[1].rect.w, 41);
  EXPECT_FLOAT_EQ(open.rects[2].rect.w, 304);
  EXPECT_FLOAT_EQ(open.rects[2].rect.h, 142);
  EXPECT_EQ(open.dial.shown, 1u);
  EXPECT_FLOAT_EQ(open.dial.rect.w, 0);
  // For the dial, h carries its radius plus 24.5, not a doubled extent.
  EXPECT_FLOAT_EQ(open.dial.rect.h, 52 + 24.5f);

  // Rectangles with no positive width are skipped; counting the third would pull the left side to
  // 0. The other two span x 300 to 700 and y 1 to 306, and a margin of 12 all round gives 288,
  // -11, 424 and 329.
  RectF b = region_bounds_of({{410, 1, 180, 8}, {300, 6, 400, 300}, {0, 0, 0, 50}, {900, 900, -5, 5}});
  EXPECT_FLOAT_EQ(b.x, 288);
  EXPECT_FLOAT_EQ(b.y, -11);
  EXPECT_FLOAT_EQ(b.w, 424);
  EXPECT_FLOAT_EQ(b.h, 329);
}

TEST(FrameClock, TimerFiveByView) {
  EXPECT_EQ(clock_timer_for(view(VK::Chat), true).interval_ms, 1000u);
  for (VK k : {VK::Urgent, VK::Digest, VK::Home}) {
    ClockTimer t = clock_timer_for(view(k), false);
    EXPECT_EQ(t.interval_ms, 60000u);
    EXPECT_EQ(t.tolerance_ms, 5000u);
  }
  EXPECT_EQ(clock_timer_for(view(VK::Shelf, ShelfTab::Claude), false).interval_ms, 60000u);
  EXPECT_EQ(clock_timer_for(view(VK::Shelf, ShelfTab::Today), false).interval_ms, 0u);
  EXPECT_EQ(clock_timer_for(view(VK::Sliver), false).interval_ms, 0u);
  // A running countdown's view ticks when its shown second changes.
  EXPECT_EQ(clock_timer_for(view(VK::Home), true, 501).interval_ms, 501u);
  // The countdown's wait counts only while the flag is true; otherwise Home keeps its minute
  // interval.
  EXPECT_EQ(clock_timer_for(view(VK::Home), false, 501).interval_ms, 60000u);
}

// Shown seconds are rounded down, so the wait is the remainder of a second plus one: 1499500
// leaves 500, hence 501. At zero or below there is no next second, and the wait is a full 1000
// rather than 1.
TEST(FrameClock, ACountdownsNextSecond) {
  struct Case {
    int64_t left_ms;
    uint32_t wait_ms;
  } cases[] = {
      {1'500'000, 1},    // 25:00 shown; 24:59 a millisecond on
      {1'499'999, 1000}, // 24:59 just shown
      {1'499'500, 501},
      {999, 1000},       // 0:00
      {0, 1000},
      {-5, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(ms_to_next_countdown_second(c.left_ms), c.wait_ms) << c.left_ms;
}

}  // namespace
}  // namespace velka
