/*
 * Tests the boarding-pass card from its parts up to the whole drawing. The first tests check the
 * codes, flight, seat, colours, square code and stamp position as plain values computed from
 * CardData or a seed. The later ones paint the card on a RecordingCanvas and search the recorded
 * operations for texts, shapes and positions. Seeded results are worked out again here with
 * card_hash_mix, so a change to that hash or to a salt shows up in these tests.
 */
#include "cards/boarding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "card_fixture.h"
#include "cards/card_helpers.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

// Works out the expected filler letters apart from title_code. Salt j picks the letter at floor(26
// * mix), which stays within A to Z as long as the mix is below 1.
std::string seed_letters(uint32_t seed, uint32_t from, uint32_t count) {
  std::string out;
  for (uint32_t j = from; j < from + count; ++j)
    out += static_cast<char>('A' + static_cast<int>(std::floor(26 * card_hash_mix(seed, j))));
  return out;
}

TEST(BoardingCodes, DestinationFromTheTitleWords) {
  struct Case {
    const char* title;
    const char* code;
  } cases[] = {
      {"The Sound of Rain", "TSO"},  // two significant words, four kept: all words
      {"Rainy Day", "RND"},          // R, D and the consonant n after R
      {"Midnight", "MND"},           // consonants d, n: each goes in at position 1
      {"a to the", "ATT"},
      {"(rain", "RNR"},  // the initial is r; the consonants skip only "("
      {"Midnight Rain Drive", "MRD"},
      {"In the Rain", "ITR"},
      {"The End", "EDN"},
      {"夜の Drive", "DVR"},  // only words with an ASCII letter count
      {"THE the, Night", "TTN"},  // "the," with its comma is no stop word
  };
  // Inserting at position 1 puts later consonants before earlier ones. Midnight goes M, MD, MND,
  // and The End, with its stop word dropped, goes E, EN, EDN.
  for (const Case& k : cases) EXPECT_EQ(title_code(k.title, 1234), k.code) << k.title;
  // Too few letters are topped up from the seed with salts from 0.
  EXPECT_EQ(title_code("Eau", 99), "E" + seed_letters(99, 0, 2));
  // With no usable word the whole code comes from the seed. A lone stop word counts as none,
  // although three stop words, as in "a to the" above, do give their initials.
  for (const char* none : {"", "2046 !!", "The", "雨の日"}) EXPECT_EQ(title_code(none, 5), seed_letters(5, 0, 3)) << none;
}

TEST(BoardingCodes, DepartureFromTheWallClockOfTheOffsetItWasMadeIn) {
  struct Case {
    int64_t unix_seconds;
    int32_t offset;
    const char* code;
  } cases[] = {
      {1 * 3600 + 59 * 60 + 59, 0, "MDN"}, {2 * 3600, 0, "LAT"},     {7 * 3600 + 59 * 60 + 59, 0, "DWN"},
      {8 * 3600, 0, "MRN"},                {13 * 3600, 0, "MDY"},    {15 * 3600, 0, "AFT"},
      {18 * 3600, 0, "DSK"},               {20 * 3600, 0, "EVE"},    {23 * 3600 + 59 * 60 + 59, 0, "NGT"},
      {23 * 3600, 2 * 3600, "MDN"},        // 01:00 local
      {0, -3600, "NGT"},                    // an hour before midnight, the day before
      {-1800, 0, "NGT"},                    // before 1970
  };
  // The offset is added first and the sum is then reduced to a time of day, rounding down. 23:00
  // plus two hours is hour 25, so 01:00. -1800 becomes 84600 seconds, which is 23:30. The pairs
  // around 02:00 and 08:00 pin the change of code to the exact second.
  for (const Case& k : cases)
    EXPECT_EQ(day_part_code({k.unix_seconds, k.offset}), k.code) << k.unix_seconds << " " << k.offset;
}

