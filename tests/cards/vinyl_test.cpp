/*
 * Checks the record card from its geometry up to the finished drawing. The early tests give the
 * helpers worked values: layout, the side that is up, groove radii, stylus position, track rows,
 * and title fits with their cache. The VinylCard tests paint through Drawn and look up texts and
 * circles in the recorded operations, often computing the expected place with those same helpers,
 * so an error in a helper has to be caught by its own test. Title fits are kept in a cache that
 * drawing shares, so the test that counts its entries clears it first.
 */
#include "cards/vinyl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/fnv.h"
#include "base/utf.h"
#include "cards/card_helpers.h"
#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;
using Rows = std::vector<std::optional<size_t>>;
constexpr auto kMarker = std::nullopt;
const RectF kDesignCard{0, 0, 408, 184};
const RectF kPanelCard{16, 16, 408, 184};


TEST(VinylLayout, DesignCardValues) {
  const VinylLayout l = vinyl_layout(kDesignCard);
  EXPECT_EQ(l.sleeve, (RectF{244, 16, 152, 152}));
  EXPECT_EQ(l.list, (RectF{14, 12, 86, 142}));
  EXPECT_EQ(l.footer, (RectF{14, 160, 218, 16}));
  EXPECT_EQ(l.pivot, (Point{118, 33}));
  EXPECT_EQ(l.knob, (Point{127, 146}));
  EXPECT_EQ(l.centre, (Point{194, 84}));
  // The panel card is the design card moved by 16, 16, so positions shift and nothing scales: the
  // sleeve goes from 244 to 260. Doubling the card gives k = 2 and doubles the radii, as with the
  // outer groove from 67.5 to 135.
  const VinylLayout panel = vinyl_layout(kPanelCard);
  EXPECT_EQ(panel.sleeve, (RectF{260, 32, 152, 152}));
  EXPECT_EQ(panel.pivot, (Point{134, 49}));
  const VinylLayout big = vinyl_layout({0, 0, 816, 368});
  EXPECT_EQ(big.k, 2);
  EXPECT_EQ(big.disc_radius, 140);
  EXPECT_EQ(big.outer_groove, 135);
}

TEST(VinylSide, SideBOnlyWhileItsSongPlays) {
  struct Case {
    size_t n;
    std::optional<uint64_t> playing;
    char32_t letter;
    size_t start, end;
  } cases[] = {
      {5, 3, U'B', 3, 5}, {5, 4, U'B', 3, 5}, {5, 0, U'A', 0, 3},  {5, 2, U'A', 0, 3},
      {5, {}, U'A', 0, 3}, {5, 5, U'A', 0, 3}, {7, 4, U'B', 4, 7},  {7, 7, U'A', 0, 4},
      {0, {}, U'A', 0, 0}, {1, 0, U'A', 0, 1}, {2, 1, U'B', 1, 2},
  };
  // Side A takes the extra song of an odd list: 5 - 5 / 2 = 3, so A holds 0 to 2 and B holds 3 and
  // 4. An index equal to the length, such as 5 of 5, is no song and leaves side A up.
  for (const Case& c : cases) {
    const VinylSide s = vinyl_side(c.n, c.playing);
    EXPECT_EQ(s.letter, c.letter) << c.n << " " << c.playing.value_or(99);
    EXPECT_EQ(s.start, c.start) << c.n;
    EXPECT_EQ(s.end, c.end) << c.n;
    EXPECT_EQ(s.half, c.n - c.n / 2);
  }
}

TEST(VinylGrooves, BandsFromOuterToInnerWeightedByTheTitle) {
  const VinylLayout l = vinyl_layout(kPanelCard);
  // A side of n songs has n + 1 radii: the outer edge at 67.5, then the inner edge of each song,
  // ending at 41.5. An empty side has the outer edge alone, and a single song takes the whole 26
  // whatever its weight.
  EXPECT_EQ(vinyl_groove_radii(l, 7, 0, 0), (std::vector<float>{67.5f}));
  EXPECT_EQ(vinyl_groove_radii(l, 7, 0, 1), (std::vector<float>{67.5f, 41.5f}));
  const auto r = vinyl_groove_radii(l, 0xBEEF, 3, 7);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_FLOAT_EQ(r.back(), 41.5f);
  for (size_t i = 1; i < r.size(); ++i) {
    const float band = r[i - 1] - r[i];
    // Weights lie in [0.65, 1.35): a band is between 0.65/1.35 and 1.35/0.65
    // of the even share.
    EXPECT_GT(band, 26.0f / 4 * 0.65f / 1.35f);
    EXPECT_LT(band, 26.0f / 4 * 1.35f / 0.65f);
  }
  // The radii must be repeatable for a seed, because the tonearm tests work them out again to find
  // the stylus.
  EXPECT_EQ(r, vinyl_groove_radii(l, 0xBEEF, 3, 7));
  EXPECT_NE(r, vinyl_groove_radii(l, 0xBEEE, 3, 7));
}

