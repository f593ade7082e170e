#include "cards/cassette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fnv.h"
#include "cards/card_helpers.h"
#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;
using Rows = std::vector<CassetteRow>;
constexpr auto kBreak = std::nullopt;
constexpr Rgba kTapePack{0.231f, 0.165f, 0.122f, 1};

RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Cassette, d); }

std::vector<float> pack_radii(const RecordingCanvas& c) {
  std::vector<float> out;
  for (const DrawOp* op : c.ops_of(Kind::FillEllipse))
    if (op->brush.kind == Brush::Kind::Solid && op->brush.colour == kTapePack) out.push_back(op->shape.rx);
  return out;
}

float side_max_minutes(const CassetteTape& t) {
  float a = 0, b = 0;
  for (size_t i = 0; i < t.song_seconds.size(); ++i) (i < t.side_a_count ? a : b) += t.song_seconds[i];
  return std::max(a, b) / 60;
}

TEST(CassetteTape, LengthsSidesAndTheShortestCassetteThatHoldsThem) {
  for (size_t n : {0u, 1u, 2u, 7u, 12u, 22u, 31u, 40u}) {
    for (const char* title : {"Rainy Sunday Focus", "Night drive", "雨の日"}) {
      const CassetteTape t = cassette_tape(test_playlist(n, std::nullopt, false, title));
      ASSERT_EQ(t.song_seconds.size(), n);
      EXPECT_EQ(t.side_a_count, n - n / 2);
      for (float s : t.song_seconds) {
        EXPECT_GE(s, 165);
        EXPECT_LT(s, 305);
      }
      const float m = side_max_minutes(t);
      const uint32_t expected = m <= 30 ? 60 : m <= 45 ? 90 : 120;
      EXPECT_EQ(t.cassette_minutes, expected) << n << " " << title;
    }
  }
  EXPECT_EQ(cassette_tape(test_playlist(0)).cassette_minutes, 60u);
  EXPECT_EQ(cassette_tape(test_playlist(1)).cassette_minutes, 60u);
  EXPECT_EQ(cassette_tape(test_playlist(40)).cassette_minutes, 120u);  // 20 songs a side: 55 minutes at least
  // The same title, the same tape.
  EXPECT_EQ(cassette_tape(test_playlist(12)).song_seconds, cassette_tape(test_playlist(12)).song_seconds);
  EXPECT_NE(cassette_tape(test_playlist(12)).song_seconds,
            cassette_tape(test_playlist(12, std::nullopt, false, "Other")).song_seconds);
}

TEST(CassetteTape, ProgressReelsAndHubs) {
  const CassetteTape t = cassette_tape(test_playlist(12));
  EXPECT_EQ(cassette_side_progress(t, std::nullopt), 0);
  EXPECT_EQ(cassette_chosen(test_playlist(12, 12)), std::nullopt);  // one past the end is no song
  EXPECT_EQ(cassette_chosen(test_playlist(12, 11)), 11u);
  const auto full = cassette_reel_radii(0);
  EXPECT_FLOAT_EQ(full[0], 36);
  EXPECT_FLOAT_EQ(full[1], 12);
  const auto half = cassette_reel_radii(0.5f);
  EXPECT_NEAR(half[0], std::sqrt(720.0f), 1e-4);
  EXPECT_NEAR(half[1], std::sqrt(720.0f), 1e-4);
  const auto end = cassette_reel_radii(1);
  EXPECT_FLOAT_EQ(end[0], 12);
  EXPECT_FLOAT_EQ(end[1], 36);

  // Side B counts from its own first song.
  const float side = static_cast<float>(t.cassette_minutes) * 30;
  EXPECT_FLOAT_EQ(cassette_side_progress(t, 6), t.song_seconds[6] / 2 / side);
  EXPECT_FLOAT_EQ(cassette_side_progress(t, 0), t.song_seconds[0] / 2 / side);
  EXPECT_FLOAT_EQ(cassette_side_progress(t, 1), (t.song_seconds[0] + t.song_seconds[1] / 2) / side);

  // A side of more than an hour: the progress stops at 1, the counter at 999.
  const CassetteTape longest = cassette_tape(test_playlist(120));
  EXPECT_EQ(cassette_side_progress(longest, 59), 1);
  EXPECT_EQ(cassette_counter_reading(longest, 59), "999");

  // Three turns over a side: at p = 1 the hubs stand where they rest.
  for (int reel : {0, 1}) {
    const float rest = cassette_hub_turns(99, reel, 0);
    const float turned = cassette_hub_turns(99, reel, 1);
    EXPECT_NEAR(turned - rest, reel == 0 ? -3 : 3, 1e-5);
  }
}

