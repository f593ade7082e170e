// The worker-event channel: ordering, batching, the retry while the App is
// unavailable and the one-refresh-per-batch rule.
#include "app/ui_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velka {
namespace {

// Tests the way an event goes from a worker thread to the App. Posting puts the event in a channel
// and calls a wake-up; handle_ui_wakeup then borrows the App from its AppCell, drains what waits
// and applies it as one batch, with at most one refresh and one layout. While the App is absent or
// lent out, the answer is RetryLater and the events stay queued. Recorder supplies the handlers
// and counts their calls, reading the key of each BlockDone as a small script. Some tests open the
// process-wide channel, others make one of their own.
UiEvent block_done(int n) { return UiEvent::BlockDone{std::to_string(n), std::nullopt}; }

// Reads back the number block_done wrote as text. It throws for another kind of event or for a key
// that does not start with a number, such as "same".
int block_number(const UiEvent& event) {
  return std::stoi(std::get<UiEvent::BlockDone>(event.value).key);
}

// Handlers that record what the batch did. An event "changes" the island
// when its block id is even; "mode:N" sets the mode; "dot:N" changes the
// dot colours.
struct Recorder {
  // Only plain numbers are listed here; the "mode:", "dot:" and "same" keys return before anything
  // is added.
  std::vector<int> applied;
  int refreshes = 0;
  int layouts = 0;
  std::vector<uint32_t> dots = {0xff0000};

