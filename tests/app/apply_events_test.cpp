// Worker events applied to the App: what each kind keeps, what it announces
// and when, as scenarios of events and expected App facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/app_cell.h"
#include "app/apply_events.h"
#include "app/digest_events.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "app/status_dots.h"
#include "support/island_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::Island;
using test::run_scenario;
using test::Step;

// A step that applies one event.
std::function<void(Island&)> event(std::function<UiEvent()> make) {
  // The event is made when the step runs, not when the scenario list is built, so each run hands
  // over a new one.
  return [make](Island& i) { apply_ui_event(i.app, make()); };
}

// A feed is the whole list of open asks: an id left out of it counts as gone. Without a url the
// address already held stays.
UiEvent asks_of(std::vector<std::string> ids, std::string url = "") {
  Feed feed;
  for (auto& id : ids) feed.asks.push_back(test::agent_ask(id));
  feed.panel_url = std::move(url);
  return UiEvent::Asks{std::move(feed)};
}

// Unlike asks, alerts add to those already held, and an alert leaves early only when its id is in
// withdrawn.
UiEvent urgent_of(std::vector<Alert> alerts, std::vector<std::string> withdrawn = {}) {
  return UiEvent::Urgent{UrgentFeed{std::move(alerts), std::move(withdrawn)}};
}

// The turn is matched against app.chat_turn, which the tests on a new island meet with turn 0.
UiEvent chat_of(uint8_t kind, uint64_t turn, std::string text = "") {
  return UiEvent::Chat{ChatEvent{kind, turn, std::move(text)}};
}

// Entries are merged by id into the digests already held. With fresh false they are stored without
// being announced.
UiEvent feed_of(std::vector<Digest> entries, bool fresh = true) {
  return UiEvent::DigestFeed{std::move(entries), fresh};
}

// The steps share one island, so each starts from the state the last one left and their order
// matters. Sounds are counted per step: the second step expects none although the first one played
// a sound.
TEST(AskEvents, AnnouncedWithTheSoundOrKeptPending) {
  Island island;
  run_scenario(island, {
      {"a new ask on an idle island", event([] { return asks_of({"q1"}); }),
       "mode=Ask shown.ask=q1 sounds=Notification.Default"},
      {"the same feed again: nothing new", event([] { return asks_of({"q1"}); }), "mode=Ask sounds=-"},
      {"while an urgent alert shows, a new ask waits", [](Island& i) {
         // The alert is put in place by hand, so the step tests only the ask. q1 is already known
         // and q2 is new, so q2 is the one that waits.
         i.app.urgent_alerts = {test::urgent_alert("u")};
         show_urgent_item(i.app, "u");
         apply_ui_event(i.app, asks_of({"q1", "q2"}));
       }, "mode=Urgent pending.ask=q2 sounds=-"},
      {"the pending ask leaves the feed", event([] { return asks_of({"q1"}); }), "pending.ask=-"},
      {"back on the ask view", [](Island& i) {
         // With the alert gone, q3 is listed and shown by hand. The next feed holds only q1, so
         // the ask on screen vanishes and q1 takes its place, without a sound because it is known
         // already.
         i.app.urgent_alerts.clear();
         i.app.asks.push_back(test::agent_ask("q3"));
         show_ask(i.app, "q3", false);
       }, "mode=Ask shown.ask=q3"},
      {"the ask on screen disappears: the last remaining, silently", event([] { return asks_of({"q1"}); }),
       "mode=Ask shown.ask=q1 sounds=-"},
      {"no asks remain: collapse", event([] { return asks_of({}); }), "mode=Sliver"},
      {"an ask that comes back is new again", event([] { return asks_of({"q1"}); }),
       "mode=Ask shown.ask=q1 sounds=Notification.Default"},
  });
}

