// The island's side of the mood road: what starts a request and with which
// choices, what a play command and its failure leave behind, supervision
// through media updates and timer 17 with the listens it scores, and
// hearts, verdicts and the copy going to the history record of the playlist
// on show.
#include <gtest/gtest.h>

#include <functional>

#include "app/mood_calls.h"
#include "app/text_input.h"
#include "app/panel_actions.h"
#include "app/apply_events.h"
#include "frame/island_timers.h"
#include "base/file_io.h"
#include "dock/pointer.h"
#include "support/island_fixture.h"
#include "gfx/recording_canvas.h"
#include "mood/history.h"
#include "panels/views.h"

namespace velka {
namespace {

using K = PanelAction::Kind;

struct MoodIsland : test::Island {
  MoodIsland() {
    app.mood_threads.request = [this](MoodJob job) {
      jobs.push_back(std::move(job));
      return request_starts;
    };
    app.mood_threads.play = [this](QqPlayJob job) {
      plays.push_back(job);
      return play_starts;
    };
    app.mood_memory.path = history_dir.path() / "mood_history.json";
  }
  void make_ready(size_t songs) {
    Playlist p;
    p.title = "Night";
    for (size_t i = 0; i < songs; ++i) {
      PlaylistSong s;
      s.name = "song " + std::to_string(i);
      s.singer = "singer";
      s.id = 100 + i;
      p.songs.push_back(s);
    }
    apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::Ready{p}}, app.mood_request_id});
  }
  // QQ Music's session as the media thread reports it: its timeline was
  // reported `age` seconds before the report reaches the island.
  void qq_plays(const std::string& title, double position, double length, bool playing = true, double age = 0) {
    MediaInfo info;
    info.has_session = true;
    info.title = title;
    info.artist = "singer";
    info.source_app = "QQMusic.exe";
    info.playing = playing;
    info.timeline = MediaTimeline{position, length, static_cast<double>(host->unix_ms) / 1000.0 - age, 1};
    apply_ui_event(app, UiEvent::Media{info});
  }
  void nothing_plays() { apply_ui_event(app, UiEvent::Media{MediaInfo{}}); }
  // Timer 17 fires when it is due.
  void step_timer_fires() {
    const std::optional<uint32_t> ms = step_timer();
    ASSERT_TRUE(ms);
    host->advance(std::chrono::milliseconds(*ms));
    on_island_timer(app, kMoodStepTimer);
  }
  // QQ Music starts the song a second after its send and reports again 4 s
  // in (the first report of a song is not yet trusted).
  void song_comes_on(size_t song, double length) {
    wait(1);
    qq_plays("song " + std::to_string(song), 0, length);
    wait(4);
    qq_plays("song " + std::to_string(song), 4, length);
  }
  void wait(double seconds) { host->advance(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000))); }
  std::optional<uint32_t> step_timer() const {
    auto it = host->armed.find(kMoodStepTimer);
    return it == host->armed.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  }
  const Heard& heard(size_t song) const { return app.mood_memory.lists.back().songs.at(song); }

  test::TempDir history_dir;
  std::vector<MoodJob> jobs;
  std::vector<QqPlayJob> plays;
  bool request_starts = true, play_starts = true;
};

TEST(MoodCalls, RequestsCarryTheViewsChoices) {
  struct Case {
    K action;
    std::string typed;
    bool surprise;
    std::string text;
  } cases[] = {
      {K::ForNow, "", false, ""},
      {K::SurpriseMe, "", true, ""},
  };
  for (const Case& c : cases) {
    MoodIsland island;
    App& app = island.app;
    app.mood_songs = 20;
    app.mood_energy_set = true;
    app.mood_energy = 4;
    app.input_mode = InputMode::MoodText;
    island.host->armed[kMoodStepTimer] = 500;
    run_panel_action(app, PanelAction::of(c.action));
    ASSERT_EQ(island.jobs.size(), 1u);
    const MoodRequest& r = island.jobs[0].request;
    EXPECT_EQ(r.surprise, c.surprise);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.songs, 20u);
    EXPECT_TRUE(r.energy_given);
    EXPECT_EQ(r.energy, 4);
    EXPECT_EQ(island.jobs[0].request_id, app.mood_request_id);
    EXPECT_EQ(app.input_mode, InputMode::Off);  // the buttons leave the input
    EXPECT_FALSE(island.host->armed.contains(kMoodStepTimer));
    EXPECT_TRUE(std::holds_alternative<MoodState::Thinking>(app.mood.value));
  }
}

