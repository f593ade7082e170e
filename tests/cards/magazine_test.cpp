/*
 * Checks the magazine card from two sides. Small functions that turn a seed, a status, a date or a
 * list of songs into text, numbers and rectangles are called directly against tables of expected
 * values. Whole cards are then painted into a RecordingCanvas, and the recorded operations are
 * searched by text, colour and shape. Some state outlives a single test: the process's time zone,
 * which a guard object puts back, and the cover-line cache, which has to be emptied before its
 * entries can be counted.
 */
#include "cards/magazine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "cards/card_helpers.h"
#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;
// No rectangle is passed, so the card lands at the default place, and the positions expected
// further down start from 16, as in 16 + 58 + 0.8.
RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Magazine, d); }

TEST(MagazineValues, DerivedFromTheSeed) {
  // The middle group of the barcode is the seed's last six decimal digits, padded with zeros:
  // 12345 gives 012345, and 0xFFFFFFFF, which is 4294967295, gives 967295. The two outer seeds are
  // the ends of the 32-bit range, where a sum or product done in too narrow a type would show.
  struct Case {
    uint32_t seed;
    std::string_view masthead;
    uint32_t issue, price, volume;
    std::string_view digits;
  } cases[] = {
      {0, "SIDE B", 10, 12, 1, "9 000000 00000"},
      {12345, "REVERB", 59, 20, 7, "9 012345 01763"},
      {0xFFFFFFFFu, "ECHO", 29, 15, 4, "9 967295 66756"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(magazine_masthead(k.seed), k.masthead) << k.seed;
    EXPECT_EQ(magazine_issue(k.seed), k.issue) << k.seed;
    EXPECT_EQ(magazine_price(k.seed), k.price) << k.seed;
    EXPECT_EQ(magazine_volume(k.seed), k.volume) << k.seed;
    EXPECT_EQ(magazine_barcode_digits(k.seed), k.digits) << k.seed;
    // The angle is held to a range and not to a value: above -0.2 and up to -0.14, so the burst
    // leans the same way for these seeds.
    const float angle = magazine_burst_angle(k.seed);
    EXPECT_LE(angle, -0.14f);
    EXPECT_GT(angle, -0.2f);
  }
  // A coarse sweep of 72 seeds, 0 to 497, for the rules that must hold whatever the seed: the
  // issue number has two digits, and neither the tagline nor the teaser comes out empty.
  for (uint32_t seed = 0; seed < 500; seed += 7) {
    EXPECT_GE(magazine_issue(seed), 10u);
    EXPECT_LE(magazine_issue(seed), 99u);
    EXPECT_FALSE(magazine_tagline(seed).first.empty());
    EXPECT_FALSE(magazine_teaser(seed, 1).empty());
  }
}

TEST(MagazineStatus, PositionTailDroppedAndTheFailureColourShared) {
  // The tail goes only when everything after the last middle dot reads as a number, "of" and a
  // number. A plus sign before the first number is accepted, as "+3 of 4" shows. When either
  // number can't be read the whole status stays, so a song title that merely looks like a position
  // isn't cut.
  struct Case {
    std::string_view status, shown;
  } cases[] = {
      {"Playing in QQ Music · 3 of 12", "Playing in QQ Music"},
      {"12 songs · ▶ one to play from there", "12 songs · ▶ one to play from there"},
      {"Starting song 1 of 12…", "Starting song 1 of 12…"},
      {"a · b · +3 of 4", "a · b"},          // the last middle dot counts
      {"x · 3 of four", "x · 3 of four"},    // not two numbers
      {"x · 3 of 99999999999999999999", "x · 3 of 99999999999999999999"},  // past 64 bits
      {"x · 3 of ", "x · 3 of "},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(magazine_status_text(k.status), k.shown) << k.status;

  // Only a failed card keeps its status colour; the failure orange on a
  // card that did not fail is another state's.
  CardData shown = test_playlist(12, 4, true);
  shown.status_colour = kCardFailedColour;
  EXPECT_EQ(magazine_status_colour(shown), (Rgba{1, 1, 1, 0.9f}));
  shown.status_colour = kCardPlayingColour;
  EXPECT_EQ(magazine_status_colour(shown), (Rgba{1, 1, 1, 0.9f}));
  // Here the flag is set while the colour is the playing one, and that colour comes back
  // unchanged: the decision hangs on the flag and not on which colour it is.
  shown.failed = true;
  EXPECT_EQ(magazine_status_colour(shown), kCardPlayingColour);

  CardData d = test_playlist(12, 4, true);
  d.status = "QQ Music didn't start the song";
  d.status_colour = kCardFailedColour;
  d.failed = true;
  RecordingCanvas c = paint(d);
  const DrawOp* failed = nullptr;
  for (const DrawOp* op : c.ops_of(Kind::DrawText))
    if (op->text == d.status) failed = op;  // the last draw is the text over its shadows
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->brush.colour, kCardFailedColour);
}

#if !defined(_WIN32)
// Pins the process's zone for one test and puts the old one back.
class ZonePin {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive a change to the environment.
  explicit ZonePin(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // The C library keeps its own reading of TZ; tzset makes it read the variable again, so local
    // times follow the new zone from here on.
    tzset();
  }
  ~ZonePin() {
    // A variable that was not set is removed again instead of being set to an empty string, since
    // an empty TZ has a meaning of its own.
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at the start, which is different from holding an empty string.
  std::optional<std::string> old_;
};

// Two weeks on from the start is 20 March 23:30 UTC. "JST-9" means nine hours ahead of UTC in the
// POSIX notation, so that moment is 08:30 on 21 March there. The second member of made is an
// offset of one hour; applied to the date it would give 00:30 on the 21st, so the 20 expected
// under UTC0 shows that the machine's zone counts and not the card's offset.
TEST(MagazineDates, UntilIsTwoWeeksOnInThisMachinesZone) {
  const CardTime made{1741303800, 3600};  // 6 March 2025 23:30 UTC
  {
    // Each pin has a block of its own, so the first zone is undone before the second is set.
    ZonePin zone("UTC0");
    EXPECT_EQ(magazine_until_text(made), "UNTIL 20 MAR");
  }
  {
    ZonePin zone("JST-9");
    EXPECT_EQ(magazine_until_text(made), "UNTIL 21 MAR");
  }
}
#endif

TEST(MagazineDates, TimesPastTheCalendarStillGiveADate) {
  // Two weeks are 1209600 seconds, so the maximum less 1209599 is the smallest time whose sum
  // passes the 64-bit range, by exactly one. The last value is the first second of year 1, a real
  // date but far before the epoch.
  for (int64_t t : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max() - 1209599, int64_t{-62135596800}}) {
    const std::string until = magazine_until_text({t, 0});
    EXPECT_TRUE(until.starts_with("UNTIL ")) << t;
    // Only the length is checked, as the day depends on the fallback and the zone: six characters
    // of "UNTIL ", a two-digit day, a space and a three-letter month make 12.
    EXPECT_EQ(until.size(), std::string("UNTIL 01 JAN").size()) << t << " " << until;
    CardData d = test_playlist(3);
    // The card adds its own offset, here 14 hours, to the same extreme time, so the painting code
    // has a second sum that must not overflow.
    d.made_at = {t, 50400};
    const RecordingCanvas c = paint(d);  // draws a whole card
    EXPECT_NE(c.find_text("UNTIL "), nullptr);
    EXPECT_EQ(c.open_depth(), 0);
  }
}

TEST(MagazineBars, OnePerSongUpToWhatTheStripHolds) {
  // The step follows 64 divided by the number of songs, but is at most 5: 64 / 12 is 5.33 and
  // gives 5, while 64 / 40 gives 1.6. At a step of 0.5 the bars stay 1.2 wide and overlap. An
  // empty list still gets one bar, so bars[0] exists in every case here.
  struct Case {
    size_t n;
    std::optional<uint64_t> index;
    size_t bars;
    float step, width;
  } cases[] = {{0, std::nullopt, 1, 5, 2.75f}, {12, 2, 12, 5, 2.75f}, {40, 39, 40, 1.6f, 1.2f},
               {10000, 5000, kMagazineMaxBars, 0.5f, 1.2f}};
  for (const Case& k : cases) {
    const auto bars = magazine_bars(0, 0, k.n, k.index);
    ASSERT_EQ(bars.size(), k.bars) << k.n;
    EXPECT_FLOAT_EQ(bars[0].rect.x, 16);
    EXPECT_FLOAT_EQ(bars[0].rect.w, k.width) << k.n;
    if (bars.size() > 1) {
      EXPECT_NEAR(bars[1].rect.x - bars[0].rect.x, k.step, 1e-4) << k.n;
    }
    // The strip keeps its length: the last bar starts one step before 16 + 64 at most.
    EXPECT_LE(bars.back().rect.x, 16 + 64.0f);
    size_t current = 0, played = 0;
    for (const MagazineBar& b : bars) {
      current += b.state == MagazineBar::State::Current;
      played += b.state == MagazineBar::State::Played;
      // The current bar is two units taller, and as all bars share the bottom at 172 it grows
      // upwards.
      EXPECT_EQ(b.rect.h, b.state == MagazineBar::State::Current ? 14 : 12);
      EXPECT_EQ(b.rect.bottom(), 172);
    }
    // Even with 10000 songs squeezed into far fewer bars, a valid index must land on exactly one
    // of them.
    EXPECT_EQ(current, k.index ? 1u : 0u) << k.n;
  }
  // Song 3 of 12: two played, the third the current one, nine ahead.
  const auto three = magazine_bars(0, 0, 12, 2);
  EXPECT_EQ(three[1].state, MagazineBar::State::Played);
  EXPECT_EQ(three[2].state, MagazineBar::State::Current);
  EXPECT_EQ(three[3].state, MagazineBar::State::Ahead);
  // An index past the end: every bar played.
  for (const MagazineBar& b : magazine_bars(0, 0, 5, 9)) EXPECT_EQ(b.state, MagazineBar::State::Played);
}

TEST(MagazineNames, PlayingSingerFirstThenTheOthers) {
  CardData d = test_playlist(4);  // Bon Iver, Phoebe Bridgers, Frank Ocean
  // Songs 1 and 3 are both by Bon Iver, so four songs give three names, and the list stops at two.
  // The singer being played moves to the front and the rest keep their order in the list.
  EXPECT_EQ(magazine_names(d), (std::vector<std::string>{"Bon Iver", "Phoebe Bridgers"}));
  d.playing_index = 3;
  EXPECT_EQ(magazine_names(d), (std::vector<std::string>{"Frank Ocean", "Bon Iver"}));
  d.playing_index = 7;  // past the end: nobody first
  EXPECT_EQ(magazine_names(d), (std::vector<std::string>{"Bon Iver", "Phoebe Bridgers"}));
  EXPECT_TRUE(magazine_names(test_playlist(0)).empty());

  // The arguments are songs, singers and names already shown. The line counts singers less names
  // shown, so 9, 5, 2 leaves 3; when nothing is left over it falls back to the number of songs.
  EXPECT_EQ(magazine_more_line(4, 3, 2), "+ ONE MORE NAME TO KNOW");
  EXPECT_EQ(magazine_more_line(9, 5, 2), "+ 3 MORE NAMES TO KNOW");
  EXPECT_EQ(magazine_more_line(4, 2, 2), "+ THE FULL 4-TRACK LIST");
  EXPECT_EQ(magazine_more_line(0, 0, 0), "+ THE FULL 0-TRACK LIST");
}

TEST(MagazineCoverLines, BreaksAccentsAndShortening) {
  using Breaks = std::vector<size_t>;
  // Breaks are byte offsets. With spaces they are the places of the spaces themselves; without,
  // they are the character boundaries, and 雨 ends at byte 3.
  EXPECT_EQ(coverline_breaks("Rain, wind and fire"), (Breaks{5, 10, 14}));
  EXPECT_EQ(coverline_breaks("abc"), (Breaks{1, 2}));  // no spaces: between any two characters
  EXPECT_EQ(coverline_breaks("雨の"), (Breaks{3}));
  EXPECT_TRUE(coverline_breaks("a").empty());
  const Breaks rain = coverline_breaks("Rain, wind and fire");
  EXPECT_EQ(find_title_break("Rain, wind and fire", rain, 0), "Rain…");  // the comma goes
  EXPECT_EQ(find_title_break("Rain, wind and fire", rain, 1), "Rain, wind…");
  // The break at byte 8 leaves "Rain —", and both the dash and the space before it are dropped
  // before the ellipsis goes on.
  EXPECT_EQ(find_title_break("Rain — wind", coverline_breaks("Rain — wind"), 1), "Rain…");
  EXPECT_EQ(find_title_break("abc", {0}, 0), "…");

  // Several words give the last word, and trailing spaces don't count. A single word gives its
  // tail, which in these cases is a third of the length rounded up: 3 of 9, 2 of 4, 2 of 5. Ranges
  // are in UTF-16 units and not bytes, hence {3, 2} for five Japanese characters. A headline that
  // ends in an ellipsis gets no accent.
  struct Accent {
    std::string_view headline;
    TextRange range;
  } accents[] = {{"Nocturnes", {6, 3}}, {"Rain", {2, 2}}, {"R", {0, 1}}, {"Slow Coffee", {5, 6}},
                 {"Slow coffee…", {0, 0}}, {"", {0, 0}}, {"Night drive  ", {6, 5}}, {"日曜日の朝", {3, 2}}};
  for (const Accent& a : accents) {
    const TextRange r = magazine_accent_range(a.headline);
    EXPECT_EQ(r.start, a.range.start) << a.headline;
    EXPECT_EQ(r.length, a.range.length) << a.headline;
  }

  // Fixed metrics: Georgia 700 at 28 is 14 a character; Georgia italic 11
  // is 5.5, so 35 characters fill the deck's 194.
  RecordingCanvas c;
  const CoverLines short_title = fit_magazine_coverlines(c, "  Dusk ", "soft rain");
  EXPECT_EQ(short_title.headline, "Dusk");
  EXPECT_EQ(short_title.headline_size, 28);
  EXPECT_EQ(short_title.headline_lines, 1u);
  EXPECT_EQ(short_title.deck, "soft rain");
  EXPECT_EQ(short_title.deck_lines, 1u);
  // Two lines need 19 or less to fit the block's 50.
  const CoverLines two = fit_magazine_coverlines(c, "Rainy Sunday Focus Session", "");
  EXPECT_EQ(two.headline_size, 19);
  EXPECT_EQ(two.headline_lines, 2u);
  EXPECT_EQ(two.deck, "");
  // Three lines even at 17: cut at the last break that keeps two.
  const CoverLines cut = fit_magazine_coverlines(
      c, "Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda", "soft rain on the window, warm lamps and a slow coffee");
  EXPECT_EQ(cut.headline_size, 17);
  EXPECT_EQ(cut.headline_lines, 2u);
  EXPECT_EQ(cut.headline, "Alpha beta gamma delta epsilon zeta eta theta…");
  // With "lamps" the deck would be 35 characters and the ellipsis would make 36, one more than
  // fits, so the cut falls one word earlier.
  EXPECT_EQ(cut.deck, "soft rain on the window, warm…");
  EXPECT_EQ(cut.deck_lines, 1u);
}

TEST(MagazineCoverLines, CachedPerTitleAndCaptionSixteenDeep) {
  CoverLineCache cache;
  for (int i = 0; i < 16; ++i) cache.insert({"title " + std::to_string(i), ""}, CoverLines{});
  // This lookup doesn't save the entry: "title 0" is still the one pushed out by the seventeenth
  // insert, so entries leave in the order they came and not by last use.
  EXPECT_NE(cache.find({"title 0", ""}), nullptr);
  cache.insert({"title 16", ""}, CoverLines{});
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.find({"title 0", ""}), nullptr);
  EXPECT_NE(cache.find({"title 1", ""}), nullptr);
  EXPECT_EQ(cache.find({"title 1", " "}), nullptr);  // the caption is part of the key, untrimmed

  // The cache is shared by all painting in the process, so entries left by other tests would spoil
  // the counts below.
  clear_card_caches();
  CardData d = test_playlist(3);
  d.vibe = "soft rain";
  paint(d);
  ASSERT_NE(coverline_cache().find({d.title, d.vibe}), nullptr);
  EXPECT_EQ(coverline_cache().size(), 1u);
  // The same title and caption again must hit the stored entry; a second entry would mean that the
  // key differs between paints.
  paint(d);
  EXPECT_EQ(coverline_cache().size(), 1u);
  clear_card_caches();
  EXPECT_EQ(coverline_cache().size(), 0u);
}