TEST(AskEvents, PanelAddressMustBeAWebAddress) {
  Island island;
  struct Case {
    std::string url;
    std::string kept;
  };
  // The cases run in order on one island, and a refused address leaves the last accepted one in
  // place. The order therefore matters: after the HTTP address is taken, the last case must keep
  // that one and not the first. The same case shows that the scheme may be in capitals and that
  // the address is stored as written.
  const std::vector<Case> cases = {
      {"https://school.example/asks", "https://school.example/asks"},
      {"", "https://school.example/asks"},  // empty keeps the old one
      {"file:///C:/Windows/System32/calc.exe", "https://school.example/asks"},
      {"javascript:alert(1)", "https://school.example/asks"},
      {"C:\\Windows\\notepad.exe", "https://school.example/asks"},
      {"https://", "https://school.example/asks"},
      {"https://a.example/x y", "https://school.example/asks"},
      {"https://a.example/\n", "https://school.example/asks"},
      {"HTTP://Other.example:8080/p?q=1", "HTTP://Other.example:8080/p?q=1"},
      {"ms-settings:privacy", "HTTP://Other.example:8080/p?q=1"},
  };
  for (const auto& c : cases) {
    apply_ui_event(island.app, asks_of({}, c.url));
    EXPECT_EQ(island.app.asks_panel_url, c.kept) << c.url;
  }
}

TEST(UrgentEvents, OverEverythingButTyping) {
  Island island;
  // Home is an open view, where an ask or a digest would wait; an urgent alert takes its place at
  // once.
  island.app.mode = IslandMode::Home;
  run_scenario(island, {
      {"a new alert over Home", event([] { return urgent_of({test::urgent_alert("u1", "2099-01-01T00:00:00Z")}); }),
       "mode=Urgent shown.urgent=u1 sounds=Notification.Reminder"},
      {"its second copy is dropped, the first kept", [](Island& i) {
         // The copy has the same id but another headline and no expiry argument. One alert with
         // the 2099 expiry proves that the first copy stayed and was not overwritten.
         Alert changed = test::urgent_alert("u1");
         changed.headline = "second";
         apply_ui_event(i.app, urgent_of({changed}));
         EXPECT_EQ(i.app.urgent_alerts.size(), 1u);
         EXPECT_EQ(i.app.urgent_alerts[0].expires_at, "2099-01-01T00:00:00Z");
       }, "mode=Urgent sounds=-"},
      {"withdrawn while on screen: the view leaves at once", event([] { return urgent_of({}, {"u1"}); }),
       "mode=Sliver shown.urgent=u1"},
      {"typing in quick chat: the sound, no view", [](Island& i) {
         // Typing means the Chat mode together with the QuickChat input. The alert is heard at
         // once, but its view is held back so that it does not interrupt the text being written.
         i.app.mode = IslandMode::Chat;
         i.app.input_mode = InputMode::QuickChat;
         apply_ui_event(i.app, urgent_of({test::urgent_alert("u2")}));
       }, "mode=Chat sounds=Notification.Reminder"},
      {"idle again: it shows", [](Island& i) {
         // Typing ends first, and then the collapse brings up the alert that waited. No further
         // event is needed for it.
         i.app.input_mode = InputMode::Off;
         collapse_island(i.app);
       }, "mode=Urgent shown.urgent=u2"},
      {"dismissed and sent again: kept, not announced", [](Island& i) {
         // Dismissals are kept by alert id. The alert still joins the list, which makes two with
         // u2, but neither the view nor the sound follows.
         i.app.urgent_dismissed["u3"] = "2099-01-01T00:00:00Z";
         apply_ui_event(i.app, urgent_of({test::urgent_alert("u3")}));
         EXPECT_EQ(i.app.urgent_alerts.size(), 2u);
       }, "shown.urgent=u2 sounds=-"},
      {"already expired: neither kept nor announced", [](Island& i) {
         // The count stays at two, u2 and u3, because an alert whose expiry has passed is dropped
         // before it is stored.
         apply_ui_event(i.app, urgent_of({test::urgent_alert("u4", "2020-01-01T00:00:00Z")}));
         EXPECT_EQ(i.app.urgent_alerts.size(), 2u);
       }, "shown.urgent=u2 sounds=-"},
      {"the reminder sound fails: the default one", [](Island& i) {
         // The recorder notes each sound that is tried, even a failing one, so the expected text
         // shows both names in the order of the attempts.
         i.host->sound_works = false;
         apply_ui_event(i.app, urgent_of({test::urgent_alert("u5")}));
       }, "shown.urgent=u5 sounds=Notification.Reminder,Notification.Default"},
  });
}

