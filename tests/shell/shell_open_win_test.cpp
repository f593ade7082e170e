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

// Open Teams where no Teams is installed (as under Wine): Teams by name, in
// the user's words and in the log, not the link's scheme.
TEST(ShellOpenWin, ATeamsLinkNothingOpensIsSaidAsTeams) {
  test::TempDir profile;
  test::ScopedEnv local{"LOCALAPPDATA", path_to_utf8(profile.path())};
  for (const std::string link : {"msteams:", "msteams:/l/message/19:ab@thread.tacv2/1718000000000"}) {
    const OpenFailure why = shell_open(link);
    EXPECT_EQ(why, "no program is set to open Teams links") << link;
    EXPECT_EQ(open_failure_sentence(link, why.value_or("")),
              "Couldn't open Teams \u2014 no program is set to open Teams links.")
        << link;
  }
  const std::vector<std::string> lines = shell_lines(profile.path() / "Velka" / "velka.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" (ShellExecute ")),
            "shell: couldn't open Teams (msteams:): no program is set to open Teams links");
  EXPECT_EQ(lines[1].substr(0, lines[1].find(" (ShellExecute ")),
            "shell: couldn't open Teams (msteams:/l/message/…): no program is set to open Teams links");
}

}  // namespace
}  // namespace velka
