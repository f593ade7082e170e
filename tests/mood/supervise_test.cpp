#include "mood/supervise.h"

#include <gtest/gtest.h>

#include "mood/road.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

// A Ready playlist playing in QQ Music, with a clock that the test moves.
class Supervision : public ::testing::Test {
 protected:
  void SetUp() override {
    Playlist p;
    for (const char* name : {"One", "Two", "Three", "Four", "Five"})
      p.songs.push_back({.name = name, .singer = "S", .id = 1});
    state_.value = MoodState::Ready{p};
    memory_.lists = {Record{.id = 77, .songs = std::vector<Heard>(5)}};
    pb_.playlist_history_id = 77;
  }
  // play_mood_song as the island does it, at the test's clock.
  void play(size_t i) { ASSERT_TRUE(begin_mood_song(state_, pb_, memory_, 1, i, now_)); }
  SupervisionStep run(const char* title, std::optional<MoodTimeline> timeline = std::nullopt, bool playing = true,
                      const char* source = "QQMusic.exe") {
    MoodMediaView media{title, "S", source, playing, timeline};
    return supervise_mood_playlist(state_, pb_, memory_, media, now_, unix_);
  }
  void wait(double seconds) {
    now_ += std::chrono::duration_cast<MoodInstant::duration>(std::chrono::duration<double>(seconds));
    unix_ += seconds;
  }
  // A timeline read just now.
  MoodTimeline at(double position, double length) const { return {position, length, unix_, 1}; }

  MoodState state_;
  MoodPlayback pb_;
  Memory memory_;
  MoodInstant now_{std::chrono::seconds(1000)};
  double unix_ = 1765000000;
};

TEST_F(Supervision, WaitsResendsOnceThenLetsGo) {
  play(1);
  wait(3);
  auto step = run("One");  // still the previous song
  EXPECT_EQ(step.timer_ms, 400u);
  EXPECT_FALSE(step.play || step.log);
  wait(6);  // 9 s after the send, something outside the playlist
  step = run("Elsewhere");
  EXPECT_EQ(step.play, 1u);
  EXPECT_EQ(step.log, "mood: song 2 didn't come on (QQ Music plays Elsewhere / S); sending it again");
  EXPECT_EQ(pb_.resent_song, 1u);
  play(1);
  EXPECT_EQ(pb_.resent_song, 1u);  // the resend keeps its once-only mark
  wait(8);                         // 17 s after the first send
  step = run("Elsewhere\nsecond line");
  EXPECT_FALSE(step.play);
  EXPECT_EQ(step.log, "mood: letting the playlist go at song 2: QQ Music plays Elsewhere / S");
  EXPECT_FALSE(pb_.current_song || pb_.song_sent || pb_.song_ends_at || pb_.resent_song);
  // Let go: nothing more happens.
  EXPECT_FALSE(run("Elsewhere").timer_ms);
}

TEST_F(Supervision, ChecksJustBeforeTheEndAndAdvances) {
  play(0);
  wait(1);
  run("One", at(10, 210));  // first match: untrusted for 3 s
  wait(4);
  auto step = run("One", at(10, 210));
  EXPECT_EQ(step.timer_ms, 198800u);  // 200 s left: check 198.8 s later
  EXPECT_EQ(pb_.current_song, 0u);
  EXPECT_FALSE(pb_.song_sent);
  ASSERT_TRUE(pb_.song_ends_at);
  wait(198.8);
  step = run("One", at(208.7, 210));  // 1.3 s left: the next song now
  EXPECT_EQ(step.play, 1u);
  EXPECT_FALSE(step.log);
  EXPECT_NEAR(pb_.listening->heard, 208.8, 1e-6);  // it ran on from 10 s for 198.8 s
  EXPECT_EQ(pb_.listening->length, 210);
}

TEST_F(Supervision, UntrustedTimelineChecksAgainAndTheLastSongSendsNothing) {
  play(0);
  wait(1);
  auto step = run("One", at(199, 200));  // matched just now, 1 s left
  EXPECT_FALSE(step.play);
  EXPECT_EQ(step.timer_ms, 1500u);
  EXPECT_FALSE(pb_.song_ends_at);

  play(4);
  wait(10);
  run("Five", at(10, 200));
  wait(4);
  step = run("Five", at(199, 200));
  EXPECT_FALSE(step.play || step.timer_ms);
  EXPECT_EQ(pb_.current_song, 4u);
}

