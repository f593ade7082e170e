/*
 * Checks the console card at two levels: the functions that turn a playlist into strips, meter
 * readings, texts and label candidates, and the finished card as a list of recorded drawing calls.
 * The strip tests build playlists from bare singer names, then look at the order of the six strips
 * and at the flags and levels of single ones. The card tests paint into a RecordingCanvas and look
 * for texts, colours and shapes among its operations. Each test makes its own data, so nothing
 * carries over between them.
 */
#include "cards/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;
RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Console, d); }

// Starts from a playlist of no songs, so the songs are exactly the singers given, one each and in
// order. The playing index is handed on as it is, which lets a test point past the end of the
// list.
CardData with_singers(std::vector<std::string> singers, std::optional<uint64_t> playing = std::nullopt,
                      bool is_playing = false) {
  CardData d = test_playlist(0, playing, is_playing);
  for (size_t i = 0; i < singers.size(); ++i) d.songs.push_back({"Song " + std::to_string(i + 1), singers[i], ""});
  return d;
}

// Flattens the strips so that one comparison covers both who is shown and in which order.
std::vector<std::string> names(const std::array<ConsoleStrip, 6>& s) {
  std::vector<std::string> out;
  for (const ConsoleStrip& x : s) out.push_back(x.name);
  return out;
}

TEST(ConsoleStrips, SingersPaddedWithSendsCurrentAlwaysShown) {
  {  // one singer: the click send sits at 3, muted and silent
    // One singer leaves five of the six strips free, so all five sends appear, in their fixed
    // order.
    const auto s = console_strips(with_singers({"Solo"}, 0, true), 0.5f);
    EXPECT_EQ(names(s), (std::vector<std::string>{"Solo", "Room", "Verb", "Click", "Delay", "Talkback"}));
    EXPECT_TRUE(s[3].click);
    EXPECT_EQ(s[3].meter, 0);
    EXPECT_TRUE(s[0].on_air);
    EXPECT_FLOAT_EQ(s[0].fader, 0.84f);
    EXPECT_TRUE(s[1].filler && s[1].lit);
  }
  {  // eight singers, the eighth on air: it takes the sixth strip
    // H sings song 7 and would fall outside the first six singers. A to E keep their places and H
    // takes the strip that F would have had.
    const auto s = console_strips(with_singers({"A", "B", "C", "D", "E", "F", "G", "H"}, 7, true), 1);
    EXPECT_EQ(names(s), (std::vector<std::string>{"A", "B", "C", "D", "E", "H"}));
    for (const ConsoleStrip& x : s) EXPECT_FALSE(x.filler || x.click);
    EXPECT_TRUE(s[5].on_air);
  }
  {  // nothing chosen: the first song's singer is cued, nobody on air, meters still
    // A sings songs 0 and 2. With no playing index the cue goes to song 0, and the meters must
    // read 0 even at energy 0.5, because nothing plays.
    const auto s = console_strips(with_singers({"A", "B", "A"}), 0.5f);
    EXPECT_TRUE(s[0].cued);
    for (const ConsoleStrip& x : s) {
      EXPECT_FALSE(x.on_air);
      EXPECT_EQ(x.meter, 0);
    }
  }
  {  // the next song by the same singer is no cue
    // Song 1 comes next and A sings it too. The cue looks no further than that song, so B in song
    // 2 is not cued either.
    const auto s = console_strips(with_singers({"A", "A", "B"}, 0, true), 0.5f);
    for (const ConsoleStrip& x : s) EXPECT_FALSE(x.cued);
  }
  {  // an index past the list has no current singer and no next song
    const auto s = console_strips(with_singers({"A", "B"}, 99, true), 0.5f);
    for (const ConsoleStrip& x : s) EXPECT_FALSE(x.on_air || x.cued);
  }
  // The on-air fader is fixed; others follow the energy.
  const CardData d = with_singers({"A", "B"}, 0, true);
  // Strip 0 is on air, so energies 0 and 1 must give it the same fader. Strip 1 is not, and its
  // fader has to rise between them.
  EXPECT_FLOAT_EQ(console_strips(d, 0)[0].fader, console_strips(d, 1)[0].fader);
  EXPECT_LT(console_strips(d, 0)[1].fader, console_strips(d, 1)[1].fader);
}

