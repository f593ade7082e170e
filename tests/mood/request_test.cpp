/*
 * Follows a mood request from the typed text to the job handed to the model. The first tests cover
 * clipping, the label and the words for a moment; the next ones compare the taste text, which
 * joins the moment, the work routine and the liked history into prompt lines. The last ones start
 * and renew requests, where starting also closes the listen still open in the playback and changes
 * the state, the memory and the id counter together. Much of the text is compared exactly, so a
 * change of wording has to be made here as well.
 */
#include "mood/request.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace velka {
namespace {

// These three helpers build the kinds of request: with words, for the moment, and a surprise. Each
// asks for 15 songs and gives no energy.
MoodRequest typed(std::string text, When when) {
  return make_mood_request(std::move(text), 15, {}, false, when.packed());
}
MoodRequest for_now(When when) { return make_mood_request("", 15, {}, false, when.packed()); }
MoodRequest surprise(When when) { return make_mood_request("", 15, {}, true, when.packed()); }

// Ends the taste text whenever the memory holds no verdict and no heart.
constexpr std::string_view kNothingYet = "They haven't liked or disliked any playlist yet: go by the request alone.\n";

// Trimming comes before the cut and isn't repeated after it: the 200th character of the trimmed
// text is a space, and it stays. The ideographic space counts as white space. The limit is in
// characters, not bytes, so 200 of the three-byte signs remain as 600 bytes.
TEST(MoodRequestText, TrimmedAndCutToTwoHundredCharacters) {
  EXPECT_EQ(clip_mood_request_text(" \u3000 \t\n"), "");
  std::string long_text = "  " + std::string(199, 'a') + " b" + std::string(48, 'c');
  EXPECT_EQ(clip_mood_request_text(long_text), std::string(199, 'a') + " ");
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "雨";
  EXPECT_EQ(clip_mood_request_text(wide).size(), 200u * 3);
}

TEST(MoodRequestLabel, NamesTheRequest) {
  EXPECT_EQ(mood_request_label(surprise({4, 18, 0})), "Surprise me");
  EXPECT_EQ(mood_request_label(typed("rainy focus", {4, 18, 0})), "rainy focus");
  EXPECT_EQ(mood_request_label(for_now({4, 18, 0})), "For now \u00b7 Friday evening");
}

// The weekend begins on Friday at 17:00, as in the similarity scores. The clock takes minutes
// since midnight and wraps, so 1440 reads 00:00.
TEST(MoodMoment, KindAndPartOfTheDay) {
  EXPECT_EQ(mood_kind_of_day({4, 16, 59}), "a weekday");
  EXPECT_EQ(mood_kind_of_day({4, 17, 0}), "a weekend");
  EXPECT_EQ(mood_kind_of_day({6, 10, 0}), "a weekend");
  EXPECT_EQ(mood_day_part_name(4), "late night");
  EXPECT_EQ(mood_day_part_name(5), "early morning");
  EXPECT_EQ(mood_day_part_name(21), "night");
  EXPECT_EQ(mood_clock_text(7 * 60 + 5), "07:05");
  EXPECT_EQ(mood_clock_text(1440), "00:00");
}

TEST(MoodTasteText, MomentAndWorkBlockLines) {
  Memory none;
  Memory work;
  // Friday's later slot is listed first, yet the expected lines follow the clock. At 18:05 the
  // 19:00 slot is 55 minutes off and counts as soon; at 12:00 it is seven hours off and is merely
  // the next one. A slot that ended 30 minutes ago still gets the unwinding line, one that ended
  // two hours ago doesn't.
  work.routine[4] = {"19:00-20:00", "09:00-10:00"};
  work.routine[0] = {"08:30-12:00"};
  const When friday{4, 18, 5};
  const std::string now = "Now: Friday 18:05, a weekend evening.\n";
  struct Case {
    const char* what;
    const Memory* memory;
    MoodRequest request;
    std::string head;
  } cases[] = {
      {"typed: moment, never a block line", &work, typed("focus", friday), now},
      {"surprise: neither", &work, surprise(friday), ""},
      {"no routine", &none, for_now(friday), now},
      {"starts soon", &work, for_now(friday),
       now + "Their work block starts at 19:00 (in 55 min): something to settle into, nothing too wound up.\n"},
      {"in a slot", &work, for_now({4, 19, 15}),
       "Now: Friday 19:15, a weekend evening.\nThey are in one of their work blocks (19:00\u201320:00, 45 min left), "
       "working or doing tasks: music that helps them focus (steady, not distracting, nothing that demands "
       "attention), unless the request or what they kept while working says otherwise.\n"},
      {"just ended", &work, for_now({4, 20, 30}),
       "Now: Friday 20:30, a weekend evening.\nThey finished a work block at 20:00: time off, to unwind.\n"},
      {"free, next block another day", &work, for_now({4, 22, 0}),
       "Now: Friday 22:00, a weekend night.\nFree time; no more work today (next block Monday 08:30).\n"},
      {"free, later today", &work, for_now({4, 12, 0}),
       "Now: Friday 12:00, a weekday afternoon.\nFree time; their next work block starts at 19:00.\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mood_taste_text(*c.memory, c.request), c.head + std::string(kNothingYet)) << c.what;

  // The only slot is today 09:00-10:00: at 14:00 the eighth day gives it.
  Memory once;
  once.routine[2] = {"09:00-10:00"};
  EXPECT_EQ(mood_taste_text(once, for_now({2, 14, 0})),
            "Now: Wednesday 14:00, a weekday afternoon.\nFree time; their next work block starts at 09:00.\n" +
                std::string(kNothingYet));
  Memory broken;
  // A slot that isn't written as HH:MM-HH:MM is ignored, so this reads like no routine at all.
  broken.routine[2] = {"9-10"};
  EXPECT_EQ(mood_taste_text(broken, for_now({2, 14, 0})),
            "Now: Wednesday 14:00, a weekday afternoon.\n" + std::string(kNothingYet));
}

// Builds a record whose texts all derive from the title, so that a line of the prompt shows which
// record it came from. Song ids are id × 100 + place, distinct across records while each has fewer
// than 100 songs. Each entry of hearts must be below songs, since it indexes the list unchecked.
Record playlist(uint64_t id, When when, std::optional<bool> verdict, std::string title, size_t songs,
                std::vector<size_t> hearts = {}) {
  Record r;
  r.id = id;
  r.when = when;
  r.title = std::move(title);
  r.vibe = "vibe " + r.title;
  r.verdict = verdict;
  for (size_t i = 0; i < songs; ++i)
    r.songs.push_back({r.title + "-s" + std::to_string(i), "Artist" + std::to_string(i), id * 100 + i});
  for (size_t h : hearts) r.songs[h].liked = true;
  return r;
}

TEST(MoodTasteText, HistoryPart) {
  const When now{4, 19, 0};
  Memory m;
  // Seven liked records: the first is far from now in time, so it sorts last
  // and the seventh-placed one is not shown.
  m.lists.push_back(playlist(1, {0, 3, 0}, true, "L-far", 3, {0}));
  // These six share one moment, so they tie and must keep their order in the list. Twelve songs
  // against the eight shown put the heart at place 9 out of sight, which is why no heart sign
  // appears in the expected lines.
  for (uint64_t i = 2; i <= 7; ++i) m.lists.push_back(playlist(i, {4, 19, 30}, true, "L" + std::to_string(i), 12, {9}));
  // Place 1 is the record L2; its request is trimmed before it is quoted, and records without one
  // read "for the moment".
  m.lists[1].asked = "  rain  ";
  m.lists.push_back(playlist(8, {4, 19, 0}, std::nullopt, "N", 2, {1}));
  m.lists.push_back(playlist(9, {1, 9, 0}, false, "D", 1, {0}));
  const std::string text = mood_taste_text(m, surprise(now));
  // A surprise leaves out the moment line, so the text starts directly with the liked playlists.
  EXPECT_EQ(text.find("Now:"), std::string::npos);
  const std::string l2 =
      "- Friday evening, asked \u201crain\u201d: \u201cL2\u201d (vibe L2); songs: L2-s0 (Artist0), L2-s1 (Artist1), "
      "L2-s2 (Artist2), L2-s3 (Artist3), L2-s4 (Artist4), L2-s5 (Artist5), L2-s6 (Artist6), L2-s7 (Artist7)\n";
  const std::string expected =
      "\nPlaylists they liked (thumbs up), nearest this time first:\n" + l2 +
      "- Friday evening, for the moment: \u201cL3\u201d (vibe L3); songs: L3-s0 (Artist0), L3-s1 (Artist1), "
      "L3-s2 (Artist2), L3-s3 (Artist3), L3-s4 (Artist4), L3-s5 (Artist5), L3-s6 (Artist6), L3-s7 (Artist7)\n";
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_EQ(text.find("L-far"), std::string::npos);  // seventh liked: not shown
  // Hearted songs of liked records (shown or not) are left out; the others in weight order.
  EXPECT_NE(text.find("\nSongs they hearted: N-s1 (Artist1), D-s0 (Artist0)\n"), std::string::npos);
  EXPECT_NE(text.find("\nPlaylists they disliked (thumbs down):\n- Tuesday morning, for the moment: \u201cD\u201d "
                      "(vibe D)\n"),
            std::string::npos);
  EXPECT_EQ(text.find("haven't"), std::string::npos);

  // A heart shows in front of a shown liked song.
  Memory one;
  one.lists.push_back(playlist(1, {4, 19, 0}, true, "H", 2, {1}));
  EXPECT_NE(mood_taste_text(one, surprise(now)).find("songs: H-s0 (Artist0), \u2665 H-s1 (Artist1)\n"),
            std::string::npos);

  // Only hearted songs: the hearted line alone.
  Memory hearts;
  hearts.lists.push_back(playlist(1, {4, 19, 0}, std::nullopt, "H", 2, {0}));
  EXPECT_EQ(mood_taste_text(hearts, surprise(now)), "\nSongs they hearted: H-s0 (Artist0)\n");
  EXPECT_EQ(mood_taste_text(Memory{}, surprise(now)), kNothingYet);
}

// The newest record is last in the list and is read first, giving D and C. The next adds a and A,
// which differ in case and so both stay, and skips "" and "/x", whose first name is empty. The
// third has only repeats, and "Oldest" is the fourth and out of reach.
TEST(MoodRecentArtists, FirstNamedArtistsOfTheThreeNewest) {
  Memory m;
  auto rec = [](std::vector<std::string> artists) {
    Record r;
    for (auto& a : artists) r.songs.push_back({"t", a});
    return r;
  };
  m.lists = {rec({"Oldest"}), rec({" A / B", "C"}), rec({"", "a", "A", "/x"}), rec({"D/E", "C "})};
  EXPECT_EQ(mood_recent_artists(m), (std::vector<std::string>{"D", "C", "a", "A"}));
}

TEST(MoodStartRequest, ScoresTheOpenListenOnceAndResetsPlayback) {
  test::TempDir dir;
  Memory m;
  m.path = dir.path() / "mood_history.json";
  m.lists = {Record{.id = 42, .songs = {{"s"}, {"t", "Singer/Other"}}}};
  MoodPlayback pb;
  // Each playback field is filled beforehand, so that the check after the start can tell a cleared
  // field from one that was never set.
  pb.playlist_history_id = 42;
  pb.listening = Listening{1, 150, 200};
  pb.current_song = 1;
  pb.resent_song = 1;
  pb.song_sent = SongSent{1, {}};
  pb.song_seen = SongSeen{{}, 1};
  pb.song_ends_at = MoodInstant{};
  MoodState state;
  uint64_t id = 6;
  const auto now = std::chrono::steady_clock::now();
  MoodJob job = start_mood_request(state, m, pb, id, {"https://e/x", "model", " pref "},
                                   make_mood_request("rain", 12, uint8_t{4}, false, When{4, 18, 5}.packed()), now);
  // The open listen was on song 1 with 150 seconds, and starting a request writes them to the
  // record before the playback forgets it.
  EXPECT_EQ(m.lists[0].songs[1].fate, SongFate::Some);
  EXPECT_EQ(m.lists[0].songs[1].secs, 150.0f);
  EXPECT_FALSE(pb.playlist_history_id || pb.listening || pb.current_song || pb.resent_song || pb.song_sent ||
               pb.song_seen || pb.song_ends_at);
  // The counter is raised first and the job carries the new value, so 6 becomes 7 in both.
  EXPECT_EQ(id, 7u);
  auto* thinking = std::get_if<MoodState::Thinking>(&state.value);
  ASSERT_TRUE(thinking);
  EXPECT_EQ(thinking->request.text, "rain");
  EXPECT_FALSE(thinking->brief);
  EXPECT_EQ(thinking->started, now);
  EXPECT_EQ(current_mood_request(state)->songs, 12u);
  EXPECT_EQ(job.request_id, 7u);
  EXPECT_EQ(job.endpoint, "https://e/x");
  EXPECT_EQ(job.model, "model");
  EXPECT_EQ(job.preference, " pref ");
  EXPECT_EQ(job.request.energy, 4);
  EXPECT_TRUE(job.request.energy_given);
  // Only the first name before the slash is passed on; the song without an artist adds nothing.
  EXPECT_EQ(job.recent_artists, (std::vector<std::string>{"Singer"}));
  EXPECT_EQ(job.taste, "Now: Friday 18:05, a weekend evening.\n" + std::string(kNothingYet));

  // A second start has no listen left to score.
  m.lists[0].songs[1].secs = 0;
  start_mood_request(state, m, pb, id, {}, for_now({}), now);
  EXPECT_EQ(m.lists[0].songs[1].secs, 0.0f);
}

// Text and the surprise flag come from the shown request; the song count, energy and time come
// from the new call. The old energy of 2 isn't carried over when none is chosen now.
TEST(MoodRenewRequest, KeepsTextAndSurpriseTakesTodaysChoices) {
  const MoodRequest shown = make_mood_request("rain", 10, uint8_t{2}, true, When{1, 2, 3}.packed());
  const MoodRequest again = renew_mood_request(shown, 20, std::nullopt, When{4, 5, 6}.packed());
  EXPECT_EQ(again.text, "rain");
  EXPECT_TRUE(again.surprise);
  EXPECT_EQ(again.songs, 20u);
  EXPECT_FALSE(again.energy_given);
  EXPECT_EQ(again.when, (When{4, 5, 6}));
  MoodState idle;
  EXPECT_FALSE(current_mood_request(idle));
  // A failure can lack a request, and then there is none to renew, just as in the idle state.
  MoodState failed{MoodState::Failed{"x", std::nullopt}};
  EXPECT_FALSE(current_mood_request(failed));
}

}  // namespace
}  // namespace velka
