/*
 * Checks the receipt card from its smallest pieces up to whole painted cards. The first tests
 * cover text measured and cut in columns, and the song rows, song window, street line and geometry
 * that go with it. The middle ones cover the stamp, text fitting and the header cache, with
 * FixedTypesetter making text widths plain arithmetic. The last ones paint into a RecordingCanvas
 * and search the recorded operations for texts, line colours and pip widths. The header cache
 * outlives a single call, so the tests that work on it directly clear it before and after.
 */
#include "cards/receipt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

// Width is counted per code point and combining marks are not merged: the precomposed é is 1
// column, while e followed by U+0301 is 2. Script alone does not decide the width either, since
// halfwidth katakana stays at 1 and full-width Latin letters take 2.
TEST(ReceiptColumns, WideCharactersTakeTwo) {
  struct Case {
    const char* text;
    size_t columns;
  } cases[] = {{"", 0},        {"ABC", 3},       {"周杰伦", 6},  {"夜に駆ける", 10}, {"한국", 4},
               {"ＡＢ", 4},    {"…", 1},         {"é", 1},      {"e\u0301", 2},     {"ᄀ", 2}, {"ｱ", 1}};
  for (const Case& k : cases) EXPECT_EQ(text_columns(k.text), k.columns) << k.text;
}

