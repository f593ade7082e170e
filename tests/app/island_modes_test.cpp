// The island's modes and views, the plain mode changes, the pending items
// and the focus timer, as scenarios over a recording host.
#include <gtest/gtest.h>

#include "app/focus_timer.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::Island;
using test::run_scenario;
using test::Step;

// The mode is written straight into the app, past the functions that change modes, so each case
// checks the mapping alone. Expanded maps to Home here because a fresh island has no session,
// focus timer or media to peek at; the PeekList tests cover its other views.
TEST(IslandView, EachModeHasItsViewAndKind) {
  struct Case {
    IslandMode mode;
    std::string facts;
  };
  const std::vector<Case> cases = {
      {IslandMode::ShelfClaude, "view=Shelf kind=Usage"},
      {IslandMode::ShelfToday, "view=Shelf kind=Today"},
      {IslandMode::ShelfClipboard, "view=Shelf kind=Clipboard"},
      {IslandMode::ShelfSettings, "view=Shelf kind=Settings"},
      {IslandMode::Sliver, "view=Sliver kind=None"},
      {IslandMode::Home, "view=Home kind=Home"},
      {IslandMode::Alert, "view=Alert kind=None"},
      {IslandMode::Ask, "view=Ask kind=None"},
      {IslandMode::Urgent, "view=Urgent kind=None"},
      {IslandMode::Digest, "view=Digest kind=Home"},
      {IslandMode::ChatReady, "view=ChatReady kind=None"},
      {IslandMode::ReportReady, "view=ReportReady kind=None"},
      {IslandMode::Report, "view=Report kind=Home"},
      {IslandMode::Materials, "view=Materials kind=Home"},
      {IslandMode::MaterialsReady, "view=MaterialsReady kind=None"},
      {IslandMode::Mood, "view=Mood kind=Mood"},
      {IslandMode::Expanded, "view=Home kind=Home"},  // nothing to peek at
      {IslandMode::Chat, "view=Chat kind=Chat"},
  };
  for (const auto& c : cases) {
    // A new island per case keeps one mode's state from leaking into the next.
    Island island;
    run_scenario(island, {{test::mode_name(c.mode), [&](Island& i) { i.app.mode = c.mode; }, c.facts}});
  }
  // The tab byte survives a round trip through the mode byte.
  for (uint8_t tab = 0; tab < 4; ++tab) EXPECT_EQ(static_cast<uint8_t>(shelf_mode(tab)), tab);
}

// The settings page of a single item is no mode of its own: it is ShelfSettings plus a target in
// settings_item. Resetting the target while the mode stays the same must bring the tab back.
TEST(IslandView, SettingsItemOnlyWhileATargetIsSet) {
  Island island;
  island.app.mode = IslandMode::ShelfSettings;
  island.app.settings_item = SettingsTarget{SettingsTarget::Kind::Rule, 2};
  auto with = choose_island_view(island.app);
  EXPECT_EQ(with.view.kind, IslandView::Kind::SettingsItem);
  EXPECT_EQ(with.view.target.rule_index, 2u);
  // The item page still counts as the Settings panel; only the view differs between the two, which
  // is why the views are compared as unequal at the end.
  EXPECT_EQ(with.kind.kind, PanelKind::Settings);
  island.app.settings_item.reset();
  auto without = choose_island_view(island.app);
  EXPECT_EQ(without.view.kind, IslandView::Kind::Shelf);
  EXPECT_EQ(without.view.tab, ShelfTab::Settings);
  EXPECT_NE(with.view, without.view);
}