// Withdrawals in an event must take effect before its new alerts are announced. Otherwise u1 would
// sound and show for a moment; here shown.urgent stays empty, while an alert withdrawn later
// leaves its id there.
TEST(UrgentEvents, AlertWithdrawnInItsOwnEventIsNotAnnounced) {
  Island island;
  run_scenario(island, {{"arrives and is withdrawn at once",
                         event([] { return urgent_of({test::urgent_alert("u1")}, {"u1"}); }),
                         "mode=Sliver shown.urgent=- sounds=-"}});
}

TEST(ChatEvents, ReadyWhileElsewhereAndStaleTurns) {
  Island island;
  App& app = island.app;
  // Sets up an answer in progress: turn 2 is streaming and the last history entry has a question
  // with no answer text yet. Deltas of this turn are added to that entry.
  app.chat_turn = 2;
  app.chat_streaming = true;
  app.chat_history = {{"q", ""}};
  app.mode = IslandMode::Home;
  run_scenario(island, {
      {"a delta of an older turn changes nothing", event([] { return chat_of(ChatEvent::Delta, 1, "old"); }),
       "t6=off"},
      {"a delta arms the 40 ms repaint", event([] { return chat_of(ChatEvent::Delta, 2, "Hel"); }), "t6=40"},
      {"a second delta does not re-arm it", [](Island& i) {
         // The 1 is a marker that no real arming would write. If the second delta armed the timer
         // again, the step would see 40 instead, and a steady stream of deltas could push the
         // repaint back for ever.
         i.host->armed[kChatRepaintTimer] = 1;  // the first still running
         apply_ui_event(i.app, chat_of(ChatEvent::Delta, 2, "lo"));
       }, "t6=1"},
      {"done while on Home: the answer waits", event([] { return chat_of(ChatEvent::Done, 2); }),
       "mode=Home waiting=1 pending.chat=1"},
      {"collapsing shows it for 6 s", [](Island& i) { collapse_island(i.app); },
       "mode=ChatReady t10=6000 pending.chat=0"},
  });
  // "Hel" and "lo" are joined in order, and the "old" of turn 1 has left no trace.
  EXPECT_EQ(app.chat_history[0].answer, "Hello");
  EXPECT_FALSE(app.chat_streaming);
}

TEST(ChatEvents, ErrorInsideChatOnlyShowsTheError) {
  Island island;
  // The chat view is open and can show the error itself, so nothing is left waiting or pending for
  // later.
  island.app.mode = IslandMode::Chat;
  run_scenario(island, {{"an error", event([] { return chat_of(ChatEvent::Error, 0, "offline"); }),
                         "mode=Chat waiting=0 pending.chat=0"}});
  EXPECT_EQ(island.app.chat_error, "offline");
}

// The answer counts as waiting while its notice is on screen, but it is not pending, since nothing
// has to be shown later.
TEST(ChatEvents, DoneOnAnIdleIslandShowsAtOnce) {
  Island island;
  run_scenario(island, {{"done", event([] { return chat_of(ChatEvent::Done, 0); }),
                         "mode=ChatReady t10=6000 waiting=1 pending.chat=0"}});
}