// The ellipsis is paid for out of n, which leaves n - 1 columns for the text once it has to be
// cut. With wide characters the result can fall short of n: at 6, two characters use 4 of the 5
// columns and the result is 5 wide. At n = 0 a non-empty text still gives "…", one column more
// than asked for.
TEST(ReceiptColumns, TruncateKeepsARoomForTheEllipsis) {
  struct Case {
    const char* text;
    size_t n;
    const char* want;
  } cases[] = {
      {"ABC", 3, "ABC"},        {"ABC", 2, "A…"},          {"ABC", 1, "…"},     {"ABC", 0, "…"},
      {"周杰伦周杰", 6, "周杰…"},  // a third wide character would need 7 columns
      {"AB  CD", 5, "AB…"},     // the white space before the cut goes
      {"", 0, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(truncate_to_columns(k.text, k.n), k.want) << k.text << " " << k.n;
}

TEST(ReceiptColumns, TwoColumnLinesAreExactlyTheWidth) {
  const std::string songs = "12 SONGS";
  // Both texts are 8 columns wide, so 30 - 16 leaves 14 spaces.
  EXPECT_EQ(pad_two_columns("SUBTOTAL", songs, 30), "SUBTOTAL" + std::string(14, ' ') + songs);
  // The right text and one gap column are reserved first: 12 - 8 - 1 leaves 3 columns for the
  // label, which is two letters and "…".
  EXPECT_EQ(pad_two_columns("SUBTOTAL", songs, 12), "SU… " + songs);
  // An empty right text still keeps its gap column.
  EXPECT_EQ(pad_two_columns("ENERGY", "", 6), "ENER… ");
  // These labels are both longer and shorter than the space left to them. At 14 the right text
  // takes 8 columns and the gap 1, so the label is held to 5, and the total must still come out
  // exact when the label is made of two-column characters.
  for (const char* left : {"周杰伦的歌", "TRIED ♥ MOOD CARD", "x"})
    for (size_t n : {14u, 20u, 36u}) EXPECT_EQ(text_columns(pad_two_columns(left, "****0042", n)), n) << left << n;
  EXPECT_EQ(pad_two_columns("LONG LABEL", "RIGHT", 3), "… RIGHT");  // the right text stays whole
}

// Widths are compared in columns, because the byte length of a UTF-8 row says nothing about how
// wide it prints. The empty song matters too: a row without names must still fill the whole width.
TEST(ReceiptSongRow, EveryRowIsTheColumnWidthWithCjkNames) {
  struct Song {
    const char* name;
    const char* singer;
  } songs[] = {{"Holocene", "Bon Iver"},
               {"夜に駆ける", "YOASOBI"},
               {"晴天", "周杰伦"},
               {"A Very Long Song Name That Runs On And On", "Someone With A Long Name Too"},
               {"稻香稻香稻香稻香稻香稻香稻香", "周杰伦周杰伦周杰伦周杰伦"},
               {"", ""}};
  for (size_t cols : {20u, 36u, 40u})
    for (size_t i = 0; i < std::size(songs); ++i) {
      const std::string row = receipt_song_row(i, songs[i].name, songs[i].singer, cols);
      EXPECT_EQ(text_columns(row), cols) << row;
      // The number is the zero-based index plus one, padded to two digits. The literal "0" in the
      // expectation holds only while the list has fewer than ten songs.
      EXPECT_EQ(row.substr(0, 3), "0" + std::to_string(i + 1) + " ");
    }
  // The singer keeps two fifths of the room however long the title.
  const std::string row = receipt_song_row(0, std::string(60, 'T'), std::string(60, 'S'), 36);
  // floor(2 x 29 / 5) = 11 columns: ten letters and "…".
  EXPECT_NE(row.find(" " + std::string(10, 'S') + "…"), std::string::npos) << row;
  // Names are upper-cased and the dots take up the slack: 7 columns up to the dots, 17 dots and 12
  // columns after them make 36.
  EXPECT_EQ(receipt_song_row(0, "Ivy", "Frank Ocean", 36), "01 IVY " + std::string(17, '.') + " FRANK OCEAN");
}

// The chosen index is zero-based and the window tries to start two songs before it, then is held
// inside the list. For 12 songs, index 5 starts at 3, while index 11 would start at 9 but is
// pulled back to 7 so that five rows still show. In these cases above equals first, and above,
// shown and below add up to n.
TEST(ReceiptWindowOfFive, ChosenSongThirdWhenTheListAllows) {
  struct Case {
    size_t n;
    std::optional<uint64_t> chosen;
    size_t first, shown, above, below;
  } cases[] = {
      {12, std::nullopt, 0, 5, 0, 7}, {12, 0, 0, 5, 0, 7}, {12, 1, 0, 5, 0, 7}, {12, 5, 3, 5, 3, 4},
      {12, 11, 7, 5, 7, 0},  // songs 8 to 12
      {12, 40, 7, 5, 7, 0},  // past the end: clamped to the list
      {3, 2, 0, 3, 0, 0},    {0, std::nullopt, 0, 0, 0, 0}, {120, 119, 115, 5, 115, 0},
  };
  for (const Case& k : cases) {
    const ReceiptWindow w = receipt_window(k.n, k.chosen);
    EXPECT_EQ(w.first, k.first) << k.n;
    EXPECT_EQ(w.shown, k.shown) << k.n;
    EXPECT_EQ(w.above, k.above) << k.n;
    EXPECT_EQ(w.below, k.below) << k.n;
  }
}

// The text is cut at the first comma, upper-cased and limited to three words before the column
// limit applies. An empty first clause gives "MOOD"; the words after the comma are not used in its
// place.
TEST(ReceiptStreet, FirstClauseFirstThreeWords) {
  EXPECT_EQ(receipt_street("rainy day, slow start · tea", 36), "RAINY DAY");
  EXPECT_EQ(receipt_street("a long walk home tonight", 36), "A LONG WALK");
  EXPECT_EQ(receipt_street(" , nothing", 36), "MOOD");
  EXPECT_EQ(receipt_street("", 36), "MOOD");
  EXPECT_EQ(receipt_street("extraordinarily", 16), "EXTRAOR…");
}

// The panel size found here, 182 by 158, is what the header tests below pass in by hand, so a
// change to it should be carried over to them.
TEST(ReceiptGeometryAt408, PaperPanelAndColumns) {
  FixedTypesetter ts;  // mono 9: 4.5 a column
  const ReceiptGeometry g = receipt_geometry(ts, kCard, 77);
  EXPECT_EQ(g.paper.w, 196);
  EXPECT_FLOAT_EQ(g.paper.x, 16 + 218);
  EXPECT_FLOAT_EQ(g.paper.y, 10);
  EXPECT_FLOAT_EQ(g.paper.h, 204);
  EXPECT_FLOAT_EQ(g.print_left, 16 + 229);
  EXPECT_FLOAT_EQ(g.panel.w, 182);
  EXPECT_FLOAT_EQ(g.panel.h, 158);
  EXPECT_EQ(g.cols, 36u);  // floor(164 / 4.5)
  // The text width is the whole columns only, 36 x 4.5 = 162, not the 164 that was available.
  EXPECT_FLOAT_EQ(g.text_width, 162);
  // Two fold positions are accepted, and the tilt below is checked as a range instead of one
  // value.
  EXPECT_TRUE(g.fold_y == 16 + 56.2f || g.fold_y == 16 + 77.0f) << g.fold_y;
  EXPECT_GE(g.tilt, -0.007f);
  EXPECT_LE(g.tilt, -0.0056f);
}

// The state looks at the failed flag first, then at whether a song is chosen, and only then at
// playing or on hold. The colour is a separate choice: the status colour is used when the card
// failed or has a song and that colour is vivid, otherwise the first palette colour is. This is
// why a playing card with a grey status still gets the palette colour.
TEST(ReceiptStamp, StateAndColourTakeFailedOrChosenWithAVividStatus) {
  const Rgba p0{0.8f, 0.4f, 0.2f, 1};
  // The first palette colour at 0.45 strength: 0.8 becomes 0.36, 0.4 becomes 0.18 and 0.2 becomes
  // 0.09.
  const Rgba dark_palette{0.36f, 0.18f, 0.09f, 1};
  struct Case {
    bool failed;
    Rgba status;
    std::optional<uint64_t> index;
    bool playing;
    ReceiptState state;
    bool status_coloured;
  } cases[] = {
      {true, kCardFailedColour, std::nullopt, false, ReceiptState::Failed, true},  // failed without a song
      {true, kCardFailedColour, 3, true, ReceiptState::Failed, true},
      {false, kCardFailedColour, std::nullopt, false, ReceiptState::NothingChosen, false},  // the colour alone
      {false, kCardPlayingColour, 3, true, ReceiptState::Playing, true},
      {false, kCardStartingColour, 3, true, ReceiptState::Playing, false},  // grey: no colour to speak of
      {false, kCardNoSongColour, 3, false, ReceiptState::OnHold, false},
      {false, kCardPlayingColour, std::nullopt, true, ReceiptState::NothingChosen, false},  // vivid but nothing chosen
  };
  for (const Case& k : cases) {
    CardData d = test_playlist(12, k.index, k.playing);
    d.failed = k.failed;
    d.status_colour = k.status;
    d.palette[0] = p0;
    EXPECT_EQ(receipt_state(d), k.state);
    // A status colour is darkened less than the palette one, to 0.58 of each channel, and the
    // result is opaque.
    const Rgba want = k.status_coloured ? Rgba{k.status.r * 0.58f, k.status.g * 0.58f, k.status.b * 0.58f, 1}
                                        : dark_palette;
    const Rgba got = receipt_stamp_colour(d);
    EXPECT_NEAR(got.r, want.r, 1e-5);
    EXPECT_NEAR(got.g, want.g, 1e-5);
    EXPECT_NEAR(got.b, want.b, 1e-5);
  }
  EXPECT_EQ(receipt_stamp_text(ReceiptState::Failed), "DECLINED");
  EXPECT_EQ(receipt_stamp_text(ReceiptState::NothingChosen), "PAID");
}

TEST(ReceiptFitting, EllipsisByHalvingAndBalancedLines) {
  FixedTypesetter ts;
  const TextStyle style = text_style(10);  // 5 a character, 12.5 a line
  auto fits = try_layout_within_lines(ts, "one two three", style, 100, 1);
  ASSERT_TRUE(fits);
  EXPECT_FLOAT_EQ(fits->height, 12.5f);
  EXPECT_FALSE(try_layout_within_lines(ts, "one two three four five", style, 60, 1));
  // With the last argument false, a text that does not fit gives no result instead of a shortened
  // one.
  EXPECT_FALSE(fit_text_with_ellipsis(ts, "one two three four five", style, 60, 1, false));
  auto cut = fit_text_with_ellipsis(ts, "one two three four five", style, 60, 1, true);
  ASSERT_TRUE(cut);
  // Twelve columns of 5: eleven characters and "…".
  EXPECT_EQ(static_cast<const FixedTextLayout&>(*cut->layout).text(), "one two thr…");
  EXPECT_FALSE(fit_text_with_ellipsis(ts, "W", style, 2, 1, true)) << "a one-character text tries no candidate";
  EXPECT_FALSE(fit_text_with_ellipsis(ts, "WWW", style, 2, 1, true)) << "not even … fits";

  // A one-line layout is never narrowed; a short second line is evened out.
  FittedText one = *try_layout_within_lines(ts, "short", style, 200, 2);
  // The layout is moved in and handed back, so the caller must go on with the returned value and
  // not with the old variable.
  EXPECT_EQ(balance_layout_lines(ts, "short", style, 200, 1, std::move(one)).layout->metrics()->layout_width, 200);
  const std::string text = "aaaa bbbb cccc dddd eeee ffff gg";  // 32 characters: two lines at 150
  FittedText two = *try_layout_within_lines(ts, text, style, 150, 2);
  // At 5 a character, 150 holds 30 characters, so the first six words (29 characters) fill line
  // one and "gg" is left alone on line two. Balancing must narrow the layout without adding a
  // third line, and the width has to end between 90 and 150.
  ASSERT_EQ(two.layout->metrics()->line_count, 2u);
  const FittedText even = balance_layout_lines(ts, text, style, 150, 1, std::move(two));
  EXPECT_EQ(even.layout->metrics()->line_count, 2u);
  EXPECT_LT(even.layout->metrics()->layout_width, 150);
  EXPECT_GT(even.layout->metrics()->layout_width, 150 * 0.6f);
}

// The cache is keyed on the full set of arguments and holds four headers. Five different ones are
// requested, so the fifth pushes out the first, which is then both the earliest made and the
// longest unused.
TEST(ReceiptHeaderCache, FitsOncePerCardAndKeepsTheLastFour) {
  FixedTypesetter ts;
  clear_receipt_header_cache();
  // The test works with differences from this count, so fits made by earlier tests in the same
  // process do not matter.
  const uint64_t before = receipt_header_fits();
  const ReceiptHeader& a = receipt_header(ts, 182, 158, 1, "Rainy Sunday Focus", "soft rain", "12 songs · ▶ one");
  EXPECT_TRUE(a.title);
  EXPECT_TRUE(a.vibe);
  EXPECT_FALSE(a.show_icon);
  receipt_header(ts, 182, 158, 1, "Rainy Sunday Focus", "soft rain", "12 songs · ▶ one");
  EXPECT_EQ(receipt_header_fits() - before, 1u);
  // Any value that differs is another header, even one byte moved between
  // texts (which a hash over the joined bytes could confuse).
  receipt_header(ts, 182, 158, 1, "Rainy Sunday Focu", "ssoft rain", "12 songs · ▶ one");
  // The size is part of the key as well, so one unit of width means a new fit.
  receipt_header(ts, 183, 158, 1, "Rainy Sunday Focus", "soft rain", "12 songs · ▶ one");
  receipt_header(ts, 182, 158, 1, "Rainy Sunday Focus", "soft rain", "Playing in QQ Music · 3 of 12");
  EXPECT_EQ(receipt_header_fits() - before, 4u);
  receipt_header(ts, 182, 158, 1, "Fifth", "", "");
  EXPECT_EQ(receipt_header_cache_size(), 4u);
  // The first was the oldest and went.
  receipt_header(ts, 182, 158, 1, "Rainy Sunday Focus", "soft rain", "12 songs · ▶ one");
  EXPECT_EQ(receipt_header_fits() - before, 6u);
  clear_receipt_header_cache();
}

TEST(ReceiptHeaderFit, CountsStayTogetherAndLongTitlesFallBack) {
  FixedTypesetter ts;
  clear_receipt_header_cache();
  const ReceiptHeader& h = receipt_header(ts, 182, 158, 1, "T", "", "Playing in QQ Music · 3 of 12");
  ASSERT_TRUE(h.status);
  EXPECT_TRUE(h.show_icon);
  // The spaces inside "3 of 12" become no-break spaces, so a line break cannot split the count.
  EXPECT_NE(static_cast<const FixedTextLayout&>(*h.status->layout).text().find("3\u00A0of\u00A012"),
            std::string::npos);
  // A title too long for three lines at 16.5 is cut with "…", the vibe kept
  // to one line.
  const std::string title(400, 'x');
  const ReceiptHeader& f = receipt_header(ts, 182, 158, 1, title, "a vibe that is long enough to need two lines here",
                                          "");
  ASSERT_TRUE(f.title);
  const auto& t = static_cast<const FixedTextLayout&>(*f.title->layout);
  EXPECT_EQ(t.style().size(), 16.5f);
  EXPECT_NE(t.text().find("…"), std::string::npos);
  ASSERT_TRUE(f.vibe);
  EXPECT_EQ(f.vibe->layout->metrics()->line_count, 1u);
  clear_receipt_header_cache();
}

RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Receipt, d); }