TEST(VinylCatalogueNumber, InitialsAndFourDigits) {
  CardData d;
  d.title = "";
  d.seed = 294;
  // The digits are the seed divided by 7, mod 10000: 294 / 7 = 42, 6 / 7 = 0, and 4294967295 / 7 =
  // 613566756, which leaves 6756. An empty title has no initials and gives MX.
  EXPECT_EQ(vinyl_catalogue_number(d), "MX-0042");
  d.title = "midnight drive";
  d.seed = 6;
  EXPECT_EQ(vinyl_catalogue_number(d), "MD-0000");
  d.seed = 0xFFFFFFFFu;
  EXPECT_EQ(vinyl_catalogue_number(d), "MD-6756");
}

TEST(VinylStylus, MeetsTheRecordAtTheNeedleRadius) {
  const VinylLayout l = vinyl_layout(kDesignCard);
  // The stylus is where a circle of 90 about the pivot, the arm's reach, crosses a circle of the
  // needle radius about the record's centre. The centres are about 91.5 apart, so 60 and 90 do
  // cross. The two distances hold at either crossing; the coordinates pin which one is taken.
  const Point s = vinyl_stylus_point(l, 60.0f);
  EXPECT_NEAR(s.x, 145.1f, 0.1f);
  EXPECT_NEAR(s.y, 118.8f, 0.1f);
  EXPECT_NEAR(std::hypot(s.x - l.centre.x, s.y - l.centre.y), 60, 1e-3);
  EXPECT_NEAR(std::hypot(s.x - l.pivot.x, s.y - l.pivot.y), 90, 1e-3);
  const Point rest = vinyl_stylus_point(l, std::nullopt);
  // At rest the arm hangs 6 degrees to the left of straight down: the factors are the sine and
  // cosine of 6 degrees, and y grows downwards.
  EXPECT_NEAR(rest.x, 118 - 90 * 0.1045285f, 1e-3);
  EXPECT_NEAR(rest.y, 33 + 90 * 0.9945219f, 1e-3);
  // Circles that do not meet: the nearest point on the line of centres.
  const Point far = vinyl_stylus_point(l, 1.0f);
  // 90 + 1 = 91 falls short of the 91.5 between the centres, so a plain intersection would take
  // the root of a negative number and give NaN.
  EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));
}

TEST(VinylTrackWindow, AtMostSixRowsAroundThePlayingSong) {
  struct Case {
    size_t n;
    std::optional<uint64_t> playing;
    Rows rows;
  } cases[] = {
      {7, {}, {0, 1, 2, 3, kMarker, 4}},
      {7, 2, {0, 1, 2, 3, kMarker}},
      {20, 15, {13, 14, 15, 16, 17}},
      {20, 9, {5, 6, 7, 8, 9}},
      {20, 19, {15, 16, 17, 18, 19}},
      {20, {}, {0, 1, 2, 3, 4, 5}},
      {2, {}, {0, kMarker, 1}},
      {1, {}, {0}},
      {0, {}, {}},
      {12, 0, {0, 1, 2, 3, 4}},
  };
  // The marker separates the last song of side A from the first of side B. With a song playing
  // there are at most five rows, two of them before it where the side allows: song 15 of 20 is
  // place 5 of side B, so the rows begin at place 3, song 13. Song 9 ends side A, so its window is
  // pulled back to begin at 5. With nothing playing, up to six rows are used and spare ones run on
  // past the marker.
  for (const Case& c : cases) {
    const VinylSide side = vinyl_side(c.n, c.playing);
    std::optional<size_t> row;
    if (c.playing && *c.playing >= side.start && *c.playing < side.end) row = *c.playing - side.start;
    EXPECT_EQ(vinyl_track_window(c.n, side, row), c.rows) << c.n << " " << c.playing.value_or(99);
  }
}