  // The handlers hold a pointer to this Recorder, so it must outlive them and stay where it is.
  UiEventHandlers handlers() {
    UiEventHandlers h;
    h.apply = [this](App& app, UiEvent&& event) {
      auto& done = std::get<UiEvent::BlockDone>(event.value);
      // rfind from position 0 matches at the start only, so this is a prefix test: "mode:5" leaves
      // "5", which becomes the mode.
      if (done.key.rfind("mode:", 0) == 0) {
        app.mode = static_cast<IslandMode>(std::stoi(done.key.substr(5)));
        return true;
      }
      if (done.key.rfind("dot:", 0) == 0) {
        dots.push_back(static_cast<uint32_t>(std::stoul(done.key.substr(4))));
        return true;
      }
      // Reports a change while leaving mode and dots alone. It has to come before stoi, which
      // would throw on this key.
      if (done.key == "same") return true;
      int n = std::stoi(done.key);
      applied.push_back(n);
      return n % 2 == 0;
    };
    // Returns a copy, so colours taken before a batch are not altered by what the batch does to
    // dots.
    h.dot_colours = [this](const App&) { return dots; };
    h.refresh = [this](App&) { ++refreshes; };
    h.layout_watch_windows = [this](App&) { ++layouts; };
    return h;
  }
};

TEST(UiEventChannel, EventPostedBeforeTheChannelExistsIsDroppedWithoutWakeUp) {
  // Each test case runs in a process of its own, so the process-wide
  // channel has not been opened here yet.
  post_ui_event(block_done(1));
  std::atomic<int> wakes{0};
  open_ui_event_channel([&] { ++wakes; });
  EXPECT_TRUE(drain_ui_event_queue().empty());
  post_ui_event(block_done(2));
  EXPECT_EQ(wakes.load(), 1);
  auto batch = drain_ui_event_queue();
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(block_number(batch[0]), 2);
}

TEST(UiEventChannel, OpeningAgainReplacesBothEnds) {
  // A second island in the same process (tests that build one each) opens
  // the channel again: workers' events must reach its App, not the first's.
  std::atomic<int> first_wakes{0}, second_wakes{0};
  open_ui_event_channel([&] { ++first_wakes; });
  // The join makes sure the post is over before the count is read. Event 1 is left undrained on
  // purpose: had the old queue survived, it would show up in applied below.
  std::thread([] { post_ui_event(block_done(1)); }).join();
  EXPECT_EQ(first_wakes.load(), 1);

  open_ui_event_channel([&] { ++second_wakes; });
  std::thread([] { post_ui_event(block_done(2)); }).join();
  EXPECT_EQ(first_wakes.load(), 1) << "the old wake-up is not called any more";
  EXPECT_EQ(second_wakes.load(), 1);

  AppCell cell;
  cell.install(std::make_unique<App>());
  // The borrow ends with this statement, so the cell is free again when the wake-up needs it.
  cell.try_borrow()->mode = IslandMode::Home;
  Recorder rec;
  // Without a receiver argument the wake-up drains the process-wide channel, the one just opened
  // again.
  EXPECT_EQ(handle_ui_wakeup(cell, rec.handlers()), WakeupOutcome::Handled);
  EXPECT_EQ(rec.applied, (std::vector<int>{2})) << "the event of the old channel went with it";
  EXPECT_EQ(rec.refreshes, 1);
}

TEST(UiEventChannel, EventsBeforeTheAppExistsWaitAndAreAppliedInOrderInOneBatch) {
  auto [sender, receiver] = make_channel<UiEvent>();
  int wakes = 0;
  UiEventPost post(std::move(sender), [&] { ++wakes; });
  AppCell cell;
  Recorder rec;
  auto handlers = rec.handlers();

  for (int i = 0; i < 5; ++i) post.post(block_done(i));
  EXPECT_EQ(wakes, 5);
  // The wake-ups find no App: every one asks for the retry, nothing is lost.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(handle_ui_wakeup(cell, receiver, handlers), WakeupOutcome::RetryLater);

  cell.install(std::make_unique<App>());
  cell.try_borrow()->mode = IslandMode::Home;
  EXPECT_EQ(handle_ui_wakeup(cell, receiver, handlers), WakeupOutcome::Handled);
  // The odd numbers are applied as well; they only report no change. 0, 2 and 4 each report one,
  // yet the batch refreshes once.
  EXPECT_EQ(rec.applied, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(rec.refreshes, 1);
  EXPECT_EQ(rec.layouts, 1);
}

TEST(UiEventChannel, BurstOfTenDrainsOnceAndLaterWakeUpsCostNothing) {
  auto [sender, receiver] = make_channel<UiEvent>();
  int wakes = 0;
  UiEventPost post(std::move(sender), [&] { ++wakes; });
  AppCell cell;
  cell.install(std::make_unique<App>());
  cell.try_borrow()->mode = IslandMode::Home;
  Recorder rec;
  auto handlers = rec.handlers();

  // Even numbers only, so all ten events report a change and a single refresh can only come from
  // batching.
  for (int i = 0; i < 10; ++i) post.post(block_done(i * 2));
  EXPECT_EQ(wakes, 10);
  // The first wake-up takes all ten events; the other nine find the queue empty and still answer
  // Handled, without a refresh or a layout.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(handle_ui_wakeup(cell, receiver, handlers), WakeupOutcome::Handled);
  EXPECT_EQ(rec.applied.size(), 10u);
  EXPECT_EQ(rec.refreshes, 1);
  EXPECT_EQ(rec.layouts, 1);
}

TEST(UiEventChannel, LentAppArmsTheRetryAndKeepsTheEvents) {
  auto [sender, receiver] = make_channel<UiEvent>();
  UiEventPost post(std::move(sender), [] {});
  AppCell cell;
  cell.install(std::make_unique<App>());
  Recorder rec;
  auto handlers = rec.handlers();
  post.post(block_done(2));
  {
    auto held = cell.try_borrow();  // a handler further up the stack
    ASSERT_TRUE(held);
    EXPECT_FALSE(cell.try_borrow());
    EXPECT_EQ(handle_ui_wakeup(cell, receiver, handlers), WakeupOutcome::RetryLater);
    // Applying a batch directly while lent drops it and says so.
    std::vector<UiEvent> batch;
    batch.push_back(block_done(4));
    // Event 4 is lost here because the batch was already out of the queue, while event 2, still in
    // the channel, is applied once the borrow ends.
    EXPECT_FALSE(apply_ui_event_batch(cell, std::move(batch), handlers));
  }
  EXPECT_EQ(handle_ui_wakeup(cell, receiver, handlers), WakeupOutcome::Handled);
  EXPECT_EQ(rec.applied, (std::vector<int>{2}));
}

TEST(UiEventChannel, PoisonedLockDropsEveryLaterEventWithoutWakeUp) {
  auto [sender, receiver] = make_channel<UiEvent>();
  int wakes = 0;
  UiEventPost post(std::move(sender), [&] { ++wakes; });
  post.post(block_done(1));
  post.poison_for_test();
  post.post(block_done(2));
  post.post(block_done(3));
  EXPECT_EQ(wakes, 1);
  // The event queued before the poisoning can still be read, and the one wake-up counted belongs
  // to it.
  auto batch = drain_ui_event_queue(receiver);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(block_number(batch[0]), 1);
}

TEST(UiEventChannel, SendAfterTheReceiverIsGoneStillWakes) {
  auto [sender, receiver] = make_channel<UiEvent>();
  int wakes = 0;
  UiEventPost post(std::move(sender), [&] { ++wakes; });
  { auto gone = std::move(receiver); }
  post.post(block_done(1));
  EXPECT_EQ(wakes, 1);
}

TEST(UiEventChannel, ConcurrentWorkersKeepTheirOwnOrder) {
  auto [sender, receiver] = make_channel<UiEvent>();
  std::atomic<int> wakes{0};
  UiEventPost post(std::move(sender), [&] { ++wakes; });
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      // The number carries both worker and position: worker 2's event 37 is 200037. kEach must
      // stay below 100000 or the workers' ranges would overlap.
      for (int i = 0; i < kEach; ++i) post.post(block_done(t * 100000 + i));
    });
  std::vector<int> seen;
  while (seen.size() < kThreads * kEach) {
    for (auto& e : drain_ui_event_queue(receiver)) seen.push_back(block_number(e));
  }
  for (auto& w : workers) w.join();
  // Read after the joins, when no worker can still be inside post.
  EXPECT_EQ(wakes.load(), kThreads * kEach);
  // Starting at -1 makes 0 the first number expected. Each worker's numbers must then rise by
  // exactly one, which catches a gap, a repeat or a swap; the order between workers is left open.
  std::vector<int> last(kThreads, -1);
  for (int n : seen) {
    int t = n / 100000, i = n % 100000;
    EXPECT_EQ(i, last[t] + 1);
    last[t] = i;
  }
}

