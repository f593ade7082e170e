// What the panel actions do to the App: addresses reach the shell only when
// they are web addresses, the warnings-off list keeps its newest 50, and the
// small state changes of the panels.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/digest_events.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "app/panel_actions.h"
#include "digest/dismissals.h"
#include "support/island_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

using K = PanelAction::Kind;

// Records what would have been opened instead of opening it, in press order. The function from
// shell() holds a pointer to this object, so the Opened must outlive every ActionShell made from
// it, copies included.
struct Opened {
  std::vector<std::string> targets;
  ActionShell shell() {
    return ActionShell{[this](const std::string& t) {
                         targets.push_back(t);
                         // A default OpenFailure counts as opened: UrgentButtonsAndFileRows relies
                         // on it, since an alert whose link failed to open would stay undismissed.
                         return OpenFailure{};
                       },
                       {}};
  }
};

TEST(PanelActions, OnlyWebAddressesReachTheShell) {
  struct Case {
    std::string address;
    bool opened;
  };
  // The scheme is matched without regard to case, but nothing is trimmed or repaired: a leading
  // space or a single slash after the colon is enough to refuse an address.
  const Case cases[] = {
      {"https://example.org/a?b=c", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"Http://example.org", true},
      {"mailto:someone@example.org", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"javascript:alert(1)", false},
      {"ms-settings:", false},
      {"C:\\Windows\\notepad.exe", false},
      {" https://example.org", false},
      {"https:/example.org", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // A fresh island and recorder for each case, so the counts below are totals: 1 after the link
    // press, 3 once the planner and the asks panel have opened too, and 0 throughout for a refused
    // address.
    test::Island island;
    Opened opened;
    run_panel_action(island.app, PanelAction::with_text(K::OpenLink, c.address), opened.shell());
    EXPECT_EQ(opened.targets.size(), c.opened ? 1u : 0u) << c.address;
    EXPECT_EQ(is_web_address(c.address), c.opened) << c.address;

    // The planner address is a setting, and the asks panel's comes from the service: the same rule.
    island.app.config.planner_url = c.address;
    run_panel_action(island.app, PanelAction::of(K::OpenPlanner), opened.shell());
    // An empty asks_panel_url would send the press to the fallback built from digest_url, which
    // the next test covers. "x" keeps this case on the address itself and is no web address
    // either, so the expected count stays 0.
    island.app.asks_panel_url = c.address.empty() ? "x" : c.address;
    run_panel_action(island.app, PanelAction::of(K::OpenAsksPanel), opened.shell());
    EXPECT_EQ(opened.targets.size(), c.opened ? 3u : 0u) << c.address;
    // Holds for refused addresses as well as opened ones: a press that reaches nothing must not
    // leave the island in another mode.
    EXPECT_EQ(island.app.mode, IslandMode::Sliver);
  }
}

TEST(PanelActions, AsksPanelFallsBackToTheDigestRoot) {
  test::Island island;
  Opened opened;
  island.app.config.digest_url = "https://digest.example.net/api/v2/feed";
  run_panel_action(island.app, PanelAction::of(K::OpenAsksPanel), opened.shell());
  // The fallback goes through the web address rule too, so this second press adds no target and
  // the list below still holds the one from the first.
  island.app.config.digest_url = "file:///etc/api/x";
  run_panel_action(island.app, PanelAction::of(K::OpenAsksPanel), opened.shell());
  EXPECT_EQ(opened.targets, (std::vector<std::string>{"https://digest.example.net/"}));
  run_panel_action(island.app, PanelAction::of(K::OpenTeams), opened.shell());
  // The Teams button passes a fixed "msteams:", which is not a web address; the rule for links
  // does not apply to it.
  EXPECT_EQ(opened.targets.back(), "msteams:");
}

// A press that hands a file or link to the shell and nothing opens it: the
// view it was pressed in stays and says so with the whole path; the next
// press clears it. Opened, the view goes on as before.
TEST(PanelActions, WhatNothingOpenedIsSaidInTheViewPressedIn) {
  const std::string note = "C:\\Users\\ana\\Documents\\Halvoran\\Today\\2026-12-25.md";
  struct Case {
    const char* press;
    // Puts the app in the state the button is pressed in. The first case reads `note` by
    // reference, which is fine because the cases run inside this test body.
    std::function<void(App&)> setup;
    PanelAction action;
    std::string why;
    std::string sentence;
    IslandMode stays;
  };
  const Case cases[] = {
      {"Daily note in the Today tab",
       [&](App& app) {
         app.today.emplace();
         app.today->path = note;
         app.mode = IslandMode::ShelfToday;
       },
       PanelAction::of(K::OpenTodayNote), "no program is set to open .md files",
       "Couldn't open " + note + " \u2014 no program is set to open .md files.", IslandMode::ShelfToday},
      {"Open Teams in an alert",
       [](App& app) {
         // The alert view shows digests[shown_digest_index], so the entry has to exist before the
         // index and the mode point at it.
         app.digests = {test::digest_entry("d", "2026-06-01T10:00:00Z", "important")};
         app.shown_digest_index = 0;
         app.mode = IslandMode::Alert;
       },
       PanelAction::of(K::OpenTeams), "no program is set to open Teams links",
       "Couldn't open Teams \u2014 no program is set to open Teams links.", IslandMode::Alert},
      {"a link in a chat answer", [](App& app) { app.mode = IslandMode::Chat; },
       PanelAction::with_text(K::OpenLink, "https://example.org/a"), "it isn't there",
       "Couldn't open https://example.org/a \u2014 it isn't there.", IslandMode::Chat},
  };
  for (const Case& c : cases) {
    test::Island island;
    App& app = island.app;
    c.setup(app);
    // Taken before the press, because the failure has to name the view that was showing when the
    // button was pressed, not one chosen afterwards.
    const IslandView view = choose_island_view(app).view;
    // No ActionShell is passed in this test, so the open goes through the fixture's host, and this
    // text comes back as the reason that ends the sentence.
    island.host->open_fails = c.why;
    run_panel_action(app, c.action);
    ASSERT_TRUE(app.open_failure) << c.press;
    EXPECT_EQ(app.open_failure->sentence, c.sentence) << c.press;
    EXPECT_EQ(app.open_failure->view, view) << c.press;
    EXPECT_EQ(app.mode, c.stays) << c.press;
    // ClearSubagent has nothing to do with opening files, which shows that the message is cleared
    // by the press itself and not by a later successful open.
    run_panel_action(app, PanelAction::of(K::ClearSubagent));
    EXPECT_FALSE(app.open_failure) << c.press << ": the next press clears it";
  }

  // An urgent alert whose link nothing opened is kept, not dismissed; a
  // link to the Teams program is said by its name, a web link whole.
  const std::string web = "https://teams.microsoft.com/l/message/19:ab@thread.tacv2/1718000000000";
  // Each pair is the alert's link and the name expected in the sentence.
  const std::pair<std::string, std::string> links[] = {
      {"", "Teams"},
      {"msteams:/l/message/19:ab@thread.tacv2/1718000000000", "Teams"},
      {"MSTEAMS:/l/chat/0/0", "Teams"},  // taken as no link, so Teams itself
      {web, web},
  };
  for (const auto& [link, named] : links) {
    test::Island island;
    island.app.urgent_alerts = {test::urgent_alert("u")};
    island.app.urgent_alerts[0].teams_url = link;
    show_urgent_item(island.app, "u");
    island.host->open_fails = "Windows couldn't open it (error 8)";
    run_panel_action(island.app, PanelAction::with_text(K::OpenUrgentLink, "u"));
    ASSERT_TRUE(island.app.open_failure) << link;
    EXPECT_EQ(island.app.open_failure->sentence,
              "Couldn't open " + named + " \u2014 Windows couldn't open it (error 8).")
        << link;
    // The urgent view and the empty dismissal list go together: had the failed press dismissed the
    // alert, its message would be gone without the user having read it.
    EXPECT_EQ(island.app.mode, IslandMode::Urgent) << link;
    EXPECT_TRUE(island.app.urgent_dismissed.empty()) << link;
  }

  // Opened: Teams takes over and the island steps aside, with nothing said.
  test::Island opens;
  // open_fails is left unset here, so the host reports success and the same button that stayed in
  // Alert above now leaves for Sliver.
  opens.app.mode = IslandMode::Alert;
  run_panel_action(opens.app, PanelAction::of(K::OpenTeams));
  EXPECT_FALSE(opens.app.open_failure);
  EXPECT_EQ(opens.app.mode, IslandMode::Sliver);
}

TEST(PanelActions, HideWarningKeepsTheNewest50AndWritesThem) {
  test::Island island;
  test::TempDir dir;
  // Set before the first press, since each HideWarning writes its file under LOCALAPPDATA.
  // Declared after `dir`, so it is destroyed before the directory is.
  test::ScopedEnv local("LOCALAPPDATA", dir.path().string());
  // 51 presses for 50 places: w0 falls out and w1 to w50 remain.
  for (int i = 0; i < 51; ++i) run_panel_action(island.app, PanelAction::with_text(K::HideWarning, "w" + std::to_string(i)));
  // The repeated w50 is appended like a new entry and pushes out w1, so the list now runs from w2
  // to w50, with w50 in it twice.
  run_panel_action(island.app, PanelAction::with_text(K::HideWarning, "w50"));  // no duplicate check
  ASSERT_EQ(island.app.warnings_off.size(), 50u);
  EXPECT_EQ(island.app.warnings_off.front(), "w2");
  EXPECT_EQ(island.app.warnings_off.back(), "w50");
  const std::string written = test::read_file(dir.path() / "Velka" / "warnings-off.json");
  EXPECT_EQ(written, warnings_off_json(island.app.warnings_off));
  // The file lists the oldest entry first, without spaces; these 11 characters are the bracket,
  // two quoted names and their two commas.
  EXPECT_EQ(written.substr(0, 11), "[\"w2\",\"w3\",");
}

TEST(PanelActions, SmallStateChanges) {
  test::Island island;
  App& app = island.app;
  run_panel_action(app, PanelAction::at(K::SelectUsageDay, 20260601));
  EXPECT_EQ(app.usage_day, 20260601u);
  // Choosing the day already chosen takes the choice back, and 0 stands for no day. Days are
  // numbers written year, month, day.
  run_panel_action(app, PanelAction::at(K::SelectUsageDay, 20260601));
  EXPECT_EQ(app.usage_day, 0u);

  run_panel_action(app, PanelAction::with_text(K::ToggleFold, "materials"));
  EXPECT_EQ(app.open_sections, (std::vector<std::string>{"materials"}));
  run_panel_action(app, PanelAction::with_text(K::ToggleFold, "materials"));
  EXPECT_TRUE(app.open_sections.empty());

  run_panel_action(app, PanelAction::with_text(K::SelectSubagent, "agent-7"));
  EXPECT_EQ(app.selected_subagent, "agent-7");
  run_panel_action(app, PanelAction::of(K::ClearSubagent));
  EXPECT_FALSE(app.selected_subagent);

  // Starts with other text fully selected, so the checks show that the press replaces the text,
  // puts the caret after the 7 characters of "/model " and drops the selection. With select_all
  // left on, the next key typed would overwrite the command.
  app.input_text = {"hello", 5, true};
  run_panel_action(app, PanelAction::of(K::PickModel));
  EXPECT_EQ(app.input_mode, InputMode::QuickChat);
  EXPECT_EQ(app.input_text.text, "/model ");
  EXPECT_EQ(app.input_text.caret, 7u);
  EXPECT_FALSE(app.input_text.select_all);

  run_panel_action(app, PanelAction::bytes(K::SetEnergy, 1, 4));
  EXPECT_TRUE(app.mood_energy_set);
  EXPECT_EQ(app.mood_energy, 4);
  run_panel_action(app, PanelAction::at(K::SetSongCount, 25));
  EXPECT_EQ(app.mood_songs, 25u);

  run_panel_action(app, PanelAction::rule_row(2, 1));
  // The first number of rule_row, 2, becomes the target's index. One optional holds the open item,
  // so each press below replaces the previous target and closing empties it.
  EXPECT_EQ(app.settings_item, (SettingsTarget{SettingsTarget::Kind::Rule, 2}));
  run_panel_action(app, PanelAction::bytes(K::OtherwiseRow, 0));
  EXPECT_EQ(app.settings_item->kind, SettingsTarget::Kind::Otherwise);
  run_panel_action(app, PanelAction::of(K::OpenTuning));
  EXPECT_EQ(app.settings_item->kind, SettingsTarget::Kind::Tuning);
  run_panel_action(app, PanelAction::of(K::CloseSettingsItem));
  EXPECT_FALSE(app.settings_item);
}

TEST(PanelActions, StaleIndexesAndAbsentDataChangeNothing) {
  test::Island island;
  App& app = island.app;
  app.clipboard.items = {{ClipKind::Text, "a", 1, false, {}}};
  // An index can outlive the list it was taken from. With one item, 5 is out of range and must
  // neither pin anything nor read past the end; 0 then shows that the same press works.
  run_panel_action(app, PanelAction::at(K::TogglePin, 5));
  EXPECT_FALSE(app.clipboard.items[0].pinned);
  run_panel_action(app, PanelAction::at(K::TogglePin, 0));
  EXPECT_TRUE(app.clipboard.items[0].pinned);

  run_panel_action(app, PanelAction::at(K::FocusOnPlanBlock, 0));  // no plan
  EXPECT_FALSE(app.focus);
  PlanBlock block;
  block.title = "Reading";
  // Zero minutes would make a session that is over as it starts.
  block.minutes = 0;
  app.plan = std::vector<PlanBlock>{block};
  // The plan now exists but has one block, so this checks the index separately from the missing
  // plan above.
  run_panel_action(app, PanelAction::at(K::FocusOnPlanBlock, 3));
  EXPECT_FALSE(app.focus);
  run_panel_action(app, PanelAction::at(K::FocusOnPlanBlock, 0));
  ASSERT_TRUE(app.focus);
  EXPECT_EQ(app.focus->label, "Reading");
  EXPECT_EQ(app.focus->length, std::chrono::minutes(1));  // at least a minute

  const auto before = app.focus->length;
  run_panel_action(app, PanelAction::of(K::ExtendFocus));
  // Extending adds five minutes to the length, here from 60 to 360 seconds.
  EXPECT_EQ(app.focus->length, before + std::chrono::seconds(300));
  run_panel_action(app, PanelAction::of(K::StopFocus));
  EXPECT_FALSE(app.focus);
  EXPECT_FALSE(island.host->armed.count(kFocusTimer));
  run_panel_action(app, PanelAction::of(K::ExtendFocus));  // no session: only a refresh
  EXPECT_FALSE(app.focus);

  app.pending_block_key = "block-1";
  // Armed by hand to stand for the wait after a block is marked done. Undo must drop both the key
  // and the timer, or the timer would still fire for a block no longer pending.
  island.host->armed[kPlanGraceTimer] = 4000;
  run_panel_action(app, PanelAction::of(K::UndoBlockDone));
  EXPECT_FALSE(app.pending_block_key);
  EXPECT_FALSE(island.host->armed.count(kPlanGraceTimer));

  const IslandMode mode = app.mode;
  // None of the three has anything to act on: no watch is open and no setting is being dragged.
  run_panel_action(app, PanelAction::of(K::ShrinkWatch));
  run_panel_action(app, PanelAction::of(K::CloseWatch));
  run_panel_action(app, PanelAction::bytes(K::DragSetting, 3));
  EXPECT_EQ(app.mode, mode);
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST(PanelActions, UrgentButtonsAndFileRows) {
  test::Island island;
  test::TempDir dir;
  test::ScopedEnv roaming("APPDATA", dir.path().string());
  App& app = island.app;
  Opened opened;
  std::vector<std::pair<std::string, digest::FileKey>> fetched;
  ActionShell shell = opened.shell();
  // Set on this copy of the shell after shell() has filled in the opener. Keeping the address and
  // the key together lets the test check both against one press.
  shell.fetch = [&](const std::string& url, const digest::FileKey& key) { fetched.emplace_back(url, key); };
  for (auto [id, link] : {std::pair<std::string, std::string>{"u1", "https://teams.microsoft.com/l/message/1"},
                          {"u2", "file:///C:/Windows/calc.exe"}, {"u3", ""}}) {
    Alert a;
    a.id = id;
    a.teams_url = link;
    app.urgent_alerts.push_back(a);
  }
  app.mode = IslandMode::Urgent;
  app.shown_urgent = "u1";
  run_panel_action(app, PanelAction::with_text(K::OpenUrgentLink, "u1"), shell);
  // A link that is not a Teams link is swapped for plain "msteams:", so the press still opens
  // Teams and the file address never reaches the shell.
  run_panel_action(app, PanelAction::with_text(K::OpenUrgentLink, "u2"), shell);  // not a Teams link
  EXPECT_EQ(opened.targets, (std::vector<std::string>{"https://teams.microsoft.com/l/message/1", "msteams:"}));
  run_panel_action(app, PanelAction::with_text(K::DismissUrgent, "u3"), shell);
  // Opening an alert's link dismisses it just as the dismiss button does: u1 and u2 by opening, u3
  // by the button.
  EXPECT_EQ(app.urgent_dismissed.size(), 3u);
  EXPECT_EQ(test::read_file(dir.path() / "Velka" / "urgent-dismissed.json"),
            digest::urgent_dismissals_json(app.urgent_dismissed));
  EXPECT_NE(app.mode, IslandMode::Urgent);  // nothing left to show

  app.config.digest_url = "https://digest.example.net/api/feed";
  const digest::FileKey key{"10B Physics", "Files", {"Unit 4"}, "Waves.pdf"};
  run_panel_action(app, PanelAction::fetch(key), shell);
  ASSERT_EQ(fetched.size(), 1u);
  // The fetch gets the configured digest address whole, not cut to its root as for the asks panel.
  EXPECT_EQ(fetched[0].first, app.config.digest_url);
  EXPECT_EQ(fetched[0].second, key);
  // Made with of(), the action carries no key, so the count stays at 1.
  run_panel_action(app, PanelAction::of(K::FetchFile), shell);  // no file: nothing
  EXPECT_EQ(fetched.size(), 1u);
}

}  // namespace
}  // namespace velka
