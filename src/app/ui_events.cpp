#include "app/ui_events.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace velka {

void UiEventPost::post(UiEvent event) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return;
    wake = wake_;
    try {
      // A receiver that is gone hands the event back; it is dropped here.
      (void)sender_.send(std::move(event));
    } catch (...) {
      // The send died half-way with the lock held: nothing sent after this
      // can be trusted to keep its order, so the channel stays shut.
      poisoned_ = true;
      return;
    }
  }
  if (wake) wake();
}

void UiEventPost::replace(Sender<UiEvent> sender, std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  sender_ = std::move(sender);
  wake_ = std::move(wake);
  poisoned_ = false;
}

bool UiEventPost::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

void UiEventPost::poison_for_test() {
  std::lock_guard lock(mutex_);
  poisoned_ = true;
}

namespace {

// Set once; lives for the rest of the process so that late workers never
// touch a freed slot.
std::atomic<UiEventPost*> g_post{nullptr};

thread_local std::optional<Receiver<UiEvent>> t_receiver;

}  // namespace

void open_ui_event_channel(std::function<void()> wake) {
  auto [sender, receiver] = make_channel<UiEvent>();
  t_receiver.reset();
  t_receiver.emplace(std::move(receiver));
  // A later opening replaces both ends, so that what is sent from now on
  // reaches the receiver just handed out (and the old one gets nothing).
  static std::mutex opening;
  std::lock_guard lock(opening);
  if (UiEventPost* open = g_post.load(std::memory_order_acquire)) return open->replace(std::move(sender), std::move(wake));
  g_post.store(new UiEventPost(std::move(sender), std::move(wake)), std::memory_order_release);
}

void post_ui_event(UiEvent event) {
  UiEventPost* post = g_post.load(std::memory_order_acquire);
  if (!post) return;
  post->post(std::move(event));
}

std::vector<UiEvent> drain_ui_event_queue(Receiver<UiEvent>& receiver) {
  std::vector<UiEvent> batch;
  while (auto event = receiver.try_recv()) {
    if (batch.empty()) batch.reserve(4);
    batch.push_back(std::move(*event));
  }
  return batch;
}

std::vector<UiEvent> drain_ui_event_queue() {
  if (!t_receiver) return {};
  return drain_ui_event_queue(*t_receiver);
}

bool apply_ui_event_batch(AppCell& cell, std::vector<UiEvent> batch, const UiEventHandlers& handlers) {
  auto app = cell.try_borrow();
  if (!app) return false;

  // What the collapsed island shows: its dots and its ring's centre.
  auto sliver_look = [&](const App& a) {
    return std::pair{handlers.dot_colours(a), handlers.centre_key ? handlers.centre_key(a) : std::string()};
  };
  std::optional<std::pair<std::vector<uint32_t>, std::string>> look_before;
  if (app->mode == IslandMode::Sliver) look_before = sliver_look(*app);

  bool changed = false;
  {
    struct Hold {
      App& app;
      explicit Hold(App& a) : app(a) { ++app.refresh_hold; }
      ~Hold() { --app.refresh_hold; }
    } hold(*app);
    for (auto& event : batch) changed |= handlers.apply(*app, std::move(event));
  }
  bool asked = std::exchange(app->refresh_held, false);

  if (look_before && app->mode == IslandMode::Sliver) {
    if (asked || (changed && sliver_look(*app) != *look_before)) handlers.refresh(*app);
  } else if (changed || asked) {
    handlers.refresh(*app);
  }
  if (changed || asked) handlers.layout_watch_windows(*app);
  return true;
}

WakeupOutcome handle_ui_wakeup(AppCell& cell, Receiver<UiEvent>& receiver, const UiEventHandlers& handlers) {
  if (!cell.has_app() || cell.lent()) return WakeupOutcome::RetryLater;
  auto batch = drain_ui_event_queue(receiver);
  return apply_ui_event_batch(cell, std::move(batch), handlers) ? WakeupOutcome::Handled : WakeupOutcome::Default;
}

WakeupOutcome handle_ui_wakeup(AppCell& cell, const UiEventHandlers& handlers) {
  if (!cell.has_app() || cell.lent()) return WakeupOutcome::RetryLater;
  auto batch = drain_ui_event_queue();
  return apply_ui_event_batch(cell, std::move(batch), handlers) ? WakeupOutcome::Handled : WakeupOutcome::Default;
}

}  // namespace velka
