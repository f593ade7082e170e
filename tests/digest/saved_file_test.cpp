// digest.json on disk: where it lives, what a damaged file gives, and that a
// save replaces the file whole.

#include <gtest/gtest.h>

#include <filesystem>

#include "digest/record_io.h"
#include "digest/saved_file.h"
#include "support/support.h"

namespace velka::digest {
namespace {

Saved sample_state() {
  Saved s;
  s.cursor = "2026-12-16T08:00:00Z";
  Digest d;
  d.id = "d1";
  d.summary = "Trip form due \xE2\x80\x94 bring it";
  s.recent.push_back(d);
  Report r;
  r.id = "r1";
  r.date = "2026-12-16";
  r.sections.due_today.push_back(Work{"w1", "Maths", "10B", "Sheet", "", "assigned", 1.1f, 20u});
  s.report = r;
  s.report_etag = "W/\"abc\"";
  s.report_shown = "r0";
  return s;
}

TEST(DigestStateFile, LivesInTheLocalAppFolder) {
  test::TempDir dir;
  test::ScopedEnv local("LOCALAPPDATA", dir.path().string());
  auto path = digest_json_path();
  EXPECT_EQ(path, dir.path() / "Velka" / "digest.json");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Velka"));
}

TEST(DigestStateFile, SaveThenLoadGivesTheSameState) {
  test::TempDir dir;
  auto path = dir.path() / "digest.json";
  Saved s = sample_state();
  ASSERT_TRUE(save_saved_digest(path, s));
  EXPECT_EQ(load_saved_digest(path), s);

  std::string want;
  write_saved_digest_json(s, want);
  EXPECT_EQ(test::read_file(path), want);

  // A second save replaces the whole file and leaves nothing else behind.
  Saved later = s;
  later.recent.clear();
  later.cursor.reset();
  ASSERT_TRUE(save_saved_digest(path, later));
  EXPECT_EQ(load_saved_digest(path), later);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(DigestStateFile, ASaveThatCannotBeWrittenSaysSo) {
  test::TempDir dir;
  EXPECT_FALSE(save_saved_digest(dir.path() / "missing" / "digest.json", sample_state()));
}

TEST(DigestStateFile, DamagedFilesGiveTheEmptyState) {
  test::TempDir dir;
  const test::ScopedEnv local("LOCALAPPDATA", (dir.path() / "Local").string());  // a damaged file is logged
  auto path = dir.path() / "digest.json";
  EXPECT_EQ(load_saved_digest(path), Saved{});  // no file yet

  std::string good;
  write_saved_digest_json(sample_state(), good);
  // Cut short anywhere, the file is no longer one whole value.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    test::write_file(path, good.substr(0, cut));
    ASSERT_EQ(load_saved_digest(path), Saved{}) << "cut at " << cut;
    std::filesystem::remove(dir.path() / "digest.json.bad");  // each cut set aside in turn
  }
  const std::string damaged[] = {
      good + "x",                         // trailing characters
      good + good,                        // two values
      "{\"cursor\":\"\xC3(\"}",           // not UTF-8
      R"({"cursor":"a","cursor":"b"})",   // a key twice
      R"({"recent":[{"messages":-1}]})",  // one bad entry fails all
      R"({"cursr":"a","recent":[],"report":null,"report_etag":null,"report_shown":null})",  // a key damaged
      "null",
  };
  for (const std::string& text : damaged) {
    test::write_file(path, text);
    EXPECT_EQ(load_saved_digest(path), Saved{}) << text;
  }
  test::write_file(path, good + " \n");
  EXPECT_EQ(load_saved_digest(path), sample_state());
  // Saved again by an editor as "UTF-8 with BOM".
  test::write_file(path, "\xEF\xBB\xBF" + good);
  EXPECT_EQ(load_saved_digest(path), sample_state());
}

}  // namespace
}  // namespace velka::digest