TEST(MoodCalls, TypedTextIsTrimmedAndAnEmptyOneStartsNothing) {
  MoodIsland island;
  App& app = island.app;
  app.input_mode = InputMode::MoodText;
  app.input_text = InputLine{"   \t ", 3, false};
  submit_mood_request(app);
  EXPECT_TRUE(island.jobs.empty());
  EXPECT_EQ(app.input_mode, InputMode::MoodText);
  EXPECT_TRUE(app.input_text.text.empty());

  app.input_text = InputLine{"  late-night drive ", 5, false};
  app.mood_scroll = 120;
  submit_mood_request(app);
  ASSERT_EQ(island.jobs.size(), 1u);
  EXPECT_EQ(island.jobs[0].request.text, "late-night drive");
  EXPECT_FALSE(island.jobs[0].request.energy_given);
  EXPECT_EQ(island.jobs[0].request.songs, 15u);
  EXPECT_EQ(app.input_mode, InputMode::Off);
  EXPECT_EQ(app.mood_scroll, 0);
}

TEST(MoodCalls, AWorkerThatCannotStartFailsTheRequest) {
  MoodIsland island;
  island.request_starts = false;
  request_mood_for_now(island.app);
  auto* failed = std::get_if<MoodState::Failed>(&island.app.mood.value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "The request couldn't be started.");
  ASSERT_TRUE(failed->request);  // "New songs" can run it again
  island.request_starts = true;
  run_panel_action(island.app, PanelAction::of(K::NewSongs));
  EXPECT_EQ(island.jobs.size(), 2u);
}

TEST(MoodCalls, NewSongsRenewsTheShownRequestWithTodaysChoices) {
  MoodIsland island;
  App& app = island.app;
  run_panel_action(app, PanelAction::of(K::NewSongs));  // nothing on show
  EXPECT_TRUE(island.jobs.empty());
  app.input_text = InputLine{"rain", 4, false};
  app.input_mode = InputMode::MoodText;
  submit_mood_request(app);
  app.mood_songs = 30;
  run_panel_action(app, PanelAction::of(K::NewSongs));
  ASSERT_EQ(island.jobs.size(), 2u);
  EXPECT_EQ(island.jobs[1].request.text, "rain");
  EXPECT_EQ(island.jobs[1].request.songs, 30u);
  EXPECT_EQ(island.jobs[1].request_id, island.jobs[0].request_id + 1);
}

TEST(MoodCalls, AReadyPlaylistPlaysItsFirstSongAndClicksPlayOthers) {
  MoodIsland island;
  App& app = island.app;
  request_mood_for_now(app);
  island.make_ready(3);
  ASSERT_EQ(island.plays.size(), 1u);
  EXPECT_EQ(island.plays[0].song_id, 100u);
  EXPECT_EQ(island.plays[0].request_id, app.mood_request_id);
  run_panel_action(app, PanelAction::at(K::PlaySong, 2));
  ASSERT_EQ(island.plays.size(), 2u);
  EXPECT_EQ(island.plays[1].song, 2u);
  EXPECT_EQ(app.mood_playback.current_song, 2u);
  run_panel_action(app, PanelAction::at(K::PlaySong, 3));  // past the songs
  EXPECT_EQ(island.plays.size(), 2u);
  // QQ Music took song 2.
  apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::QqResult{2, std::nullopt}}, app.mood_request_id});
  EXPECT_TRUE(std::holds_alternative<QqStatus::Playing>(app.mood_playback.qq_status.value));
}

