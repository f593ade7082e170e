/*
 * Checks the setlist card: how songs are folded into a limited number of rows, which marks they
 * carry, the summary texts, the drawn props and the painted card. The row and mark tests compare
 * plain values, with songs and cat building the expected row lists. The prop and card tests draw
 * into a RecordingCanvas and read back the operations, including that transforms and open layers
 * are restored. The final check needs two paints in a row, because it compares the cable build
 * count between them.
 */
#include "cards/setlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "cards/card_helpers.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;
using Row = SetlistRow;
using RK = SetlistRow::Kind;
RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Setlist, d); }

// Builds song rows for the half-open range from..to, with zero-based indices as values.
std::vector<Row> songs(size_t from, size_t to) {
  std::vector<Row> out;
  for (size_t i = from; i < to; ++i) out.push_back({RK::Song, i});
  return out;
}
std::vector<Row> cat(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The sheet has two columns, so 7 rows per column give 14 in all. From six songs on, an Encore row
// stands before the last two songs and uses up a row itself. That is why 12 songs fit (13 rows)
// but 14 do not (15 rows), and two of them fold into a More row.
TEST(SetlistRows, EncoreFoldsAndCutsFitTheSheet) {
  EXPECT_EQ(setlist_rows_per_column(96), 7u);
  EXPECT_EQ(setlist_rows_per_column(10), 2u);
  // NaN ends at the same minimum of two rows as a height that is too small.
  EXPECT_EQ(setlist_rows_per_column(std::nanf("")), 2u);
  struct Case {
    size_t n;
    std::optional<uint64_t> chosen;
    std::vector<Row> rows;
  } cases[] = {
      {0, std::nullopt, {}},
      {1, std::nullopt, songs(0, 1)},
      {5, std::nullopt, songs(0, 5)},  // no encore under six
      {6, 2, cat({songs(0, 4), {{RK::Encore, 0}}, songs(4, 6)})},
      {12, std::nullopt, cat({songs(0, 10), {{RK::Encore, 0}}, songs(10, 12)})},  // 13 rows, no windowing
      {14, std::nullopt, cat({songs(0, 10), {{RK::More, 2}, {RK::Encore, 0}}, songs(12, 14)})},
      {30, 14, cat({{{RK::PlayedRange, 13}}, songs(13, 22), {{RK::More, 6}, {RK::Encore, 0}}, songs(28, 30)})},
  };
  // The 30-song case with index 14 chosen adds up to exactly 14 rows: PlayedRange for the 13 songs
  // before index 13, nine songs, More for the 6 songs 22 to 27, Encore and the last two. The song
  // just before the chosen one stays visible.
  for (const Case& k : cases) EXPECT_EQ(setlist_rows(k.n, k.chosen, 7), k.rows) << k.n;
  // Never more rows than the sheet holds, whatever the list.
  for (size_t n : {15u, 40u, 1000u, 100000u})
    for (std::optional<uint64_t> c : {std::optional<uint64_t>{}, std::optional<uint64_t>{0},
                                      std::optional<uint64_t>{n / 2}, std::optional<uint64_t>{n - 1},
                                      std::optional<uint64_t>{UINT64_MAX}}) {
      // UINT64_MAX stands far past the end of the list, so the row logic must cope with such an
      // index without wrapping round or producing a song that does not exist.
      const auto rows = setlist_rows(n, c, 7);
      EXPECT_LE(rows.size(), 14u) << n;
      for (const Row& r : rows)
        if (r.kind == RK::Song) { EXPECT_LT(r.value, n); }
    }
}

TEST(SetlistMarks, OpenerFinaleEncoreNoteAndBolt) {
  EXPECT_TRUE(setlist_marks(test_playlist(0)).empty());  // nothing to crown
  auto one = setlist_marks(test_playlist(1));
  ASSERT_EQ(one.size(), 1u);
  // A single song is both first and last, and the finale wins.
  EXPECT_EQ(one[0].kind, SongMark::Kind::Finale);

  auto five = setlist_marks(test_playlist(5));
  EXPECT_EQ(five[0].kind, SongMark::Kind::Opener);
  EXPECT_EQ(five[4].kind, SongMark::Kind::Finale);
  // Five songs have no encore, so no song gets the note that belongs just before one.
  for (const SongMark& m : five) EXPECT_NE(m.note, "big finish");

  auto six = setlist_marks(test_playlist(6, 0));
  EXPECT_NE(six[0].kind, SongMark::Kind::Opener);  // a song is chosen
  // With six songs the encore is indices 4 and 5, so index 3 closes the main set.
  EXPECT_EQ(six[3].note, "big finish");
  EXPECT_EQ(six[5].kind, SongMark::Kind::Finale);

  // A segue always leads into a plain song, and energy 4 brings one bolt.
  for (uint32_t seed = 0; seed < 400; ++seed) {
    CardData d = test_playlist(20);
    d.seed = seed;
    // Odd seeds get energy 4 and may have one bolt; even seeds get energy 3 and must have none.
    d.energy = seed % 2 ? 4 : 3;
    const auto marks = setlist_marks(d);
    int bolts = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].kind == SongMark::Kind::Bolt) ++bolts;
      // Reading i + 1 relies on the last song not being a Segue; otherwise it would run past the
      // end of marks.
      if (marks[i].kind == SongMark::Kind::Segue) { EXPECT_EQ(marks[i + 1].kind, SongMark::Kind::Plain) << seed; }
    }
    EXPECT_LE(bolts, seed % 2 ? 1 : 0) << seed;
  }
}