TEST(MagazineCard, BurstNamesAndFooterFollowThePlayState) {
  struct Case {
    std::optional<uint64_t> index;
    bool playing;
    std::string_view top, middle, bottom, footer;
  } cases[] = {
      {std::nullopt, false, "ALL-NEW", "12", "TRACKS", "IN THIS ISSUE"},
      {2, true, "NOW PLAYING", "#3", "OF 12", "p.3"},
      {2, false, "PAUSED ON", "#3", "OF 12", "p.3"},
  };
  for (const Case& k : cases) {
    CardData d = test_playlist(12, k.index, k.playing);
    const RecordingCanvas c = paint(d);
    EXPECT_EQ(c.open_depth(), 0);
    EXPECT_EQ(c.unbalanced_pops(), 0);
    // find_text accepts a part of a drawn text and returns the first match, which is why shadows
    // turn up before the text over them.
    for (std::string_view t : {k.top, k.middle, k.bottom, k.footer}) EXPECT_NE(c.find_text(t), nullptr) << t;
    if (k.index) {
      EXPECT_NE(c.find_text("Song 3"), nullptr);  // the footer's song name
      // The singer of song 3 comes first and carries the marker.
      const DrawOp* first = c.find_text("BON IVER");
      ASSERT_NE(first, nullptr);
      EXPECT_FLOAT_EQ(first->text_box.y, 16 + 58 + 0.8f);  // its shadow, drawn first
      // The marker is recognised by its form: a single white figure with a start point and two
      // segments, which makes three corners. A paused card keeps the singer in front but has no
      // marker.
      bool triangle = false;
      for (const DrawOp* op : c.ops_of(Kind::FillGeometry))
        triangle |= op->brush.colour == Rgba{1, 1, 1, 1} && op->shape.path.figures.size() == 1 &&
                    op->shape.path.figures[0].segments.size() == 2;
      EXPECT_EQ(triangle, k.playing);
    } else {
      EXPECT_NE(c.find_text("12 songs, 3 artists"), nullptr);
    }
  }
  // With nothing chosen the status keeps its text; the play position goes.
  CardData d = test_playlist(12, 2, true);
  d.status = "Playing in QQ Music · 3 of 12";
  EXPECT_EQ(paint(d).find_text("3 of 12"), nullptr);
}