// The rows of the Mood view (W 540) whose reason line holds `text`, drawn
// in the failure's orange; the card's own status line does not count.
std::vector<size_t> rows_saying(const App& app, std::string_view text) {
  RecordingCanvas c;
  paint_mood_view(c, app, 540, 700);
  const float t = 508.0f * 184 / 408 + 28 + 42;
  std::vector<size_t> rows;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) {
    if (op->text != text || op->transform.m11 != 1 || op->brush.colour != Rgba{1.0f, 0.623529f, 0.039216f, 1})
      continue;
    const float row = (op->text_box.y - 23 - t) / 48;
    EXPECT_EQ(row, std::floor(row)) << "off its row's reason line: " << op->text_box.y;
    rows.push_back(static_cast<size_t>(row));
  }
  return rows;
}

size_t lines_with(const std::string& log, std::string_view fragment) {
  size_t n = 0;
  for (size_t at = 0; (at = log.find(fragment, at)) != std::string::npos; at += fragment.size()) ++n;
  return n;
}

// QQ Music cannot play here, as under Wine: each play thread answers the
// way the real one does without QQ Music running. The song pressed says why
// in its own row, and the log has one line for the streak, which a song
// that plays ends.
TEST(MoodCalls, ASongThatDoesNotPlaySaysWhyInItsRowAndIsLoggedOncePerStreak) {
  const std::string closed = "Open QQ Music first; the playlist plays in it.";
  MoodIsland island;  // its own profile, where the log goes
  App& app = island.app;
  const std::filesystem::path log = island.profile.path() / "Local" / "Velka" / "velka.log";
  auto answer = [&](std::optional<std::string> error) {
    const QqPlayJob job = island.plays.back();
    apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::QqResult{job.song, std::move(error)}}, job.request_id});
  };
  struct Step {
    const char* what;
    std::optional<size_t> press;  // none: the playlist becomes ready
    std::optional<std::string> error;
    std::vector<size_t> rows;
    size_t logged;
  } steps[] = {
      {"the first song, played as the playlist is ready", std::nullopt, closed, {0}, 1},
      {"the third song's play button", 2, closed, {2}, 1},
      {"Play", 0, closed, {0}, 1},
      {"Play once QQ Music runs", 0, std::nullopt, {}, 1},
      {"the second song once QQ Music is closed again", 1, closed, {1}, 2},
      {"the second song again, with another failure", 1, "The QQ Music helper didn't finish in time.", {1}, 3},
  };
  request_mood_for_now(app);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.press)
      run_panel_action(app, PanelAction::at(K::PlaySong, *step.press));
    else
      island.make_ready(3);
    answer(step.error);
    EXPECT_EQ(rows_saying(app, step.error.value_or(closed)), step.rows);
    const std::string text = read_whole_file(log).value_or("");
    EXPECT_EQ(lines_with(text, "didn't play"), step.logged) << text;
  }
  EXPECT_NE(read_whole_file(log).value_or("").find(" mood: song 1 of \u201cNight\u201d (song 0 / singer) didn't play: " +
                                                   closed + "\n"),
            std::string::npos);
}

TEST(MoodCalls, APlayThreadThatCannotStartShowsAFailure) {
  MoodIsland island;
  island.play_starts = false;
  request_mood_for_now(island.app);
  island.make_ready(2);
  auto* failed = std::get_if<QqStatus::Failed>(&island.app.mood_playback.qq_status.value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "The song couldn't be sent to QQ Music.");
  EXPECT_FALSE(island.app.mood_playback.current_song);
}

