/*
 * Walks a mood playlist by hand from worker updates to playback, with no worker or player running.
 * MoodState, Memory and MoodPlayback go into one call after another, so an expectation often
 * depends on the calls before it. apply_mood_update folds an update into the three and may name a
 * song to play, begin_mood_song turns a song index into a job and marks it as sent, and a QqResult
 * update settles the status. The later tests check pure functions that build steps, texts and
 * command lines.
 */
#include "mood/road.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace velka {
namespace {

// The ids 11 to 13 differ from the indexes 0 to 2, so a test can tell which of the two a job
// carries.
Playlist three_songs() {
  Playlist p;
  p.title = "Neon";
  p.vibe = "Wet streets.";
  p.request.text = "rain";
  p.songs = {{.name = "One", .singer = "A", .id = 11},
             {.name = "Two", .singer = "B/C", .id = 12},
             {.name = "Three", .singer = "D", .id = 13}};
  return p;
}

TEST(MoodRoad, ReadyRecordsThePlaylistAndPlaysTheFirstSong) {
  test::TempDir dir;
  Memory memory;
  memory.path = dir.path() / "mood_history.json";
  MoodState state{MoodState::Thinking{}};
  MoodPlayback pb;
  EXPECT_FALSE(apply_mood_update(state, memory, pb, {MoodUpdate::Brief{"b"}}, 0).play);
  EXPECT_EQ(std::get<MoodState::Thinking>(state.value).brief, "b");
  EXPECT_FALSE(apply_mood_update(state, memory, pb, {MoodUpdate::Progress{{}, 2, 3}}, 0).play);
  EXPECT_EQ(std::get<MoodState::Searching>(state.value).found, 2u);
  EXPECT_FALSE(apply_mood_update(state, memory, pb, {MoodUpdate::Brief{"late"}}, 0).play);  // dropped
  // The last argument comes back as playlist_history_id, which the next test matches to a Record's
  // id. The record also reaches the file within this call.
  EXPECT_EQ(apply_mood_update(state, memory, pb, {MoodUpdate::Ready{three_songs()}}, 1765000000123).play, 0u);
  EXPECT_EQ(pb.playlist_history_id, 1765000000123u);
  ASSERT_EQ(memory.lists.size(), 1u);
  EXPECT_EQ(memory.lists[0].asked, "rain");
  EXPECT_EQ(read_mood_history(test::read_file(*memory.path))->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<QqStatus::Starting>(pb.qq_status.value));

  const auto now = std::chrono::steady_clock::now();
  // Here 5 is the request id and 0 the song index. song_sent keeps the index, and a QqResult is
  // matched against it.
  auto job = begin_mood_song(state, pb, memory, 5, 0, now);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->song_id, 11u);
  EXPECT_EQ(job->request_id, 5u);
  EXPECT_EQ(pb.song_sent->song, 0u);
  // A result for another song than the one sent is dropped.
  apply_mood_update(state, memory, pb, {MoodUpdate::QqResult{2, "x"}}, 0);
  EXPECT_TRUE(std::holds_alternative<QqStatus::Starting>(pb.qq_status.value));
  apply_mood_update(state, memory, pb, {MoodUpdate::QqResult{0, std::nullopt}}, 0);
  EXPECT_TRUE(std::holds_alternative<QqStatus::Playing>(pb.qq_status.value));
  begin_mood_song(state, pb, memory, 5, 1, now);
  apply_mood_update(state, memory, pb, {MoodUpdate::QqResult{1, "Open QQ Music first; the playlist plays in it."}}, 0);
  EXPECT_EQ(std::get<QqStatus::Failed>(pb.qq_status.value).text, "Open QQ Music first; the playlist plays in it.");
  EXPECT_FALSE(pb.current_song || pb.song_sent);

  const MoodRequest asked = three_songs().request;
  // Failed replaces the Ready state, so begin_mood_song has no playlist left to take song 0 from
  // and returns nothing.
  apply_mood_update(state, memory, pb, {MoodUpdate::Failed{asked, "The model couldn't be reached."}}, 0);
  EXPECT_EQ(std::get<MoodState::Failed>(state.value).message, "The model couldn't be reached.");
  EXPECT_FALSE(begin_mood_song(state, pb, memory, 5, 0, now));  // no Ready playlist
}

