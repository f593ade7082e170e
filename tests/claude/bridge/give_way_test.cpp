#include "claude/bridge/give_way.h"

#include <gtest/gtest.h>

#include <deque>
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose_give_way(c.held, now, {}), c.gives_way);
  }
}

TEST(GiveWay, UnreadBytesKeepASlotForTheRound) {
  const std::vector<HeldConnection> held = {{H, 10}, {N, 20}, {N, 30}, {H, 40}};
  std::vector<size_t> asked;
  auto unread = [&](const std::vector<size_t>& with) {
    return [&asked, with](size_t i) {
      asked.push_back(i);
      return std::find(with.begin(), with.end(), i) != with.end();
    };
  };
  EXPECT_EQ(choose_give_way(held, 500, unread({})), 1u);
  EXPECT_EQ(asked, (std::vector<size_t>{1}));  // only the one chosen is looked at
  EXPECT_EQ(choose_give_way(held, 500, unread({1})), 2u);
  // The least begun are all being read: nobody gives way this round, not
  // one that has sent more.
  EXPECT_EQ(choose_give_way(held, 500, unread({1, 2})), std::nullopt);
}

// The system's queue holds hooks' requests behind sockets that hold slots
// open, each opened again at the back of the queue as soon as it is closed:
// every slot held, the rest waiting. A hook's request, written whole with
// its connection, is answered once every connection ahead of it in the
// queue has been accepted; each accept needs one held connection to give
// way. With holders of every shape, however many slots they hold, the hook
// is reached after no more accepts than there were connections ahead of it.
TEST(GiveWay, HoldersCannotKeepAHookInTheQueue) {
  constexpr size_t kSlots = 256, kHolders = 600;
  for (RequestSent shape : {N, H, B}) {
    SCOPED_TRACE(static_cast<int>(shape));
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
    size_t accepts = 0;
    bool answered = false;
    while (!answered && accepts < 10 * kHolders) {
      auto out = choose_give_way(held, arrivals, {});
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