// Each run reads the session's timeline: the song on at `position` of 210
// seconds, first seen at its start 4 s earlier (or at `first`, 2 s earlier).
TEST(MoodSupervision, TheTimelineTimesTheNextSong) {
  struct Case {
    const char* what;
    size_t song;
    double position;
    bool playing;
    std::optional<size_t> play;
    std::optional<uint32_t> timer_ms;
    double first = 0;
  } cases[] = {
      {"200 s left: the check 1.2 s before the end", 0, 10, true, std::nullopt, 198800},
      {"1.3 s left: the next song at once", 0, 208.7, true, 1, std::nullopt},
      {"1.3 s left of a song matched 2 s ago: checked again 1.5 s later", 0, 208.7, true, std::nullopt, 1500, 206.7},
      {"paused: adopted, nothing timed", 1, 10, false, std::nullopt, std::nullopt},
      {"the last song, 200 s left: checked before the end all the same", 2, 10, true, std::nullopt, 198800},
      {"the last song, 1.3 s left: nothing sent", 2, 208.7, true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoodIsland island;
    App& app = island.app;
    request_mood_for_now(app);
    island.make_ready(3);
    if (c.song) play_mood_song(app, c.song);
    const size_t sent = island.plays.size();
    island.wait(1);
    island.qq_plays("song " + std::to_string(c.song), c.first, 210);
    island.wait(c.first ? 2 : 4);
    island.qq_plays("song " + std::to_string(c.song), c.position, 210, c.playing);
    EXPECT_EQ(island.step_timer(), c.timer_ms);
    if (c.play) {
      ASSERT_EQ(island.plays.size(), sent + 1);
      EXPECT_EQ(island.plays.back().song, *c.play);
      EXPECT_EQ(app.mood_playback.current_song, *c.play);
    } else {
      EXPECT_EQ(island.plays.size(), sent);
      EXPECT_EQ(app.mood_playback.current_song, c.song);
      EXPECT_FALSE(app.mood_playback.song_sent);  // adopted
    }
  }
}

TEST(MoodSupervision, Timer17SendsTheNextSongAndTheWholeListenIsScored) {
  MoodIsland island;
  App& app = island.app;
  request_mood_for_now(app);
  island.make_ready(3);
  island.song_comes_on(0, 210);
  ASSERT_EQ(island.step_timer(), 204800u);
  // No report while the song runs on: the timer's run reads where it must be.
  island.wait(204.8);
  on_island_timer(app, kMoodStepTimer);
  ASSERT_EQ(island.plays.size(), 2u);
  EXPECT_EQ(island.plays[1].song, 1u);
  EXPECT_FALSE(island.step_timer());
  EXPECT_EQ(island.heard(0).fate, SongFate::Whole);
  EXPECT_NEAR(island.heard(0).secs, 208.8, 0.01);
  EXPECT_EQ(island.heard(0).length, 210.0f);
  auto saved = read_mood_history(read_whole_file(*app.mood_memory.path).value_or(""));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->back().songs[0].fate, SongFate::Whole);
  EXPECT_EQ(saved->back().songs[1].fate, SongFate::Unheard);
}

TEST(MoodSupervision, ASkippedSongIsScoredSkipped) {
  MoodIsland island;
  App& app = island.app;
  request_mood_for_now(app);
  island.make_ready(3);
  island.wait(1);
  island.qq_plays("song 0", 0, 200);
  island.wait(40);
  island.qq_plays("song 0", 40, 200);  // a seek: the session reports the jump
  island.wait(2);
  run_panel_action(app, PanelAction::at(K::PlaySong, 2));  // the user skips ahead
  EXPECT_EQ(island.heard(0).fate, SongFate::Skipped);
  EXPECT_FLOAT_EQ(island.heard(0).secs, 42.0f);  // it ran on 2 s after the seek
  EXPECT_EQ(island.heard(0).length, 200.0f);
}

