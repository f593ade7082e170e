#include "base/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/support.h"

namespace velka {
namespace {

// Names read from a folder listing or a setting can hold what the other side
// has no form for; the conversions must answer, never throw.
TEST(PathText, ConvertsWithoutThrowing) {
#ifdef _WIN32
  std::filesystem::path lone(std::wstring(L"a\xD800" L"b.json"));
  std::filesystem::path pair(std::wstring(L"\xD83D\xDE00.json"));
#else
  std::filesystem::path lone(std::string("a\xFF" "b.json"));
  std::filesystem::path pair(std::string("\xF0\x9F\x98\x80.json"));
#endif
  std::string text;
  ASSERT_NO_THROW(text = path_to_utf8(lone));
  EXPECT_EQ(path_to_exact_utf8(lone), std::nullopt);
  EXPECT_EQ(path_to_exact_utf8(pair), std::optional<std::string>("\xF0\x9F\x98\x80.json"));
  EXPECT_EQ(path_to_utf8(pair), "\xF0\x9F\x98\x80.json");
#ifdef _WIN32
  EXPECT_EQ(text, "a\xEF\xBF\xBD" "b.json");
#endif

  // Text that is not UTF-8 still gives a path, and valid text round-trips.
  ASSERT_NO_THROW(path_from_utf8("x\xC0\xAFy"));
  EXPECT_EQ(path_to_utf8(path_from_utf8("caf\xC3\xA9/\xE4\xB8\xAD.txt")), "caf\xC3\xA9/\xE4\xB8\xAD.txt");
}

// What a write cut short by a crash leaves behind goes at the next start;
// this process's own writes in progress and every other name stay.
TEST(AtomicWrite, StaleTempFilesOfOtherProcessesAreRemoved) {
  test::TempDir dir;
  std::string own = std::to_string(current_process_id());
  std::string other = std::to_string(current_process_id() + 1);
  std::vector<std::string> stale = {"config.json.tmp-" + other + "-0", "clipboard.json.tmp-4294967295-17"};
  std::vector<std::string> kept = {"config.json",         "clipboard.json.tmp-" + own + "-3",
                                   "notes.tmp-12",        "notes.tmp-a-1",
                                   "notes.tmp--1",        "notes.tmp-1-",
                                   ".tmp-5-5",            "notes.tmp-5-5.bak",
                                   "limits.json.tmp-1-x", "usage-index.json"};
  for (const auto& name : stale) test::write_file(dir.path() / name, "{");
  for (const auto& name : kept) test::write_file(dir.path() / name, "{}");
  std::filesystem::create_directories(dir.path() / ("folder.tmp-" + other + "-1"));
  ASSERT_TRUE(write_file_atomic(dir.path() / "config.json", "{\"a\":1}"));

  EXPECT_EQ(remove_stale_temp_files(dir.path()), stale.size());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(path_to_utf8(entry.path().filename()));
  std::sort(left.begin(), left.end());
  kept.push_back("folder.tmp-" + other + "-1");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(test::read_file(dir.path() / "config.json"), "{\"a\":1}");
  EXPECT_EQ(remove_stale_temp_files(dir.path() / "missing"), 0u);
}

}  // namespace
}  // namespace velka