TEST(DigestEvents, FeedEntries) {
  Island island;
  using test::digest_entry;
  run_scenario(island, {
      {"at start-up (not fresh): kept, nothing announced",
       event([] { return feed_of({digest_entry("a", "2026-01-02", "important")}, false); }),
       "mode=Sliver unseen=-"},
      {"only a wechat login entry: nothing", event([] { return feed_of({digest_entry("w", "2026-01-03", "important", "wechat-logged-out")}); }),
       "mode=Sliver unseen=-"},
      {"important and a later background entry: the important one",
       event([] {
         // b is the newer of the two, so picking by time alone would announce it. Importance goes
         // first and i is chosen.
         return feed_of({digest_entry("b", "2026-01-05", "background"), digest_entry("i", "2026-01-04", "important")});
       }),
       "mode=Alert unseen=i t10=8000"},
      {"a known id is never updated", [](Island& i) {
         // Both the time and the importance differ from the stored entry. Had the entry been
         // updated, i would move to the end of the id list checked below.
         apply_ui_event(i.app, feed_of({digest_entry("i", "2030-01-01", "other")}));
       }, "mode=Alert unseen=i"},
      {"busy: an important entry waits", [](Island& i) {
         // An open view holds back the announcement but not the unseen mark, which moves to j at
         // once.
         i.app.mode = IslandMode::Home;
         apply_ui_event(i.app, feed_of({digest_entry("j", "2026-01-06", "important")}));
       }, "mode=Home pending.digest=j unseen=j"},
      {"busy: another entry is not announced later", event([] { return feed_of({digest_entry("k", "2026-01-07", "other")}); }),
       "pending.digest=j"},
  });
  std::vector<std::string> ids;
  for (const auto& d : island.app.digests) ids.push_back(d.id);
  // The wechat login entry w is in the list too: it is stored like the others and only its
  // announcement is left out.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "w", "i", "b", "j", "k"}));  // sorted by time
}

TEST(DigestEvents, FeedIsCappedFromTheNewest) {
  Island island;
  std::vector<Digest> entries;
  // Odd numbers are important and even ones are not, 15 of each. Only the others are over their
  // limit of 10, so the five oldest of them go and 25 entries remain.
  for (int i = 0; i < 30; ++i) {
    char at[32];
    std::snprintf(at, sizeof at, "2026-02-%02dT08:00:00Z", i % 28 + 1);
    // Times are compared as text. Entries 28 and 29 fall on days 1 and 2 again, and the added "x"
    // sorts them just after entries 0 and 1, so no two times are equal.
    entries.push_back(test::digest_entry("n" + std::to_string(i), at + std::string(i >= 28 ? "x" : ""), i % 2 ? "important" : "other"));
  }
  // No entry has this id, so the mark points at nothing and must be cleared when the feed is
  // applied.
  island.app.unseen_digest = "gone";
  apply_ui_event(island.app, feed_of(entries, false));
  size_t important = 0, others = 0;
  for (const auto& d : island.app.digests) (d.importance == "important" ? important : others)++;
  EXPECT_EQ(important, 15u);
  EXPECT_EQ(others, 10u);
  EXPECT_TRUE(std::ranges::is_sorted(island.app.digests, {}, &Digest::at));
  // The oldest others went first.
  EXPECT_EQ(island.app.digests.front().importance, "important");
  EXPECT_FALSE(island.app.unseen_digest);
}

TEST(DigestEvents, ReportAcrossLockAndMaterials) {
  Island island;
  run_scenario(island, {
      {"locked: a report to announce waits", [](Island& i) {
         // The island is idle, so the lock alone is what holds the report back.
         i.app.session_locked = true;
         apply_ui_event(i.app, UiEvent::Report{Report{}, true});
       }, "mode=Sliver pending.report=1"},
      {"unlocked", [](Island& i) {
         // Clearing the flag shows nothing by itself; show_pending_when_idle is the call that
         // brings up what waited.
         i.app.session_locked = false;
         show_pending_when_idle(i.app);
       }, "mode=ReportReady t10=8000 pending.report=0"},
      {"a report not to announce", [](Island& i) {
         // Collapses the earlier report notice first, so that Sliver afterwards shows that the new
         // report opened nothing.
         collapse_island(i.app);
         apply_ui_event(i.app, UiEvent::Report{Report{}, false});
       }, "mode=Sliver pending.report=0"},
      {"a search running is not announced",
       event([] { return UiEvent::Materials{MaterialsJob{MaterialsJob::Searching{}, 0}}; }), "mode=Sliver"},
      {"results on an idle island",
       event([] { return UiEvent::Materials{MaterialsJob{MaterialsJob::Found{}, 0}}; }),
       "mode=MaterialsReady t10=8000"},
      {"results while the materials view is open: nothing more", [](Island& i) {
         // The open view already shows the results, so they neither raise a notice nor stay
         // pending for after it closes.
         open_materials_view(i.app);
         apply_ui_event(i.app, UiEvent::Materials{MaterialsJob{MaterialsJob::Found{}, 0}});
       }, "mode=Materials pending.materials=0"},
  });
}