// The media thread reports a song once, when it comes on (a second after its
// send), and nothing more while it plays; whatever closes the listen credits
// it with where the song must be by then.
TEST(MoodSupervision, AListenClosedBetweenReportsCountsWhatPlayedSince) {
  using Island = MoodIsland;
  const std::function<void(Island&)> pick = [](Island& i) { run_panel_action(i.app, PanelAction::at(K::PlaySong, 2)); };
  const std::function<void(Island&)> skip_in_qq = [](Island& i) { i.qq_plays("song 2", 0, 200); };
  const std::function<void(Island&)> next_key = [](Island& i) { step_mood_playlist(i.app, true); };
  const std::function<void(Island&)> new_request = [](Island& i) { request_mood_for_now(i.app); };
  const std::function<void(Island&)> other_music = [](Island& i) { i.qq_plays("Something else", 0, 180); };
  const std::function<void(Island&)> plays_on = [](Island&) {};
  struct Case {
    const char* what;
    double played;  // seconds of playing before `meanwhile`
    std::function<void(Island&)> meanwhile;
    double later;  // seconds after it
    std::function<void(Island&)> close;
    SongFate fate;
    float secs;
  } cases[] = {
      {"song 3 picked in the Mood view at 60 s", 60, plays_on, 0, pick, SongFate::Skipped, 60},
      {"song 3 chosen inside QQ Music at 60 s", 60, plays_on, 0, skip_in_qq, SongFate::Skipped, 60},
      {"Next at 60 s", 60, plays_on, 0, next_key, SongFate::Skipped, 60},
      {"a new request at 60 s", 60, plays_on, 0, new_request, SongFate::Skipped, 60},
      {"other music at 60 s", 60, plays_on, 0, other_music, SongFate::Skipped, 60},
      {"song 3 picked at 0.85 of the length", 170, plays_on, 0, pick, SongFate::Whole, 170},
      {"song 3 chosen inside QQ Music at 0.85", 170, plays_on, 0, skip_in_qq, SongFate::Whole, 170},
      {"a new request at 0.85", 170, plays_on, 0, new_request, SongFate::Whole, 170},
      {"other music at 0.85", 170, plays_on, 0, other_music, SongFate::Whole, 170},
      // Only what played counts.
      {"paused at 30 s, picked 5 min later", 30, [](Island& i) { i.qq_plays("song 0", 30, 200, false); }, 300, pick,
       SongFate::Skipped, 30},
      {"paused at 30 s, resumed 20 s later, skipped 30 s after", 30,
       [](Island& i) {
         i.qq_plays("song 0", 30, 200, false);
         i.wait(20);
         i.qq_plays("song 0", 30, 200);
       },
       30, skip_in_qq, SongFate::Skipped, 60},
      {"QQ Music closed at 40 s, a new request 10 min later", 40, [](Island& i) { i.nothing_plays(); }, 600,
       new_request, SongFate::Skipped, 40},
      {"a seek back to 10 s at 150 s, picked 20 s later", 150, [](Island& i) { i.qq_plays("song 0", 10, 200); }, 20,
       pick, SongFate::Some, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Island island;
    request_mood_for_now(island.app);
    island.make_ready(3);
    island.wait(1);
    island.qq_plays("song 0", 0, 200);
    island.wait(c.played);
    c.meanwhile(island);
    island.wait(c.later);
    c.close(island);
    const Heard& song = island.app.mood_memory.lists.front().songs.at(0);
    EXPECT_EQ(song.fate, c.fate);
    EXPECT_NEAR(song.secs, c.secs, 0.01);
    EXPECT_EQ(song.length, 200.0f);
    auto saved = read_mood_history(read_whole_file(*island.app.mood_memory.path).value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->front().songs.at(0).fate, c.fate);
  }
}

// The one report of a song reaches the island a little after the session
// made it (the media thread waits 250 ms, the interface thread may be busy):
// the next playlist song still follows, sent by timer 17 just before the end
// or, when QQ Music goes on to a song of its own 5 s early, in answer to it.
TEST(MoodSupervision, ALateFirstReportStillLeadsToTheNextSong) {
  struct Case {
    double age;
    bool qq_goes_on;
  } cases[] = {{0.3, false}, {0.6, false}, {1.0, false}, {0.3, true}, {0.6, true}, {1.0, true}};
  // Each case on its own, so that one failed assertion does not end the table.
  auto check = [](const Case& c) {
    SCOPED_TRACE(testing::Message() << c.age << " s late" << (c.qq_goes_on ? ", QQ Music goes on early" : ""));
    MoodIsland island;
    App& app = island.app;
    request_mood_for_now(app);
    island.make_ready(3);
    island.wait(1);
    island.qq_plays("song 0", 0, 200, true, c.age);
    if (c.qq_goes_on) {
      island.wait(195 - c.age);
      island.qq_plays("Not ours", 0, 180);
    } else {
      island.step_timer_fires();
    }
    ASSERT_EQ(island.plays.size(), 2u);
    EXPECT_EQ(island.plays[1].song, 1u);
    EXPECT_EQ(app.mood_playback.current_song, 1u);
    EXPECT_EQ(island.heard(0).fate, SongFate::Whole);
    // Song 2 comes on and is followed the same way.
    island.wait(1);
    island.qq_plays("song 1", 0, 150, true, c.age);
    EXPECT_EQ(app.mood_playback.current_song, 1u);
    EXPECT_FALSE(app.mood_playback.song_sent);
    island.step_timer_fires();
    ASSERT_EQ(island.plays.size(), 3u);
    EXPECT_EQ(island.plays[2].song, 2u);
  };
  for (const Case& c : cases) check(c);
}

TEST(MoodSupervision, QqMusicGoingOnAtTheEndMovesOnAndOtherMusicLetsGo) {
  MoodIsland island;
  App& app = island.app;
  request_mood_for_now(app);
  island.make_ready(3);
  island.song_comes_on(0, 100);
  island.wait(91);  // 5 s before the expected end, a song of QQ Music's own
  island.qq_plays("Not ours", 0, 180);
  ASSERT_EQ(island.plays.size(), 2u);
  EXPECT_EQ(island.plays[1].song, 1u);
  EXPECT_EQ(island.heard(0).fate, SongFate::Whole);
  EXPECT_NEAR(island.heard(0).secs, 95, 0.01);

  // Song 1 comes on; halfway through, the user plays something else.
  island.song_comes_on(1, 200);
  island.wait(100);
  island.qq_plays("song 1", 104, 200);
  island.wait(20);
  island.qq_plays("Something else", 0, 180);
  EXPECT_EQ(island.plays.size(), 2u);
  EXPECT_FALSE(app.mood_playback.current_song);
  EXPECT_FALSE(app.mood_playback.listening);
  EXPECT_FALSE(island.step_timer());
  EXPECT_EQ(island.heard(1).fate, SongFate::Some);
  EXPECT_NEAR(island.heard(1).secs, 124, 0.01);  // 20 s on from its last report
  // Let go: later reports change nothing.
  island.wait(60);
  island.qq_plays("song 2", 0, 200);
  EXPECT_EQ(island.plays.size(), 2u);
  EXPECT_FALSE(app.mood_playback.current_song);
}

TEST(MoodCalls, HeartsAndVerdictsGoToTheShownRecordAndItsFile) {
  MoodIsland island;
  App& app = island.app;
  run_panel_action(app, PanelAction::at(K::ToggleSongLiked, 0));  // no record: nothing
  run_panel_action(app, PanelAction::bytes(K::SetPlaylistVerdict, 1));
  EXPECT_TRUE(app.mood_memory.lists.empty());
  request_mood_for_now(app);
  island.make_ready(3);
  ASSERT_EQ(app.mood_memory.lists.size(), 1u);
  run_panel_action(app, PanelAction::at(K::ToggleSongLiked, 1));
  run_panel_action(app, PanelAction::bytes(K::SetPlaylistVerdict, 0));
  const Record& r = app.mood_memory.lists[0];
  EXPECT_TRUE(r.songs[1].liked);
  EXPECT_FALSE(r.songs[0].liked);
  EXPECT_EQ(r.verdict, false);
  auto saved = read_mood_history(read_whole_file(*app.mood_memory.path).value_or(""));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_TRUE((*saved)[0].songs[1].liked);
  EXPECT_EQ((*saved)[0].verdict, false);
  // The same verdict again clears it.
  run_panel_action(app, PanelAction::bytes(K::SetPlaylistVerdict, 0));
  EXPECT_FALSE(app.mood_memory.lists[0].verdict);
}

// What a reader of the log finds after each heart and verdict: the change
// as it now stands, in words.
TEST(MoodCalls, HeartsAndVerdictsAreLoggedAsSentences) {
  MoodIsland island;
  App& app = island.app;
  const std::filesystem::path log = island.profile.path() / "Local" / "Velka" / "velka.log";
  request_mood_for_now(app);
  island.make_ready(3);
  struct Case {
    PanelAction action;
    std::string line;
  } cases[] = {
      {PanelAction::at(K::ToggleSongLiked, 1), "mood: song 2 of \u201cNight\u201d (song 1 / singer) now has a heart"},
      {PanelAction::at(K::ToggleSongLiked, 1), "mood: song 2 of \u201cNight\u201d (song 1 / singer) no longer has a heart"},
      {PanelAction::bytes(K::SetPlaylistVerdict, 1), "mood: the playlist \u201cNight\u201d is now marked liked"},
      {PanelAction::bytes(K::SetPlaylistVerdict, 0), "mood: the playlist \u201cNight\u201d is now marked disliked"},
      {PanelAction::bytes(K::SetPlaylistVerdict, 0),
       "mood: the playlist \u201cNight\u201d is no longer marked liked or disliked"},
  };
  for (const Case& c : cases) {
    run_panel_action(app, c.action);
    std::string text = read_whole_file(log).value_or("");
    if (text.ends_with('\n')) text.pop_back();
    const std::string last = text.substr(text.rfind('\n') + 1);  // npos + 1 is 0
    EXPECT_TRUE(last.ends_with(" " + c.line)) << last;
  }
}

// The field as the Mood view draws it while not typing: the text in it, or
// the placeholder.
std::string mood_field(const App& app) {
  RecordingCanvas c;
  paint_mood_view(c, app, 540, 282);
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
    if (op->text_box.y == 62 && op->text_box.x == 54) return op->text;
  return "";
}

// A request that fails keeps the mood typed for it in the field: a click
// on the field, or the view opened again, has it there with the caret at
// its end, and Enter asks again. One that succeeds leaves the field empty.
TEST(MoodCalls, AFailedRequestKeepsTheTypedMoodForTheNextTry) {
  MoodIsland island;
  App& app = island.app;
  app.mode = IslandMode::Mood;
  auto type_and_enter = [&](const char* mood) {
    run_panel_action(app, PanelAction::of(K::TypeMood));
    app.input_text = InputLine{mood, std::string_view(mood).size(), false};
    submit_mood_request(app);
  };
  auto fail = [&] {
    apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::Failed{island.jobs.back().request, "The model couldn't be reached."}},
                                      app.mood_request_id});
  };
  type_and_enter("late-night drive");
  EXPECT_EQ(mood_field(app), "How do you feel?");
  EXPECT_EQ(app.input_mode, InputMode::Off) << "the field gives way to the request";
  EXPECT_FALSE(island.host->keyboard_taken);
  // Failing while the view is shown: its field holds the mood again and
  // takes the keyboard, so the next key and Enter go to it at once.
  fail();
  EXPECT_EQ(mood_field(app), "late-night drive");
  EXPECT_EQ(app.input_mode, InputMode::MoodText);
  EXPECT_TRUE(island.host->keyboard_taken);
  EXPECT_EQ(app.input_text.text, "late-night drive");
  EXPECT_EQ(app.input_text.caret, 16u);
  EXPECT_FALSE(app.input_text.select_all);
  EXPECT_TRUE(on_text_input_key(app, InputMode::MoodText, vk::kReturn, false, false));  // Enter, nothing typed again
  ASSERT_EQ(island.jobs.size(), 2u);
  EXPECT_EQ(island.jobs[1].request.text, "late-night drive");

  // Failing while the user clicked into the empty field meanwhile: the mood
  // comes back into it; a line being typed is left alone.
  run_panel_action(app, PanelAction::of(K::TypeMood));
  fail();
  EXPECT_EQ(app.input_text.text, "late-night drive");
  type_and_enter("rain");
  app.input_text = InputLine{"sun", 3, false};
  app.input_mode = InputMode::MoodText;
  fail();
  EXPECT_EQ(app.input_text.text, "sun");

  // Failing while another view is shown leaves the keyboard where it is;
  // the view opened again after it takes the mood at once.
  leave_input_mode(app);
  app.mode = IslandMode::Home;
  fail();
  EXPECT_EQ(app.input_mode, InputMode::Off);
  EXPECT_FALSE(island.host->keyboard_taken);
  run_panel_action(app, PanelAction::of(K::OpenMood));
  EXPECT_EQ(app.input_mode, InputMode::MoodText);
  EXPECT_EQ(app.input_text.text, "rain");

  // A playlist made: the field is empty again.
  submit_mood_request(app);
  island.make_ready(2);
  run_panel_action(app, PanelAction::of(K::TypeMood));
  EXPECT_EQ(app.input_text.text, "");
}

