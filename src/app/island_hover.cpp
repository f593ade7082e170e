/*
 * Decides when a resting pointer opens the collapsed island and whether clicks elsewhere are
 * watched. Timer 15 serves both the pause after a collapse and the looks after a drop, so
 * open_island_on_hover hands over to watch_after_drop while a drop blocks the hover.
 */
#include "app/island_hover.h"

#include <algorithm>

#include "app/island_input.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "dock/pointer.h"

namespace velka {

namespace {

bool cursor_on_island(const App& app) {
  const ScreenPoint cursor = app.host->cursor_position().value_or(ScreenPoint{});
  // The screen point is brought into the island's own coordinates first, as the hover shapes of
  // the last frame are kept in those.
  const PointF p = island_point(cursor.x, cursor.y, app.window_origin_x, app.window_origin_y, app.scale);
  return press_reaches_island(true, app.frame.hot_rects, p);
}

}  // namespace

void open_island_on_hover(App& app) {
  if (app.mode != IslandMode::Sliver || app.drag) return;
  if (app.hover_blocked) return watch_after_drop(app);
  if (!cursor_on_island(app)) {
    app.hover_tracking = false;  // the next move arms the hover again
    return;
  }
  if (app.last_collapse_at) {
    const auto since = app.host->now() - *app.last_collapse_at;
    if (since < kReopenPause) {
      // Collapsed 320 ms ago, the timer gets the other 180 ms. A rest below one millisecond is cut
      // to 0 and raised to 1.
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(kReopenPause - since).count();
      app.host->arm_timer(kHoverOpenTimer, static_cast<uint32_t>(std::max<int64_t>(rest, 1)));
      return;
    }
  }
  expand_island(app);
}

void hold_hover_after_drop(App& app) {
  app.hover_tracking = false;  // the next move asks for the notices again
  // `hover_blocked` says that the pointer has yet to leave, `drop_watch` that timer 15 goes on
  // looking; the watch outlasts the block to catch the way back.
  app.hover_blocked = app.drop_watch = cursor_on_island(app);
  if (!app.hover_blocked) return pointer_left_island(app);
  app.host->arm_timer(kHoverOpenTimer, kHoverBlockLookMs);
}

void watch_after_drop(App& app) {
  if (!app.drop_watch) return;
  const bool on = cursor_on_island(app);
  if (app.hover_blocked) {
    if (!on) pointer_left_island(app);
  } else if (app.hovering || app.drag || app.mode != IslandMode::Sliver) {
    // A move told the window, or nothing waits for a hover any more.
    app.drop_watch = false;
    return;
  } else if (on) {
    app.drop_watch = false;
    (void)pointer_over_island(app);
    return;
  }
  // The block is read again here because pointer_left_island may have lifted it, which moves the
  // watch on to the slower looks for the way back.
  app.host->arm_timer(kHoverOpenTimer, app.hover_blocked ? kHoverBlockLookMs : kPointerBackLookMs);
}

void update_click_away_hook(App& app) {
  // An open watch card closes on a click elsewhere too.
  const bool card_open = std::any_of(app.watch_bubbles.begin(), app.watch_bubbles.end(),
                                     [](const WatchBubble& b) { return b.expanded; });
  // Called with the state as it is now, not just on a change; the window host ignores a repeat.
  app.host->set_click_away_hook(app.frame.island_open || card_open);
}

}  // namespace velka