TEST(MediaEvents, LyricsFollowTheTrack) {
  Island island;
  App& app = island.app;
  MediaInfo song{true, "Song", "Band", "player", true, {}};
  apply_ui_event(app, UiEvent::Media{song});
  // The key puts the player first, while MediaInfo above starts with the title and the artist. For
  // lyrics the return value tells whether the result belongs to the current track; the two results
  // after this one do not.
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Lyrics{LyricsResult{"player|Song|Band", std::vector<LyricLine>{{1.0, "la"}}}}));
  EXPECT_FALSE(apply_ui_event(app, UiEvent::Lyrics{LyricsResult{"player|Other|Band", std::vector<LyricLine>{}}}));
  EXPECT_FALSE(apply_ui_event(app, UiEvent::Lyrics{LyricsResult{std::nullopt, std::vector<LyricLine>{}}}));
  ASSERT_TRUE(app.lyrics);
  island.host->advance(100s);
  song.playing = false;
  // Only playing differs. The track key is the same, so the lyrics stay, but the change time
  // starts again from now.
  apply_ui_event(app, UiEvent::Media{song});  // same track, new state
  EXPECT_TRUE(app.lyrics);
  EXPECT_EQ(app.media_changed_at, island.host->now());
  // This is 179 s after the pause but 279 s after the song arrived, and the song must still be in
  // the peek list.
  island.host->advance(179s);
  EXPECT_EQ(list_peek_items(app), std::vector<uint8_t>{kPeekMedia});
  apply_ui_event(app, UiEvent::Media{MediaInfo{}});
  EXPECT_FALSE(app.lyrics);
  EXPECT_FALSE(app.media_changed_at);
  // A result without a key belongs to the state without a track, so the same event that was
  // refused during the song is taken now.
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Lyrics{LyricsResult{std::nullopt, std::vector<LyricLine>{}}}));
}

TEST(MoodEvents, StaleRequestsAndTheReadyRecord) {
  Island island;
  App& app = island.app;
  app.mood_request_id = 4;
  // Stands in for the player and accepts every job, so a ready list can go on to playback without
  // a real one.
  app.mood_threads.play = [](QqPlayJob) { return true; };
  app.mood.value = MoodState::Thinking{};
  auto mood = [](MoodUpdate u, uint64_t id) { return UiEvent::Mood{std::move(u), id}; };
  // Request 3 is older than the current 4. The event still returns true, so the missing brief is
  // what proves that it was ignored.
  EXPECT_TRUE(apply_ui_event(app, mood({MoodUpdate::Brief{"late"}}, 3)));
  EXPECT_FALSE(std::get<MoodState::Thinking>(app.mood.value).brief);
  apply_ui_event(app, mood({MoodUpdate::Brief{"calm"}}, 4));
  EXPECT_EQ(std::get<MoodState::Thinking>(app.mood.value).brief, "calm");
  // Three lists arrive with room for two, so t0 drops out and t1 and t2 stay, the newest at the
  // back.
  app.mood_memory.limit = 2;
  for (int i = 0; i < 3; ++i) {
    island.host->advance(1s);
    Playlist list;
    list.title = "t" + std::to_string(i);
    PlaylistSong song;
    song.name = "a";
    song.id = 1;
    list.songs = {song};
    apply_ui_event(app, mood({MoodUpdate::Ready{list}}, 4));
  }
  ASSERT_EQ(app.mood_memory.lists.size(), 2u);
  EXPECT_EQ(app.mood_memory.lists.back().title, "t2");
  EXPECT_EQ(app.mood_memory.lists.back().songs.at(0).title, "a");
  // The list that plays is identified by the host's time in milliseconds at which it became ready;
  // the clock has not moved since the last round.
  EXPECT_EQ(app.mood_playback.playlist_history_id, static_cast<uint64_t>(island.host->unix_ms));
  // A result for song 2 after song 3 was sent is too late.
  app.mood_playback.song_sent = SongSent{3, island.host->now()};
  apply_ui_event(app, mood({MoodUpdate::QqResult{2, "failed"}}, 4));
  EXPECT_TRUE(std::holds_alternative<QqStatus::Starting>(app.mood_playback.qq_status.value));
  // The id matches the song that was sent, so this failure counts: its text becomes the status and
  // song_sent is cleared.
  apply_ui_event(app, mood({MoodUpdate::QqResult{3, "not signed in"}}, 4));
  EXPECT_EQ(std::get<QqStatus::Failed>(app.mood_playback.qq_status.value).text, "not signed in");
  EXPECT_FALSE(app.mood_playback.song_sent);
  MoodUpdate::Failed failed;
  failed.message = "no songs";
  apply_ui_event(app, mood({failed}, 4));
  EXPECT_EQ(std::get<MoodState::Failed>(app.mood.value).message, "no songs");
}

