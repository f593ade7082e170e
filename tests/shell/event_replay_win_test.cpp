// A recorded sequence of 1,000 mixed worker events replayed through the
// channel into the island's own window procedure and event handlers, under
// Windows: every event applied once and in order, at most one refresh for
// each drained batch.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "shell/island_host_win.h"
#include "shell/island_window_win.h"
#include "shell/ui_events_win.h"
#include "support/island_fixture.h"
#include "support/message_pump_win.h"

namespace velka {
namespace {

using test::pump_until;

// What the wake-ups did: each one that drained events may refresh once.
struct Drains {
  int wakeups = 0;
  int drained = 0;  // wake-ups that applied at least one event
  int most_refreshes = 0;
} g;

// How far the replay got: the chat answer grows by one mark per delta, in
// the order the deltas were posted.
size_t answer_length() {
  auto app = app_cell().try_borrow();
  return app && !app->chat_history.empty() ? app->chat_history.back().answer.size() : 0;
}

uint64_t refreshes() {
  auto app = app_cell().try_borrow();
  return app ? app->refresh_count : 0;
}

uint64_t artwork_serial() {
  auto app = app_cell().try_borrow();
  return app ? app->artwork_serial : 0;
}

// The island's procedure, watched from outside.
LRESULT CALLBACK watching_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != kUiWakeupMessage) return island_window_proc(w, m, wp, lp);
  uint64_t before = refreshes(), serial = artwork_serial();
  size_t length = answer_length();
  LRESULT answer = island_window_proc(w, m, wp, lp);
  ++g.wakeups;
  if (answer_length() != length || artwork_serial() != serial) ++g.drained;
  g.most_refreshes = std::max(g.most_refreshes, static_cast<int>(refreshes() - before));
  return answer;
}

// Events of every kind that needs no module beyond the App, in a fixed
// cycle of ten; the chat deltas carry the event's number.
std::vector<UiEvent> recorded_sequence() {
  std::vector<UiEvent> events;
  for (int i = 0; i < 1000; ++i) {
    std::string n = std::to_string(i);
    switch (i % 10) {
      case 0: events.push_back(UiEvent::Chat{ChatEvent{ChatEvent::Delta, 0, "<" + n + ">"}}); break;
      case 1: events.push_back(UiEvent::Media{MediaInfo{true, "Song " + n, "Band", "player", i % 20 == 1, {}}}); break;
      case 2: events.push_back(UiEvent::Artwork{std::nullopt}); break;
      case 3: events.push_back(UiEvent::Beat{BandLevels{}}); break;
      case 4: events.push_back(UiEvent::Plan{std::vector<PlanBlock>{test::plan_block("b" + n, "Read", 20, "23:59")}}); break;
      case 5: events.push_back(UiEvent::FileFetch{}); break;
      case 6: events.push_back(UiEvent::Usage{UsageSummary{}}); break;
      case 7: {
        Digest entry;
        entry.id = "d" + n;
        entry.at = "2026-01-01T00:00:00Z";
        events.push_back(UiEvent::DigestFeed{{entry}, false});
        break;
      }
      case 8: {
        LyricsResult lyrics{"player|Song " + std::to_string(i - 7) + "|Band", std::vector<LyricLine>{{0, n}}};
        events.push_back(UiEvent::Lyrics{std::move(lyrics)});
        break;
      }
      default: events.push_back(UiEvent::Chat{ChatEvent{ChatEvent::Delta, 0, "<" + n + ">"}}); break;
    }
  }
  return events;
}

TEST(EventReplayWin, ThousandMixedEventsInOrderWithOneRefreshPerDrain) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = watching_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Velka.ReplayTest";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"replay", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  open_ui_event_channel_for(window);

  auto app = std::make_unique<App>();
  app->island_hwnd = window;
  app->host = make_window_host(window, nullptr);
  app->chat_history = {{"question", ""}};
  app->mode = IslandMode::Sliver;
  install_app_state(std::move(app));

  auto events = recorded_sequence();
  std::string expected;
  for (const auto& e : events)
    if (auto* chat = std::get_if<UiEvent::Chat>(&e.value)) expected += chat->event.text;

  // The worker posts in bursts, so the interface thread drains several
  // batches of different sizes while the worker is still sending.
  std::thread worker([events = std::move(events)]() mutable {
    for (size_t i = 0; i < events.size(); ++i) {
      post_ui_event(std::move(events[i]));
      if (i % 97 == 96) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  bool all = pump_until([&] { return answer_length() == expected.size(); }, 20000);
  worker.join();
  pump_until([] { return false; }, 200);  // the last wake-ups find nothing
  ASSERT_TRUE(all);

  auto held = app_cell().try_borrow();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->chat_history.back().answer, expected);  // every delta, once, in order
  EXPECT_EQ(held->artwork_serial, 100u);
  EXPECT_EQ(held->media.title, "Song 991");
  EXPECT_EQ(held->plan->front().key, "b994");
  ASSERT_TRUE(held->lyrics);  // the lyrics of the track of the moment
  EXPECT_EQ(held->lyrics->front().text, "998");
  // Digest entries with equal times keep their arrival order.
  EXPECT_EQ(held->digests.back().id, "d997");
  EXPECT_EQ(held->digests.size(), 10u);
  EXPECT_GE(g.wakeups, 1000);  // one wake-up per event
  EXPECT_GT(g.drained, 1);
  EXPECT_LT(g.drained, 1000);
  EXPECT_LE(g.most_refreshes, 1);
  EXPECT_GE(held->refresh_count, 1u);
}

}  // namespace
}  // namespace velka