// A tick is drawn as two lines in this exact colour, hence the halving. A change to the tick
// colour or its number of strokes must be made here too.
int ticks(const RecordingCanvas& c) {
  int n = 0;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawLine))
    n += op->brush.colour == Rgba{0.180392f, 0.309804f, 0.658824f, 0.85f};
  return n / 2;
}

TEST(ReceiptCard, NothingChosenIsPaidWithTheFirstFiveRows) {
  CardData d = test_playlist(12);
  RecordingCanvas c = paint(d);
  EXPECT_EQ(c.open_depth(), 0);
  EXPECT_TRUE(shows(c, "PAID ♥ MOOD CARD"));
  EXPECT_TRUE(shows(c, "01 SONG 1"));
  EXPECT_TRUE(shows(c, "05 SONG 5"));
  EXPECT_FALSE(shows(c, "06 SONG 6"));
  EXPECT_TRUE(shows(c, "… 7 MORE"));
  EXPECT_FALSE(shows(c, "EARLIER"));
  EXPECT_TRUE(shows(c, "EXEMPT"));
  EXPECT_EQ(ticks(c), 0);
  const auto texts = c.texts();
  // The heading "PAID ♥ MOOD CARD" contains the same word, so the stamp is looked up as a complete
  // text of its own.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PAID"), texts.end());
}

