// The tray menu's commands run on the island as a user meets them: from
// the clipboard search, from quick chat, with and without a report.

#include "app/tray_commands.h"

#include <gtest/gtest.h>

#include "app/island_input.h"
#include "app/text_input.h"
#include "app/tray_model.h"
#include "base/file_io.h"
#include "support/island_fixture.h"
#include "today/today_paths.h"

namespace velka {
namespace {

using test::Island;

// Runs tray commands through run_tray_command_on on a test island, then checks the mode, who holds
// the keyboard and what the shell was asked to do. FakeShell stands in for the system side: it
// counts or records the calls, and a test sets open_fails to choose whether an opening works.
// Searching starts from an island that has already taken the keyboard from kOther, so a test can
// tell a command that keeps the keyboard from one that hands the foreground back.
struct FakeShell final : TrayShell {
  void toggle_start_with_windows() override { ++toggles; }
  OpenFailure open_path(const std::string& path) override {
    // Recorded before the answer is given, so an opening that fails is listed in opened too.
    opened.push_back(path);
    return open_fails;
  }
  void tell(const std::string& sentence) override { told.push_back(sentence); }
  // Empty means the path opened; otherwise it holds the reason, which ends the sentence passed to
  // tell.
  OpenFailure open_fails;
  std::vector<std::string> told;
  void move_to_primary_monitor(App&) override { ++moved; }
  void destroy_island(App&) override { ++destroyed; }
  int toggles = 0, moved = 0, destroyed = 0;
  std::vector<std::string> opened;
};

const auto kOther = reinterpret_cast<WindowHandle>(0x99);  // the program the user was in

// The island with the clipboard search typing, taken from another program.
struct Searching : Island {
  // The foreground is set before the input mode is entered: taking the keyboard puts the island's
  // own window in front, and kOther has to be there first to be the program gone back to.
  Searching() {
    host->foreground = kOther;
    app.mode = IslandMode::ShelfClipboard;
    enter_input_mode(app, InputMode::ClipboardSearch);
    on_text_input_char(app, u'x');
  }
  FakeShell shell;
};

TEST(TrayCommands, ShelfAndViewCommandsFromTheClipboardSearch) {
  struct Case {
    uint8_t command;
    std::string expect;
    bool keyboard_kept;  // the search (or the new input) still has the keyboard
  };
  const Case cases[] = {
      {kTrayToday, "mode=Shelf1 input=7", false},
      {kTrayClipboard, "mode=Shelf2 input=2", true},  // the search stays
      {kTrayClaudeUsage, "mode=Shelf0 input=7", false},
      {kTraySettings, "mode=Shelf3 input=7", false},
      {kTrayReport, "mode=Shelf1 input=7", false},  // no report yet: Today
      {kTrayReview, "mode=Materials input=5 pending.materials=0 t10=off", true},  // the test request takes it
  };
  // Each command gets a fresh island, since the one before it may have changed the mode and given
  // up the keyboard.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    Searching i;
    ASSERT_TRUE(i.host->keyboard_taken);
    // Values a command may have to clear are set first, so that a zero or a stopped timer
    // afterwards is the command's work and not the starting state.
    i.app.pending_materials = true;
    i.app.materials_scroll = 80;
    i.host->armed[kTransientTimer] = 8000;
    i.app.usage_day = 3;
    test::run_scenario(i, {{"tray command", [&](Island& is) { run_tray_command_on(is.app, c.command, i.shell); },
                            c.expect}});
    EXPECT_EQ(i.host->keyboard_taken, c.keyboard_kept);
    if (!c.keyboard_kept) {
      EXPECT_EQ(i.host->foreground, kOther) << "the keyboard goes back to the program the user was in";
      EXPECT_TRUE(i.app.input_text.text.empty());
    }
    if (c.command == kTrayClipboard) { EXPECT_EQ(i.app.input_text.text, "x") << "what was typed stays"; }
    // The commands that end on a shelf put usage_day back from 3 to 0; Review ends in Materials,
    // and nothing is checked about the day there.
    if (i.app.mode != IslandMode::Materials) { EXPECT_EQ(i.app.usage_day, 0); }
    if (c.command == kTrayReview) { EXPECT_EQ(i.app.materials_scroll, 0); }
  }
}

TEST(TrayCommands, QuickChatTakesTheKeyboardAndTheSameCommandClosesIt) {
  Island i;
  FakeShell shell;
  i.host->foreground = kOther;
  run_tray_command_on(i.app, kTrayQuickChat, shell);
  EXPECT_EQ(i.app.mode, IslandMode::Chat);
  EXPECT_EQ(i.app.input_mode, InputMode::QuickChat);
  EXPECT_TRUE(i.host->keyboard_taken);
  EXPECT_EQ(i.host->foreground, i.host->input_window_handle) << "typed text reaches the island";
  for (char16_t c : std::u16string(u"hi")) on_text_input_char(i.app, c);
  EXPECT_EQ(i.app.input_text.text, "hi");

  // The chat is already open, so the same command closes it. The foreground returning to kOther
  // shows that the program in front at the opening was remembered while the user typed.
  run_tray_command_on(i.app, kTrayQuickChat, shell);
  EXPECT_EQ(i.app.mode, IslandMode::Sliver);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
  EXPECT_FALSE(i.host->keyboard_taken);
  EXPECT_EQ(i.host->foreground, kOther);
}

// Opened from the tray as by Alt+V: its search has the keys, so typing
// filters the list and Escape closes the tab, giving the keyboard back.
TEST(TrayCommands, ClipboardTakesTheKeyboardForItsSearchAndEscapeClosesIt) {
  Island i;
  FakeShell shell;
  i.host->foreground = kOther;
  // An item is set beforehand, so the check below shows that opening the clipboard tab clears it.
  i.app.settings_item = SettingsTarget{};
  run_tray_command_on(i.app, kTrayClipboard, shell);
  EXPECT_EQ(i.app.mode, IslandMode::ShelfClipboard);
  EXPECT_EQ(i.app.input_mode, InputMode::ClipboardSearch);
  EXPECT_FALSE(i.app.settings_item);
  EXPECT_TRUE(i.host->keyboard_taken);
  EXPECT_EQ(i.host->foreground, i.host->input_window_handle) << "typed text reaches the island";
  on_text_input_char(i.app, u'q');
  EXPECT_EQ(i.app.input_text.text, "q");

  // One Escape closes the tab even with "q" typed in the search; the press is not used up on
  // clearing the text.
  EXPECT_TRUE(press_island_key(i.app, vk::kEscape, false, false));
  EXPECT_EQ(i.app.mode, IslandMode::Sliver);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
  EXPECT_FALSE(i.host->keyboard_taken);
  EXPECT_EQ(i.host->foreground, kOther);
}

TEST(TrayCommands, ReportWithAReportOpensItAndForgetsTheNotice) {
  Island i;
  FakeShell shell;
  // A default Report is enough, as its presence decides: without one the same command goes to
  // Today, as the table in the first test has it.
  i.app.report = Report{};
  i.app.pending_report = true;
  i.app.report_scroll = 120;
  i.host->armed[kTransientTimer] = 8000;
  test::run_scenario(i, {{"Report", [&](Island& is) { run_tray_command_on(is.app, kTrayReport, shell); },
                          "mode=Report pending.report=0 t10=off"}});
  EXPECT_EQ(i.app.report_scroll, 0);
}

TEST(TrayCommands, SystemCommandsGoToTheShellAndMoveToTopIsSaved) {
  Island i;
  test::TempDir roaming;
  // APPDATA points at a temporary folder before any command runs, so the settings path and the
  // save at the end of the test land there and not in the user's own settings.
  test::ScopedEnv appdata("APPDATA", path_to_utf8(roaming.path()));
  FakeShell shell;
  // Docked at a corner first, so that Move to top has something to change.
  i.app.dock = Dock::at_corner(2);
  i.app.mode = IslandMode::Home;

  run_tray_command_on(i.app, kTrayStartWithWindows, shell);
  run_tray_command_on(i.app, kTrayOpenSettingsFile, shell);
  run_tray_command_on(i.app, kTrayOpenTodayFolder, shell);
  EXPECT_EQ(shell.toggles, 1);
  ASSERT_EQ(shell.opened.size(), 2u);
  EXPECT_EQ(shell.opened[0], path_to_utf8(roaming.path() / "Velka" / "config.json"));
  EXPECT_EQ(shell.opened[1], today_folder_path(i.app.config.today_dir));
  EXPECT_EQ(i.app.mode, IslandMode::Home) << "none of them changes the island";
  EXPECT_TRUE(shell.told.empty()) << "what opened is not told";

  // What nothing opened is told where the user looks after the menu, with
  // the whole path.
  shell.open_fails = "no program is set to open .json files";
  // The failed opening adds a second entry with the same path, so opened[0] still names the file
  // in the expected sentence.
  run_tray_command_on(i.app, kTrayOpenSettingsFile, shell);
  EXPECT_EQ(shell.told, (std::vector<std::string>{"Couldn't open " + shell.opened[0] +
                                                  " \u2014 no program is set to open .json files."}));
  EXPECT_EQ(i.app.mode, IslandMode::Home);
  shell.open_fails.reset();

  // The fake only counts the monitor move, so the new dock kind and the saved file come from the
  // command itself.
  run_tray_command_on(i.app, kTrayMoveToTop, shell);
  EXPECT_EQ(shell.moved, 1);
  EXPECT_EQ(i.app.dock.kind, Dock::Kind::Top);
  const std::string saved = test::read_file(roaming.path() / "Velka" / "config.json");
  EXPECT_NE(saved.find("\"top\": 0.5"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"dock_monitor\": \"\""), std::string::npos) << saved;

  run_tray_command_on(i.app, kTrayQuit, shell);
  EXPECT_EQ(shell.destroyed, 1);
}

}  // namespace
}  // namespace velka