// A request that fails is logged once a streak: the same failure again is
// not news, another one is, and so is the same one after a playlist was
// made. A request whose worker could not start is a failure like another.
TEST(MoodCalls, AFailedRequestIsLoggedOncePerStreak) {
  MoodIsland island;
  App& app = island.app;
  app.config.chat_endpoint = "https://models.example/v1/chat/completions";
  const std::string at = "mood: a playlist request to https://models.example/\u2026 failed: ";
  auto fail = [&](std::string message) {
    apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::Failed{island.jobs.back().request, std::move(message)}},
                                      app.mood_request_id});
  };
  auto lines = [&] { return test::log_lines(island, "mood: a playlist"); };
  const std::string busy = "The model answered with an error (500)";
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> logged;
  } steps[] = {
      {"a failure", [&] { request_mood_for_now(app); fail(busy); }, {at + busy}},
      {"the same again", [&] { request_mood_surprise(app); fail(busy); }, {at + busy}},
      {"another one", [&] { request_mood_for_now(app); fail("The model couldn't be reached."); },
       {at + busy, at + "The model couldn't be reached."}},
      {"a playlist made", [&] { request_mood_for_now(app); island.make_ready(2); },
       {at + busy, at + "The model couldn't be reached."}},
      {"the first failure again", [&] { request_mood_for_now(app); fail(busy); },
       {at + busy, at + "The model couldn't be reached.", at + busy}},
      {"a line of its own", [&] { request_mood_for_now(app); fail("The model answered with an error (500): one\ntwo"); },
       {at + busy, at + "The model couldn't be reached.", at + busy, at + busy + ": one"}},
      {"no worker", [&] {
         island.request_starts = false;
         request_mood_for_now(app);
       },
       {at + busy, at + "The model couldn't be reached.", at + busy, at + busy + ": one",
        at + "The request couldn't be started."}},
  };
  for (Step& step : steps) {
    step.run();
    EXPECT_EQ(lines(), step.logged) << step.what;
  }
}

