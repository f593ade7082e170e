#pragma once
// Watch windows: a Claude Code session popped out of the island into a
// round bubble of its own that floats on the desktop, shows the session's
// current tool as a coloured ring, snaps to the screen edges and to its
// neighbours, opens into a card with the session's panel when clicked and
// flies back into the island when closed.
//
// This header holds the portable rules (snapping, the move spring, where a
// card opens, the closing geometry, the ring's colours) and the layout pass;
// the record is app/watch_bubble.h, the windows themselves are the shell's
// watch_window_win.cpp, which the model and this pass reach through the
// island's host (app/island_host.h). Positions are screen
// pixels unless said; sizes in units are converted with the bubble's scale.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/watch_bubble.h"
#include "island/island_types.h"
#include "claude/state/claude_state.h"
#include "comp/comp_error.h"
#include "scene/island_scene.h"
#include "dock/dock_geometry.h"
#include "gfx/canvas.h"
#include "gfx/rgba.h"
#include "island/panel_action.h"

namespace velka {

struct App;

// Units to pixels at a scale, rounded half away from zero, saturating.
int32_t watch_px(float units, float scale);
// The bubble's diameter and its window's margin in pixels.
int32_t watch_size_px(float scale);
int32_t watch_margin_px(float scale);

// Whether a press has become a drag: once either axis has moved 5 pixels
// it stays one until the button comes up.
bool watch_press_drags(int32_t dx, int32_t dy, bool already_moved);

// (x, y) clamped so a `size` square stays inside the work area (the left
// and top edges win when it cannot fit).
WatchPoint clamp_watch_point(WatchPoint p, int32_t size, const PixelRect& work);

// Where a bubble dropped at p comes to rest: edges within 90 units pull it
// to 10 units from them, it lines up with a neighbour's column or row
// within 48 units, and it is pushed out of any neighbour it overlaps.
WatchPoint watch_snap_point(WatchPoint p, int32_t size, const PixelRect& work, std::span<const WatchPoint> spots,
                            float scale);

// Where the other bubbles are (a moving one at its target; closing ones and
// `skip` left out), and the collapsed island's disc when it is in a corner.
std::vector<WatchPoint> occupied_watch_spots(const App& app, std::optional<size_t> skip);

// The snap-back spring (period 0.42 s, damping 0.72): its progress t
// seconds in, and the time after which it has settled.
double watch_move_progress(double t);
double watch_move_settle_secs();
// The bubble's place t seconds into a move; the target from the settle on.
WatchPoint watch_move_position(const WatchBubble::Moving& m, double t);

// The card's height in units: the panel's, at most the work area's less 20.
float watch_card_height(float panel_height, float work_height_units);
// The card's rectangle: it opens towards the middle of the work area from
// the bubble's corner, kept inside the work area.
PixelRect watch_card_rect(WatchPoint pos, int32_t size, int32_t w, int32_t h, const PixelRect& work);

// The window region's shape for a shape rectangle: an ellipse for the
// bubble, a rounded rectangle (corner ellipse size) for a card.
struct WatchRegion {
  int32_t width = 0, height = 0;  // the window's size
  bool ellipse = true;
  int32_t corner = 0;
};
WatchRegion watch_region(const PixelRect& shape, float scale, bool expanded, float corner_radius);

// The closing flight's three shapes, in units inside the window from its
// shape origin.
struct WatchCallout {
  RectF landing, neck, slit;
};
WatchCallout watch_callout_geometry(WatchPoint pos, WatchPoint shape_origin, float scale, const PixelRect& target);
// The window's shape rectangle while it flies: the bubble and the target
// grown by 30 units.
PixelRect watch_flight_rect(WatchPoint pos, int32_t size, const PixelRect& target, float scale);

// The ring: the tool kind's colour while the session works (green "done"
// otherwise), purple after it while a subagent runs.
struct WatchRing {
  std::vector<Rgba> colours;
  std::string label;  // the tool kind's name, or "done"
  ToolKind kind = ToolKind::Think;
  bool working = false;
  bool think_glyph = false;
};
WatchRing watch_ring_colours(const ClaudeSession& session);

// Paints the icon in the middle of a collapsed bubble into a square of side
// `side` units: the tool's icon while the session works, else a check mark.
void paint_watch_pip(Canvas& c, const WatchRing& ring, float side);

// The colour ring's record for a bubble at `rect` (units inside its
// window): no pulse, animations while the session works, the entrance of a
// bubble that has just shrunk from its card.
struct RingRecord;
RingRecord watch_ring_record(const WatchRing& ring, const RectF& rect, bool just_shrunk);

// The bubble's circle in units inside its current shape.
RectF watch_circle_in_shape(const WatchBubble& b);

// The session a bubble watches, if it is still in the session table.
const ClaudeSession* watch_session_of(const App& app, const WatchBubble& b);

// The colour ring round the bubble's icon at `rect`, built in its scene.
CompResult watch_build_ring(WatchBubble& b, const ClaudeSession& s, const RectF& rect, bool entering);

// An open card's height in units: the session's panel, within the work area.
float watch_open_card_height(const App& app, const WatchBubble& b, const ClaudeSession& s);

// The collapsed island's rectangle on screen (where a closing bubble flies).
PixelRect collapsed_island_screen_rect(const App& app);

// Keeps every bubble in step with its session: drops bubbles of sessions
// that are gone, refits (through the host, which has the windows) and
// repaints open cards, rebuilds the collapsed bubbles' rings, schedules a
// frame for each, and keeps the click-away hook and island timers 2 and 16
// current. Retired visuals of the bubbles' scenes are left to timer 2.
void layout_watch_windows(App& app);

}  // namespace velka
