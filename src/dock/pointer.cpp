/*
 * Decides what a press, its moves and its end mean, and joins UTF-16 units into characters.
 * on_press_move records in DragState when a threshold is crossed, and on_release and
 * on_capture_lost read those flags to choose the ending. All three check for a control first, then
 * a row, then the island.
 */
#include "dock/pointer.h"

#include <cmath>

namespace velka {

PointF island_point(int32_t sx, int32_t sy, int32_t ox, int32_t oy, float scale) {
  return {static_cast<float>(sx - ox) / scale, static_cast<float>(sy - oy) / scale};
}

bool press_reaches_island(bool sliver_view, const std::vector<HotRect>& hot_rects, PointF p) {
  if (!sliver_view) return true;
  // Right and bottom edges are excluded, so touching rectangles do not share a point.
  for (const auto& h : hot_rects)
    if (h.rect.x <= p.x && p.x < h.rect.x + h.rect.w && h.rect.y <= p.y && p.y < h.rect.y + h.rect.h) return true;
  return false;
}

PressMove on_press_move(DragState& d, int32_t cx, int32_t cy, float cursor_island_y, float scale) {
  if (d.control < kNoControl) return PressMove::Control;
  if (d.row_press) {
    float dy = cursor_island_y - d.start_y;
    // Tested only until the row first moves; after that it follows the pointer even back within 4
    // units.
    if (!d.row_moved && std::fabs(dy) < 4) return PressMove::Nothing;
    d.row_moved = true;
    d.row_dy = dy;
    return PressMove::RowMoved;
  }
  if (!d.island_dragging) {
    double dx = static_cast<double>(cx) - d.start_x_px, dy = static_cast<double>(cy) - d.start_y_px;
    // The threshold grows with the scale: at 1.5 it is 7.5 pixels, so a move of (6, 4) does
    // nothing and (6, 5) starts the drag.
    if (std::hypot(dx, dy) < 5.0 * scale) return PressMove::Nothing;
    d.island_dragging = true;
    return PressMove::DragStarts;
  }
  return PressMove::DragMoves;
}

PressEnd on_release(const std::optional<DragState>& d) {
  if (!d) return PressEnd::Click;
  if (d->control < kNoControl) return PressEnd::CommitControl;
  if (d->row_press && d->row_moved) return PressEnd::ReorderRow;
  if (!d->row_press && d->island_dragging) return PressEnd::DockIsland;
  return PressEnd::Click;
}

// Unlike a release, this never counts as a click, and a moved row goes back instead of being
// reordered.
PressEnd on_capture_lost(const std::optional<DragState>& d) {
  if (!d) return PressEnd::Nothing;
  if (d->control < kNoControl) return PressEnd::CommitControl;
  if (d->row_press) return d->row_moved ? PressEnd::RowSnapsBack : PressEnd::Nothing;
  return d->island_dragging ? PressEnd::DockIsland : PressEnd::Nothing;
}

std::optional<char32_t> take_char_unit(PendingSurrogate& pending, char16_t unit) {
  char32_t cp;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A second high surrogate in a row replaces the first, which is lost.
    pending = {true, unit};
    return std::nullopt;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!pending.present) return std::nullopt;
    // Each half carries ten bits: 0xD83D then 0xDE00 gives 0x1F600.
    cp = 0x10000 + ((static_cast<char32_t>(pending.unit) - 0xD800) << 10) + (unit - 0xDC00);
  } else {
    cp = unit;
  }
  pending = {};
  // Enter, Backspace, Tab and Ctrl combinations come as key presses instead.
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
  return cp;
}

}  // namespace velka