TEST(CentreEvents, StaleAnswerIgnoredAndAnswerSaved) {
  Island island;
  test::TempDir dir;
  // Saving writes below APPDATA, so the test points it at its own folder and leaves the user's
  // settings alone. Declared after dir, it is undone before that folder goes away.
  test::ScopedEnv appdata("APPDATA", dir.path().string());
  App& app = island.app;
  app.centre_request_id = 7;
  // The name has spaces around it on purpose; the status text below expects it trimmed to "Study".
  CentreAssistantAnswer answer{normalise_centre_rules({{{true, CentreSource::Music, 0}}, 1}), "music first", " Study "};
  EXPECT_FALSE(apply_ui_event(app, UiEvent::CentreRules{answer, 6}));
  EXPECT_EQ(app.centre_status.kind, CentreStatus::Kind::None);
  app.settings_item = SettingsTarget{};
  // Copied before the answer is applied, because applying it overwrites ring_centre and Undo has
  // to bring these rules back.
  Rules before = app.config.ring_centre;
  EXPECT_TRUE(apply_ui_event(app, UiEvent::CentreRules{answer, 7}));
  EXPECT_EQ(app.config.ring_centre, answer.rules);
  ASSERT_EQ(app.config.ring_sets.size(), 1u);
  EXPECT_EQ(app.centre_status.text, "Saved as \u201cStudy\u201d: music first");
  ASSERT_TRUE(app.centre_undo);
  EXPECT_EQ(app.centre_undo->previous, before);
  EXPECT_FALSE(app.centre_undo->replaced);
  EXPECT_FALSE(app.settings_item);
  std::string saved = test::read_file(dir.path() / "Velka" / "config.json");
  EXPECT_NE(saved.find("\"ring_sets\""), std::string::npos);
  EXPECT_NE(saved.find("\"ring_centre\""), std::string::npos);
  // The same name again replaces the set and keeps a copy for Undo.
  EXPECT_TRUE(apply_ui_event(app, UiEvent::CentreRules{std::unexpected(std::string("quota")), 7}));
  EXPECT_EQ(app.centre_status.kind, CentreStatus::Kind::Failed);
  EXPECT_TRUE(apply_ui_event(app, UiEvent::CentreRules{answer, 7}));
  EXPECT_EQ(app.config.ring_sets.size(), 1u);
  EXPECT_TRUE(app.centre_undo->replaced);
}

