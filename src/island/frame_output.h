#pragma once
// What the last frame of the island produced: where it put the island and
// its chips, what can be clicked and hovered there, the caret. Only the frame
// (src/frame) writes it; the model reads it to decide what the next input
// means (a press lands on what the last frame drew), and the painters read
// it through the App they are given.

#include <cstdint>
#include <optional>
#include <vector>

#include "comp/picture.h"
#include "gfx/geometry.h"
#include "island/island_types.h"
#include "island/panel_action.h"

namespace velka {

// Where a painted text field puts the caret, in the units of the card it
// was painted on; `shown` is false where no field was painted.
struct TextCaret {
  bool shown = false;
  float x = 0, y = 0, w = 0, h = 0;
};

// A painter's result: its click targets and the caret of the text field it
// drew, if any.
struct Painted {
  std::vector<HitRegion> hits;
  TextCaret caret;
};

struct FrameOutput {
  // The view and the island's rectangle the last frame showed; nothing
  // before the first frame.
  std::optional<LastFrame> last_frame;
  PanelItem shown_kind;  // None: no view change yet
  bool island_open = false;
  // The click targets in window units: the panel's, the chips', the
  // picker's and the Mood controls'.
  std::vector<HitRegion> hit_regions;
  // The shapes the pointer hovers, the dial's hot circle (x, y: centre;
  // w: 0; h: radius) and the region that covers the island while it
  // changes size.
  std::vector<HotRect> hot_rects;
  FlaggedRect dial_hot_circle;
  RectF region_bounds;
  // Where the input window stands inside the island window.
  int32_t input_offset_x = 0, input_offset_y = 0;
  // The panels beside the island, in the order of their chips.
  std::vector<PanelItem> chip_kinds;
  // The names the sessions' chips show on hover, in window units.
  std::vector<HoverTip> tips;
  DialGeometry dial_geometry;
  FlaggedRect picker_rect;
  FlaggedRect mood_controls_rect;
  // A close whose card sound has not played yet.
  bool close_sound_due = false;
  // How many of the model's asks for a snap (an unanimated move) the frame
  // has answered.
  uint64_t snaps_answered = 0;
  // The caret of the panel's or the Mood controls' text field.
  TextCaret caret;
  // The chat panel's height at its last paint; 0 before it.
  float chat_panel_height = 0;
};

}  // namespace velka
