#include "dock/pointer.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

TEST(Pointer, IslandPointsAndHalfOpenHits) {
  PointF p = island_point(1950, 30, 1920, 0, 1.5f);
  EXPECT_FLOAT_EQ(p.x, 20);
  EXPECT_FLOAT_EQ(p.y, 20);
  std::vector<HotRect> regions = {{{10, 10, 20, 20}, 0}, {{0, 0, 100, 100}, 0}};
  EXPECT_EQ(hit_test(regions, {10, 10}), &regions[0]);
  EXPECT_EQ(hit_test(regions, {30, 15}), &regions[1]);  // right edge of the first misses it
  EXPECT_EQ(hit_test(regions, {15, 30}), &regions[1]);  // so does its bottom edge
  EXPECT_EQ(hit_test(regions, {100, 50}), nullptr);
}

TEST(Pointer, PressOnTheTransparentSliverDoesNothing) {
  std::vector<HotRect> hot = {{{370, 0, 260, 17}, 0}};
  EXPECT_FALSE(press_reaches_island(true, hot, {300, 5}));
  EXPECT_TRUE(press_reaches_island(true, hot, {400, 5}));
  EXPECT_TRUE(press_reaches_island(false, hot, {300, 5}));  // an open view takes every press
}

TEST(Pointer, FourPixelsIsAClickFiveIsADrag) {
  for (float scale : {1.0f, 2.0f}) {
    DragState d;
    d.start_x_px = 100, d.start_y_px = 100;
    int32_t threshold = static_cast<int32_t>(5 * scale);
    EXPECT_EQ(on_press_move(d, 100 + threshold - 1, 100, 0, scale), PressMove::Nothing);
    EXPECT_EQ(on_release(d), PressEnd::Click);
    EXPECT_EQ(on_press_move(d, 100 + 3 * scale, 100 + 4 * scale, 0, scale), PressMove::DragStarts);  // 5 * scale away
    EXPECT_EQ(on_press_move(d, 100, 100, 0, scale), PressMove::DragMoves);  // stays a drag
    EXPECT_EQ(on_release(d), PressEnd::DockIsland);
    EXPECT_EQ(on_capture_lost(d), PressEnd::DockIsland);
  }
}

TEST(Pointer, RuleRowsMovePastFourDips) {
  DragState d;
  d.row_press = true;
  d.start_y = 200;
  EXPECT_EQ(on_press_move(d, 0, 0, 203.5f, 1), PressMove::Nothing);
  EXPECT_EQ(on_release(d), PressEnd::Click);  // opens the rule's editor
  EXPECT_EQ(on_capture_lost(d), PressEnd::Nothing);
  EXPECT_EQ(on_press_move(d, 0, 0, 195, 1), PressMove::RowMoved);
  EXPECT_FLOAT_EQ(d.row_dy, -5);
  EXPECT_EQ(on_press_move(d, 0, 0, 201, 1), PressMove::RowMoved);  // once moved, every move counts
  EXPECT_FLOAT_EQ(d.row_dy, 1);
  EXPECT_EQ(on_release(d), PressEnd::ReorderRow);
  EXPECT_EQ(on_capture_lost(d), PressEnd::RowSnapsBack);
}

TEST(Pointer, HeldControlsCommitAndNeverClick) {
  DragState d;
  d.control = 3;
  EXPECT_EQ(on_press_move(d, 500, 500, 0, 1), PressMove::Control);
  EXPECT_EQ(on_release(d), PressEnd::CommitControl);
  EXPECT_EQ(on_capture_lost(d), PressEnd::CommitControl);
  EXPECT_EQ(on_release(std::nullopt), PressEnd::Click);
  EXPECT_EQ(on_capture_lost(std::nullopt), PressEnd::Nothing);
}

TEST(Pointer, CharUnits) {
  PendingSurrogate pending;
  EXPECT_EQ(take_char_unit(pending, u'a'), U'a');
  EXPECT_EQ(take_char_unit(pending, 0x00E9), U'\u00e9');
  // An emoji arrives as a surrogate pair: one character.
  EXPECT_EQ(take_char_unit(pending, 0xD83D), std::nullopt);
  EXPECT_TRUE(pending.present);
  EXPECT_EQ(take_char_unit(pending, 0xDE00), U'\U0001F600');
  EXPECT_FALSE(pending.present);
  // A lone low surrogate inserts nothing.
  EXPECT_EQ(take_char_unit(pending, 0xDE00), std::nullopt);
  // Controls: Enter, Backspace, DEL and C1 come as key presses or not at all.
  for (char16_t c : {u'\r', u'\b', u'\t', char16_t(0x7F), char16_t(0x85), char16_t(0x9F)})
    EXPECT_EQ(take_char_unit(pending, c), std::nullopt) << int(c);
  EXPECT_EQ(take_char_unit(pending, 0xA0), U'\u00a0');
}

}  // namespace
}  // namespace velka
