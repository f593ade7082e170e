#pragma once
// Where the island sits inside its monitor's work area: turning a drop point
// into a dock and a dock into a rectangle, clamping, the hover area of the
// collapsed island, and interface units to screen pixels.
//
// Positions are interface units (device-independent pixels) from the work
// area's top-left corner; W and H are the work area's size in those units.

#include <cstdint>

#include "island/island_types.h"
#include "settings/dock.h"

namespace velka {

// Rounds half away from zero, saturating to 32 bits; NaN gives 0.
int32_t round_to_i32(double v);

// The dock a point dropped at (x, y) means. Corners win within 120 units of
// both sides, edges within 90, with ties going Top, Bottom, Left, Right;
// anything else floats.
Dock classify_dock_position(float x, float y, float W, float H);

// The island's rectangle for a dock. Margin mode 0 is the collapsed island,
// 1 a background notice, 2 every other view.
RectF place_docked_window(const Dock& dock, float W, float H, float w, float h, int margin_mode);

// Keeps a rectangle at least `margin` inside the work area, centring it when
// it cannot fit; the origin is rounded to whole units.
RectF clamp_dock_origin(RectF r, float W, float H, float margin);

// The area that catches the pointer for the collapsed island, reaching to the
// screen edge it is docked to.
RectF dock_hover_rect(Dock::Kind kind, float W, float H, RectF island);

// A square of side s centred on r's centre, kept 4 units inside `bounds`.
RectF dock_clamp_rect(RectF bounds, RectF r, float s);

struct WorkSize {
  float w = 1100, h = 520;
};

// The work area in interface units for a work area of the given pixels
// (already one pixel short of the monitor's work area) at a scale.
WorkSize work_size_for(int32_t width_px, int32_t height_px, float scale);

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// An interface-unit rectangle on screen, given the work area's top-left
// corner in pixels and the monitor's scale.
PixelRect to_screen_pixels(RectF r, int32_t origin_x, int32_t origin_y, float scale);

}  // namespace velka