// The fixed metrics make half an em a character: Georgia at 23 is 11.5 a
// character, and the sleeve's room is 126 wide.
TEST(VinylTitleFit, SleeveTitleLadder) {
  RecordingCanvas c;
  struct Case {
    std::string_view title;
    float size;
    std::string_view shown;
  } cases[] = {
      {"Short", 23, "Short"},
      {"Night drive home", 19, "Night drive home"},
      {"Alpha beta gamma delta epsilon", 15, "Alpha beta gamma delta epsilon"},  // three lines at 17
      // Three lines even at 13.5: cut to two, back to the word boundary.
      {"Alpha beta gamma delta epsilon zeta eta theta", 13.5f, "Alpha beta gamma delta epsilon…"},
      {"Alpha beta gamma delta epsilonzetaetatheta", 13.5f, "Alpha beta gamma delta…"},
      // The only word boundary lies in the first half: the word is cut instead.
      {"Alpha betagammadeltaepsilonzetaetathetaiota", 13.5f, "Alpha betagammadeltaeps…"},
  };
  // From 21 up the title must fit one line, below that two. Sixteen characters need 168 at 21,
  // over the 126, but go on two lines at 19. At 13.5 a character is 6.75 and a line holds 18:
  // "delta epsilon zeta" fills the second line and leaves no place for the ellipsis, so "zeta"
  // goes too.
  for (const Case& k : cases) {
    const auto fit = fit_vinyl_titles(c, k.title, 1);
    EXPECT_EQ(fit->sleeve_size, k.size) << k.title;
    EXPECT_EQ(fit->sleeve_title, k.shown) << k.title;
    EXPECT_LE(text_line_count(c, 126, fit->sleeve_title, text_style(fit->sleeve_size, FontFamily::Georgia, 3)),
              fit->sleeve_size >= 21 ? 1 : 2);
  }
}

TEST(VinylTitleFit, LabelTextOnTheArc) {
  RecordingCanvas c;
  struct Case {
    std::string_view title;
    float size;
    std::string_view label;
  } cases[] = {
      {"Night drive", 9.5f, "Night drive"},                       // 14 characters fit at 9.5
      {"Sixteen chars ok", 9, "Sixteen chars ok"},                // 17 at 9
      {"Rainy Sunday Focus", 9, "Rainy Sunday"},                  // its longest leading words
      {"Rainy, Sunday; Focus time", 9, "Rainy, Sunday"},          // the ";" before the break goes
      {"Supercalifragilisticexpialidocious", 9, "Supercalifragili…"},
  };
  for (const Case& k : cases) {
    const auto fit = fit_vinyl_titles(c, k.title, 1);
    EXPECT_EQ(fit->label_size, k.size) << k.title;
    EXPECT_EQ(fit->label_text, k.label) << k.title;
    // There is one advance for each character, not each byte: the ellipsis alone is three bytes
    // long.
    EXPECT_EQ(fit->label_advances.size(), char_count(fit->label_text));
    EXPECT_EQ(fit->imprint_advances, std::vector<float>(13, 4.5f));
  }
}

TEST(VinylFitCache, SixteenEntriesTheSeventeenthEvictsTheOldest) {
  VinylFitCache cache;
  auto fit = std::make_shared<VinylTitleFit>();
  for (int i = 0; i < 16; ++i) cache.insert({"title " + std::to_string(i), 1}, fit);
  EXPECT_EQ(cache.size(), 16u);
  // Finding title 0 here must not save it from the next insert: entries leave in the order they
  // came, and a hit doesn't renew one.
  EXPECT_NE(cache.find({"title 0", 1}), nullptr);
  cache.insert({"title 16", 1}, fit);
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.find({"title 0", 1}), nullptr);
  EXPECT_NE(cache.find({"title 1", 1}), nullptr);
  EXPECT_NE(cache.find({"title 16", 1}), nullptr);
  // The scale is compared exactly.
  EXPECT_EQ(cache.find({"title 1", std::nextafter(1.0f, 2.0f)}), nullptr);

  // Drawing the same card again takes the kept fit; clearing forgets it.
  clear_card_caches();
  RecordingCanvas c;
  const auto a = cached_vinyl_titles(c, "Same", 1);
  // This compares the object returned, not its contents, since a second fit of the title would
  // hold the same sizes and texts.
  EXPECT_EQ(cached_vinyl_titles(c, "Same", 1), a);
  EXPECT_EQ(vinyl_fit_cache().size(), 1u);
  // Drawing goes through the same cache, and the playlist's title is a second key beside "Same".
  draw_card(c, CardStyle::Vinyl, kPanelCard, test_playlist(3));
  EXPECT_EQ(vinyl_fit_cache().size(), 2u);
  draw_card(c, CardStyle::Vinyl, kPanelCard, test_playlist(3));
  EXPECT_EQ(vinyl_fit_cache().size(), 2u);
  clear_card_caches();
  EXPECT_EQ(vinyl_fit_cache().size(), 0u);
  EXPECT_NE(cached_vinyl_titles(c, "Same", 1), a);
}