// The expected bytes are the peek items in list order: 0 for sessions, 1 for the focus timer, 2
// for media. Media needs a media session and must be playing or have changed less than 180 s ago,
// so a change 179.9 s back still lists it and one exactly 180 s back does not.
TEST(PeekList, SessionsFocusAndRecentMedia) {
  struct Case {
    std::string what;
    int sessions;
    bool focus;
    bool media_session;
    bool playing;
    std::optional<std::chrono::milliseconds> changed_ago;
    std::vector<uint8_t> peeks;
  };
  const std::vector<Case> cases = {
      {"nothing", 0, false, false, false, {}, {}},
      {"a session", 1, false, false, false, {}, {0}},
      {"all three", 2, true, true, true, {}, {0, 1, 2}},
      {"paused, changed 179.9 s ago", 0, false, true, false, 179'900ms, {2}},
      {"paused, changed 180 s ago", 0, false, true, false, 180'000ms, {}},
      {"paused, never changed", 0, false, true, false, {}, {}},
      {"no media session though changed", 0, false, false, true, 1s, {}},
      {"focus only", 0, true, false, false, {}, {1}},
  };
  for (const auto& c : cases) {
    Island island;
    for (int i = 0; i < c.sessions; ++i) island.app.claude.sessions.push_back(test::live_session("s" + std::to_string(i)));
    if (c.focus) island.app.focus = FocusTimer{"read", island.host->now(), 25min};
    island.app.media.has_session = c.media_session;
    island.app.media.playing = c.playing;
    // The age is taken from the host's clock, which stands still here, so the 180 s limit is hit
    // exactly. Without a value the app keeps its unset change time, the "never changed" case.
    if (c.changed_ago) island.app.media_changed_at = island.host->now() - *c.changed_ago;
    EXPECT_EQ(list_peek_items(island.app), c.peeks) << c.what;
  }
}

// peek_choice is a wish, not a guarantee: it counts only while its item is in the list, otherwise
// the first listed item shows. The steps share one island, so each starts from what the one before
// left behind.
TEST(PeekList, ExpandedFollowsTheChoiceOrTheFirstItem) {
  Island island;
  App& app = island.app;
  app.mode = IslandMode::Expanded;
  app.claude.sessions.push_back(test::live_session("a"));
  app.media.has_session = true;
  // 200 s is past the 180 s limit, so the paused media is not listed and the choice of media below
  // falls back to the session.
  app.media_changed_at = island.host->now() - 200s;  // stopped long ago
  app.peek_choice = kPeekMedia;
  run_scenario(island, {
      {"media gone stale: the session shows", [](Island&) {}, "view=ClaudeExpanded kind=Claude"},
      {"media plays again", [](Island& i) { i.app.media.playing = true; }, "view=MediaExpanded kind=Media"},
      {"a focus timer, chosen", [](Island& i) {
         i.app.focus = FocusTimer{"x", i.host->now(), 1min};
         i.app.peek_choice = kPeekFocus;
       }, "view=FocusExpanded kind=Focus"},
      {"two sessions: the selected one's kind", [](Island& i) {
         // With one session the kind was Claude; with a second one it becomes Session, carrying
         // the index of the selected session.
         i.app.peek_choice = kPeekClaude;
         i.app.claude.sessions.push_back(test::live_session("b"));
         i.app.selected_session = "b";
       }, "view=ClaudeExpanded kind=Session"},
  });
  // Session "b" was pushed second, so its index is 1.
  EXPECT_EQ(choose_island_view(app).kind, (PanelItem{PanelKind::Session, 1}));
  EXPECT_EQ(app.peek_choice, kPeekClaude);
}

// Dismissing depends on what is showing: the sliver has nothing to dismiss, an urgent alert stays
// on screen, and Home collapses, leaving its text input and stopping timer 10 on the way.
TEST(ModeChanges, DismissAndCollapse) {
  Island island;
  run_scenario(island, {
      {"dismiss on the sliver: nothing", [](Island& i) { dismiss_to_sliver(i.app); }, "mode=Sliver"},
      {"an urgent alert on screen", [](Island& i) {
         i.app.urgent_alerts.push_back(test::urgent_alert("u1"));
         show_urgent_item(i.app, "u1");
       }, "mode=Urgent shown.urgent=u1"},
      {"dismiss leaves the alert on screen", [](Island& i) { dismiss_to_sliver(i.app); }, "mode=Urgent"},
      {"Home with a text input", [](Island& i) {
         i.app.mode = IslandMode::Home;
         // The alert has to go first, since a collapse shows a waiting urgent alert before it
         // settles on the sliver.
         i.app.urgent_alerts.clear();
         i.app.input_mode = InputMode::TodayTask;
         // Timer 10 is armed by hand so that "t10=off" in the next step shows the dismissal
         // stopped it, not that it never ran.
         i.host->armed[kTransientTimer] = 5000;
       }, "mode=Home input=1"},
      {"dismiss leaves the input and collapses", [](Island& i) { dismiss_to_sliver(i.app); },
       "mode=Sliver input=7 t10=off"},
  });
  // The host's clock was not moved during the scenario, so the time of the collapse equals the
  // present time.
  EXPECT_EQ(island.app.last_collapse_at, island.host->now());
}

// One island goes through all the commands, so the order of the steps matters. Claude with two
// sessions first expands the list on the sliver and goes large only when asked again. A Session
// index past the end, 9 with two sessions, still expands but leaves nothing selected.
TEST(ModeChanges, PanelCommands) {
  Island island;
  island.app.claude.sessions = {test::live_session("a"), test::live_session("b")};
  run_scenario(island, {
      {"Claude with two sessions: the list first", [](Island& i) { open_panel_command(i.app, PanelKind::Claude, 0); },
       "mode=Sliver expanded=1"},
      {"Claude again: the session large", [](Island& i) { open_panel_command(i.app, PanelKind::Claude, 0); },
       "mode=Expanded view=ClaudeExpanded kind=Session"},
      {"Session 1", [](Island& i) { open_panel_command(i.app, PanelKind::Session, 1); },
       "mode=Expanded selected=b expanded=1"},
      {"Session out of range", [](Island& i) { open_panel_command(i.app, PanelKind::Session, 9); },
       "mode=Expanded selected=-"},
      {"clipboard search typed, then Clipboard keeps it", [](Island& i) {
         // A text input survives only a command for a panel it belongs to: the clipboard search
         // (2) stays on the clipboard tab and is left when Usage opens, which gives 7.
         i.app.input_mode = InputMode::ClipboardSearch;
         open_panel_command(i.app, PanelKind::Clipboard, 0);
       }, "mode=Shelf2 input=2"},
      {"Usage leaves the search", [](Island& i) { open_panel_command(i.app, PanelKind::Usage, 0); },
       "mode=Shelf0 input=7"},
      {"Chat opens quick chat with its input", [](Island& i) {
         // A waiting chat answer and a running timer 10 are set up so the step can show that
         // opening the chat uses up both; otherwise the answer would be announced again after the
         // user has seen it.
         i.app.chat_ready_pending = true;
         i.host->armed[kTransientTimer] = 6000;
         open_panel_command(i.app, PanelKind::Chat, 0);
       }, "mode=Chat input=0 pending.chat=0 t10=off"},
      {"Home leaves the chat input", [](Island& i) { open_panel_command(i.app, PanelKind::Home, 0); },
       "mode=Home input=7"},
      {"Mood while idle takes a request", [](Island& i) { open_panel_command(i.app, PanelKind::Mood, 0); },
       "mode=Mood input=6"},
      {"a material-test request, then Home keeps it", [](Island& i) {
         // Unlike the chat input two steps before, a material-test request is kept when Home
         // opens.
         i.app.input_mode = InputMode::TestRequest;
         open_panel_command(i.app, PanelKind::Home, 0);
       }, "mode=Home input=5"},
  });
  // Usage, tab 0, was the last shelf tab opened. Chat, Home and Mood came after it and must not
  // touch the remembered tab.
  EXPECT_EQ(island.app.last_shelf_tab, 0);
}

TEST(Pending, ReportWhileLockedShowsAfterUnlock) {
  Island island;
  island.app.report = Report{};
  run_scenario(island, {
      {"locked: the report waits", [](Island& i) {
         // The return value tells whether something was shown. While locked the flag has to stay
         // set, or the report would be lost instead of waiting for the unlock.
         i.app.session_locked = true;
         i.app.pending_report = true;
         EXPECT_FALSE(show_pending_when_idle(i.app));
       }, "mode=Sliver pending.report=1 t10=off"},
      {"unlocked", [](Island& i) {
         i.app.session_locked = false;
         EXPECT_TRUE(show_pending_when_idle(i.app));
       }, "mode=ReportReady pending.report=0 t10=8000"},
      {"timer 10 with the pointer on the island", [](Island& i) {
         // A pointer on the island puts the collapse off: timer 10 is armed again for 2 s and the
         // view stays until a firing finds the pointer gone.
         i.app.hovering = true;
         on_transient_timer(i.app);
       }, "mode=ReportReady t10=2000"},
      {"timer 10 after it left", [](Island& i) {
         i.app.hovering = false;
         on_transient_timer(i.app);
       }, "mode=Sliver t10=off"},
  });
}

// Everything is pending at once, and each collapse or firing of timer 10 shows exactly one item,
// so the steps spell out the priority: ask, digest entry, chat answer, report, materials. An
// item's pending mark is cleared as it is shown.
TEST(Pending, OrderOfTheItems) {
  Island island;
  App& app = island.app;
  app.digests = {test::digest_entry("d1", "2026-01-01T08:00:00Z", "important")};
  // The island starts open on Home so that the first step has something to collapse.
  app.mode = IslandMode::Home;
  app.pending_ask = "q1";
  app.pending_digest = "d1";
  app.chat_ready_pending = true;
  app.pending_report = true;
  app.pending_materials = true;
  run_scenario(island, {
      {"collapse: the ask, with its sound", [](Island& i) { collapse_island(i.app); },
       "mode=Ask shown.ask=q1 pending.ask=- sounds=Notification.Default"},
      {"next: the important entry for 8 s", [](Island& i) { collapse_island(i.app); },
       "mode=Alert entry=0 pending.digest=- t10=8000 sounds=-"},
      {"next: the chat answer", [](Island& i) { on_transient_timer(i.app); }, "mode=ChatReady t10=6000 pending.chat=0"},
      {"next: the report", [](Island& i) { on_transient_timer(i.app); }, "mode=ReportReady t10=8000"},
      {"next: the materials", [](Island& i) { on_transient_timer(i.app); },
       "mode=MaterialsReady t10=8000 pending.materials=0"},
      {"then nothing", [](Island& i) { on_transient_timer(i.app); }, "mode=Sliver t10=off"},
      {"an urgent alert goes before everything", [](Island& i) {
         i.app.pending_report = true;
         // Of two urgent alerts the later one, u2, is shown. The report keeps its pending flag
         // because only one item is taken per collapse.
         i.app.urgent_alerts = {test::urgent_alert("u1"), test::urgent_alert("u2")};
         i.app.mode = IslandMode::Home;
         collapse_island(i.app);
       }, "mode=Urgent shown.urgent=u2 pending.report=1"},
  });
}

TEST(Pending, EntryThatLeftTheListDoesNotBlockTheRest) {
  Island island;
  // No digest entry has this id. The stale id must be dropped and the search go on within the same
  // collapse, or the report behind it would never appear.
  island.app.pending_digest = "gone";
  island.app.pending_report = true;
  run_scenario(island, {{"collapse", [](Island& i) { collapse_island(i.app); },
                         "mode=ReportReady pending.digest=- pending.report=0"}});
}

TEST(Notices, TurnNoticeExpiresAndIsDroppedOverChat) {
  Island island;
  // The steps capture this notice by reference, so it has to outlive the scenario. Its 3 s is the
  // length of the turn, not the time on screen; a 1 s turn gets the same 3500 ms further down.
  TurnNotice notice{"api", 3s, 0.5};
  run_scenario(island, {
      {"shown", [&](Island& i) { show_bridge_notice(i.app, notice); }, "mode=Sliver notice=api t4=3500"},
      {"timer 4", [](Island& i) { on_notice_timer(i.app); }, "notice=- t4=off"},
      {"over quick chat it is dropped", [&](Island& i) {
         i.app.mode = IslandMode::Chat;
         show_bridge_notice(i.app, TurnNotice{"web", 1s, {}});
       }, "notice=- t4=off"},
  });
  // The name is still "api": a notice dropped over the chat is not recorded as the last one, and
  // timer 4 clears only the notice on screen.
  EXPECT_EQ(island.app.last_notice->name, "api");
}

// The second argument picks the dot (1 ask, 2 session, 3 done, 5 digest) and the third the item
// behind it, here used for the session index.
TEST(Notices, StatusDotClicks) {
  Island island;
  App& app = island.app;
  app.claude.sessions = {test::live_session("a"), test::live_session("b")};
  app.digests = {test::digest_entry("d1", "1", "important"), test::digest_entry("d2", "2", "other")};
  // The unseen entry is the first of two, so entry 0 shows that the unseen id was followed and
  // entry 1 on the next click shows the fallback to the last entry.
  app.unseen_digest = "d1";
  run_scenario(island, {
      {"a session dot", [](Island& i) { open_status_dot(i.app, 2, 1); }, "mode=Expanded selected=b expanded=1"},
      {"Done with a turn notice: the usage shelf", [](Island& i) {
         i.app.shown_notice = TurnNotice{"a", 2s, {}};
         open_status_dot(i.app, 3, 0);
       }, "mode=Shelf0 selected=- expanded=0"},
      {"Done after a focus session: Home", [](Island& i) {
         // The same dot leads elsewhere once the turn notice is gone: with only the ended focus
         // session left it opens Home instead of the usage shelf.
         i.app.shown_notice.reset();
         i.app.focus_just_ended = true;
         open_status_dot(i.app, 3, 0);
       }, "mode=Home"},
      {"the digest dot opens the unseen entry", [](Island& i) { open_status_dot(i.app, 5, 0); },
       "mode=Digest entry=0 unseen=-"},
      {"without an unseen entry: the last", [](Island& i) { open_status_dot(i.app, 5, 0); }, "entry=1"},
      {"the ask dot with no asks does nothing", [](Island& i) { open_status_dot(i.app, 1, 0); }, "mode=Digest"},
      {"the ask dot shows the last ask without a sound", [](Island& i) {
         i.app.asks = {test::agent_ask("q1"), test::agent_ask("q2")};
         open_status_dot(i.app, 1, 0);
       }, "mode=Ask shown.ask=q2 sounds=-"},
  });
}

TEST(Notices, DigestViewIndexIsClamped) {
  Island island;
  run_scenario(island, {
      {"no entries: index 0", [](Island& i) { open_digest_view(i.app, 5); }, "mode=Digest entry=0"},
      {"past the end: the last", [](Island& i) {
         // With two entries an index of 7 becomes 1; with none, the step before, it becomes 0 and
         // the view opens all the same.
         i.app.digests = {test::digest_entry("a", "1", "x"), test::digest_entry("b", "2", "x")};
         open_digest_view(i.app, 7);
       }, "entry=1"},
  });
}

TEST(Notices, ReportAndMaterialsViewsFoldTheirSections) {
  Island island;
  App& app = island.app;
  // Materials closes only its own section and leaves "dueToday" open, while the report view
  // further down closes them all.
  app.open_sections = {"dueToday", "materials"};
  open_materials_view(app);
  EXPECT_EQ(app.open_sections, std::vector<std::string>{"dueToday"});
  EXPECT_EQ(app.input_mode, InputMode::TestRequest);
  // Input and sections are set back by hand, so the report checks do not lean on what the
  // materials view left.
  app.input_mode = InputMode::Off;
  app.open_sections = {"dueToday", "materials"};
  open_report_view(app);  // no report: nothing
  EXPECT_EQ(app.mode, IslandMode::Materials);
  app.report = Report{};
  open_report_view(app);
  EXPECT_EQ(app.mode, IslandMode::Report);
  EXPECT_TRUE(app.open_sections.empty());
}

// Timer 7 carries the session and timer 4 the notice of its end. Starting from Home with a text
// input shows that a start also collapses the island and leaves the input.
TEST(FocusTimer, StartMoreTimeAndEnd) {
  Island island;
  island.app.mode = IslandMode::Home;
  island.app.input_mode = InputMode::TodayTask;
  run_scenario(island, {
      {"0 minutes run one minute", [](Island& i) { start_focus_timer(i.app, "essay", 0); },
       "mode=Sliver focus=essay t7=60000 input=7"},
      {"30 s left, +5 min", [](Island& i) {
         // 30 s of the one minute are left, and five more minutes make 330 s, hence 330000 ms on
         // timer 7.
         i.host->advance(30s);
         add_five_focus_minutes(i.app);
       }, "t7=330000"},
      {"the deadline early (150 ms left) waits at least 200 ms", [](Island& i) {
         // Timer 7 may fire before the deadline. With 150 ms left the session must not end; the
         // timer is armed again, for no less than 200 ms.
         i.host->advance(330s - 150ms);
         on_focus_timer(i.app);
       }, "focus=essay t7=200 sounds=-"},
      {"the deadline", [](Island& i) {
         // 200 ms later the clock is 50 ms past the deadline, so this firing ends the session,
         // plays the sound and arms timer 4 for 6 s.
         i.host->advance(200ms);
         on_focus_timer(i.app);
       }, "focus=- ended=1 t7=off t4=6000 sounds=Notification.Default"},
      {"timer 4 clears the end", [](Island& i) { on_notice_timer(i.app); }, "ended=0 t4=off"},
      {"+5 min without a session does nothing", [](Island& i) { add_five_focus_minutes(i.app); }, "focus=- t7=off"},
      {"a second start replaces the first", [](Island& i) {
         // Session "a" still has 9 minutes to run when "b" starts. They are dropped, not added: 20
         // minutes give 1200000 ms.
         start_focus_timer(i.app, "a", 10);
         i.host->advance(60s);
         start_focus_timer(i.app, "b", 20);
       }, "focus=b t7=1200000"},
      {"stop: no sound, no end flag", [](Island& i) { stop_focus_timer(i.app); }, "focus=- ended=0 t7=off sounds=-"},
  });
}

// The turn notice and the end of a focus session share timer 4. The later arming replaces the
// earlier, so the notice due to go at 3.5 s stays until the 6 s counted from the focus end are
// over, and one firing clears both.
TEST(FocusTimer, NoticeThenFocusEndRearmsTimer4) {
  Island island;
  island.app.focus = FocusTimer{"x", island.host->now(), 2s};
  run_scenario(island, {
      {"notice at 0", [](Island& i) { show_bridge_notice(i.app, TurnNotice{"n", 1s, {}}); }, "t4=3500"},
      {"focus ends at 2 s", [](Island& i) {
         i.host->advance(2s);
         on_focus_timer(i.app);
       }, "t4=6000 notice=n ended=1"},
      {"timer 4 clears both", [](Island& i) { on_notice_timer(i.app); }, "notice=- ended=0"},
  });
}

}  // namespace
}  // namespace velka
