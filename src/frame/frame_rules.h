#pragma once
// The small decisions of one island frame, as plain code: how a change of
// view is animated and whether a card sound plays, where the model picker
// and the Mood controls go, what catches the pointer, and how often the
// clock ticks.

#include <cstdint>
#include <optional>
#include <vector>

#include "island/island_types.h"
#include "settings/dock.h"

namespace velka {

// A spring as the composition layer takes it: period in seconds and damping ratio.
struct PillSpring {
  float period = 0;
  float damping = 0;
  bool operator==(const PillSpring&) const = default;
};

enum class CardSound : uint8_t { Back = 0, Forward = 1, Open = 2, Close = 3 };

struct TransitionFacts {
  std::optional<IslandView> previous;  // the last frame's view; none on the first frame
  IslandView current;
  bool rect_changed = false;
  float old_area = 0, new_area = 0;
  // Positions of the old and new panel kinds in the panel order, when there.
  std::optional<size_t> old_position, new_position;
  bool recent_click = false;  // a click on the island less than 600 ms ago
  bool close_sound_due = false;
  bool card_sounds = true;  // the setting
};

struct TransitionPlan {
  uint8_t kind = 0;  // 0 plain, 1 opening, 2 closing, 3 slide
  int8_t direction = 0;
  bool view_changed = false;  // the view differs from the previous frame's
  bool move_pill = false;     // false: the pill, region and region timer are left alone
  std::optional<PillSpring> pill_spring;  // none: set at once
  std::optional<CardSound> sound;           // to play (already filtered by the setting)
  bool close_sound_due = false;             // the flag after this frame
};

TransitionPlan plan_transition(const TransitionFacts& facts);

// Bottom docks, bottom corners, side docks whose island centre is below the
// middle and floating docks at or below the middle open things upwards.
bool dock_in_lower_half(const Dock& dock, float island_centre_y, float H);

// The model picker: 300 wide, 32 per visible row plus 42 (74 with no rows),
// above the island in the lower half, else below.
RectF model_picker_rect(RectF island, size_t rows, size_t visible_rows, bool lower_half);

// The Mood controls, 196 high and as wide as the island.
RectF mood_controls_rect(RectF island, const Dock& dock, float H);

struct HoverShapes {
  std::vector<HotRect> rects;
  FlaggedRect dial;  // x, y centre; w inner radius (always 0); h outer radius
};

struct HoverFacts {
  bool sliver = false;
  Dock::Kind dock = Dock::Kind::Top;
  float W = 0, H = 0;
  // One pixel in units: the island window stops a pixel short of the work
  // area's bottom, and the sliver's area reaches down over that last row
  // too, as it reaches the first row at the top.
  float pixel = 0;
  RectF island;
  float view_radius = 0;
  std::vector<RectF> chips;
  std::optional<RectF> picker, mood_controls;
  std::optional<DialGeometry> dial;
};

HoverShapes build_hover_shapes(const HoverFacts& facts);

// Everything the island may cover while it changes, grown by 12 on each side;
// rectangles without width are left out.
RectF region_bounds_of(const std::vector<RectF>& parts);

// Timer 5: none, every second while the view animates, or a coalescable
// minute for the views that show the time. `next_second_ms`, while a
// countdown runs, is the wait until its shown second changes: the view then
// ticks on its seconds, not a second after whatever drew it last.
struct ClockTimer {
  uint32_t interval_ms = 0;  // 0: stopped
  uint32_t tolerance_ms = 0;
};
ClockTimer clock_timer_for(const IslandView& view, bool view_animating,
                           std::optional<uint32_t> next_second_ms = std::nullopt);
// Milliseconds until a countdown with `left_ms` to go shows its next whole
// second (it shows the seconds left, rounded down): 1 to 1000.
uint32_t ms_to_next_countdown_second(int64_t left_ms);

}  // namespace velka
