// The start-up readers of the state files fail soft.
#include "app/state_files.h"

#include <gtest/gtest.h>

#include "base/time.h"

namespace velka {
namespace {

TEST(WarningsOff, ArrayOfStringsOrNothing) {
  struct Case {
    std::optional<std::string> bytes;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {R"(["a","b"])", {"a", "b"}},
      {" [\"a\"] \r\n", {"a"}},
      {std::nullopt, {}},
      {"", {}},
      {R"({"a":1})", {}},
      {R"(["a",1])", {}},
      {R"(["a"] x)", {}},
      {"[\"\xff\"]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_warnings_off(c.bytes), c.keys) << c.bytes.value_or("<none>");
}

TEST(UrgentDismissed, LastValueWinsAndPastTimesAreDropped) {
  auto dismissed = read_urgent_dismissed(
      R"({"a":"2020-01-01T00:00:00Z","b":"not a date","c":"2999-01-01T00:00:00Z","c":"2000-01-01T00:00:00+01:00"})");
  ASSERT_EQ(dismissed.size(), 3u);
  EXPECT_EQ(dismissed["c"], "2000-01-01T00:00:00+01:00");
  drop_expired_dismissals(dismissed, now_unix_seconds());
  EXPECT_EQ(dismissed.size(), 1u);
  EXPECT_EQ(dismissed.count("b"), 1u);

  auto future = read_urgent_dismissed(R"({"x":"2999-01-01T00:00:00Z"})");
  drop_expired_dismissals(future, now_unix_seconds());
  EXPECT_EQ(future.size(), 1u);
  // Exactly now counts as passed.
  auto edge = read_urgent_dismissed(R"({"x":"2026-01-01T00:00:00Z"})");
  drop_expired_dismissals(edge, 1767225600);
  EXPECT_TRUE(edge.empty());

  EXPECT_TRUE(read_urgent_dismissed(R"({"a":1})").empty());
  EXPECT_TRUE(read_urgent_dismissed(R"(["a"])").empty());
  EXPECT_TRUE(read_urgent_dismissed(std::nullopt).empty());
}

TEST(ClipboardFile, ReadsTextsAndRejectsTheWholeFileOnOneBadEntry) {
  auto items = read_clipboard_items(
      R"([{"kind":"Link","text":"https://x","at":5,"pinned":true},{"text":"b","kind":"Text","at":7,"extra":[1]}] )");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, "Link");
  EXPECT_TRUE(items[0].pinned);
  EXPECT_EQ(items[1].at, 7u);
  EXPECT_FALSE(items[1].pinned);

  for (const char* bad : {R"([{"kind":"Text","text":"a"}])", R"([{"kind":"text","text":"a","at":1}])",
                          R"([{"kind":"Text","text":"a","at":-1}])", R"([{"kind":"Text","text":"a","at":1.5}])",
                          R"([{"kind":"Text","text":"a","at":1,"pinned":1}])", R"({"kind":"Text"})", "[1]"})
    EXPECT_TRUE(read_clipboard_items(std::string(bad)).empty()) << bad;
}

}  // namespace
}  // namespace velka