TEST(MoodRoad, PlayingKeepsTheListenOfTheSameSongAndScoresAnotherOnce) {
  Memory memory;
  memory.lists = {Record{.id = 3, .songs = std::vector<Heard>(3)}};
  MoodState state{MoodState::Ready{three_songs()}};
  MoodPlayback pb;
  pb.playlist_history_id = 3;
  pb.listening = Listening{1, 150, 200};
  pb.song_seen = SongSeen{{}, 1};
  const auto now = std::chrono::steady_clock::now();
  EXPECT_FALSE(begin_mood_song(state, pb, memory, 1, 3, now));  // past the songs
  // Sending song 1 again while it is being listened to keeps the 150 of 200 seconds heard and
  // writes nothing to the record, so a resend doesn't count as a second listen.
  begin_mood_song(state, pb, memory, 1, 1, now);
  EXPECT_EQ(pb.listening, (Listening{1, 150, 200}));
  EXPECT_EQ(memory.lists[0].songs[1].secs, 0.0f);
  EXPECT_TRUE(pb.song_seen);
  pb.resent_song = 1;
  // Moving to song 2 closes the listen: 150 of 200 seconds become Some in the record.
  begin_mood_song(state, pb, memory, 1, 2, now);
  EXPECT_FALSE(pb.listening);
  EXPECT_EQ(memory.lists[0].songs[1].fate, SongFate::Some);
  // Another song wipes what supervision knew of the last one.
  EXPECT_FALSE(pb.resent_song || pb.song_seen);
  EXPECT_EQ(pb.current_song, 2u);
}

TEST(MoodRoad, NextAndPreviousStayInThePlaylist) {
  MoodState state{MoodState::Ready{three_songs()}};
  MoodPlayback pb;
  // Without a current song there is nothing to step from, so the step becomes a media command, 3
  // for next and 4 for previous. The same happens past either end: the playlist doesn't wrap
  // around.
  EXPECT_EQ(step_mood_song(state, pb, true).media_command, 3);
  pb.current_song = 1;
  EXPECT_EQ(step_mood_song(state, pb, true).play, 2u);
  EXPECT_EQ(step_mood_song(state, pb, false).play, 0u);
  pb.current_song = 2;
  EXPECT_EQ(step_mood_song(state, pb, true).play, std::nullopt);
  EXPECT_EQ(step_mood_song(state, pb, true).media_command, 3);
  pb.current_song = 0;
  EXPECT_EQ(step_mood_song(state, pb, false).media_command, 4);
  EXPECT_EQ(step_mood_song(MoodState{}, pb, false).media_command, 4);
}

TEST(MoodRoad, Texts) {
  EXPECT_EQ(playlist_as_text(three_songs()),
            "Neon\nWet streets.\n\n1. One \u2014 A\n2. Two \u2014 B/C\n3. Three \u2014 D");
  EXPECT_EQ(qq_play_command(97773), "/playbysongid cmd_count==1&&id_0=97773&&songtype_0==0");
  EXPECT_EQ(qq_helper_failure_text(" \r\n"), "QQ Music didn't take the song.");
  EXPECT_EQ(qq_helper_failure_text("QQMusicApi.dll didn't load: 126\r\n"),
            "QQ Music didn't take the song: QQMusicApi.dll didn't load: 126");
  EXPECT_EQ(qq_helper_failure_text("bad \xff\r\n"), "QQ Music didn't take the song: bad \uFFFD");
  EXPECT_EQ(mood_log_text("Title\r\nInjected: line"), "Title");
}

TEST(MoodRoad, CommandLineQuoting) {
  // An argument is quoted when it is empty or holds a space or a quote. Backslashes are doubled
  // only in front of a quote, so the one ending a quoted folder becomes two and the closing quote
  // still closes.
  struct Case {
    std::vector<std::wstring> args;
    std::wstring line;
  } cases[] = {
      {{L"C:\\a\\qqcmd.exe", L"0"}, L"C:\\a\\qqcmd.exe 0"},
      {{L"C:\\Program Files\\QQ", L""}, L"\"C:\\Program Files\\QQ\" \"\""},
      {{L"C:\\dir with space\\"}, L"\"C:\\dir with space\\\\\""},
      {{L"a\"b", L"a\\\"b"}, L"\"a\\\"b\" \"a\\\\\\\"b\""},
      {{L"/playbysongid cmd_count==1&&id_0=1&&songtype_0==0"},
       L"\"/playbysongid cmd_count==1&&id_0=1&&songtype_0==0\""},
      {{L"%PATH%&|^<>"}, L"%PATH%&|^<>"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_command_line(c.args), c.line);
}

}  // namespace
}  // namespace velka