TEST(BoardingPassRecord, FlightSeatCountsAndColours) {
  CardData d = test_playlist(0);
  d.seed = 8;
  BoardingPass p = boarding_pass(d);
  EXPECT_EQ(p.flight, "VK 0001");
  // With no song playing there is no row or letter to show.
  EXPECT_EQ(p.seat, "TBA");
  EXPECT_FALSE(p.seat_letter);
  // An empty playlist still counts as one song, while its artists stay at 0.
  EXPECT_EQ(p.song_count, 1u);
  EXPECT_EQ(p.artist_count, 0u);
  d.seed = 336;
  EXPECT_EQ(boarding_pass(d).flight, "VK 0042");
  d.seed = 0xFFFFFFFFu;
  // The three seeds fit the last four digits of seed / 8, padded with zeros: 336 / 8 is 42, and
  // 4294967295 / 8 is 536870911, which ends in 0911.
  EXPECT_EQ(boarding_pass(d).flight, "VK 0911");

  d = test_playlist(12, 2, true);
  p = boarding_pass(d);
  ASSERT_TRUE(p.seat_letter);
  // Salt 2 picks one of six letters, A to F. The row is the playing index plus one, so index 2
  // sits in row 3.
  const char letter = static_cast<char>('A' + static_cast<int>(std::floor(6 * card_hash_mix(d.seed, 2))));
  EXPECT_EQ(*p.seat_letter, letter);
  EXPECT_EQ(p.row, 3u);
  EXPECT_EQ(p.seat, std::string("3") + letter);
  EXPECT_EQ(p.artist_count, 3u);
  EXPECT_EQ(p.song_count, 12u);

  d.palette[0] = {1, 0, 0, 1};
  p = boarding_pass(d);
  // The paper is a fixed light colour moved 6% towards the first palette colour. With pure red,
  // the red channel rises from 0.9647 to about 0.9668 and green falls to 94% of its base.
  EXPECT_FLOAT_EQ(p.paper.r, 246.0f / 255 + 0.06f * (1 - 246.0f / 255));
  EXPECT_FLOAT_EQ(p.paper.g, 241.0f / 255 * 0.94f);
  EXPECT_FLOAT_EQ(p.paper.a, 1);
  // The ink is the palette colour darkened to 0.45 of its strength, with the alpha left at 1.
  EXPECT_FLOAT_EQ(p.ink.r, 0.45f);
  EXPECT_FLOAT_EQ(p.ink.g, 0);
  EXPECT_FLOAT_EQ(p.ink.a, 1);
}

TEST(BoardingTexts, ClassAndSeatPosition) {
  EXPECT_EQ(boarding_class(1), "ECONOMY");
  EXPECT_EQ(boarding_class(2), "ECONOMY+");
  EXPECT_EQ(boarding_class(5), "FIRST");
  // No energy at all and the values just outside 1 to 5 are treated alike.
  for (std::optional<uint8_t> e : {std::optional<uint8_t>{}, std::optional<uint8_t>{0}, std::optional<uint8_t>{6}})
    EXPECT_EQ(boarding_class(e), "STANDBY");
  EXPECT_EQ(boarding_seat_position('A'), "WINDOW");
  EXPECT_EQ(boarding_seat_position('F'), "WINDOW");
  EXPECT_EQ(boarding_seat_position('C'), "AISLE");
  EXPECT_EQ(boarding_seat_position('D'), "AISLE");
  EXPECT_EQ(boarding_seat_position('B'), "MIDDLE");
  EXPECT_EQ(boarding_seat_position('E'), "MIDDLE");
  EXPECT_EQ(boarding_seat_position(std::nullopt), "STANDBY");
}

