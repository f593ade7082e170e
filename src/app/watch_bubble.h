#pragma once
// A watch window's record as the App holds it: a Claude Code session popped
// out of the island into a bubble of its own (the frame lays it out and
// paints it, the shell owns its window and reaches the model through the
// island's host, app/island_host.h).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/island_scene.h"
#include "dock/dock_geometry.h"
#include "island/island_types.h"
#include "island/panel_action.h"

namespace velka {

struct App;

struct WatchPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const WatchPoint&, const WatchPoint&) = default;
};

// The bubble's own timers.
enum WatchTimer : unsigned {
  kWatchShrinkTimer = 1,  // the card has shrunk: the bubble takes its round shape
  kWatchMoveTimer = 2,    // the snap-back move, every 15 ms
  kWatchCloseTimer = 3,   // the next phase of the closing flight
};
inline constexpr uint32_t kWatchShrinkMs = 420;
inline constexpr uint32_t kWatchMoveStepMs = 15;
inline constexpr float kWatchDiameter = 46;  // units
inline constexpr float kWatchCardWidth = 400;
inline constexpr float kWatchCardRadius = 44;
inline constexpr int32_t kWatchDragThreshold = 5;  // pixels either way

struct WatchBubble {
  // Destroys the window when the last copy goes; declared first so that it
  // goes after the composition objects that draw into the window.
  std::shared_ptr<void> window_keeper;
  std::optional<IslandScene> scene;
  std::string key;  // the session id; one bubble per key
  std::vector<HitRegion> hit_regions;
  struct Closing {
    uint8_t phase = 0;
    PixelRect target;  // the collapsed island on screen
  };
  std::optional<Closing> closing;
  struct Moving {
    Instant start{};
    WatchPoint from, to;
  };
  std::optional<Moving> moving;
  WindowHandle hwnd = nullptr;
  WatchPoint pos;        // the 46-unit circle's top-left corner
  PixelRect shape_rect;  // the circle or the card; the window is this plus a margin
  bool pressed = false;
  WatchPoint press_cursor, press_pos;
  float scale = 1;
  float corner_radius = 0;
  bool expanded = false;
  bool moved = false;
  bool just_shrunk = false;

  WatchBubble() = default;
  WatchBubble(WatchBubble&&) noexcept = default;
  WatchBubble& operator=(WatchBubble&&) noexcept = default;
};

// Pops the session `key` out into a bubble (one per key; the host makes
// its window) and closes the open island, as a press elsewhere does.
void open_watch_bubble(App& app, const std::string& key);

// The bubble at `index` is gone (its flight into the island ended); an index
// past the end changes nothing.
void remove_watch_bubble(App& app, size_t index);

// Bubbles whose session has gone go with it.
void drop_watch_bubbles_without_session(App& app);

// What a bubble goes through, as its window sees it; the shell moves the
// window and arms the bubble's timers, these keep the record.

// The bubble's shape (the circle or the card) is now `r`, in screen pixels.
void set_watch_shape(WatchBubble& b, const PixelRect& r);
// A click opened the card: it stops any snap-back move.
void expand_watch_bubble(WatchBubble& b);
// The card starts shrinking back into the bubble; its targets go.
void start_watch_shrink(WatchBubble& b);
// Whether the card has just shrunk (its layers are still to fade), and
// that is now seen.
bool take_watch_just_shrunk(WatchBubble& b);
// The card's click targets from its last paint.
void set_watch_card_targets(WatchBubble& b, std::vector<HitRegion> targets);

// A press on the bubble at the cursor `at` (screen pixels): a move under way stops.
void press_watch_bubble(WatchBubble& b, WatchPoint at);
// The press has become a drag: the bubble stands at `pos`.
void drag_watch_bubble(WatchBubble& b, WatchPoint pos);
// The press ended; true when it was a click (no drag).
bool release_watch_bubble(WatchBubble& b);
// The snap-back move from where the bubble stands to `to`, from `start`.
void start_watch_move(WatchBubble& b, Instant start, WatchPoint to);
// One step of the move: the bubble at `pos`; the move ends when `done`.
void step_watch_move(WatchBubble& b, WatchPoint pos, bool done);
void stop_watch_move(WatchBubble& b);

// "Close": no move or press is left, and the flight into the island
// (`target`, screen pixels) starts at its first phase.
void start_watch_close(WatchBubble& b, const PixelRect& target);
// The close phase `phase` has run: the next one is due.
void next_watch_close_phase(WatchBubble& b, uint8_t phase);

}  // namespace velka
