#include "shell/message_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace velka {
namespace {

TEST(MessageLoop, DispatchesUntilTheQuitAndEndsOnAFailureInsteadOfSpinning) {
  struct Case {
    std::vector<int32_t> answers;  // what the system answers, in turn
    bool quit;
    int dispatched;
  };
  const Case cases[] = {
      {{1, 1, 0}, true, 2},
      {{0}, true, 0},
      {{1, -1, 1, 1}, false, 1},  // nothing after the failure is taken
      {{-1}, false, 0},
  };
  for (const Case& c : cases) {
    size_t at = 0;
    int dispatched = 0, failures = 0, asked = 0;
    const bool quit = run_message_loop(
        [&] {
          ++asked;
          // A failing system keeps failing: past the list, -1 again.
          return at < c.answers.size() ? c.answers[at++] : -1;
        },
        [&] { ++dispatched; }, [&] { ++failures; });
    EXPECT_EQ(quit, c.quit);
    EXPECT_EQ(dispatched, c.dispatched);
    EXPECT_EQ(failures, c.quit ? 0 : 1);
    EXPECT_LE(asked, static_cast<int>(c.answers.size()));
  }
}

}  // namespace
}  // namespace velka
