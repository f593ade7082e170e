// The shell's "open" verb on files nothing opens, through the real
// ShellExecute (under Wine in the Windows suite): why, in the user's words,
// and one log line per streak.

#include "shell/panel_shell_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_io.h"
#include "support/support.h"

namespace velka {
namespace {

std::vector<std::string> shell_lines(const std::filesystem::path& log) {
  std::vector<std::string> out;
  const std::string text = test::read_file(log);
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find(" shell: ") != std::string::npos) out.push_back(line.substr(line.find("shell: ")));
  }
  return out;
}

TEST(ShellOpenWin, WhatNothingOpensSaysWhyAndIsLoggedOncePerStreak) {
  test::TempDir profile;
  test::ScopedEnv local{"LOCALAPPDATA", path_to_utf8(profile.path())};
  const std::filesystem::path log = profile.path() / "Velka" / "velka.log";
  // A kind of file no program on any system is set to open.
  const std::string note = path_to_utf8(profile.path() / "2026-12-25.velkanote");
  test::write_file(profile.path() / "2026-12-25.velkanote", "- [ ] read chapter 3\n");
  const std::string gone = path_to_utf8(profile.path() / "gone" / "2026-12-26.md");

  EXPECT_EQ(shell_open(note), "no program is set to open .velkanote files");
  EXPECT_EQ(shell_open(note), "no program is set to open .velkanote files");
  std::vector<std::string> lines = shell_lines(log);
  ASSERT_EQ(lines.size(), 1u) << "the second press repeats the streak";
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" (ShellExecute ")),
            "shell: couldn't open " + note + ": no program is set to open .velkanote files");

  EXPECT_EQ(shell_open(gone), "it isn't there");
  lines = shell_lines(log);
  ASSERT_EQ(lines.size(), 2u) << "another failure is news";
  EXPECT_EQ(lines[1].substr(0, lines[1].find(" (ShellExecute ")), "shell: couldn't open " + gone + ": it isn't there");
}

}  // namespace
}  // namespace velka
