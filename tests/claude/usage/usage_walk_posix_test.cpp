// Links in the projects folder (symbolic links need no privilege here).

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "claude/usage/usage_scan.h"
#include "support/support.h"

namespace velka::usage {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "";
}

TEST(UsageWalkLinks, CycleIsWalkedOnceAndEnds) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  touch(projects / "p" / "a.jsonl");
  // Both links lead back to folders already being walked. Followed blindly, they would list the
  // log again as p/self/a.jsonl and so on, level after level.
  fs::create_directory_symlink(projects, projects / "p" / "back-to-top");
  fs::create_directory_symlink(projects / "p", projects / "p" / "self");
  std::vector<fs::path> logs;
  collect_usage_logs(projects, logs);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], projects / "p" / "a.jsonl");
}

TEST(UsageWalkLinks, FolderReachedTwiceIsListedOnce) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  // Lies outside the projects folder, so the walk can reach it through the two links alone.
  touch(dir.path() / "shared" / "s.jsonl");
  fs::create_directories(projects);
  fs::create_directory_symlink(dir.path() / "shared", projects / "one");
  fs::create_directory_symlink(dir.path() / "shared", projects / "two");
  touch(projects / "file-link-target.jsonl");
  std::vector<fs::path> logs;
  collect_usage_logs(projects, logs);
  // Which link is met first depends on the order of the folder's entries, so the test checks the
  // number of logs and not their paths.
  EXPECT_EQ(logs.size(), 2u) << "the shared folder's log once, under one of its names, and the plain log";
}

TEST(UsageWalkLinks, BrokenLinkIsSkipped) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  fs::create_directories(projects);
  // The link has a log's name but no target, so the name alone must not get it listed.
  fs::create_symlink(dir.path() / "nowhere.jsonl", projects / "gone.jsonl");
  touch(projects / "ok.jsonl");
  std::vector<fs::path> logs;
  collect_usage_logs(projects, logs);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].filename(), "ok.jsonl");
}

TEST(UsageWalkLinks, UnreadableFolderIsSkipped) {
  // Root is not held back by permission bits, so the locked folder would be read and the test
  // would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  touch(projects / "locked" / "a.jsonl");
  touch(projects / "open" / "b.jsonl");
  fs::permissions(projects / "locked", fs::perms::none);
  std::vector<fs::path> logs;
  collect_usage_logs(projects, logs);
  // Restored before the checks, since a failed ASSERT leaves the test at once and the temporary
  // folder could then not be emptied.
  fs::permissions(projects / "locked", fs::perms::owner_all);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].filename(), "b.jsonl");
}

}  // namespace
}  // namespace velka::usage
