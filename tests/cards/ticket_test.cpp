/*
 * Pins the ticket card's measurements and wording to worked numbers, then checks whole paintings.
 * The first tests call the layout and text helpers directly, from the split between face and stub
 * to the seat map and the artists line. The TicketCard tests paint a fixture playlist onto a
 * recording canvas and search the recorded operations for texts, circles and font sizes. Their
 * numbers rest on the fixture's card and on fixed text metrics, so a change to either moves many
 * expectations at once.
 */
#include "cards/ticket.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Ticket, d); }

TEST(TicketSplit, RoundedInAbsoluteUnits) {
  EXPECT_EQ(ticket_split(kCard), 298);  // body 282, stub 126, stub text width 80
  // 15.9 + 281.52 = 297.42 and 16 + 281.52 = 297.52: one unit apart.
  EXPECT_EQ(ticket_split({15.9f, 16, 408, 184}), 297);
  // 16.5 + 281.52 = 298.02. Rounding the width to 282 first would give 297.9 in the case above and
  // so 298, which is why the exact width is added to the left edge before the one rounding.
  EXPECT_EQ(ticket_split({16.5f, 16, 408, 184}), 298);
}

TEST(TicketPlayState, AFailureWinsThenTheChosenSongDecides) {
  struct Case {
    bool failed;
    Rgba colour;
    std::optional<uint64_t> index;
    bool playing;
    TicketState want;
  } cases[] = {
      {true, kCardFailedColour, 3, true, TicketState::Failed},  // however the flag is set
      {true, kCardFailedColour, std::nullopt, false, TicketState::Failed},
      {false, kCardFailedColour, 1, true, TicketState::Playing},  // the colour alone is no failure
      {false, kCardNoSongColour, std::nullopt, true, TicketState::NoSong},
      {false, kCardStartingColour, 0, true, TicketState::Starting},
      {false, kCardPlayingColour, 2, true, TicketState::Playing},
      {false, kCardPlayingColour, 2, false, TicketState::Paused},
  };
  // The starting and playing rows both have an index and a true flag, so the colour is what tells
  // them apart. The NoSong row sets the flag too: without an index it doesn't make a song play.
  for (const Case& k : cases) {
    CardData d = test_playlist(5, k.index, k.playing);
    d.failed = k.failed;
    d.status_colour = k.colour;
    EXPECT_EQ(ticket_play_state(d), k.want) << static_cast<int>(k.want);
  }
}

TEST(TicketSeat, SectionFromInitialsRowFromEnergyOrHashSeatFromTheSong) {
  CardData d = test_playlist(3);
  d.title = "Rainy Sunday Focus";
  d.seed = 7;
  EXPECT_EQ(ticket_row_and_seat(d).section, "RSF");
  EXPECT_EQ(ticket_row_and_seat(d).row, "H");  // 7 mod 5 = 2
  EXPECT_EQ(ticket_row_and_seat(d).seat, "GA");
  struct Case {
    std::optional<uint8_t> energy;
    const char* row;
  } rows[] = {{1, "E"}, {3, "C"}, {5, "A"}, {0, "E"}, {9, "A"}};
  // Energy is brought into 1 to 5 and read backwards, 5 as A and 1 as E, so 0 also gives E and 9
  // gives A. The cast is for the message, since a uint8_t would print as a character.
  for (const Case& k : rows) {
    d.energy = k.energy;
    EXPECT_EQ(ticket_row_and_seat(d).row, k.row) << int(*k.energy);
  }
  // The seat is the index plus one, padded to two digits but not cut to them. The list has three
  // songs, so index 99 also shows that the seat isn't checked against its length.
  d.playing_index = 0;
  EXPECT_EQ(ticket_row_and_seat(d).seat, "01");
  d.playing_index = 99;
  EXPECT_EQ(ticket_row_and_seat(d).seat, "100");
}

TEST(TicketTexts, GateAndSerialFromTheSeed) {
  // seed 0x68 = 104: (104 >> 3) & 3 = 1 (B), (104 >> 5) mod 9 + 1 = 4.
  EXPECT_EQ(ticket_gate(104), "GATE B4");
  EXPECT_EQ(ticket_serial(42), "NO. 000042");
  // The last six digits are kept: 1234567 mod 1000000 = 234567.
  EXPECT_EQ(ticket_serial(1234567), "NO. 234567");
}