TEST(MagazineCard, EnergyDotsPriceLineAndBanner) {
  CardData d = test_playlist(5);
  // With this seed the values are those of the first test, so issue 59 must appear padded to three
  // digits and the price as 20.
  d.seed = 12345;
  RecordingCanvas c = paint(d);
  EXPECT_NE(c.find_text("REVERB"), nullptr);
  EXPECT_NE(c.find_text("ISSUE 059"), nullptr);
  EXPECT_NE(c.find_text("¥20 · ALL MOODS"), nullptr);
  EXPECT_NE(c.find_text("SPECIAL ISSUE: RAINY SUNDAY"), nullptr);
  // Counts the white dots of radius 3, the filled ones. A card without an energy value has none
  // and reads "ALL MOODS" instead, and a value of 9 stops at five.
  auto dots = [](const RecordingCanvas& rc) {
    int filled = 0;
    for (const DrawOp* op : rc.ops_of(Kind::FillEllipse)) filled += op->shape.rx == 3 && op->brush.colour == Rgba{1, 1, 1, 1};
    return filled;
  };
  EXPECT_EQ(dots(c), 0);
  d.energy = 3;
  c = paint(d);
  EXPECT_EQ(dots(c), 3);
  const DrawOp* price = c.find_text("¥20 · ENERGY");
  ASSERT_NE(price, nullptr);
  EXPECT_FLOAT_EQ(price->text_box.x, 16 + 408 - 176 - 46 + 0.5f + 0.5f);  // the first shadow's box, moved left
  d.energy = 9;
  EXPECT_EQ(dots(paint(d)), 5);
}

}  // namespace
}  // namespace velka