TEST(VinylTexts, ArtistsDateAndCaption) {
  RecordingCanvas c;
  // A name is counted once, in the order of first appearance, and upper case turns ß into SS.
  std::vector<CardSong> songs{{"a", "Bon Iver", ""}, {"b", "straße", ""}, {"c", "Bon Iver", ""}};
  EXPECT_EQ(vinyl_artists_line(c, songs, 126), "BON IVER · STRASSE");
  songs.push_back({"d", "Frank Ocean", ""});
  // "BON IVER · STRASSE +1" is 21 characters, 105 wide.
  EXPECT_EQ(vinyl_artists_line(c, songs, 126), "BON IVER · STRASSE +1");
  // At 5 a character "BON IVER +2" is 55 and fits 60. For 40 the name itself is cut: "BON… +2" is
  // 35, while "BON I… +2" would be 45.
  EXPECT_EQ(vinyl_artists_line(c, songs, 60), "BON IVER +2");
  EXPECT_EQ(vinyl_artists_line(c, songs, 40), "BON… +2");
  EXPECT_EQ(vinyl_artists_line(c, {}, 126), "");

  // Shortly before midnight in UTC with a positive offset: the next day.
  EXPECT_EQ(vinyl_date_text({1741303800, 3600}), "℗ 07 MAR 2025");
  EXPECT_EQ(vinyl_date_text({1741303800, 0}), "℗ 06 MAR 2025");
  EXPECT_EQ(vinyl_date_text({1741303800, -8 * 3600}), "℗ 06 MAR 2025");

  // The list column is 86 wide: Ink Free at 11 is 5.5 a character.
  auto [whole, size] = vinyl_caption_quote(c, "rainy sunday", 86);
  // With its quotation marks this is 14 characters, 77 wide at 11, so it keeps the larger size.
  EXPECT_EQ(whole, "“rainy sunday”");
  EXPECT_EQ(size, 11);
  auto [cut, cut_size] =
      vinyl_caption_quote(c, "everything I liked in the whole of last year, the loud songs and the quiet ones", 86);
  EXPECT_EQ(cut_size, 10);
  EXPECT_TRUE(cut.starts_with("“everything"));
  EXPECT_TRUE(cut.ends_with("…")) << cut;
  EXPECT_EQ(cut.find("”"), std::string::npos);
  EXPECT_LE(text_line_count(c, 86, cut, text_style(10, FontFamily::InkFree)), 2);
}

// The card itself, through the dispatcher on the recording canvas.
struct Drawn {
  RecordingCanvas c;
  // Worked out again from the rectangle that is drawn, so a test can say where a circle belongs
  // without reading it from the drawing.
  VinylLayout l = vinyl_layout(kPanelCard);
  explicit Drawn(const CardData& d) { draw_card(c, CardStyle::Vinyl, kPanelCard, d); }

  bool has_text(std::string_view t) const {
    for (const std::string& s : c.texts())
      if (s == t) return true;
    return false;
  }
  // Fills and outlines of circles about the point with that radius.
  size_t circles(Kind kind, Point centre, float r) const {
    size_t n = 0;
    for (const DrawOp* op : c.ops_of(kind))
      if (std::fabs(op->shape.rx - r) < 1e-3f && std::fabs(op->shape.rect.x + r - centre.x) < 1e-3f &&
          std::fabs(op->shape.rect.y + r - centre.y) < 1e-3f)
        ++n;
    return n;
  }
};

