/*
 * Keeps the App's list of watch bubbles and the state of each: press, drag, snap-back move and
 * closing flight. These functions only change the record, apart from open_watch_bubble, which asks
 * the host for a window and a new layout. A press leads to drags or none, and the release then
 * tells a click from a drag.
 */
#include "app/watch_bubble.h"

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "app/island_modes.h"

namespace velka {

void open_watch_bubble(App& app, const std::string& key) {
  const bool exists = std::any_of(app.watch_bubbles.begin(), app.watch_bubbles.end(),
                                  [&](const WatchBubble& b) { return b.key == key; });
  if (!exists) {
    WatchBubble made;
    // When the host cannot make the window, the record is dropped and no bubble is added; the
    // island still closes.
    if (app.host->make_watch_bubble(app, key, made)) app.watch_bubbles.push_back(std::move(made));
  }
  dismiss_to_sliver(app);
  app.host->layout_watch_windows(app);
}

void remove_watch_bubble(App& app, size_t index) {
  // Bubbles after the erased one move down: with three, removing 1 turns index 2 into 1, so
  // indexes held from before are stale.
  if (index < app.watch_bubbles.size()) app.watch_bubbles.erase(app.watch_bubbles.begin() + static_cast<ptrdiff_t>(index));
}

void drop_watch_bubbles_without_session(App& app) {
  std::erase_if(app.watch_bubbles, [&](const WatchBubble& b) {
    return std::none_of(app.claude.sessions.begin(), app.claude.sessions.end(),
                        [&](const ClaudeSession& s) { return s.id == b.key; });
  });
}

void set_watch_shape(WatchBubble& b, const PixelRect& r) { b.shape_rect = r; }

void expand_watch_bubble(WatchBubble& b) {
  b.expanded = true;
  b.corner_radius = kWatchCardRadius;
  b.moving.reset();
}

void start_watch_shrink(WatchBubble& b) {
  b.expanded = false;
  b.just_shrunk = true;
  b.hit_regions.clear();
}

// Reading clears the mark, so a second call gives false until the next shrink.
bool take_watch_just_shrunk(WatchBubble& b) { return std::exchange(b.just_shrunk, false); }

void set_watch_card_targets(WatchBubble& b, std::vector<HitRegion> targets) { b.hit_regions = std::move(targets); }

void press_watch_bubble(WatchBubble& b, WatchPoint at) {
  b.moving.reset();
  // Cursor and bubble position are recorded together, so a drag can be measured from where both
  // stood at the press.
  b.press_cursor = at;
  b.press_pos = b.pos;
  b.pressed = true;
  b.moved = false;
}

void drag_watch_bubble(WatchBubble& b, WatchPoint pos) {
  b.moved = true;
  b.pos = pos;
}

bool release_watch_bubble(WatchBubble& b) {
  // Read before pressed is cleared. A release with no press left, as after start_watch_close, is
  // no click.
  const bool click = b.pressed && !b.moved;
  b.pressed = false;
  return click;
}

void start_watch_move(WatchBubble& b, Instant start, WatchPoint to) { b.moving = WatchBubble::Moving{start, b.pos, to}; }

void step_watch_move(WatchBubble& b, WatchPoint pos, bool done) {
  b.pos = pos;
  if (done) b.moving.reset();
}

void stop_watch_move(WatchBubble& b) { b.moving.reset(); }

void start_watch_close(WatchBubble& b, const PixelRect& target) {
  b.moving.reset();
  b.pressed = false;
  b.closing = WatchBubble::Closing{0, target};
}

void next_watch_close_phase(WatchBubble& b, uint8_t phase) {
  // The target is carried over from the phase before, so the flight keeps its destination: after
  // phase 0 the record holds phase 1 and the same rectangle.
  b.closing = WatchBubble::Closing{static_cast<uint8_t>(phase + 1), b.closing ? b.closing->target : PixelRect{}};
}

}  // namespace velka