TEST(CassetteTape, CounterReadingsAndSideTotals) {
  const CassetteTape t = cassette_tape(test_playlist(12));
  EXPECT_EQ(cassette_counter_reading(t, 0), "000");
  EXPECT_EQ(cassette_counter_reading(t, 6), "000");  // the first song of side B
  const float side = static_cast<float>(t.cassette_minutes) * 30;
  const auto expect = static_cast<unsigned>((t.song_seconds[6] + t.song_seconds[7]) * 999 / side);
  char text[8];
  std::snprintf(text, sizeof text, "%03u", expect);
  EXPECT_EQ(cassette_counter_reading(t, 8), text);

  CassetteTape manual;
  manual.song_seconds = {1385.9f, 60, 0.4f};
  manual.side_a_count = 2;
  EXPECT_EQ(cassette_side_total(manual, false), "24:05");
  EXPECT_EQ(cassette_side_total(manual, true), "0:00");
  EXPECT_EQ(cassette_side_total(CassetteTape{}, false), "0:00");
}

TEST(CassetteJCard, RowsAndTheEightLineWindow) {
  struct Case {
    size_t n;
    std::optional<size_t> chosen;
    size_t first;
    Rows shown;
  } cases[] = {
      {0, std::nullopt, 0, {}},
      {1, std::nullopt, 0, {0}},
      {9, std::nullopt, 0, {0, 1, 2, 3, 4, kBreak, 5, 6}},
      {9, 1, 0, {0, 1, 2, 3, 4, kBreak, 5}},
      // Two rows of context above the chosen song.
      {20, 10, 9, {9, kBreak, 10, 11, 12, 13, 14}},
      // Near the end the window backs up to fill the eight lines.
      {20, 19, 14, {13, 14, 15, 16, 17, 18, 19}},
      // Backing up stops on the side break: the window starts after it.
      {12, 8, 7, {6, 7, 8, 9, 10, 11}},
      // The first of side B with the last of side A above it.
      {12, 6, 5, {5, kBreak, 6, 7, 8, 9, 10}},
  };
  for (const Case& k : cases) {
    const CassetteTape t = cassette_tape(test_playlist(k.n));
    const auto rows = cassette_rows(t);
    EXPECT_EQ(rows.size(), k.n + (k.n > 1 ? 1 : 0));
    const size_t first = cassette_first_row(rows, k.chosen);
    EXPECT_EQ(first, k.first) << k.n << " " << k.chosen.value_or(99);
    Rows shown;
    float y = 37;
    for (const CassetteShownRow& r : cassette_shown_rows(rows, first, k.chosen)) {
      EXPECT_FLOAT_EQ(r.y, y);
      y += (r.row && r.row == k.chosen) ? 25 : 12.5f;
      shown.push_back(r.row);
    }
    EXPECT_EQ(shown, k.shown) << k.n << " " << k.chosen.value_or(99);
    EXPECT_LE(y, 37 + 8 * 12.5f);
  }
}

// Fixed metrics: Ink Free 10 is 5 a character, so 17 fit in 88; Ink Free
// 10.5 fits 16.
TEST(CassetteJCard, LabelSplitAndTotals) {
  RecordingCanvas c;
  using Lines = std::vector<std::string>;
  EXPECT_EQ(cassette_label_lines(c, "rainy sunday", 1), (Lines{"rainy sunday"}));
  EXPECT_EQ(cassette_label_lines(c, "rainy sunday, slow coffee and a book", 1),
            (Lines{"rainy sunday,", "slow coffee and a book"}));
  EXPECT_EQ(cassette_label_lines(c, "supercalifragilisticexpialidocious", 1),
            (Lines{"supercalifragilis", "ticexpialidocious"}));
  // A space only at the very start is no break.
  EXPECT_EQ(cassette_label_lines(c, " abcdefghijklmnopqrstuvwxyz", 1), (Lines{" abcdefghijklmnop", "qrstuvwxyz"}));
  // Too wide at 10.5 but whole at 10: the break falls at its end.
  EXPECT_EQ(cassette_label_lines(c, "seventeen chars!!", 1), (Lines{"seventeen chars!!", ""}));

  const CardData none = test_playlist(0);
  EXPECT_EQ(cassette_totals_text(c, none.songs, cassette_tape(none), 1), "0 SONGS · 0 MIN");
  const CardData twelve = test_playlist(12);
  const std::string totals = cassette_totals_text(c, twelve.songs, cassette_tape(twelve), 1);
  EXPECT_TRUE(totals.starts_with("12 SONGS · ")) << totals;
  EXPECT_TRUE(totals.ends_with(" MIN")) << totals;  // the long form is 26 characters: too wide
}