TEST(ConsoleValues, EnergyCountersStatusAndMeters) {
  // The expected values fit (energy - 1) / 4 held between 0 and 1: 3 gives 0.5, while 0 and 9 fall
  // outside and land on the ends. No energy at all counts as the middle.
  EXPECT_FLOAT_EQ(console_energy(std::nullopt), 0.5f);
  EXPECT_FLOAT_EQ(console_energy(0), 0);
  EXPECT_FLOAT_EQ(console_energy(1), 0);
  EXPECT_FLOAT_EQ(console_energy(3), 0.5f);
  EXPECT_FLOAT_EQ(console_energy(9), 1);

  // The playing index counts from 0 and the text from 1, so index 2 reads 03. Numbers are padded
  // to two digits but not cut to them: index 99 of 120 reads 100/120.
  EXPECT_EQ(console_counter_text(test_playlist(8)), "SONG --/08");
  EXPECT_EQ(console_counter_text(test_playlist(8, 2)), "SONG 03/08");
  EXPECT_EQ(console_counter_text(test_playlist(120, 99)), "SONG 100/120");

  struct Case {
    std::string_view status, shown;
  } cases[] = {
      {"Playing in QQ Music · 3 of 12", "Playing in QQ Music"},
      {"12 songs · ▶ one to play from there", "12 songs · ▶ one to play from there"},
      {"a · +3 of 4", "a"},
      {"a · 3 of 4 · x", "a · 3 of 4 · x"},   // more than three pieces
      {"a · 3  of 4", "a · 3  of 4"},         // split at single spaces
      {"a · 3 of 99999999999999999999", "a · 3 of 99999999999999999999"},
      {"", ""},
  };
  // A trailing position is dropped only when it parses as one. A plus sign is accepted, but the
  // twenty-digit total is beyond 64 bits, so that status stays whole.
  for (const Case& k : cases) EXPECT_EQ(console_status_text(k.status), k.shown) << k.status;

  // Position bar: 25 songs give 25 segments 0.7 apart; 40 give 30, and a
  // song past the 30th lights the last.
  EXPECT_EQ(console_position_bar(test_playlist(25)).segments, 25u);
  EXPECT_FLOAT_EQ(console_position_bar(test_playlist(25)).gap, 0.7f);
  EXPECT_FLOAT_EQ(console_position_bar(test_playlist(20)).gap, 1);
  const ConsolePositionBar forty = console_position_bar(test_playlist(40, 35));
  // Index 35 lies past the last of the 30 segments, whose index is 29, so it is held there.
  EXPECT_EQ(forty.segments, 30u);
  EXPECT_EQ(forty.current, 29u);
  EXPECT_EQ(console_position_bar(test_playlist(0)).segments, 1u);

  for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 2; ++i) {
      // On the scale used below, angle -0.1 is position 0 and 0.1 is position 1. The resting angle
      // of -0.114 is position -0.07, just under the start of the scale.
      EXPECT_FLOAT_EQ(console_needle_angle(seed, i, 1, false), -0.114f);
      const float p = (console_needle_angle(seed, i, 1, true) + 0.1f) / 0.2f;  // scale position
      // At full energy the seed may move the needle only within this range, from angle 0.072 to
      // 0.096. The small slack above is for float rounding.
      EXPECT_GE(p, 0.86f);
      EXPECT_LE(p, 0.98f + 1e-6f);
      EXPECT_EQ(console_master_lit(seed, i, 1, true), 10);
      EXPECT_EQ(console_master_lit(seed, i, 1, false), 0);
    }
  }
}

