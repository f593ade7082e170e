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

// A key given twice is no reason to lose the history: inside a value the
// reader skips it changes nothing, and a known key takes its later value.
TEST(ClipboardFile, DuplicateKeysKeepTheHistory) {
  struct Case {
    const char* bytes;
    const char* text;  // of the only entry
    uint64_t at;
  } cases[] = {
      {R"([{"kind":"Text","text":"a","at":1,"extra":{"x":1,"x":2}}])", "a", 1},
      {R"([{"kind":"Text","text":"a","at":1,"extra":[{"y":[],"y":null}]}])", "a", 1},
      {R"([{"kind":"Text","text":"old","at":1,"text":"new"}])", "new", 1},
      {R"([{"kind":"Text","text":"a","at":1,"at":9}])", "a", 9},
  };
  for (const auto& c : cases) {
    auto items = read_clipboard_items(std::string(c.bytes));
    ASSERT_EQ(items.size(), 1u) << c.bytes;
    EXPECT_EQ(items[0].text, c.text) << c.bytes;
    EXPECT_EQ(items[0].at, c.at) << c.bytes;
  }
  // The later value is what is checked: a bad one still refuses the file.
  EXPECT_TRUE(read_clipboard_items(std::string(R"([{"kind":"Text","text":"a","at":1,"at":-1}])")).empty());
}

TEST(ClipboardFile, ReadsTextsAndRejectsTheWholeFileOnOneBadEntry) {
  auto items = read_clipboard_items(
      R"([{"kind":"Link","text":"https://x","at":5,"pinned":true},{"text":"b","kind":"Text","at":7,"extra":[1]}] )");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, ClipKind::Link);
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