struct RefreshCase {
  const char* name;
  IslandMode before;
  std::vector<std::string> events;
  int refreshes;
  int layouts;
};

TEST(UiEventBatch, RefreshRule) {
  // The rule in these rows: a reported change lays out the watch windows once, and it also
  // refreshes if the island was open before or after the batch or the dots differ. So "2" and
  // "same" on the sliver give a layout but no refresh, while "dot:255" gives both.
  const std::vector<RefreshCase> cases = {
      {"nothing changed, open island", IslandMode::Home, {"1", "3"}, 0, 0},
      {"nothing changed, collapsed", IslandMode::Sliver, {"1"}, 0, 0},
      {"change on an open island", IslandMode::Home, {"1", "2"}, 1, 1},
      {"change on the sliver, same dots", IslandMode::Sliver, {"2", "same"}, 0, 1},
      {"change on the sliver, one more dot", IslandMode::Sliver, {"dot:255"}, 1, 1},
      {"sliver expands", IslandMode::Sliver, {"mode:5"}, 1, 1},
      {"open island collapses", IslandMode::Home, {"mode:4"}, 1, 1},
      {"empty batch", IslandMode::Home, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppCell cell;
    cell.install(std::make_unique<App>());
    cell.try_borrow()->mode = c.before;
    Recorder rec;
    std::vector<UiEvent> batch;
    for (const auto& id : c.events) batch.push_back(UiEvent::BlockDone{id, std::nullopt});
    // True says the App could be borrowed, not that something changed; the empty batch returns it
    // too.
    EXPECT_TRUE(apply_ui_event_batch(cell, std::move(batch), rec.handlers()));
    EXPECT_EQ(rec.refreshes, c.refreshes);
    EXPECT_EQ(rec.layouts, c.layouts);
  }
}

TEST(UiEventBatch, ChangedDotColourOfTheSameCountRedrawsTheSliver) {
  AppCell cell;
  cell.install(std::make_unique<App>());
  Recorder rec;
  auto handlers = rec.handlers();
  handlers.apply = [&](App&, UiEvent&&) {
    // One colour is replaced in place, from 0xff0000 to 0x00ff00, so a comparison of the dot count
    // alone would miss it.
    rec.dots[0] = 0x00ff00;
    return true;
  };
  std::vector<UiEvent> batch;
  batch.push_back(block_done(1));
  EXPECT_TRUE(apply_ui_event_batch(cell, std::move(batch), handlers));
  EXPECT_EQ(rec.refreshes, 1);
}

TEST(UiEventShape, NineteenVariantsInTheirOrder) {
  // Positions are checked at the start, at the end and between, so a variant inserted or moved
  // ahead of a checked one shifts its index. Counting from 0, index 18 is the nineteenth.
  EXPECT_EQ(UiEvent(UiEvent::Bridge{}).index(), 0u);
  EXPECT_EQ(UiEvent(UiEvent::Chat{}).index(), 5u);
  EXPECT_EQ(UiEvent(UiEvent::BlockDone{}).index(), 9u);
  EXPECT_EQ(UiEvent(UiEvent::FileFetch{}).index(), 16u);
  EXPECT_EQ(UiEvent(UiEvent::CentreRules{std::unexpected(std::string("x")), 3}).index(), 18u);
}

}  // namespace
}  // namespace velka