TEST(BoardingSquareCode, FinderCornersAndSeededData) {
  const uint32_t seed = 0xC0FFEE;
  // Each 7 x 7 corner block: a dark ring, a light ring, a dark 3 x 3 core.
  for (auto [r0, c0] : {std::pair{0, 0}, {0, 14}, {14, 0}})
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 7; ++c) {
        const bool dark = r == 0 || r == 6 || c == 0 || c == 6 || (r >= 2 && r <= 4 && c >= 2 && c <= 4);
        EXPECT_EQ(boarding_module(seed, r0 + r, c0 + c), dark) << r0 + r << "," << c0 + c;
      }
  int dark = 0;
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 21; ++c) {
      const bool in_finder = (r < 7 && c < 7) || (r < 7 && c >= 14) || (r >= 14 && c < 7);
      if (in_finder) continue;
      // 21 * r + c gives each module its own salt. The comparison is strict, so a value of exactly
      // 0.52 is light.
      EXPECT_EQ(boarding_module(seed, r, c), card_hash_mix(seed ^ 0xB0A7u, static_cast<uint32_t>(21 * r + c)) > 0.52f);
      dark += boarding_module(seed, r, c);
    }
  // The 294 are 21 * 21 less three blocks of 49. An even spread puts 48% above 0.52, about 141
  // dark modules, so the bounds leave wide room for a change of seed.
  EXPECT_GT(dark, 100);  // about half of the 294 data modules
  EXPECT_LT(dark, 200);
}

TEST(BoardingStamp, BetweenTheTimeGroupsElseRightOfTheTitleElseNowhere) {
  // Between x + 22 + 100 = 138 and 312 - 14 - 80 = 218: room 80 for a 50 stamp.
  auto between = boarding_stamp_centre(16, 16, 312, 100, 80, 260, 100, 50);
  ASSERT_TRUE(between);
  EXPECT_FLOAT_EQ(between->x, (138 + 218) / 2.0f);
  EXPECT_FLOAT_EQ(between->y, 16 + 75);
  // The left group now ends at 16 + 22 + 130 = 168 and the right one starts at 312 - 14 - 140 =
  // 158. No gap is left, so the place beside the title is tried.
  auto right = boarding_stamp_centre(16, 16, 312, 130, 140, 260, 180, 50);
  ASSERT_TRUE(right);
  EXPECT_FLOAT_EQ(right->x, 312 - 14 - 25 - 4);
  EXPECT_FLOAT_EQ(right->y, 16 + 95);
  // Raising the seventh argument from 180 to 200 is enough to use up that place too. The result is
  // then empty, and a caller must check it before use.
  EXPECT_FALSE(boarding_stamp_centre(16, 16, 312, 130, 140, 260, 200, 50));
}

RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Boarding, d); }

TEST(BoardingCard, AtTheGateInFlightAndHolding) {
  CardData gate = test_playlist(12);
  gate.is_playing = true;  // the footer ring follows the flag; the rest stays at the gate
  RecordingCanvas c = paint(gate);
  // Depth 0 at the end means that the layers pushed while drawing were popped again.
  EXPECT_EQ(c.open_depth(), 0);
  EXPECT_TRUE(shows(c, "Now boarding · Song 1"));
  EXPECT_TRUE(shows(c, "TBA"));
  EXPECT_TRUE(shows(c, "STANDBY"));
  EXPECT_TRUE(shows(c, "ROW —"));
  EXPECT_TRUE(shows(c, "ZONE ANY"));
  EXPECT_TRUE(shows(c, "Any"));
  EXPECT_TRUE(shows(c, "12 stops ·"));
  EXPECT_TRUE(shows(c, boarding_pass(gate).flight));
  bool ring = false;
  // The ring is recognised by its radius alone, so a new ring size has to be changed here as well.
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawEllipse)) ring = ring || op->shape.rx == 5.5f;
  EXPECT_TRUE(ring);

  // The index counts from 0, so 4 is Song 5, and 4 % 4 brings the singers back to Bon Iver.
  CardData flying = test_playlist(12, 4, true);
  c = paint(flying);
  EXPECT_TRUE(shows(c, "In flight · Song 5 — Bon Iver"));
  EXPECT_TRUE(shows(c, "ROW 5"));

  CardData holding = test_playlist(12, 4, false);
  c = paint(holding);
  EXPECT_TRUE(shows(c, "Holding · Song 5 — Bon Iver"));

  // Index 7 lies past the three songs. The line keeps its separators and leaves the song and
  // singer blank.
  CardData past = test_playlist(3, 7, true);
  c = paint(past);
  EXPECT_TRUE(shows(c, "In flight ·  — "));
}

