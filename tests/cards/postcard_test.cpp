/*
 * Checks the postcard card, first through the functions that decide its wording and shapes, then
 * through whole paintings. The direct tests cover which state the card is in, the outline points,
 * how the title is sized and coloured, and how the note and the P.S. line are shortened. The
 * painted tests build a playlist, change a few fields and look for texts, ellipses and outlines
 * among the recorded operations. Lengths and offsets matter throughout, because titles are
 * coloured by UTF-16 ranges while the note is cut by characters.
 */
#include "cards/postcard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

TEST(PostcardState, AFailureWinsElseTheIndexAndFlagDecide) {
  // The order of the questions is what counts. The failed flag is asked first and beats a song
  // that is playing. Next comes the index: without one the card is UpFirst even if the playing
  // flag is set. Only then does that flag choose between Playing and Paused. The colours vary to
  // show that they have no say.
  struct Case {
    bool failed;
    Rgba colour;
    std::optional<uint64_t> index;
    bool playing;
    PostcardState state;
  } cases[] = {
      {true, kCardFailedColour, 3, true, PostcardState::Failed},
      {true, Rgba{1, 0.2705882f, 0.227451f, 1}, std::nullopt, false, PostcardState::Failed},
      {false, kCardFailedColour, 2, true, PostcardState::Playing},  // the colour alone is no failure
      {false, Rgba{1, 0.58f, 0.04f, 1}, 2, true, PostcardState::Playing},
      {false, kCardPlayingColour, std::nullopt, true, PostcardState::UpFirst},
      {false, kCardPlayingColour, 1, true, PostcardState::Playing},
      {false, kCardStartingColour, 1, false, PostcardState::Paused},
  };
  for (const Case& k : cases) {
    CardData d = test_playlist(5, k.index, k.playing);
    d.failed = k.failed;
    d.status_colour = k.colour;
    EXPECT_EQ(postcard_state(d), k.state);
  }
  EXPECT_EQ(postcard_state_label(PostcardState::Failed), "Tried to send:");
  EXPECT_EQ(postcard_state_label(PostcardState::UpFirst), "Up first:");
  EXPECT_EQ(postcard_state_label(PostcardState::Playing), "Now playing:");
  EXPECT_EQ(postcard_state_label(PostcardState::Paused), "Paused on:");
}

TEST(PostcardOutlines, RoundedCornersClockwiseAndATornPictureEdge) {
  const RectF r{10, 20, 100, 50};
  // Nine points a corner, both ends included, make 36. The first corner is centred on (100, 30)
  // with radius 10, so it runs from (100, 20) to (110, 30) in eight steps.
  const auto pts = rounded_rect_points(r, 10);
  ASSERT_EQ(pts.size(), 36u);
  EXPECT_NEAR(pts[0].x, 100, 1e-4);  // the top end of the top-right corner
  EXPECT_NEAR(pts[0].y, 20, 1e-4);
  EXPECT_NEAR(pts[8].x, 110, 1e-4);  // its right end
  EXPECT_NEAR(pts[8].y, 30, 1e-4);
  EXPECT_NEAR(pts[35].x, 20, 1e-4);  // the top-left corner ends at the top edge
  EXPECT_NEAR(pts[35].y, 20, 1e-4);

  const RectF p{234, 14, 160, 156};
  // The points go round clockwise, top edge first, so with 72 on the top edge number 72 opens the
  // right edge, which lies at 234 + 160 = 394.
  const auto torn = deckled_rect_points(p);
  // trunc(160 / 2.2) = 72 and trunc(156 / 2.2) = 70 points an edge.
  ASSERT_EQ(torn.size(), 2u * 72 + 2u * 70);
  // y grows downwards, so 13.1 is outside the picture and 14.2 inside it; the alternation makes
  // the torn look.
  EXPECT_NEAR(torn[0].y, 14 - 0.9f, 1e-4);  // even points stand outside
  EXPECT_NEAR(torn[1].y, 14 + 0.2f, 1e-4);  // odd ones inside
  EXPECT_NEAR(torn[72].x, 394 + 0.9f, 1e-4);  // the right edge's first point
}

TEST(PostcardTitle, SizeBetweenFourteenAndThirtyFour) {
  FixedTypesetter ts;
  // For the three-word title below, size 24 gives 3 x 0.96 x 24 = 69.12, which stays within the
  // height of 70, while 25 would need 72.
  const RectF box{247, 41, 134, 70};
  EXPECT_EQ(postcard_title_size(ts, "OCEAN", box).size, 34);
  // Three lines of 0.96 z must stay within 70: RAINY / SUNDAY / FOCUS at 24.
  EXPECT_EQ(postcard_title_size(ts, "RAINY SUNDAY FOCUS", box).size, 24);
  const PostcardTitleFit longest =
      postcard_title_size(ts, "A VERY LONG TITLE THAT NEVER EVER ENDS AT ALL OR DOES IT END", box);
  EXPECT_EQ(longest.size, 14);  // never below 14, even when 14 does not fit
  EXPECT_EQ(longest.max_lines, 3u);
  // A box with room to spare doesn't raise the size above 34, so that is the upper limit and not
  // just what fitted before.
  EXPECT_EQ(postcard_title_size(ts, "A", {0, 0, 400, 200}).size, 34);
  // Only CJK: no measured word, four lines allowed.
  const PostcardTitleFit cjk = postcard_title_size(ts, "雨の日曜日", box);
  EXPECT_EQ(cjk.max_lines, 4u);
  EXPECT_GE(cjk.size, 14);
  EXPECT_LE(cjk.size, 34);
}