// Times are shown in quarter hours with a quarter as the minimum, so even an empty list reads "~¼
// hr". The unit becomes "hrs" only above one hour.
TEST(SetlistValues, RunningTimeAndSummary) {
  struct Case {
    size_t n;
    std::string_view text;
  } cases[] = {{0, "~¼ hr"},   {1, "~¼ hr"},   {12, "~¾ hr"}, {14, "~1 hr"},
               {16, "~1 hr"},  {20, "~1¼ hrs"}, {30, "~2 hrs"}, {40, "~2½ hrs"}};
  for (const Case& k : cases) EXPECT_EQ(setlist_running_time(k.n), k.text) << k.n;
  EXPECT_EQ(setlist_summary(test_playlist(1)), "1 songs · ~¼ hr · 1 artist");
  EXPECT_EQ(setlist_summary(test_playlist(12)), "12 songs · ~¾ hr · 3 artists");
}

TEST(SetlistProps, TapeFibresPickInkAndInkText) {
  const auto fibres = [](float width, Rgba colour) {
    RecordingCanvas c;
    draw_tape_strip(c, {50, 50}, 40, width, 0.1f, colour, 7);
    int n = 0;
    // Fibres are picked out by their 0.5 stroke width. The expected counts match one fibre per
    // full 3 units of tape width: 13 gives 4, 5 gives 1 and 32 gives 10.
    for (const DrawOp* op : c.ops_of(Kind::DrawLine))
      if (op->stroke_width == 0.5f) ++n;
    // The shadow has to be the first geometry filled, since its alpha is read from index 0.
    return std::pair{n, c.ops_of(Kind::FillGeometry)[0]->brush.colour.a};
  };
  EXPECT_EQ(fibres(13, {0.91f, 0.86f, 0.69f, 0.84f}), (std::pair{4, 0.12f}));
  EXPECT_EQ(fibres(5, {0.91f, 0.86f, 0.69f, 0.84f}).first, 1);
  EXPECT_EQ(fibres(32, {0.1f, 0.1f, 0.12f, 1}), (std::pair{10, 0.35f}));  // dark tape: darker shadow

  const auto ink = [](Rgba colour) {
    RecordingCanvas c;
    draw_guitar_pick(c, {50, 50}, 0.2f, colour, "RS");
    // The last text drawn carries the ink colour that is checked.
    const DrawOp* t = c.ops_of(Kind::DrawText).back();
    return t->brush.colour;
  };
  EXPECT_EQ(ink({1, 0.84f, 0.04f, 1}), (Rgba{0, 0, 0, 0.75f}));   // yellow pick, dark ink
  EXPECT_EQ(ink({0.1f, 0.2f, 0.6f, 1}), (Rgba{1, 1, 1, 0.85f}));  // dark blue, white
  {
    RecordingCanvas c;
    draw_guitar_pick(c, {50, 50}, 0.3f, {1, 0, 0, 1}, std::nullopt);
    EXPECT_TRUE(c.ops_of(Kind::DrawText).empty());
    // The pick is drawn at an angle, so the canvas transform must be put back afterwards.
    EXPECT_EQ(c.transform(), Matrix::identity());
  }

  RecordingCanvas c;  // 5 per character at size 10
  // Returns the width used, limited to the box: 16 characters would need 80 and give 30, while
  // three characters give 15.
  EXPECT_FLOAT_EQ(draw_ink_text(c, "abcdefghijklmnop", {0, 0, 30, 14}, text_style(10), {0, 0, 0, 1}), 30);
  EXPECT_FLOAT_EQ(draw_ink_text(c, "abc", {0, 0, 30, 14}, text_style(10), {0, 0, 0, 1}), 15);
  EXPECT_EQ(c.ops_of(Kind::DrawText).size(), 4u);  // each twice

  RecordingCanvas one;
  // One point makes no segment, so nothing may be drawn.
  const Point p[] = {{1, 1}};
  stroke_polyline(one, p, {0, 0, 0, 1}, 1);
  EXPECT_TRUE(one.ops().empty());

  // A wrapping layout that overflows its box ends in "…".
  auto trimmed = make_trimmed_layout(c, "one two three four five six", text_style(10), 40, 26);
  ASSERT_TRUE(trimmed);
  // A line is 12.5 high, so a height of 26 has room for two lines (25) and a third would reach
  // 37.5. The full text is 27 characters long, so a shorter result shows that it was cut.
  EXPECT_LE(trimmed->metrics()->height, 26.5f);
  EXPECT_LT(trimmed->text_length(), 27u);
}