TEST_F(Supervision, TheLastSongIsCheckedBeforeItsEndSoItsListenCounts) {
  play(4);
  wait(1);
  const MoodTimeline first = at(0, 200);  // the only report while it plays
  auto step = run("Five", first);
  EXPECT_EQ(step.timer_ms, 198800u);
  wait(198.8);
  step = run("Five", first);
  EXPECT_FALSE(step.play || step.timer_ms || step.log);
  EXPECT_NEAR(pb_.listening->heard, 198.8, 1e-6);
  wait(1.2);
  step = run("Not ours", at(0, 180));
  EXPECT_EQ(step.log, "mood: letting the playlist go at song 5: QQ Music plays Not ours / S");
  EXPECT_EQ(memory_.lists[0].songs[4].fate, SongFate::Whole);
  EXPECT_NEAR(memory_.lists[0].songs[4].secs, 200, 1e-3);  // it ran on to its end
}

TEST_F(Supervision, FollowsTheUserAndScoresTheLeftSong) {
  play(1);
  wait(4);
  run("Two", at(0, 200));
  wait(60);
  run("Two", at(60, 200));
  wait(10);
  auto step = run("Five", at(3, 200));  // picked inside QQ Music
  EXPECT_FALSE(step.log || step.play);
  EXPECT_EQ(pb_.current_song, 4u);
  EXPECT_EQ(memory_.lists[0].songs[1].secs, 70.0f);  // 10 s on from its last report
  EXPECT_EQ(memory_.lists[0].songs[1].fate, SongFate::Skipped);
  EXPECT_EQ(pb_.listening->song, 4u);
}

TEST_F(Supervision, MovesOnWhenQqMusicWentOnAtTheEnd) {
  play(2);
  wait(4);
  run("Three", at(0, 100));
  wait(90);
  run("Three", at(90, 100));
  wait(5);  // 5 s before the expected end, a song of QQ Music's own
  auto step = run("Not ours");
  EXPECT_EQ(step.play, 3u);
  EXPECT_EQ(step.log, "mood: song 3 ended and QQ Music went on to Not ours / S; playing song 4");

  // On the last song the playlist is let go.
  play(4);
  wait(4);
  run("Five", at(0, 100));
  wait(95);
  step = run("Not ours");
  EXPECT_FALSE(step.play);
  EXPECT_EQ(step.log, "mood: letting the playlist go at song 5: QQ Music plays Not ours / S");
}

TEST_F(Supervision, OtherPlayersChangeNothing) {
  play(0);
  wait(20);
  auto step = run("Elsewhere", at(0, 100), true, "Spotify.exe");
  EXPECT_FALSE(step.play || step.timer_ms || step.log);
  EXPECT_EQ(pb_.current_song, 0u);
  EXPECT_TRUE(pb_.song_sent);
}

TEST(PlaylistSongs, MatchByTitleCoreAndArtist) {
  const std::vector<PlaylistSong> songs = {{.name = "Blue Hour", .singer = "A"},
                                           {.name = "Blue Hour", .singer = "B"},
                                           {.name = "(Intro) Blue", .singer = "C"}};
  EXPECT_EQ(find_playlist_song(songs, "Blue Hour (Live)", "B"), 1u);
  EXPECT_EQ(find_playlist_song(songs, "Blue Hour [2019]", "C"), 0u);
  EXPECT_EQ(find_playlist_song(songs, "Blue Hour（现场）", " B!"), 1u);
  EXPECT_EQ(find_playlist_song(songs, "Blue", "A"), std::nullopt);
  EXPECT_EQ(find_playlist_song(songs, "(Intro) Blue", "C"), 2u);
  EXPECT_EQ(find_playlist_song(songs, "!!", "A"), std::nullopt);
  EXPECT_EQ(song_title_core("Blue Hour（现场）"), "bluehour");
  EXPECT_EQ(song_title_core("[Live] Song (x)"), "livesong");
}

}  // namespace
}  // namespace velka