TEST(CassetteRibbon, SmallerOrOnTwoLinesButNeverCut) {
  RecordingCanvas c;
  // Bahnschrift 10 with 0.8 spacing is 5.8 a character: 32 fit in 186.
  const SpacedSentence short_one = cassette_ribbon_text(c, "straße", 1);
  ASSERT_EQ(short_one.lines.size(), 1u);
  EXPECT_EQ(short_one.lines[0], "STRASSE");  // the full upper-case mapping
  EXPECT_FLOAT_EQ(short_one.width, 7 * 5.8f);
  EXPECT_FLOAT_EQ(short_one.style.size(), 10);
  // 36 characters: 5.15 each at 9 (8.5 would do, but 9 is the first that fits).
  const SpacedSentence smaller = cassette_ribbon_text(c, "The song couldn't be sent to QQ Music", 1);
  ASSERT_EQ(smaller.lines.size(), 1u);
  EXPECT_EQ(smaller.lines[0], "THE SONG COULDN'T BE SENT TO QQ MUSIC");
  EXPECT_LE(smaller.width, 186);
  EXPECT_LT(smaller.style.size(), 10);
  // Too long even at 8: two lines, split near the middle, every word kept.
  const std::string long_text = "Open QQ Music first; the playlist plays in it, song after song";
  for (float k : {1.0f, 2.0f}) {
    const SpacedSentence two = cassette_ribbon_text(c, long_text, k);
    ASSERT_EQ(two.lines.size(), 2u) << k;
    EXPECT_EQ(two.lines[0] + " " + two.lines[1], "OPEN QQ MUSIC FIRST; THE PLAYLIST PLAYS IN IT, SONG AFTER SONG");
    EXPECT_LE(two.width, 186 * k);
    EXPECT_TRUE(two.fits);
  }
}

TEST(CassetteCard, ClipReelsAndSideFollowThePlayState) {
  struct Case {
    std::optional<uint64_t> playing;
    bool is_playing;
    bool side_b;
  } cases[] = {{std::nullopt, false, false}, {2, true, false}, {8, false, true}, {12, true, false}};
  for (const Case& k : cases) {
    const CardData d = test_playlist(12, k.playing, k.is_playing);
    const RecordingCanvas c = paint(d);
    EXPECT_EQ(c.open_depth(), 0);
    EXPECT_EQ(c.unbalanced_pops(), 0);
    const auto layers = c.ops_of(Kind::PushLayer);
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers[0]->layer.mask->rect, (RectF{18, 18, 404, 180}));
    EXPECT_EQ(layers[0]->layer.mask->rx, 16);

    const CassetteTape t = cassette_tape(d);
    const auto radii = cassette_reel_radii(cassette_side_progress(t, cassette_chosen(d)));
    EXPECT_EQ(pack_radii(c), (std::vector<float>{radii[0], radii[1]}));

    // The big side letter on the label's band.
    bool big_b = false, big_a = false;
    for (const DrawOp* op : c.ops_of(Kind::DrawText))
      if (op->style.size() == 40) (op->text == "B" ? big_b : big_a) = true;
    EXPECT_EQ(big_b, k.side_b);
    EXPECT_EQ(big_a, !k.side_b);

    const bool chosen = k.playing && *k.playing < 12;
    EXPECT_EQ(c.find_text("\uF5B0") != nullptr, chosen && k.is_playing);  // play mark
    EXPECT_EQ(c.find_text("\uF8AE") != nullptr, chosen && !k.is_playing);
    // The LED glows only while the song plays.
    bool glow = false;
    for (const DrawOp* op : c.ops_of(Kind::FillEllipse))
      glow |= op->brush.kind == Brush::Kind::Radial && op->shape.rx == 7.5f;
    EXPECT_EQ(glow, k.is_playing);
  }
}

TEST(CassetteCard, LabelCounterLevelAndNoSongs) {
  CardData d = test_playlist(0);
  RecordingCanvas c = paint(d);
  EXPECT_NE(c.find_text("SIDE A"), nullptr);
  EXPECT_EQ(c.find_text("SIDE B"), nullptr);
  EXPECT_NE(c.find_text("0:00"), nullptr);
  EXPECT_NE(c.find_text("0 SONGS"), nullptr);
  EXPECT_EQ(c.find_text("LEVEL"), nullptr);
  EXPECT_EQ(c.find_text("Song 1"), nullptr);
  int zeros = 0;
  for (const DrawOp* op : c.ops_of(Kind::DrawText)) zeros += op->text == "0" && op->style.size() == 12.5f;
  EXPECT_EQ(zeros, 3);  // the counter's drums read 000
  EXPECT_EQ(pack_radii(c), (std::vector<float>{36, 12}));

  d = test_playlist(12, 8, true);
  d.palette = {rgb8(255, 94, 87), rgb8(90, 200, 250), rgb8(255, 189, 46)};
  d.energy = 7;
  c = paint(d);
  EXPECT_NE(c.find_text("LEVEL"), nullptr);
  const Rgba lit_a = lighten(d.palette[0], 0.3f);
  int lit = 0;
  for (const DrawOp* op : c.ops_of(Kind::FillRoundedRect))
    lit += op->shape.rect.w == 6.5f && op->brush.colour == lit_a;
  EXPECT_EQ(lit, 3);  // bars 0 to 2 in the first colour, 3 and 4 in the second
  const DrawOp* counter = c.find_text("COUNTER");
  ASSERT_NE(counter, nullptr);
  EXPECT_FLOAT_EQ(counter->text_box.y, 16 + 62.5f - 4.5f);
  EXPECT_NE(c.find_text("TYPE II · CrO2 · HIGH BIAS · C-"), nullptr);
}

}  // namespace
}  // namespace velka