TEST(SetlistCard, RequestNoteStatusAndTheListTellTheState) {
  CardData d = test_playlist(12, 3, false);
  d.status = "Playing in QQ Music · 4 of 12";
  RecordingCanvas c = paint(d);
  EXPECT_NE(c.find_text("REQUEST"), nullptr);
  EXPECT_NE(c.find_text("“rainy sunday”"), nullptr);
  EXPECT_NE(c.find_text("ENCORE"), nullptr);
  EXPECT_NE(c.find_text("12 songs · ~¾ hr · 3 artists"), nullptr);
  EXPECT_NE(c.find_text("Playing in QQ Music"), nullptr);
  EXPECT_EQ(c.open_depth(), 0);
  EXPECT_EQ(c.transform(), Matrix::identity());

  // A label of nothing but white space counts as no request, and the whole note is left out.
  d.request_label = " \t ";
  c = paint(d);
  EXPECT_EQ(c.find_text("REQUEST"), nullptr);

  c = paint(test_playlist(0));  // an empty list draws its sheet and summary
  EXPECT_NE(c.find_text("0 songs · ~¼ hr · 0 artists"), nullptr);
  EXPECT_EQ(c.open_depth(), 0);

  CardData failed = test_playlist(6, 2, true);
  failed.status_colour = kCardFailedColour;
  failed.failed = true;
  c = paint(failed);
  EXPECT_NE(c.find_text("?!"), nullptr);

  // A second paint of the same card builds no new cable.
  paint(d);
  // The count is read after a first paint of d, because the cards painted in between may have
  // built cables of their own.
  const size_t builds = setlist_cable_builds();
  paint(d);
  EXPECT_EQ(setlist_cable_builds(), builds);
}

}  // namespace
}  // namespace velka