TEST(PlanEvents, BlockDoneErrorUndoesTheMark) {
  Island island;
  App& app = island.app;
  // The block is already marked done, the state in which the failure finds it, and the error must
  // take the mark back.
  app.plan = std::vector<PlanBlock>{test::plan_block("b1", "Maths", 30, "10:00", true)};
  // Five seconds in the past, so that the check at the end can tell a new time from the old one.
  app.plan_fetched_at = island.host->now() - std::chrono::seconds(5);
  EXPECT_TRUE(apply_ui_event(app, UiEvent::BlockDone{"b1", BlockDoneFailure{BlockDoneFailure::Unreachable}}));
  EXPECT_FALSE((*app.plan)[0].done);
  EXPECT_EQ(app.block_notice, (App::TodayNotice{"Couldn't reach the time manager.", "b1"}));
  EXPECT_EQ(app.plan_fetched_at, island.host->now());  // read again at once, despite the spacing
}

// The batch: a collapsed island is redrawn when its dots or what the ring's
// centre shows change, and a whole batch ends in at most one refresh.
TEST(EventBatch, CollapsedIslandRedrawsWhenTheCentreChanges) {
  AppCell cell;
  auto island = std::make_unique<App>();
  auto host = std::make_shared<test::RecordingHost>();
  // The clock is fixed so that a block at 20:57 lies 30 minutes and 20 seconds ahead whenever the
  // test runs.
  host->local = utc_time(1'780'000'000);  // 20:26:40
  island->host = host;
  cell.install(std::move(island));
  const auto& handlers = island_ui_event_handlers();
  // Borrows the App only for the length of the read, so no borrow is held while a batch runs on
  // the cell.
  auto refreshes = [&] { return cell.try_borrow()->refresh_count; };

  std::vector<UiEvent> same;
  same.push_back(UiEvent::FileFetch{});
  apply_ui_event_batch(cell, std::move(same), handlers);
  EXPECT_EQ(refreshes(), 0u);  // nothing the sliver shows changed

  // A plan block 30 minutes ahead: same dots, a new centre fact.
  std::vector<UiEvent> plan;
  plan.push_back(UiEvent::Plan{std::vector<PlanBlock>{test::plan_block("b", "Read", 20, "20:57")}});
  apply_ui_event_batch(cell, std::move(plan), handlers);
  EXPECT_EQ(refreshes(), 1u);

  // A thousand events, notices and mode changes among them: one refresh.
  std::vector<UiEvent> many;
  // Gives 334 reports, 333 chat events and 333 track changes. Each would be reason enough to
  // redraw, yet the count may rise only from 1 to 2.
  for (int i = 0; i < 1000; ++i) {
    if (i % 3 == 0) many.push_back(UiEvent::Report{Report{}, true});
    else if (i % 3 == 1) many.push_back(chat_of(ChatEvent::Thinking, 0));
    else many.push_back(UiEvent::Media{MediaInfo{true, "t" + std::to_string(i), "a", "p", true, {}}});
  }
  apply_ui_event_batch(cell, std::move(many), handlers);
  EXPECT_EQ(refreshes(), 2u);
  EXPECT_EQ(cell.try_borrow()->mode, IslandMode::ReportReady);
}

// The listener's word on its port stands until it listens; the sessions
// it then hears show as before.
TEST(BridgeStatusEvents, TroubleStandsUntilTheBridgeListens) {
  Island island;
  App& app = island.app;
  const BridgeTrouble taken{BridgeTrouble::Kind::Taken, 47615};
  EXPECT_TRUE(apply_ui_event(app, UiEvent::BridgeStatus{taken}));
  EXPECT_EQ(app.claude.bridge_trouble, taken);
  // An empty status means that the bridge listens, and it clears the trouble set above.
  apply_ui_event(app, UiEvent::BridgeStatus{std::nullopt});
  EXPECT_EQ(app.claude.bridge_trouble, std::nullopt);
  apply_ui_event(app, UiEvent::Bridge{BridgeEvent{BridgeEvent::SessionStart{"s1", "C:\\work\\velka"}}});
  EXPECT_EQ(app.claude.sessions.size(), 1u);
}

}  // namespace
}  // namespace velka
