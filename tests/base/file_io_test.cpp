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

// What a write cut short by a crash leaves behind goes at the next start,
// whichever process id it carries: under Wine every run may get the same
// one, so a name with this process's own id is as stale as any other.
TEST(AtomicWrite, StaleTempFilesAreRemovedWhateverTheirProcessId) {
  test::TempDir dir;
  std::string own = std::to_string(current_process_id());
  std::string other = std::to_string(current_process_id() + 1);
  std::vector<std::string> stale = {"config.json.tmp-" + other + "-0", "clipboard.json.tmp-4294967295-17",
                                    "clipboard.json.tmp-" + own + "-360", "limits.json.tmp-" + own + "-0"};
  std::vector<std::string> kept = {"config.json",         "notes.tmp-12",       "notes.tmp-a-1",
                                   "notes.tmp--1",        "notes.tmp-1-",       ".tmp-5-5",
                                   "notes.tmp-5-5.bak",   "limits.json.tmp-1-x", "usage-index.json",
                                   "clipboard.json.bad-20261217-101500"};
  for (const auto& name : stale) test::write_file(dir.path() / name, "{");
  for (const auto& name : kept) test::write_file(dir.path() / name, "{}");
  std::filesystem::create_directories(dir.path() / ("folder.tmp-" + other + "-1"));

  EXPECT_EQ(remove_stale_temp_files(dir.path()), stale.size());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(path_to_utf8(entry.path().filename()));
  std::sort(left.begin(), left.end());
  kept.push_back("folder.tmp-" + other + "-1");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(remove_stale_temp_files(dir.path() / "missing"), 0u);

  // A write of this process after the clean-up, even one whose temporary
  // name a stale file held, goes through.
  ASSERT_TRUE(write_file_atomic(dir.path() / "config.json", "{\"a\":1}"));
  EXPECT_EQ(test::read_file(dir.path() / "config.json"), "{\"a\":1}");
}

// A temporary name that is taken is passed over for the next, for either
// writer, and the file that held it is left as it was.
TEST(AtomicWrite, ATakenTemporaryNameIsPassedOver) {
  test::TempDir dir;
  const std::string own = std::to_string(current_process_id());
  for (const char* name : {"a.json", "b.json"}) {
    for (int n = 0; n < 64; ++n)
      test::write_file(dir.path() / (std::string(name) + ".tmp-" + own + "-" + std::to_string(n)), "cut");
  }
  ASSERT_TRUE(write_file_atomic(dir.path() / "a.json", "{\"a\":1}"));
  EXPECT_EQ(test::read_file(dir.path() / "a.json"), "{\"a\":1}");
  ASSERT_TRUE(write_new_file(dir.path() / "b.json", "[]"));
  EXPECT_EQ(test::read_file(dir.path() / "b.json"), "[]");
  EXPECT_EQ(test::read_file(dir.path() / ("a.json.tmp-" + own + "-0")), "cut");
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 128u);  // nothing of the writes themselves is left
}

TEST(AtomicWrite, NewFileNeverReplacesOne) {
  test::TempDir dir;
  ASSERT_TRUE(write_new_file(dir.path() / "a.bad", "first"));
  EXPECT_FALSE(write_new_file(dir.path() / "a.bad", "second"));
  EXPECT_EQ(test::read_file(dir.path() / "a.bad"), "first");
  // Only the kept file is left: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(path_to_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Each damaged version of a file is kept once, none is ever overwritten.
TEST(KeepAside, EveryDamagedVersionIsKeptOnceAndNoneOverwritten) {
  test::TempDir dir;
  const auto path = dir.path() / "clipboard.json";
  struct Step {
    const char* bytes;
    size_t copies;  // kept copies afterwards
  } steps[] = {
      {"[{\"kind\"", 1},  // the first: "<name>.bad"
      {"[{\"kind\"", 1},  // the same bytes again: nothing new
      {"[1,", 2},         // other bytes: a copy named with the time
      {"{}x", 3},         // in the same second: a counted name
      {"[1,", 3},         // bytes a later copy holds
  };
  for (const auto& step : steps) {
    test::write_file(path, step.bytes);
    EXPECT_TRUE(keep_aside(path, step.bytes)) << step.bytes;
    EXPECT_EQ(names_in(dir.path()).size(), step.copies + 1) << step.bytes;
  }
  EXPECT_EQ(test::read_file(dir.path() / "clipboard.json.bad"), "[{\"kind\"");
  std::vector<std::string> held;
  for (const auto& name : names_in(dir.path()))
    if (name != "clipboard.json") held.push_back(test::read_file(dir.path() / name));
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"[1,", "[{\"kind\"", "{}x"}));
  for (const auto& name : names_in(dir.path()))
    EXPECT_TRUE(name == "clipboard.json" || name.starts_with("clipboard.json.bad")) << name;

  // A folder that cannot be written keeps nothing and says so.
  EXPECT_FALSE(keep_aside(dir.path() / "missing" / "x.json", "x"));
}

}  // namespace
}  // namespace velka
