/*
 * Checks how a verdict on a playlist and a heart on a song change a mood memory and reach its
 * history file, how alike two packed times score, and how liked songs are merged and ordered by
 * that score. The fixture gives its tests an empty directory and one record, so the presence of
 * the file tells whether a change was written. The time and merging tests build their own memories
 * without a path.
 */
#include "mood/likes.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace velka {
namespace {

constexpr uint32_t at(uint8_t day, uint8_t hour, uint8_t minute = 0) { return When{day, hour, minute}.packed(); }

class MoodLikes : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_.path = dir_.path() / "mood_history.json";
    // Five songs under id 10: place 4 is the last valid one, while place 7 and id 11 match
    // nothing.
    memory_.lists = {Record{.id = 10, .songs = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}}};
  }
  bool saved() const { return std::filesystem::exists(*memory_.path); }
  test::TempDir dir_;
  Memory memory_;
};

// Giving the same verdict twice clears it, and the opposite one replaces it.
TEST_F(MoodLikes, VerdictsToggleAndReplace) {
  set_playlist_verdict(memory_, 10, true);
  EXPECT_EQ(memory_.lists[0].verdict, true);
  EXPECT_TRUE(saved());
  set_playlist_verdict(memory_, 10, true);
  EXPECT_FALSE(memory_.lists[0].verdict.has_value());
  set_playlist_verdict(memory_, 10, true);
  set_playlist_verdict(memory_, 10, false);
  EXPECT_EQ(memory_.lists[0].verdict, false);
  // Reading the file back proves that the latest change was written, not just the one that created
  // the file.
  EXPECT_EQ(read_mood_history(test::read_file(*memory_.path))->at(0).verdict, false);
}

TEST_F(MoodLikes, HeartsFlipOneSongAndIgnoreUnknownPlaces) {
  toggle_song_liked(memory_, 10, 7);
  toggle_song_liked(memory_, 11, 0);
  set_playlist_verdict(memory_, 11, true);
  // Has to come before the first valid toggle, because the file stays once it is written.
  EXPECT_FALSE(saved());
  toggle_song_liked(memory_, 10, 4);
  EXPECT_TRUE(memory_.lists[0].songs[4].liked);
  EXPECT_TRUE(saved());
  toggle_song_liked(memory_, 10, 4);
  EXPECT_FALSE(memory_.lists[0].songs[4].liked);
}

TEST(MoodTimeSimilarity, Table) {
  Memory plain;
  Memory routine;
  routine.routine[0] = {"09:00-17:00"};
  // Expected values are 0.65 × part of the day + 0.35 × day. The part counts 1 when equal, 0.45
  // for neighbours and 0.1 further apart; the day counts 1 when equal, 0.6 within the weekdays or
  // within the weekend and 0.15 across them. A routine scales the sum by 0.6 and adds 0.4 when
  // both times are in work or both are out of it.
  struct Case {
    const Memory* memory;
    uint32_t a, b;
    float expected;
  } cases[] = {
      {&plain, at(0, 9), at(0, 10, 30), 1.0f},
      {&plain, at(0, 9), at(1, 13), 0.65f * 0.45f + 0.35f * 0.6f},
      {&plain, at(4, 18), at(5, 11), 0.65f * 0.1f + 0.35f * 0.6f},  // both weekend
      {&plain, at(4, 16, 59), at(5, 11), 0.65f * 0.45f + 0.35f * 0.15f},
      {&plain, at(0, 23), at(0, 2), 0.65f * 0.45f + 0.35f},        // parts 5 and 0 are neighbours
      {&plain, at(0, 1), at(3, 14), 0.65f * 0.1f + 0.35f * 0.6f},  // three parts apart
      {&routine, at(0, 10), at(0, 20), (0.65f * 0.1f + 0.35f) * 0.6f},
      {&routine, at(1, 10), at(0, 20), (0.65f * 0.1f + 0.35f * 0.6f) * 0.6f + 0.4f},
      {&routine, at(0, 10), at(0, 11), 1.0f * 0.6f + 0.4f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(when_similarity(*c.memory, c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(when_similarity(*c.memory, c.b, c.a), c.expected) << "symmetric";
  }
  EXPECT_NEAR(when_similarity(plain, at(0, 9), at(1, 13)), 0.5025f, 1e-6);
  EXPECT_NEAR(when_similarity(routine, at(0, 10), at(0, 20)), 0.249f, 1e-6);
}

TEST(MoodWeekendClass, FridayEveningStartsTheWeekend) {
  EXPECT_FALSE(in_weekend({4, 16, 59}));
  EXPECT_TRUE(in_weekend({4, 17, 0}));
  EXPECT_TRUE(in_weekend({6, 0, 0}));
  EXPECT_FALSE(in_weekend({0, 23, 0}));
  const uint8_t parts[] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5};
  // The braces turn the hour into an int, since a uint8_t would print as a character.
  for (uint8_t h = 0; h < 24; ++h) EXPECT_EQ(day_part(h), parts[h]) << int{h};
}

TEST(MoodLikedSongs, MergedByIdWithTheBestWeightInFirstPlace) {
  Memory m;
  const uint32_t now = at(4, 19);
  // Record weights: 0.6 × similarity + 0.4.
  m.lists = {
      Record{.id = 1, .when = {0, 3}, .songs = {{.title = "same", .id = 5, .liked = true}, {.title = "x", .id = 6}}},
      Record{.id = 2,
             .when = {4, 19},
             .songs = {{.title = "zero", .liked = true}, {.title = "same2", .id = 5, .liked = true}}},
      Record{.id = 3,
             .when = {0, 3},
             .songs = {{.title = "zero", .liked = true}, {.title = "far", .id = 9, .liked = true}}},
  };
  // Monday 03:00 against Friday 19:00 is 0.65 × 0.1 + 0.35 × 0.15 = 0.1175, so records 1 and 3
  // weigh 0.4705. The song "x" has no heart and is left out.
  auto liked = liked_songs_by_time(m, now);
  ASSERT_EQ(liked.size(), 4u);
  // The merged song took record 2's weight (1.0) and stays ahead of the id-0
  // song of the same weight, which was appended after it.
  EXPECT_EQ(liked[0].song->title, "same2");
  EXPECT_EQ(liked[0].record->id, 2u);
  EXPECT_EQ(liked[0].weight, 1.0f);
  EXPECT_EQ(liked[0].when, (When{4, 19}));
  EXPECT_EQ(liked[1].song->title, "zero");
  EXPECT_EQ(liked[2].song->title, "zero");  // id 0: never merged
  EXPECT_EQ(liked[3].song->title, "far");
  EXPECT_EQ(liked[2].weight, liked[3].weight);
}

}  // namespace
}  // namespace velka
