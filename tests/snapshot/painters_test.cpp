/*
 * Runs the registered snapshot painters on a RecordingCanvas, which keeps draw operations as data,
 * so the checks read back what was drawn and the state left behind without comparing pixels.
 */
#include "snapshot/painters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gfx/recording_canvas.h"

namespace velka {
namespace {

// Every registered painter paints its default size without leaving a clip
// or layer open, and draws something.
TEST(SnapshotPainters, EveryPainterPaintsBalanced) {
  std::set<std::string> names;
  for (const SnapshotPainter& p : snapshot_painters()) {
    // insert() reports false for a name already in the set, so a second painter under one name
    // fails here.
    EXPECT_TRUE(names.insert(std::string(p.name)).second) << "two painters named " << p.name;
    ASSERT_NE(p.paint, nullptr) << p.name;
    EXPECT_GT(p.width, 0) << p.name;
    EXPECT_GT(p.height, 0) << p.name;
    // A new canvas for each painter, so that a clip or transform one leaves behind isn't blamed on
    // the next.
    RecordingCanvas canvas;
    p.paint(canvas, p.width, p.height, "");
    EXPECT_FALSE(canvas.ops().empty()) << p.name;
    EXPECT_EQ(canvas.open_depth(), 0) << p.name;
    EXPECT_EQ(canvas.unbalanced_pops(), 0) << p.name;
    EXPECT_EQ(canvas.transform(), Matrix::identity()) << p.name;
  }
  EXPECT_TRUE(find_snapshot_painter("icons"));
  EXPECT_FALSE(find_snapshot_painter("no such painter"));
}

TEST(SnapshotPainters, IconSheetNamesEveryIconAndFitsItsTexts) {
  RecordingCanvas canvas;
  const SnapshotPainter* p = find_snapshot_painter("icons");
  ASSERT_TRUE(p);
  p->paint(canvas, p->width, p->height, "");
  for (const char* name : {"0 Think", "13 Ask", "19 Tool"}) {
    // ASSERT, because the next line reads through the pointer.
    const DrawOp* op = canvas.find_text(name);
    ASSERT_NE(op, nullptr) << name;
    EXPECT_EQ(op->shown_text, name);  // not cut
  }
}

}  // namespace
}  // namespace velka