TEST(ConsoleLabels, CandidatesFromTheNameThenTheFit) {
  struct Case {
    std::string_view name;
    std::vector<std::string> candidates;
  } cases[] = {
      {"Bon Iver", {"Bon Iver", "B. Iver", "Iver"}},
      {"The National", {"The National", "National"}},  // no "T. National"
      {"the xx", {"the xx"}},
      {"Simon & Garfunkel", {"Simon & Garfunkel", "Simon", "S. Garfunkel", "Simon"}},  // "&" is no word
      {"Jay + Kanye West", {"Jay + Kanye West", "JKW", "Kanye"}},  // "Jay" is too short a head
      {"Earth, Wind & Fire", {"Earth, Wind & Fire", "Earth, Wind", "EWF", "Earth"}},
      {"Belle and the Sebastian", {"Belle and the Sebastian", "BAtS", "Belle"}},
      {"Sia", {"Sia"}},
  };
  // Order matters, and repeats are kept: "Simon" stands twice for the duo, once as the part before
  // the "&" and once more at the end.
  for (const Case& k : cases) EXPECT_EQ(console_label_candidates(k.name, ScribbleMode::Name), k.candidates) << k.name;
  EXPECT_EQ(console_label_candidates("long caption here", ScribbleMode::Caption),
            (std::vector<std::string>{"long caption here"}));
  // "the" gives a capital at position 0, while "OF" gives a small letter at position 2. Brackets
  // are skipped, ß becomes two letters in upper case, and a word without letters gives nothing.
  EXPECT_EQ(strip_word_initial(0, "the"), "T");
  EXPECT_EQ(strip_word_initial(2, "OF"), "o");
  EXPECT_EQ(strip_word_initial(1, "(ß)"), "SS");
  EXPECT_EQ(strip_word_initial(1, "--"), "");

  RecordingCanvas t;  // 5 per character at size 10
  const TextStyle st = text_style(10);
  // At 5 a character, a width of 25 holds five characters, so each four-letter word takes its own
  // line. The four words further down would need four lines and have to be shortened.
  auto whole = fit_console_label(t, "aaaa bbbb", st, 25);  // two lines
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->metrics()->line_count, 2u);
  auto cut = fit_console_label(t, "aaaa bbbb cccc dddd", st, 25);
  ASSERT_TRUE(cut);
  EXPECT_LT(cut->metrics()->line_count, 3u);
  auto first = fit_console_label(t, "abcdef", st, 1);  // every prefix needs three lines
  ASSERT_TRUE(first);
  // The ellipsis counts towards the text length, so this is one letter and the mark.
  EXPECT_EQ(first->text_length(), 2u);  // "a…"
  auto empty = fit_console_label(t, "", st, 25);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text_length(), 0u);
}

TEST(ConsoleCard, PanelLampAndMasterFollowThePlayState) {
  RecordingCanvas c = paint(test_playlist(8));
  EXPECT_NE(c.find_text("SONG --/08"), nullptr);
  EXPECT_NE(c.find_text("STBY"), nullptr);
  EXPECT_NE(c.find_text("READY · 3 SINGERS"), nullptr);
  EXPECT_NE(c.find_text("8 songs · 3 singers"), nullptr);
  EXPECT_NE(c.find_text("VELKA · MIX 6"), nullptr);
  const DrawOp* lamp = c.find_text("ON AIR");
  // find_text returns null when the text was not drawn, so stop here rather than read a colour
  // through a null pointer.
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->brush.colour, (Rgba{0.722f, 0.4f, 0.361f, 1}));
  EXPECT_EQ(c.open_depth(), 0);

  c = paint(test_playlist(8, 2, true));
  EXPECT_NE(c.find_text("SONG 03/08"), nullptr);
  EXPECT_NE(c.find_text("PLAY"), nullptr);
  EXPECT_NE(c.find_text("Song 3 · Bon Iver"), nullptr);
  EXPECT_EQ(c.find_text("ON AIR")->brush.colour, (Rgba{1, 1, 1, 1}));
  // The status row drops the position.
  EXPECT_NE(c.find_text("Playing in QQ Music"), nullptr);
  EXPECT_EQ(c.find_text("1 of 12"), nullptr);

  c = paint(test_playlist(0));
  EXPECT_NE(c.find_text("0 songs · 0 singers"), nullptr);
  EXPECT_NE(c.find_text("SONG --/00"), nullptr);

  // 40 songs: 30 position segments on the master display.
  c = paint(test_playlist(40, 39, true));
  // Segments are told apart from other rounded rectangles by their height of 1.4 alone. Giving
  // another shape on this card that height would upset the count.
  int segments = 0;
  for (const DrawOp* op : c.ops_of(Kind::FillRoundedRect))
    if (op->shape.rect.h == 1.4f) ++segments;
  EXPECT_EQ(segments, 30);
}

TEST(ConsoleCard, LongTitleTakesTwoLinesAndMovesTheDate) {
  CardData d = test_playlist(8);
  d.title = "A very long playlist title that cannot fit on a single line at all";
  // The time is Thursday 23:30 in UTC. The offset of 3600 seconds carries it past midnight, so a
  // date text that ignored the offset would get the weekday wrong as well as the hour.
  d.made_at = {1741303800, 3600};  // Friday 00:30 at +01:00
  const RecordingCanvas c = paint(d);
  EXPECT_EQ(c.find_text("8 songs · 3 singers"), nullptr);
  const DrawOp* date = c.find_text("Fri 00:30");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->align, TextAlign::Trailing);
}

}  // namespace
}  // namespace velka
