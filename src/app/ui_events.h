#pragma once
// The worker-event channel: workers hand one UiEvent at a time to
// post_ui_event; the interface thread is woken with one wake-up message per
// event and drains every waiting event at once, applying them as one batch
// that ends in at most one refresh.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_cell.h"
#include "app/ui_event.h"
#include "base/channel.h"

namespace velka {

// The sending side shared by every worker: a mutex with a poisoned mark and
// the channel's sender inside it, and the wake-up that follows each send.
class UiEventPost {
 public:
  UiEventPost(Sender<UiEvent> sender, std::function<void()> wake)
      : sender_(std::move(sender)), wake_(std::move(wake)) {}

  // Queues the event and wakes the interface thread. A poisoned lock drops
  // the event and posts nothing; a receiver that is gone drops it and the
  // wake-up is posted all the same.
  void post(UiEvent event);

  bool poisoned() const;

  // A new channel and wake-up in place of the old ones, the lock healed.
  void replace(Sender<UiEvent> sender, std::function<void()> wake);

  // For tests: a send that fails while the lock is held.
  void poison_for_test();

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  Sender<UiEvent> sender_;
  std::function<void()> wake_;
};

// Opens the process-wide channel and gives the receiver to the calling
// thread, which becomes the one that drains. The wake function posts the
// wake-up message. Opening it again replaces both ends: events still in the
// old channel are dropped with it.
void open_ui_event_channel(std::function<void()> wake);

// Sends one event from any thread; dropped before the channel exists.
void post_ui_event(UiEvent event);

// Every event waiting for the calling thread, in arrival order.
std::vector<UiEvent> drain_ui_event_queue();
std::vector<UiEvent> drain_ui_event_queue(Receiver<UiEvent>& receiver);

// What applying a batch needs of the rest of the App core.
struct UiEventHandlers {
  // apply_ui_event: true when the event changed something the island shows.
  std::function<bool(App&, UiEvent&&)> apply;
  // The status dots' colours, 0xRRGGBB each, in dot order.
  std::function<std::vector<uint32_t>(const App&)> dot_colours;
  // What the collapsed ring's centre shows, as a key; may be empty.
  std::function<std::string(const App&)> centre_key;
  std::function<void(App&)> refresh;
  std::function<void(App&)> layout_watch_windows;
};

// Applies the batch to the App in the cell; false (the events dropped) when
// the App is absent or lent out. A collapsed island that stays collapsed is
// redrawn only when its dot colours or its ring centre's key changed (or a
// handler asked for a refresh); refreshes asked for inside the batch are
// held until its end, so the batch ends in at most one.
bool apply_ui_event_batch(AppCell& cell, std::vector<UiEvent> batch, const UiEventHandlers& handlers);

// What the island window does with one wake-up message.
enum class WakeupOutcome {
  RetryLater,  // no App yet, or it is lent out: arm the 30 ms retry timer
  Handled,     // the batch was applied: answer 0
  Default,     // leave the message to the default procedure
};
WakeupOutcome handle_ui_wakeup(AppCell& cell, Receiver<UiEvent>& receiver, const UiEventHandlers& handlers);
// The same with the process-wide receiver of the calling thread.
WakeupOutcome handle_ui_wakeup(AppCell& cell, const UiEventHandlers& handlers);

inline constexpr unsigned kUiWakeupMessage = 0x8001;  // WM_APP+1
inline constexpr unsigned kDrainRetryMs = 30;

}  // namespace velka