TEST(BoardingCard, EnergyFiveFliesFirstInAGoldBand) {
  CardData d = test_playlist(1);
  d.energy = 5;
  RecordingCanvas c = paint(d);
  EXPECT_TRUE(shows(c, "FIRST"));
  EXPECT_TRUE(shows(c, "ZONE 5"));
  EXPECT_TRUE(shows(c, "1 stops ·"));
  bool gold = false;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRect))
    gold = gold || (op->shape.rect.w == 11 && op->brush.colour == Rgba{0.8471f, 0.6980f, 0.3608f, 1});
  EXPECT_TRUE(gold);
}

TEST(BoardingCard, StubLinesNeverRunIntoEachOther) {
  // Gives the left and right edge of the text as laid out, which can be narrower than its box;
  // trailing white space is not counted.
  auto span = [](const DrawOp& op) {
    const float left = op.text_box.x + op.text_metrics.left;
    return std::pair{left, left + op.text_metrics.width};
  };
  // The stub's texts: those right of the perforation.
  auto in_stub = [](const RecordingCanvas& c, auto&& pick) -> const DrawOp* {
    for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
      if (op->text_box.x > kCard.x + 280 && pick(*op)) return op;
    return nullptr;
  };
  for (size_t songs : {1u, 12u}) {
    const CardData d = test_playlist(songs, 0, true);
    const RecordingCanvas c = paint(d);
    const std::string flight_text = boarding_pass(d).flight;
    const DrawOp* airline = in_stub(c, [](const DrawOp& op) { return op.text == "VELKA AIR"; });
    const DrawOp* flight = in_stub(c, [&](const DrawOp& op) { return op.text == flight_text; });
    const DrawOp* route = in_stub(c, [](const DrawOp& op) { return op.text.find(" → ") != std::string::npos; });
    // The lambda below reads route, so the three pointers must be checked before it runs.
    ASSERT_TRUE(airline && flight && route);
    // The departure text varies, so it is found by its place: right-aligned and on the same line
    // as the route.
    const DrawOp* departure = in_stub(c, [&](const DrawOp& op) {
      return op.align == TextAlign::Trailing && op.text_box.y == route->text_box.y;
    });
    ASSERT_NE(departure, nullptr);
    // The airline's letters with their spacing end before the flight starts.
    const float airline_right = airline->text_box.x + airline->text_metrics.width_including_trailing_whitespace;
    EXPECT_LE(airline_right, span(*flight).first) << flight->shown_text;
    EXPECT_LE(span(*route).second, span(*departure).first) << route->shown_text << " / " << departure->shown_text;
    // Each keeps its place: the flight and the time end at the stub's inner
    // right edge, the airline and the route start at its left.
    EXPECT_FLOAT_EQ(span(*flight).second, span(*departure).second);
    EXPECT_FLOAT_EQ(route->text_box.x, airline->text_box.x);
  }
}

TEST(BoardingCard, CaptionOfOnlyWhiteSpaceDrawsNothingInTheStub) {
  CardData d = test_playlist(3);
  d.request_label = "   ";
  for (const auto& t : paint(d).texts()) EXPECT_EQ(t.find("“"), std::string::npos) << t;
  // The same search with a real caption shows that the quotation mark would have been found above.
  d.request_label = "rainy sunday";
  EXPECT_TRUE(shows(paint(d), "“rainy sunday”"));
}

}  // namespace
}  // namespace velka