TEST(PostcardTitle, OneWordColoursLettersSeveralColourWords) {
  // The brush number is the place of the letter or word modulo the number of brushes, so the
  // colours repeat after the third.
  const auto letters = postcard_title_ranges("OCEAN", 3);
  ASSERT_EQ(letters.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(letters[i].range.start, i);
    EXPECT_EQ(letters[i].range.length, 1u);
    EXPECT_EQ(letters[i].brush, i % 3);
  }
  // The words start at 0, 2 and 7. Words are counted and not spaces, so the double space doesn't
  // skip a brush.
  const auto words = postcard_title_ranges("A BIG  SEA", 3);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].range.start, 0u);
  EXPECT_EQ(words[1].range.start, 2u);
  EXPECT_EQ(words[1].range.length, 3u);
  EXPECT_EQ(words[2].range.start, 7u);  // two spaces take no colour
  EXPECT_EQ(words[2].brush, 2u);
  // Ranges count UTF-16 units: a character above U+FFFF takes two.
  const auto wide = postcard_title_ranges("😀AB", 3);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[0].range.length, 2u);
  EXPECT_EQ(wide[1].range.start, 2u);
  // 雨 is unit 0, the space 1, the emoji 2 and 3, X 4 and the next space 5, so "YO" starts at 6.
  // With two brushes the third word is back at brush 0.
  const auto mixed = postcard_title_ranges("雨 😀X YO", 2);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[1].range.start, 2u);
  EXPECT_EQ(mixed[1].range.length, 3u);
  EXPECT_EQ(mixed[2].range.start, 6u);
  EXPECT_EQ(mixed[2].brush, 0u);
  // No brushes means no ranges; a remainder by zero would otherwise be undefined.
  EXPECT_TRUE(postcard_title_ranges("OCEAN", 0).empty());
}

TEST(PostcardTitle, GradientBandLightToDark) {
  // The first stop goes 55 percent of the way to white, 0.5 to 0.775, the middle one is the colour
  // itself, and the fourth is darkened to 0.34.
  const auto dark = palette_gradient_stops({0.5f, 0.1f, 0.1f, 1});
  ASSERT_EQ(dark.size(), 5u);
  EXPECT_FLOAT_EQ(dark[0].colour.r, 0.5f + 0.5f * 0.55f);
  EXPECT_EQ(dark[2].colour, (Rgba{0.5f, 0.1f, 0.1f, 1}));
  EXPECT_FLOAT_EQ(dark[3].colour.r, 0.5f * 0.68f);
  // A colour this close to white is treated differently: it is lightened by 40 percent only, blue
  // going from 0.9 to 0.94, and the middle stop is darkened to 0.88 so that the band still shows.
  const auto light = palette_gradient_stops({1, 1, 0.9f, 1});
  EXPECT_FLOAT_EQ(light[0].colour.b, 0.9f + 0.1f * 0.4f);
  EXPECT_FLOAT_EQ(light[2].colour.r, 0.88f);
}

TEST(PostcardPs, CandidatesBySingerCount) {
  using V = std::vector<std::string_view>;
  using S = std::vector<std::string>;
  // Candidates run from the most names to the fewest and end in a line without names. Up to three
  // singers can be named in full; with seven the first line names two and counts the other five.
  // The no-break space keeps a singer's name on one line.
  EXPECT_EQ(postcard_ps_candidates(V{}), S{"songs to keep you company"});
  EXPECT_EQ(postcard_ps_candidates(V{"Bon Iver"}), (S{"all Bon\u00A0Iver", "one singer, all the way"}));
  EXPECT_EQ(postcard_ps_candidates(V{"A", "B"}), (S{"A & B", "A & 1 more", "2 singers"}));
  EXPECT_EQ(postcard_ps_candidates(V{"A", "B", "C"}), (S{"A, B & C", "A, B & 1 more", "A & 2 more", "3 singers"}));
  EXPECT_EQ(postcard_ps_candidates(V{"A", "B", "C", "D", "E", "F", "G"}),
            (S{"A, B & 5 more", "A & 6 more", "7 singers"}));
}

TEST(PostcardNote, CutDropsTrailingSpaceAndPunctuation) {
  // The length counts characters and not bytes: 12 keeps "hello world," and the comma then goes,
  // and 2 keeps two Japanese characters of three bytes each.
  EXPECT_EQ(postcard_cut_text("hello world, again", 12), "hello world…");
  EXPECT_EQ(postcard_cut_text("one. two", 4), "one…");
  EXPECT_EQ(postcard_cut_text("abc", 0), "…");
  EXPECT_EQ(postcard_cut_text("雨の日", 2), "雨の…");
}

RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Postcard, d); }

TEST(PostcardCard, UpFirstWithTheFirstSongAndEmptySongBoxes) {
  CardData d = test_playlist(12);
  d.vibe = "soft rain";
  RecordingCanvas c = paint(d);
  EXPECT_EQ(c.open_depth(), 0);
  EXPECT_TRUE(shows(c, "Greetings from"));
  EXPECT_TRUE(shows(c, "RAINY SUNDAY FOCUS"));
  EXPECT_TRUE(shows(c, "Up first:"));
  // An exact match is needed, as a search for a part would also accept "Song 10" or "Song 12".
  EXPECT_TRUE(shows_exactly(c, "Song 1"));
  EXPECT_TRUE(shows(c, "by Bon Iver"));
  EXPECT_TRUE(shows(c, "Dear you,\nsoft rain"));
  EXPECT_TRUE(shows(c, "“rainy sunday”"));
  EXPECT_FALSE(shows(c, "RETURN TO SENDER"));
  // The song-count boxes read 1 and 2; the song-number boxes stay empty.
  int empty = 0;
  // Boxes without a digit are still drawn, as empty texts, and the handwriting font tells them
  // from other texts.
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) empty += op->text.empty() && op->style.family() == FontFamily::InkFree;
  EXPECT_EQ(empty, 2);
}

TEST(PostcardCard, EmptyCaptionShowsNoQuotes) {
  CardData d = test_playlist(3);
  // A label of one space counts as empty; otherwise a pair of quotes would stand around nothing.
  d.request_label = " ";
  EXPECT_FALSE(shows(paint(d), "“"));
}

TEST(PostcardCard, FailedIsReturnedToSenderAndBoxesShowTheIndex) {
  // The index and the playing flag are set as well, so this also shows that the failure wins on
  // the painted card.
  CardData d = test_playlist(12, 3, true);
  d.status_colour = Rgba{1, 0.2705882f, 0.227451f, 1};
  d.failed = true;
  RecordingCanvas c = paint(d);
  EXPECT_TRUE(shows(c, "Tried to send:"));
  EXPECT_TRUE(shows(c, "RETURN TO SENDER"));
  EXPECT_TRUE(shows_exactly(c, "Song 4"));
  // No contrails and an outlined plane in the status colour.
  bool outlined = false;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawGeometry))
    outlined = outlined || (op->brush.colour == d.status_colour && op->stroke_width == 0.7f);
  EXPECT_TRUE(outlined);
}

TEST(PostcardCard, HundredTwentySongsCapTheBoxesButNotTheStamp) {
  CardData d = test_playlist(120, 119, true);
  RecordingCanvas c = paint(d);
  EXPECT_TRUE(shows_exactly(c, "120"));
  // The boxes have two digits each, so both song 120 and the total of 120 are held at 99, which
  // makes four nines.
  int nines = 0;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) nines += op->text == "9";
  EXPECT_EQ(nines, 4) << "99 of 99";
  // With 120 stops the step is under 6 (126 / 119): passed stops vanish,
  // the rest are thin rings, and none is drawn within 8 of the plane.
  auto rings = [](const RecordingCanvas& rc) {
    int n = 0;
    for (const DrawOp* op : rc.ops_of(DrawOp::Kind::DrawEllipse)) n += op->shape.rx == 1.1f;
    return n;
  };
  EXPECT_EQ(rings(c), 0) << "every stop before the plane is passed";
  // With the plane at the first stop and a step of about 1.06, stops 0 to 7 lie at most 7.4 away
  // and are left out, while stop 8 is 8.5 away and is drawn. That makes eight fewer than 120.
  EXPECT_EQ(rings(paint(test_playlist(120, 0, true))), 120 - 8);
}

TEST(PostcardCard, PsNamesTheSingersAndTheNoteFitsItsLines) {
  CardData d = test_playlist(12);
  // A single word of 400 letters has no space to wrap or cut at, so the note must be cut between
  // characters. The greeting seen with a short caption is given up to make room.
  d.vibe = std::string(400, 'x');
  RecordingCanvas c = paint(d);
  const DrawOp* ps = c.find_text("P.S. ");
  ASSERT_NE(ps, nullptr);
  const DrawOp* note = c.find_text("xxx");
  ASSERT_NE(note, nullptr);
  EXPECT_LE(note->text_metrics.line_count, 3u);
  EXPECT_NE(note->text.find("…"), std::string::npos);
  EXPECT_EQ(note->text.find("Dear you"), std::string::npos);
  // Without songs there are no singers, and the line falls back to the one candidate without
  // names.
  d = test_playlist(0);
  EXPECT_TRUE(shows(paint(d), "P.S. songs to keep you company"));
}

}  // namespace
}  // namespace velka
