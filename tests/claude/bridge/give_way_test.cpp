#include "claude/bridge/give_way.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace velka {
namespace {

constexpr RequestSent N = RequestSent::Nothing, H = RequestSent::PartOfHead, B = RequestSent::PartOfBody,
                      A = RequestSent::All;
constexpr uint64_t kTurn = kGivesWayAfterArrivals;

TEST(GiveWay, LeastBegunWhoseTurnHasComeGivesWayOldestFirst) {
  const uint64_t now = 1000;
  const uint64_t old = now - kTurn - 1, older = old - 10, young = now - kTurn;  // young: its turn not yet come
  struct Case {
    const char* what;
    std::vector<HeldConnection> held;
    std::optional<size_t> gives_way;
  } cases[] = {
      {"sockets that send nothing, the oldest first", {{N, older}, {N, old}}, 0},
      {"one that sent nothing before one part-way through its head", {{H, older}, {N, old}}, 1},
      {"one part-way through its head before one part-way through its body", {{B, older}, {H, old}}, 1},
      {"bodies that trickle give way too", {{A, older}, {B, older + 1}, {B, old}}, 1},
      {"a request read in full never", {{A, older}, {A, old}}, std::nullopt},
      {"none whose turn has not come", {{N, young}, {H, young + 1}}, std::nullopt},
      {"one just come that sent nothing does not shield the rest", {{H, older}, {N, young}}, 0},
      {"nor does a young one of its rank", {{N, young}, {N, old}}, 1},
      {"none held", {}, std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose_give_way(c.held, now, {}), c.gives_way);
  }
}

// What the one chosen has sent by the time it is read, read by read; an
// empty outcome is a connection that ended as it was read.
struct Reads {
  std::vector<HeldConnection>& held;
  std::vector<std::deque<std::optional<RequestSent>>> script;  // per connection; when run out, nothing more came
  std::vector<size_t> asked;

  bool operator()(size_t i) {
    asked.push_back(i);
    if (script[i].empty()) return true;
    const std::optional<RequestSent> now = script[i].front();
    script[i].pop_front();
    if (!now) return false;
    held[i].sent = *now;
    return true;
  }
};

TEST(GiveWay, WhatCameIsReadBeforeOneGivesWay) {
  const uint64_t now = 1000;
  const uint64_t old = now - kTurn - 1, young = now - kTurn;
  const std::optional<RequestSent> ended;
  struct Case {
    const char* what;
    std::vector<HeldConnection> held;
    std::vector<std::deque<std::optional<RequestSent>>> script;
    std::optional<size_t> gives_way;
    std::vector<size_t> asked;
  } cases[] = {
      // A machine too busy to read between one byte and the next of each
      // trickling socket finds bytes waiting on every one of them.
      {"bytes waiting on every trickling body, none of them moved on", {{B, old - 2}, {B, old - 1}, {B, old}},
       {{B}, {B}, {B}}, 0, {0}},
      {"bytes waiting on every trickling head", {{H, old - 1}, {H, old}}, {{H}, {H}}, 0, {0}},
      {"bytes that complete the oldest's request keep it", {{B, old - 1}, {B, old}}, {{A}, {B}}, 1, {0, 1}},
      {"bytes that set the oldest past the least begun", {{N, old - 2}, {N, old - 1}, {H, old}}, {{H}, {}, {}}, 1,
       {0, 1}},
      {"a first byte joins the rest of its rank, oldest first", {{N, old - 1}, {H, old}}, {{H}, {}}, 0, {0, 0}},
      {"one that ended as it was read frees its slot", {{H, old - 1}, {H, old}}, {{ended}, {H}}, std::nullopt, {0}},
      {"every one read in full as it was read", {{H, old - 1}, {B, old}}, {{A}, {A}}, std::nullopt, {0, 1}},
      {"one whose turn has not come is not read", {{H, young}, {H, old}}, {{H}, {H}}, 1, {1}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reads reads{c.held, c.script, {}};
    EXPECT_EQ(choose_give_way(c.held, now, std::ref(reads)), c.gives_way);
    EXPECT_EQ(reads.asked, c.asked);
  }
}

// The system's queue holds hooks' requests behind sockets that hold slots
// open, each opened again at the back of the queue as soon as it is closed:
// every slot held, the rest waiting. A hook's request, written whole with
// its connection, is answered once every connection ahead of it in the
// queue has been accepted; each accept needs one held connection to give
// way. With holders of every shape, however many slots they hold, the hook
// is reached after no more accepts than there were connections ahead of it:
// whether the bridge reads between one trickled byte and the next or a busy
// machine keeps it so slow that a byte waits on every holder it looks at.
TEST(GiveWay, HoldersCannotKeepAHookInTheQueue) {
  constexpr size_t kSlots = 256, kHolders = 600;
  for (bool bytes_waiting : {false, true}) {
    for (RequestSent shape : {N, H, B}) {
      if (bytes_waiting && shape == N) continue;  // silent ones send nothing to wait
      SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << ", bytes waiting " << bytes_waiting);
      std::vector<HeldConnection> held;
      std::deque<int> queue;  // -1 is the hook, others holders
      uint64_t arrivals = 0;
      for (size_t i = 0; i < kHolders; ++i) queue.push_back(0);
      // The slots fill up; the hook connects behind the rest.
      while (held.size() < kSlots) {
        queue.pop_front();
        held.push_back({shape, arrivals++});
      }
      const size_t ahead = queue.size();
      queue.push_back(-1);
      // A trickled byte moves no holder on.
      auto read = [&](size_t) { return true; };
      size_t accepts = 0;
      bool answered = false;
      while (!answered && accepts < 10 * kHolders) {
        auto out = bytes_waiting ? choose_give_way(held, arrivals, read) : choose_give_way(held, arrivals, {});
        ASSERT_TRUE(out) << "nobody gives way after " << accepts << " accepts";
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(*out));
        queue.push_back(0);  // the holder comes back, behind the hook
        answered = queue.front() == -1;
        queue.pop_front();
        held.push_back({answered ? A : shape, arrivals++});
        ++accepts;
      }
      EXPECT_TRUE(answered);
      EXPECT_EQ(accepts, ahead + 1);
    }
  }
}

// A hook whose bytes a loaded machine holds back until after it has been
// accepted keeps its slot while holders churn around it, for its turn's
// worth of arrivals.
TEST(GiveWay, ASilentNewcomerHasItsTurn) {
  constexpr size_t kSlots = 256;
  std::vector<HeldConnection> held;
  uint64_t arrivals = 0;
  for (size_t i = 0; i + 1 < kSlots; ++i) held.push_back({H, arrivals++});
  const uint64_t hook = arrivals++;
  held.push_back({N, hook});
  uint64_t churned = 0;
  for (;;) {
    auto out = choose_give_way(held, arrivals, {});
    ASSERT_TRUE(out);
    if (held[*out].arrival == hook) break;
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(*out));
    held.push_back({H, arrivals++});
    ++churned;
  }
  EXPECT_EQ(churned, kTurn);
}

}  // namespace
}  // namespace velka
