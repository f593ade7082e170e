/*
 * Checks how environment variables decide the app's folders, what the start-up clean-up removes
 * from them, and what reaches the log. ProfileTest supplies the profile folders, and a test
 * overrides single variables for one scope to reach a fallback. Looking up an app folder also
 * creates it, while looking up the Claude folder does not. The log tests write through the real
 * file and read it back whole with log_text.
 */
#include <algorithm>
#include <regex>

#include "base/file_io.h"

#include "base/env.h"
#include "appfiles/log.h"
#include "appfiles/paths.h"
#include "support/profile_test.h"

namespace velka {
namespace {

namespace fs = std::filesystem;
using test::ProfileTest;
using test::ScopedEnv;

TEST_F(ProfileTest, FoldersFollowTheEnvironment) {
  EXPECT_EQ(roaming_app_dir(), roaming_ / "Velka");
  EXPECT_TRUE(fs::is_directory(roaming_ / "Velka"));
  EXPECT_EQ(local_app_dir(), local_ / "Velka");
  EXPECT_EQ(warnings_off_path(), local_ / "Velka" / "warnings-off.json");

  {
    // An empty APPDATA counts as no value, and the user's own folder takes its place.
    ScopedEnv no_appdata("APPDATA", "");
    EXPECT_EQ(roaming_app_dir(), dir_.path() / "User" / "Velka");  // not an AppData subfolder
  }
  {
    ScopedEnv claude("CLAUDE_CONFIG_DIR", (dir_.path() / "cc").string());
    EXPECT_EQ(claude_config_dir(), dir_.path() / "cc");
    EXPECT_FALSE(fs::exists(dir_.path() / "cc"));  // looked up, never created
  }
  {
    ScopedEnv claude("CLAUDE_CONFIG_DIR", "");
    EXPECT_EQ(claude_config_dir(), dir_.path() / "User" / ".claude");
  }
}

// The start-up clean-up takes the cut-short writes of both app folders,
// those named with this very process id too (under Wine every run may get
// the same one), and nothing else.
TEST_F(ProfileTest, StartUpRemovesCutWritesOfEveryProcessIdInBothFolders) {
  const std::string own = std::to_string(current_process_id());
  const fs::path roaming = roaming_app_dir(), local = local_app_dir();
  // Temporary names end in ".tmp-", a process id and a counter. Two carry this process's id and
  // two carry others, which makes the four removals expected below.
  for (const fs::path& stale : {roaming / ("clipboard.json.tmp-" + own + "-360"), local / ("limits.json.tmp-" + own + "-408"),
                                roaming / "config.json.tmp-32-0", local / "digest.json.tmp-4-1"})
    test::write_file(stale, "{");
  test::write_file(roaming / "clipboard.json", "[]");
  test::write_file(local / "limits.json", "{}");
  EXPECT_EQ(remove_cut_writes_of_app_folders(), 4u);
  std::vector<fs::path> left;
  for (const fs::path& folder : {roaming, local})
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path());
  // Directory iteration has no fixed order, hence the sort. The expected list puts the local file
  // first, so it needs the local folder's path to compare less than the roaming one.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{local / "limits.json", roaming / "clipboard.json"}));
}

TEST_F(ProfileTest, FoldersFallBackToTheCurrentFolder) {
  ScopedEnv a("APPDATA", std::nullopt), l("LOCALAPPDATA", ""), u("USERPROFILE", std::nullopt);
  fs::path old = fs::current_path();
  // The fallback is the relative path "./Velka", so the folder lands wherever the process
  // currently stands. Whether it was created is checked before switching back, because afterwards
  // the same relative path would point elsewhere.
  fs::current_path(dir_.path());
  fs::path roaming = roaming_app_dir();
  fs::path local = local_app_dir();
  bool created = fs::is_directory(dir_.path() / "Velka");
  fs::current_path(old);
  EXPECT_EQ(roaming, fs::path(".") / "Velka");
  EXPECT_EQ(local, fs::path(".") / "Velka");
  EXPECT_TRUE(created);
}

TEST_F(ProfileTest, LogLinesAreTimeSpaceText) {
  append_log_line("digest: Brimcott isn't reachable.");
  append_log_line("second");
  std::string text = log_text();
  // The clock is not fixed, so only the shape of the time stamp is checked. regex_match must cover
  // the whole text, so an extra line or a missing newline fails too.
  std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d digest: Brimcott isn't reachable\.\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d second\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// The log is followed in a terminal, and its lines quote what services send:
// no byte of a line may set the terminal's title, clear it, colour it or
// start a line of its own, whoever wrote the text.
TEST_F(ProfileTest, ALogLineHoldsNoByteThatSteersATerminal) {
  using namespace std::string_literals;
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  // A well-formed control character gives one replacement however many bytes it has, while
  // malformed input gives one per byte: C2 9B becomes one, ED A0 80 becomes three. Some literals
  // are split because a hex escape takes every hex digit after it, so "\x07done" would swallow the
  // d. The s suffix keeps text after an embedded NUL.
  const struct Case {
    const char* what;
    std::string text;
    std::string written;
  } cases[] = {
      {"a title set with ESC ] and BEL", "x: \x1b]0;you are owned\x07" "done", "x: " + bad + "]0;you are owned" + bad + "done"},
      {"a screen cleared and coloured", "\x1b[2J\x1b[31mred\x1b[0m", bad + "[2J" + bad + "[31mred" + bad + "[0m"},
      {"NUL and DEL", "a\0b\x7F"s "c", "a" + bad + "b" + bad + "c"},
      {"every other C0 control", "\x01\x08\x0E\x1A\x1F", bad + bad + bad + bad + bad},
      {"C1 controls as UTF-8 (CSI, OSC, ST)", "\xC2\x9B" "2J \xC2\x9D" "0;t\xC2\x9C", bad + "2J " + bad + "0;t" + bad},
      {"C1 controls as raw bytes", "\x9B" "2J \x9D" "0;t\x9C", bad + "2J " + bad + "0;t" + bad},
      {"line breaks and tabs become spaces", "one\r\ntwo\tthree\x0B\x0C\xC2\x85" "four", "one  two three   four"},
      {"a forged second line", "ok\n2026-01-01 00:00:00 digest: fake", "ok 2026-01-01 00:00:00 digest: fake"},
      {"a gzip'd body", "HTTP 502 from gw: \x1F\x8B\x08\x00\xC3\xA9\xFF\xFE"s, "HTTP 502 from gw: " + bad + bad + bad + bad + "\xC3\xA9" + bad + bad},
      {"UTF-8 that is not well formed", "\xC0\xAF \xED\xA0\x80 \xE2\x82", bad + bad + " " + bad + bad + bad + " " + bad + bad},
      {"text as it came", "caf\xC3\xA9 \xE2\x89\xA0 \xF0\x9F\x98\x80 \xC2\xA0~ \xEF\xBF\xBD", "caf\xC3\xA9 \xE2\x89\xA0 \xF0\x9F\x98\x80 \xC2\xA0~ \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Starting without a log each round leaves exactly one line to compare.
    std::filesystem::remove(log_path());
    append_log_line(c.text);
    const std::string text = log_text();
    // The stamp and its space take 20 characters: 10 for the date, 1, 8 for the time, 1. A shorter
    // text would make substr throw.
    ASSERT_GE(text.size(), 20u) << c.what;
    EXPECT_EQ(text.substr(20), c.written + "\n") << c.what;
  }
}

TEST_F(ProfileTest, LogRestartsPastItsLimit) {
  fs::create_directories(log_path().parent_path());
  // A log of exactly the limit still grows; one byte more, as below, makes the next line replace
  // it.
  test::write_file(log_path(), std::string(kLogRestartBytes, 'x'));
  append_log_line("kept");
  std::string kept = log_text();
  EXPECT_EQ(kept.substr(0, kLogRestartBytes), std::string(kLogRestartBytes, 'x'));
  EXPECT_TRUE(kept.ends_with(" kept\n"));

  test::write_file(log_path(), std::string(kLogRestartBytes + 1, 'x'));
  append_log_line("fresh");
  std::string fresh = log_text();
  // 20 for the stamp and space, 5 for "fresh", 1 for the newline.
  EXPECT_EQ(fresh.size(), 20u + 5u + 1u);  // only the new line
  EXPECT_TRUE(fresh.ends_with(" fresh\n"));
}

// At start the log exists before its first line, so it can be followed on
// a fresh profile; a log with lines is left as it is.
TEST_F(ProfileTest, TheLogIsCreatedEmptyAtStartAndKeptAfterwards) {
  ASSERT_FALSE(fs::exists(log_path()));
  create_log_file();
  ASSERT_TRUE(fs::exists(log_path()));
  EXPECT_EQ(fs::file_size(log_path()), 0u);
  append_log_line("first");
  create_log_file();
  EXPECT_TRUE(log_text().ends_with(" first\n")) << log_text();
}

TEST_F(ProfileTest, StepFailuresInTheirDiagnosticForm) {
  // A step without an error writes no line.
  log_step_failure("dial", std::nullopt);
  EXPECT_EQ(log_text(), "");
  // The code does not fit a positive int32_t, so it is held as a negative number and must still
  // print as its unsigned hex digits. Quotes and backslashes in the message come out escaped.
  log_step_failure("ring", StepError{static_cast<int32_t>(0x887A0005), "The \"device\" was removed\\"});
  EXPECT_TRUE(log_text().ends_with(
      " ring failed: Error { code: HRESULT(0x887A0005), message: \"The \\\"device\\\" was removed\\\\\" }\n"))
      << log_text();
}

}  // namespace
}  // namespace velka