TEST(TicketSeatMap, RowsOfTenAtMostThreeRowsAndBowedEnds) {
  struct Case {
    size_t songs;
    std::vector<size_t> rows;
  } cases[] = {{0, {1}}, {1, {1}}, {10, {10}}, {11, {6, 5}}, {20, {10, 10}}, {21, {7, 7, 7}},
               {30, {10, 10, 10}}, {31, {11, 11, 9}}, {120, {40, 40, 40}}};
  // There is one row for each ten songs begun, up to three. A row takes the songs divided by the
  // rows, rounded up, and the last gets what remains: 31 songs make 11, 11 and 9. An empty list
  // still gets one seat.
  for (const Case& k : cases) {
    const TicketSeatMap m = ticket_seat_map(298, 16, 80, k.songs);
    EXPECT_EQ(m.row_sizes, k.rows) << k.songs;
    EXPECT_EQ(m.seats.size(), std::max<size_t>(k.songs, 1)) << k.songs;
  }
  const TicketSeatMap one = ticket_seat_map(298, 16, 80, 1);
  // A lone seat sits in the middle of the stub text, on the first row's line.
  EXPECT_FLOAT_EQ(one.seats[0].x, 298 + 15 + 40);
  EXPECT_FLOAT_EQ(one.seats[0].y, 16 + 102 + 4.8f + (27 - 9.6f) / 2);
  const TicketSeatMap ten = ticket_seat_map(298, 16, 80, 10);
  // Seat 0 is 4.5 places from the row's middle and seat 5 is 0.5, a ninth of that. The lift grows
  // with the square, so seat 5 rises by 3/81 where the end rises by 3.
  EXPECT_NEAR(ten.seats[0].y, ten.seats[5].y - 3 + 3 * (1.0f / 81), 1e-4) << "the row's ends bow up by 3";
  EXPECT_FLOAT_EQ(ten.seats[0].y, ten.seats[9].y);
  // The spacing is 11 unless the row would outgrow the stub text. Here (80 - 9.6) / 9 = 7.82 is
  // less, so ten seats span 70.4.
  EXPECT_NEAR(ten.seats[9].x - ten.seats[0].x, 9 * std::min(11.0f, (80 - 9.6f) / 9), 1e-4);
}

TEST(TicketTitle, ShrinksToTheWidthWholeFrom19AndStartsLowerForCjk) {
  FixedTypesetter ts;  // 0.5 em a Latin character, a full em a wide one
  EXPECT_EQ(ticket_title_size(ts, "SHORT", 235), 28);
  // 20 characters at 28 measure 280: 235 x 28 / 280 x 0.98 = 23.03.
  EXPECT_EQ(ticket_title_size(ts, std::string(20, 'A'), 235), 23);
  // 40 characters measure 560: 11.5, too small for one line; kept unfloored.
  EXPECT_NEAR(ticket_title_size(ts, std::string(40, 'A'), 235), 235 * 28 / 560.0f * 0.98f, 1e-4);
  EXPECT_EQ(ticket_title_size(ts, "雨", 235), 24);
}

TEST(TicketArtists, GreedyNamesWithTheMoreSuffixReserved) {
  FixedTypesetter ts;  // 5.25 a character at 10.5
  CardData d = test_playlist(4);  // BON IVER, PHOEBE BRIDGERS, FRANK OCEAN
  const TicketArtists all = ticket_artists_line(ts, d, 500);
  EXPECT_EQ(all.line, "BON IVER · PHOEBE BRIDGERS · FRANK OCEAN");
  EXPECT_TRUE(all.suffix.empty());
  // "BON IVER" is 42 and "+2 MORE" reserves 36.75 + 8.
  const TicketArtists first = ticket_artists_line(ts, d, 90);
  EXPECT_EQ(first.line, "BON IVER");
  EXPECT_EQ(first.suffix, "+2 MORE");
  EXPECT_FLOAT_EQ(first.suffix_room, 7 * 5.25f + 8);
  // Not even the first name fits: shown alone, cut by its box, with its
  // suffix only while 30 units remain for it.
  const TicketArtists tight = ticket_artists_line(ts, d, 80);
  EXPECT_EQ(tight.line, "BON IVER");
  EXPECT_EQ(tight.suffix, "+2 MORE");
  // The name's room would be 70 - 44.75 = 25.25, under the 30 needed; at 80 it was 35.25, so the
  // suffix stayed.
  const TicketArtists tighter = ticket_artists_line(ts, d, 70);
  EXPECT_EQ(tighter.line, "BON IVER");
  EXPECT_TRUE(tighter.suffix.empty());
  EXPECT_TRUE(ticket_artists_line(ts, test_playlist(0), 200).line.empty());
}

