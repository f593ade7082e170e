#pragma once
// The island window's pointer and typing rules as plain code: when a press
// turns into a drag of the island or of a rule row, what a release or a lost
// capture means, and how UTF-16 units from WM_CHAR become characters.

#include <cstdint>
#include <optional>
#include <vector>

#include "island/island_types.h"

namespace velka {

struct PointF {
  float x = 0, y = 0;
};

// The mouse press in progress.
struct DragState {
  bool row_press = false;  // began on a centre-rule row that can be reordered
  uint64_t row = 0;
  float start_y = 0;  // island point, DIPs
  bool row_moved = false;
  float row_dy = 0;
  int32_t start_x_px = 0, start_y_px = 0;  // cursor at the press, screen pixels
  bool island_dragging = false;
  PointF drag_point;  // last island point of an island drag
  uint8_t control = 12;  // the tuning row whose slider or switch is held; 12: none
  float track_x = 0, track_w = 0;
};

constexpr uint8_t kNoControl = 12;

// A screen pixel as an island point, in DIPs.
PointF island_point(int32_t screen_x, int32_t screen_y, int32_t origin_x, int32_t origin_y, float scale);

// A press on the transparent part of the collapsed island does nothing.
bool press_reaches_island(bool sliver_view, const std::vector<HotRect>& hot_rects, PointF p);

// The first region containing p (half-open), or none.
template <class Region>
const Region* hit_test(const std::vector<Region>& regions, PointF p) {
  for (const auto& r : regions)
    if (r.rect.x <= p.x && p.x < r.rect.x + r.rect.w && r.rect.y <= p.y && p.y < r.rect.y + r.rect.h) return &r;
  return nullptr;
}

enum class PressMove : uint8_t {
  Nothing,
  Control,      // a held slider follows the pointer
  RowMoved,     // the rule row is drawn displaced by row_dy
  DragStarts,   // first move of an island drag: collapse, leave input
  DragMoves,
};

// A pointer move with the button down. `cursor_island_y` is the cursor's
// island y; the island drag threshold is 5 pixels times the scale.
PressMove on_press_move(DragState& drag, int32_t cursor_x_px, int32_t cursor_y_px, float cursor_island_y,
                        float scale);

enum class PressEnd : uint8_t { Click, CommitControl, ReorderRow, DockIsland, RowSnapsBack, Nothing };

// What a release means; no press recorded counts as a click.
PressEnd on_release(const std::optional<DragState>& drag);
// What losing the capture means: never a click.
PressEnd on_capture_lost(const std::optional<DragState>& drag);

// One WM_CHAR unit: a character to insert, or nothing (a high surrogate
// waiting for its pair, a lone low surrogate, a control character).
std::optional<char32_t> take_char_unit(PendingSurrogate& pending, char16_t unit);

}  // namespace velka
