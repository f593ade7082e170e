// The worker-event channel with a real island-like window under Windows:
// wake-up messages posted from worker threads, timer 99 while the App is
// missing or lent out, and one refresh per drained batch.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/ui_events_win.h"
#include "support/message_pump_win.h"

namespace velka {
namespace {

using test::pump_until;

struct Counting {
  std::vector<int> applied;
  std::vector<size_t> batches;  // events applied per refresh
  size_t since_refresh = 0;
  int retries = 0;
} g;

UiEventHandlers counting_handlers() {
  UiEventHandlers h;
  h.apply = [](App&, UiEvent&& e) {
    g.applied.push_back(std::stoi(std::get<UiEvent::BlockDone>(e.value).key));
    ++g.since_refresh;
    return true;
  };
  h.dot_colours = [](const App&) { return std::vector<uint32_t>{}; };
  h.refresh = [](App&) {
    g.batches.push_back(g.since_refresh);
    g.since_refresh = 0;
  };
  h.layout_watch_windows = [](App&) {};
  return h;
}

LRESULT CALLBACK test_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  static const UiEventHandlers handlers = counting_handlers();
  if (m == WM_TIMER && wp == kDrainRetryTimer) ++g.retries;
  bool routed = false;
  auto answer = route_ui_event_message(w, m, wp, app_cell(), handlers, routed);
  if (routed && answer) return *answer;
  return DefWindowProcW(w, m, wp, lp);
}

// One window and one channel per process (the channel is set once), shared
// by the cases when they run in one process.
HWND make_window() {
  static HWND window = nullptr;
  g = Counting{};
  take_app_state();
  if (window) return window;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = test_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Velka.ChannelTest";
  RegisterClassExW(&wc);
  window = CreateWindowExW(0, wc.lpszClassName, L"channel test", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           wc.hInstance, nullptr);
  open_ui_event_channel_for(window);
  return window;
}

void post_from_worker(int first, int count) {
  std::thread([=] {
    for (int i = first; i < first + count; ++i) post_ui_event(UiEvent::BlockDone{std::to_string(i), std::nullopt});
  }).join();
}

TEST(UiChannelWin, WorkerEventsBeforeAndAfterTheAppAreAppliedInOrderWithOneRefreshPerBatch) {
  HWND window = make_window();
  ASSERT_TRUE(window);

  post_from_worker(0, 5);
  // No App yet: the wake-ups arm timer 99 again and again; nothing is lost.
  pump_until([] { return g.retries >= 3; }, 2000);
  EXPECT_GE(g.retries, 3);
  EXPECT_TRUE(g.applied.empty());

  auto app = std::make_unique<App>();
  app->mode = IslandMode::Home;
  install_app_state(std::move(app));
  ASSERT_TRUE(pump_until([] { return g.applied.size() == 5; }, 2000));
  // Every event that waited came out in the first batch.
  ASSERT_EQ(g.batches.size(), 1u);
  EXPECT_EQ(g.batches[0], 5u);

  post_from_worker(5, 10);
  ASSERT_TRUE(pump_until([] { return g.applied.size() == 15; }, 2000));
  pump_until([] { return false; }, 100);  // the burst's later wake-ups find nothing

  std::vector<int> expected;
  for (int i = 0; i < 15; ++i) expected.push_back(i);
  EXPECT_EQ(g.applied, expected);
  size_t total = 0;
  for (size_t n : g.batches) {
    EXPECT_GT(n, 0u) << "a refresh without events";
    total += n;
  }
  EXPECT_EQ(total, 15u);
  // The ten-event burst was drained by its first wake-up (the worker posted
  // all ten before this thread looked), so it cost one refresh.
  EXPECT_EQ(g.batches.size(), 2u);
}

TEST(UiChannelWin, WhileAHandlerHoldsTheAppEventsWaitAndArriveAfterIt) {
  HWND window = make_window();
  ASSERT_TRUE(window);
  install_app_state(std::make_unique<App>());
  {
    auto held = app_cell().try_borrow();  // as a handler inside a modal loop would
    ASSERT_TRUE(held);
    post_from_worker(0, 3);
    pump_until([] { return g.retries >= 2; }, 2000);
    EXPECT_GE(g.retries, 2);
    EXPECT_TRUE(g.applied.empty());
  }
  ASSERT_TRUE(pump_until([] { return g.applied.size() == 3; }, 2000));
  EXPECT_EQ(g.applied, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace velka