TEST(TicketCard, EachStateTellsItselfOnFaceAndStub) {
  CardData idle = test_playlist(12);
  RecordingCanvas c = paint(idle);
  EXPECT_EQ(c.open_depth(), 0);
  // With the test metrics "presents" runs too close to the pill for the
  // state label, which is then left out with its dot.
  EXPECT_FALSE(shows(c, "DOORS OPEN"));
  EXPECT_TRUE(shows(c, "GOOD FOR ONE ENTRY"));
  EXPECT_TRUE(shows(c, "General admission"));
  EXPECT_TRUE(shows_exactly(c, "GA"));
  EXPECT_TRUE(shows(c, "¥0.00"));

  CardData playing = test_playlist(12, 3, true);
  c = paint(playing);
  EXPECT_TRUE(shows(c, "VALIDATED"));
  EXPECT_TRUE(shows(c, "Song 4"));
  EXPECT_TRUE(shows_exactly(c, "04"));

  CardData paused = test_playlist(12, 3, false);
  EXPECT_TRUE(shows(paint(paused), "VALIDATED"));

  CardData failed = test_playlist(12, 3, true);
  failed.status = "QQ Music didn't start the song";
  failed.status_colour = kCardFailedColour;
  failed.failed = true;
  c = paint(failed);
  EXPECT_TRUE(shows(c, "RAIN CHECK ISSUED"));
  EXPECT_TRUE(shows(c, "RAIN CHECK"));
  EXPECT_FALSE(shows(c, "¥0.00"));
  EXPECT_FALSE(shows_exactly(c, "FREE"));
  EXPECT_FALSE(shows(c, "VALIDATED"));
}

TEST(TicketCard, AFourLetterSectionSetsAllThreeStubValuesSmaller) {
  auto stub_value_sizes = [](const CardData& d) {
    RecordingCanvas c = paint(d);
    std::vector<float> sizes;
    const TicketSeat seat = ticket_row_and_seat(d);
    // The same letters may also occur on the face, so texts left of the split at 298 are passed
    // over.
    for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
      if (op->text_box.x >= 298 && (op->text == seat.section || op->text == seat.row || op->text == seat.seat))
        sizes.push_back(op->style.size());
    return sizes;
  };
  CardData d = test_playlist(3, 1, true);
  d.title = "Rainy Sunday Focus";  // RSF
  EXPECT_EQ(stub_value_sizes(d), (std::vector<float>{13, 13, 13}));
  d.title = "Slow Warm Rainy Evening";  // SWRE
  EXPECT_EQ(stub_value_sizes(d), (std::vector<float>{12, 12, 12}));
}

TEST(TicketCard, AnIndexPastTheListFillsEverySeatAndNamesNoSong) {
  CardData d = test_playlist(5, 9, true);
  RecordingCanvas c = paint(d);
  EXPECT_FALSE(shows(c, "General admission"));
  // Five seats, all filled in ink at 0.6; none is ringed.
  int filled = 0;
  // Seat indices run from 0 to 4, all below 9, so each seat is filled and none matches the index
  // to be ringed.
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillEllipse))
    if (op->shape.rx == 2.8f && op->brush.colour.a == 0.6f) ++filled;
  EXPECT_EQ(filled, 5);
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawEllipse)) EXPECT_NE(op->shape.rx, 4.8f);
}

TEST(TicketCard, LongTitleWrapsWithoutThePresenterLabelOnTheStub) {
  CardData d = test_playlist(3);
  // At half an em a character these 28 characters measure 392 at size 28. 235 x 28 / 392 x 0.98 =
  // 16.45 is under 19, too small for one line.
  d.title = "Songs For A Long Night Drive";
  RecordingCanvas c = paint(d);
  int labels = 0;
  for (const auto& t : c.texts()) labels += t == "VELKA LIVE";
  EXPECT_EQ(labels, 1) << "the face keeps its presenter line; the stub drops its own";
  d.title = "Calm";
  c = paint(d);
  labels = 0;
  for (const auto& t : c.texts()) labels += t == "VELKA LIVE";
  EXPECT_EQ(labels, 2);
}

}  // namespace
}  // namespace velka