TEST(ReceiptCard, LastOfTwelveShowsEightToTwelveWithFourTicksAndTheRollEnd) {
  CardData d = test_playlist(12, 11, true);
  RecordingCanvas c = paint(d);
  EXPECT_TRUE(shows(c, "… 7 EARLIER"));
  EXPECT_TRUE(shows(c, "08 SONG 8"));
  EXPECT_TRUE(shows(c, "12 SONG 12"));
  EXPECT_FALSE(shows(c, "MORE"));
  // Only the rows before the chosen song are ticked: the window holds songs 8 to 12, and 12 is the
  // one playing.
  EXPECT_EQ(ticks(c), 4);
  // The roll-end stripe is recognised by its line colour alone.
  bool stripe = false;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawLine))
    stripe = stripe || op->brush.colour == Rgba{0.85098f, 0.4f, 0.494118f, 0.55f};
  EXPECT_TRUE(stripe);
  // Index 9 of 12 is not in the last fifth: 45 is below 48.
  c = paint(test_playlist(12, 9, true));
  stripe = false;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawLine))
    stripe = stripe || op->brush.colour == Rgba{0.85098f, 0.4f, 0.494118f, 0.55f};
  EXPECT_FALSE(stripe);
}

TEST(ReceiptCard, FailedIsDeclinedAndEnergyShowsItsPips) {
  CardData d = test_playlist(12, 3, true);
  d.status = "QQ Music didn't start the song";
  d.status_colour = kCardFailedColour;
  d.failed = true;
  d.energy = 0;
  RecordingCanvas c = paint(d);
  EXPECT_TRUE(shows(c, "TRIED ♥ MOOD CARD"));
  EXPECT_TRUE(shows(c, "DECLINED"));
  EXPECT_TRUE(shows(c, "1/5"));
  // Index 3 puts the window at songs 2 to 6, with two rows ahead of the chosen song.
  EXPECT_EQ(ticks(c), 2) << "the failed card still ticks its played rows (2 and 3 of the window 2 to 6)";
  int filled = 0, hollow = 0;
  // Pips are told apart by operation and width: filled ones are 4.5 wide, outlined ones 3.7.
  // Energy 0 still fills one of the five.
  for (const DrawOp& op : c.ops()) {
    if (op.kind == DrawOp::Kind::FillRoundedRect && op.shape.rect.w == 4.5f) ++filled;
    if (op.kind == DrawOp::Kind::DrawRoundedRect && op.shape.rect.w == 3.7f) ++hollow;
  }
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(hollow, 4);
  // Energy above the scale is held at 5/5.
  d.energy = 7;
  EXPECT_TRUE(shows(paint(d), "5/5"));
}

// With no songs the window is empty, so neither the "MORE" nor the "EARLIER" line may appear,
// while the totals still print as zero.
TEST(ReceiptCard, EmptyListPrintsPlainSeparatorsAndZeroes) {
  CardData d = test_playlist(0);
  RecordingCanvas c = paint(d);
  EXPECT_TRUE(shows(c, "0 SONGS"));
  EXPECT_TRUE(shows(c, "≈0 MIN"));
  EXPECT_FALSE(shows(c, "MORE"));
  EXPECT_FALSE(shows(c, "EARLIER"));
}

}  // namespace
}  // namespace velka