// A brief the model did not write is logged once a streak, the typed mood
// it was for named; the playlist asked for without it goes on. A brief
// that comes ends the streak.
TEST(MoodCalls, ABriefTheModelDidNotWriteIsLoggedOncePerStreak) {
  MoodIsland island;
  App& app = island.app;
  const std::string busy = "The model answered with an error (500)";
  auto ask = [&](const char* mood, std::optional<std::string> failure) {
    app.input_text = InputLine{mood, std::string_view(mood).size(), false};
    submit_mood_request(app);
    apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::Brief{"", std::move(failure)}}, app.mood_request_id});
  };
  auto lines = [&] { return test::log_lines(island, "mood: no brief"); };
  const std::string rain = "mood: no brief for \u201crain\u201d, so the playlist is asked for without one: " + busy;
  ask("rain", busy);
  EXPECT_EQ(lines(), (std::vector<std::string>{rain}));
  EXPECT_TRUE(std::holds_alternative<MoodState::Thinking>(app.mood.value)) << "the request goes on";
  ask("snow", busy);
  EXPECT_EQ(lines().size(), 1u);
  app.input_text = InputLine{"rain", 4, false};
  submit_mood_request(app);
  apply_ui_event(app, UiEvent::Mood{MoodUpdate{MoodUpdate::Brief{"Slow and warm."}}, app.mood_request_id});
  ask("rain", busy);
  ask("rain", busy + ": slow down\nplease");
  ask("rain", busy + ": slow down\nplease");
  EXPECT_EQ(lines(), (std::vector<std::string>{rain, rain, rain + ": slow down"}));
}

TEST(MoodCalls, CopyPutsThePlaylistAtTheFrontOfTheClipboardHistory) {
  MoodIsland island;
  App& app = island.app;
  run_panel_action(app, PanelAction::of(K::CopyPlaylist));
  EXPECT_TRUE(app.clipboard.items.empty());
  request_mood_for_now(app);
  island.make_ready(1);
  run_panel_action(app, PanelAction::of(K::CopyPlaylist));
  ASSERT_EQ(app.clipboard.items.size(), 1u);
  EXPECT_EQ(app.clipboard.items[0].text, "Night\n\n\n1. song 0 \u2014 singer");
}

}  // namespace
}  // namespace velka