std::string glyph(char32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

TEST(VinylCard, DrawsInsideTheCardClipAndShowsTheSide) {
  clear_card_caches();
  const Drawn idle(test_playlist(12));
  EXPECT_EQ(idle.c.open_depth(), 0);
  EXPECT_EQ(idle.c.unbalanced_pops(), 0);
  const auto& ops = idle.c.ops();
  ASSERT_EQ(ops.front().kind, Kind::PushLayer);
  EXPECT_EQ(ops.front().layer.mask->rx, 18);
  // The first operation opens the card's rounded layer and the last is left out because it closes
  // it. Whatever lies between must be at least one level deep, or it would be drawn outside the
  // rounded corners.
  for (size_t i = 1; i + 1 < ops.size(); ++i) EXPECT_GE(ops[i].depth, 1) << i;
  for (std::string_view t : {"SIDE A", "12 SONGS", "A1", "A6", "STEREO", "VELKA", "33", "45", "33⅓", "RPM",
                             "3 ARTISTS", "12 songs · ▶ one to play from there"})
    EXPECT_TRUE(idle.has_text(t)) << t;
  EXPECT_TRUE(shows_exactly(idle.c, "℗ 01 JAN 1970"));  // drawn, cut short of the count at these widths
  EXPECT_FALSE(idle.has_text("A7"));
  // Nothing of the platter reaches right of the sleeve: the record's clip
  // ends at its left edge.
  bool clipped = false;
  for (const DrawOp* op : idle.c.ops_of(Kind::PushClip))
    clipped |= op->layer.content_bounds.right() == idle.l.sleeve.x;
  EXPECT_TRUE(clipped);

  // Side B of seven songs starts at 4, so song 5 is B2.
  const Drawn side_b(test_playlist(7, 5, true));
  EXPECT_TRUE(side_b.has_text("SIDE B"));
  EXPECT_TRUE(side_b.has_text("B2"));
  EXPECT_FALSE(side_b.has_text("A1"));
}

TEST(VinylCard, TonearmShowsThePlayState) {
  const VinylLayout l = vinyl_layout(kPanelCard);
  const float k = 1;
  // The needle stands 40 percent of the way from the outer to the inner edge of the song's band.
  // The index is read unchecked, so the lambda is for cards with a song on the side that is up.
  auto stylus_for = [&](const CardData& d) {
    const VinylSide side = vinyl_side(d.songs.size(), d.playing_index);
    const auto r = vinyl_groove_radii(l, d.seed, side.start, side.end);
    const size_t m = *d.playing_index - side.start;
    return vinyl_stylus_point(l, r[m] + 0.4f * (r[m + 1] - r[m]));
  };
  // Off side: the arm rests, no stylus mark.
  const Drawn rest(test_playlist(12));
  const Point rest_at = vinyl_stylus_point(l, std::nullopt);
  EXPECT_EQ(rest.circles(Kind::FillEllipse, rest_at, 1.1f * k), 0u);
  EXPECT_EQ(rest.circles(Kind::DrawEllipse, rest_at, 1.2f * k), 0u);
  // Spinning: a white dot in a glow at the stylus.
  const CardData playing = test_playlist(12, 0, true);
  const Drawn spin(playing);
  const Point s = stylus_for(playing);
  EXPECT_EQ(spin.circles(Kind::FillEllipse, s, 1.1f * k), 1u);
  EXPECT_EQ(spin.circles(Kind::FillEllipse, s, 6 * k), 1u);
  // Paused on the side: a white ring, no dot.
  const CardData paused = test_playlist(12, 0, false);
  const Drawn hover(paused);
  EXPECT_EQ(hover.circles(Kind::DrawEllipse, stylus_for(paused), 1.2f * k), 1u);
  EXPECT_EQ(hover.circles(Kind::FillEllipse, stylus_for(paused), 1.1f * k), 0u);
  EXPECT_TRUE(hover.has_text(glyph(0xF8AE)));  // the not-playing icon in the playing row
}

TEST(VinylCard, FailedSongShowsTheErrorGlyphWithTheSpinningArm) {
  CardData d = test_playlist(12, 4, true);
  d.status = "QQ Music didn't start the song";
  d.status_colour = kCardFailedColour;
  d.failed = true;
  const Drawn failed(d);
  EXPECT_TRUE(failed.has_text(glyph(0xE7BA)));
  EXPECT_TRUE(failed.has_text("QQ Music didn't start the song"));
  const VinylLayout l = vinyl_layout(kPanelCard);
  const VinylSide side = vinyl_side(12, 4);
  // Song 4 is on side A, which starts at 0, so its index is also its place and its band lies
  // between r[4] and r[5]. The playing flag is still set, which is why the dot of a turning record
  // is expected.
  const auto r = vinyl_groove_radii(l, d.seed, side.start, side.end);
  EXPECT_EQ(failed.circles(Kind::FillEllipse, vinyl_stylus_point(l, r[4] + 0.4f * (r[5] - r[4])), 1.1f), 1u);
  // The playing band's edges take the status colour.
  size_t edges = 0;
  for (const DrawOp* op : failed.c.ops_of(Kind::DrawEllipse))
    if (op->brush.colour == kCardFailedColour.with_alpha(0.6f)) ++edges;
  EXPECT_EQ(edges, 2u);
}

TEST(VinylCard, EnergyBarsOrArtistCount) {
  CardData d = test_playlist(4);
  d.energy = 3;
  const Drawn energy(d);
  EXPECT_FALSE(energy.has_text("3 ARTISTS"));
  const VinylLayout l = vinyl_layout(kPanelCard);
  const float xr = l.list.right();
  std::vector<float> alphas;
  for (const DrawOp* op : energy.c.ops_of(Kind::FillRoundedRect))
    if (op->shape.rect.w == 4.5f && op->shape.rect.bottom() == l.list.y + 135) alphas.push_back(op->brush.colour.a);
  ASSERT_EQ(alphas.size(), 5u);
  // Energy 3 lights three bars, so the third is opaque and the fourth faint.
  EXPECT_EQ(alphas[2], 1.0f);
  EXPECT_EQ(alphas[3], 0.16f);
  (void)xr;
  CardData one = test_playlist(3);
  for (CardSong& s : one.songs) s.singer = "Solo";
  EXPECT_TRUE(Drawn(one).has_text("1 ARTIST"));
}

// The drawn extent of a text op: its left and right edges.
std::pair<float, float> drawn_span(const DrawOp& op) {
  const float left = op.text_box.x + op.text_metrics.left;
  return {left, left + op.text_metrics.width};
}

TEST(VinylCard, DateIsCutShortOfWhatEndsItsLine) {
  const VinylLayout l = vinyl_layout(kPanelCard);
  CardData many = test_playlist(12);
  const char* singers[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
  for (size_t i = 0; i < many.songs.size(); ++i) many.songs[i].singer = singers[i];
  CardData energy = test_playlist(4);
  energy.energy = 5;
  for (const CardData& d : {test_playlist(4), many, energy}) {
    const Drawn drawn(d);
    const DrawOp* date = drawn.c.find_text("℗ ");
    ASSERT_NE(date, nullptr);
    // The operation keeps the whole text even where fewer letters are shown, so the cut has to be
    // judged by the measured extent.
    EXPECT_EQ(date->text, "℗ 01 JAN 1970");
    EXPECT_EQ(date->text_box.x, l.list.x);
    const float date_right = drawn_span(*date).second;
    if (d.energy) {
      EXPECT_LE(date_right, l.list.right() - 30.5f);  // left of the bars
    } else {
      const DrawOp* count = drawn.c.find_text("ARTISTS");
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(drawn_span(*count).second, l.list.right());  // the count keeps its place
      EXPECT_LE(date_right, drawn_span(*count).first) << date->shown_text << " / " << count->shown_text;
    }
  }
}

TEST(VinylCard, OneSongNoGapsEverySongDrawnForMany) {
  const Drawn one(test_playlist(1, 0, true));
  EXPECT_TRUE(one.has_text("A1"));
  EXPECT_TRUE(one.has_text("1 SONGS"));
  EXPECT_EQ(one.c.open_depth(), 0);
  CardData many = test_playlist(31, 30, true);
  many.title = "A Very Long Playlist Title That Keeps Going Past The Sleeve Edge Of The Record";
  // The seed is hashed again because the title was replaced. Of 31 songs side A takes 16, so index
  // 30 is place 15 of side B.
  many.seed = fnv1a32(many.title);
  const Drawn last(many);
  EXPECT_TRUE(last.has_text("B15"));
  EXPECT_TRUE(last.has_text("31 SONGS"));
  EXPECT_EQ(last.c.open_depth(), 0);
  const Drawn empty(test_playlist(0));
  EXPECT_TRUE(empty.has_text("0 SONGS"));
}

}  // namespace
}  // namespace velka
