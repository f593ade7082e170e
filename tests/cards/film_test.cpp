#include "cards/film.h"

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
RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Film, d); }

FilmRow row_of(const CardData& d, const RectF& card = kCard) {
  return layout_film_rows(card.x, card.w, film_bands(card), d);
}

std::vector<FilmFrameKind> kinds(const FilmRow& r) {
  std::vector<FilmFrameKind> out;
  for (const FilmFrame& f : r.frames) out.push_back(f.kind);
  return out;
}

TEST(FilmRow, LeaderSongsAndEndAroundTheCurrentFrame) {
  const float p = 408.0f / 37;
  {  // no songs: the leader is focused at x + 10, and the end follows
    const FilmRow r = row_of(test_playlist(0));
    EXPECT_FALSE(r.has_current);
    EXPECT_EQ(kinds(r), (std::vector{FilmFrameKind::Leader, FilmFrameKind::End}));
    EXPECT_FLOAT_EQ(r.frames[0].rect.x, 26);
    EXPECT_FLOAT_EQ(r.frames[0].rect.w, 12 * p);
    EXPECT_FLOAT_EQ(r.origin, 26);
  }
  {  // an index past the list is no choice at all
    const FilmRow r = row_of(test_playlist(3, 7));
    EXPECT_FALSE(r.has_current);
    EXPECT_FALSE(r.current_visible);
    EXPECT_FLOAT_EQ(r.origin, 26);
  }
  {  // song 0 chosen: the leader starts one pitch left of the card, still seen
    const FilmRow r = row_of(test_playlist(12, 0, true));
    ASSERT_GE(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[0].kind, FilmFrameKind::Leader);
    EXPECT_NEAR(r.frames[0].rect.x, 16 - p, 1e-3);
    EXPECT_TRUE(r.current_visible);
    EXPECT_NEAR(r.highlight.x, 16 + 7 * p + 3, 1e-3);
    EXPECT_NEAR(r.highlight.w, 12 * p - 6, 1e-3);
  }
  {  // a middle song: the one before, itself and three after
    const FilmRow r = row_of(test_playlist(40, 20, true));
    ASSERT_EQ(r.frames.size(), 5u);
    EXPECT_EQ(r.frames[0].index, 19u);
    EXPECT_EQ(r.frames[1].index, 20u);
    EXPECT_EQ(r.frames[4].index, 23u);
    EXPECT_NEAR(r.frames[1].rect.x, 16 + 7 * p, 1e-3);
  }
  {  // the last song: the end frame follows it
    const FilmRow r = row_of(test_playlist(40, 39, false));
    EXPECT_EQ(r.frames.back().kind, FilmFrameKind::End);
    EXPECT_TRUE(r.current_visible);
  }
}

TEST(FilmRow, VisibilityEdgesAreStrict) {
  // Pitch 10 from x = 0: the leader runs 10..130, songs are 80 wide from
  // 130, so song 3 starts at 370.
  FilmBands bands = film_bands({0, 0, 370, 184});
  bands.pitch = 10;
  const CardData d = test_playlist(10);
  EXPECT_FLOAT_EQ(layout_film_rows(0, 370, bands, d).frames.back().rect.x, 370);  // 370 < 372
  EXPECT_FLOAT_EQ(layout_film_rows(0, 368, bands, d).frames.back().rect.x, 290);  // 370 is not < 370
  // With song 5 chosen the frame two before it ends one pitch left of the
  // card: at pitch 2 exactly at x - 2 (out), at 1.9 just inside.
  const CardData chosen = test_playlist(10, 5);
  bands.pitch = 2;
  EXPECT_EQ(layout_film_rows(0, 100, bands, chosen).frames.front().index, 4u);
  bands.pitch = 1.9f;
  EXPECT_EQ(layout_film_rows(0, 100, bands, chosen).frames.front().index, 3u);
}

TEST(FilmRow, WorkIsBoundedByTheCardNotTheSongCount) {
  CardData d = test_playlist(0);
  for (int i = 0; i < 200000; ++i) d.songs.push_back({"s", "a", ""});
  d.playing_index = 150000;
  const FilmRow r = row_of(d);
  EXPECT_LE(r.frames.size(), 6u);
  EXPECT_TRUE(r.current_visible);
  EXPECT_EQ(r.frames[1].index, 150000u);
}

TEST(FilmHoles, FortyOnePairsAcrossThePanelsStrip) {
  const float pitch = 408.0f / 37;
  const auto holes = film_sprocket_hole_rects(16, 408, 97, 159, pitch, 26);
  ASSERT_EQ(holes.size(), 82u);
  // The first pair is at n = -2, upper first, centred on the hole lines.
  EXPECT_NEAR(holes[0].x, 26 + (-2 + 0.5f) * pitch - 0.28f * pitch, 1e-3);
  EXPECT_NEAR(holes[0].y + holes[0].h / 2, 97, 1e-4);
  EXPECT_NEAR(holes[1].y + holes[1].h / 2, 159, 1e-4);
  EXPECT_NEAR(holes[0].w, 0.56f * pitch, 1e-4);
  EXPECT_TRUE(film_sprocket_hole_rects(16, 408, 97, 159, 0, 26).empty());
  EXPECT_TRUE(film_sprocket_hole_rects(16, 408, 97, 159, std::nanf(""), 26).empty());
}

TEST(FilmHoles, CachedByExactInputsOldestOfTwentyFourEvicted) {
  FilmGeometryCache& cache = film_geometry_cache();
  cache.clear();
  const float pitch = 408.0f / 37;
  const size_t misses = cache.misses();
  const auto a = build_sprocket_hole_rects(16, 408, 97, 159, pitch, 26);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].kind, Geometry::Kind::Group);
  EXPECT_EQ(a[0].children.size(), 82u);
  EXPECT_EQ(a[1].path.figures.size(), 82u);
  build_sprocket_hole_rects(16, 408, 97, 159, pitch, 26);
  EXPECT_EQ(cache.misses(), misses + 1);  // the second was a hit
  build_sprocket_hole_rects(16, 408, 97, 159, pitch, std::nextafter(26.0f, 27.0f));
  EXPECT_EQ(cache.misses(), misses + 2);  // any change of the phase is new
  for (int i = 0; i < 23; ++i) build_sprocket_hole_rects(16, 408, 97, 159, pitch, 30.0f + static_cast<float>(i));
  EXPECT_EQ(cache.size(), 24u);
  const size_t before = cache.misses();
  build_sprocket_hole_rects(16, 408, 97, 159, pitch, 26);  // evicted by the 25th key
  EXPECT_EQ(cache.misses(), before + 1);
  cache.clear();
}

TEST(FilmValues, RatingsCreditsAndStars) {
  struct Case {
    std::optional<uint8_t> energy;
    std::string_view code;
    int dots;
  } cases[] = {{std::nullopt, "NR", 0}, {0, "G", 1}, {1, "G", 1}, {3, "PG-13", 3}, {4, "R", 4}, {5, "NC-17", 5},
               {200, "NC-17", 5}};
  for (const Case& k : cases) {
    EXPECT_EQ(film_rating(k.energy).code, k.code);
    EXPECT_EQ(film_lit_dots(k.energy), k.dots);
  }
  EXPECT_EQ(film_rating(std::nullopt).tagline, "NOT YET RATED");
  EXPECT_FLOAT_EQ(film_level_factor(std::nullopt), 0.92f);
  EXPECT_FLOAT_EQ(film_level_factor(0), 0.84f);
  EXPECT_FLOAT_EQ(film_level_factor(9), 1.0f);

  RecordingCanvas t;  // 9.5 / 2 = 4.75 per character plus 1.2 spacing: 5.95
  EXPECT_EQ(film_credits_line(t, "  rain ", 12, "NOT YET RATED", 1000),
            "  ·  12 SCENES  ·  RAIN  ·  NOT YET RATED");
  EXPECT_EQ(film_credits_line(t, " \t ", 0, "NOT YET RATED", 1000), "  ·  0 SCENES  ·  NOT YET RATED");
  // The tagline goes first, then the label is cut with "…".
  const std::string counts = "  ·  12 SCENES  ·  RAIN";
  EXPECT_EQ(film_credits_line(t, "rain", 12, "NOT YET RATED", 5.95f * 23 + 0.01f), counts);
  EXPECT_EQ(film_credits_line(t, "rain", 12, "NOT YET RATED", 5.95f * 21 + 0.01f), "  ·  12 SCENES  ·  R…");
  EXPECT_EQ(film_credits_line(t, "rain", 12, "NOT YET RATED", 5.95f * 1), "…");
  EXPECT_EQ(film_credits_line(t, "rain", 12, "NOT YET RATED", 3), std::nullopt);

  const std::vector<std::string_view> five{"a", "b", "c", "d", "e"};
  EXPECT_EQ(film_starring_text(five, t, 1000), "STARRING A · B · C & 2 MORE");
  const std::vector<std::string_view> one{"solo"};
  EXPECT_EQ(film_starring_text(one, t, 1000), "STARRING SOLO");
  EXPECT_EQ(film_starring_text({}, t, 1000), "0 STARS");
  // "1 STARS" (7 characters: 7 x 5.55) fits where "STARRING SOLO" does not.
  EXPECT_EQ(film_starring_text(one, t, 7 * 5.55f), "1 STARS");
  EXPECT_EQ(film_starring_text(one, t, 10), std::nullopt);
}

TEST(FilmValues, EdgeTextsCountdownAndScenes) {
  struct Case {
    uint32_t seed;
    std::string_view code;
    int countdown;
  } cases[] = {{42, "5042", 3}, {7, "5007", 4}, {123456, "5456", 3}, {0, "5000", 3}, {5, "5005", 8}, {6, "5006", 3}};
  for (const Case& k : cases) {
    CardData d = test_playlist(3);
    d.seed = k.seed;
    d.title = "Rainy Sunday Focus";
    const auto texts = film_edge_texts(d);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], std::string(k.code) + " ◆ RSF");
    EXPECT_EQ(film_countdown_number(k.seed), k.countdown) << k.seed;
  }
  CardData d = test_playlist(16, 15);
  d.made_at = {1741303800, 3600};  // 23:30 UTC, 7 March at +01:00
  auto texts = film_edge_texts(d);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "VELKA 400  SAFETY FILM");
  EXPECT_EQ(texts[2], "▸ 07·03·25");
  EXPECT_EQ(texts[3], "REEL 2 OF 2");
  d.playing_index = 14;
  EXPECT_EQ(film_edge_texts(d)[3], "REEL 1 OF 2");
  EXPECT_EQ(film_edge_texts(test_playlist(15)).size(), 3u);
  EXPECT_EQ(film_scene_label(6), "SCENE 07");
  EXPECT_EQ(film_scene_label(99), "SCENE 100");
}

TEST(FilmValues, EdgePrintJumpsTheTitleCardAndStopsAtTheEdge) {
  const float widths[] = {50, 30};
  // No title card: 0, 76, 132, ... while x < 300; texts wholly left skipped.
  auto print = film_edge_print(widths, -100, 0, 300, std::nullopt, 0);
  ASSERT_FALSE(print.empty());
  EXPECT_GT(print[0].x + widths[print[0].text], 0);
  for (size_t i = 1; i < print.size(); ++i) EXPECT_NE(print[i].text, print[i - 1].text);
  EXPECT_LT(print.back().x, 300);
  // A text that would run under the gap [100, 160] jumps to 14 past it.
  print = film_edge_print(widths, 0, 0, 300, std::pair{100.0f, 160.0f}, 154);
  ASSERT_GE(print.size(), 2u);
  EXPECT_FLOAT_EQ(print[0].x, 0);
  EXPECT_FLOAT_EQ(print[1].x, 168);
  // When the jump lands at or past the card's edge the print stops there.
  print = film_edge_print(widths, 0, 0, 160, std::pair{40.0f, 160.0f}, 154);
  ASSERT_EQ(print.size(), 0u);
  // A start far to the left costs no more than a start at the card.
  print = film_edge_print(widths, -1e9f, 0, 300, std::nullopt, 0);
  EXPECT_FALSE(print.empty());
  EXPECT_LT(print.size(), 10u);
}

TEST(FilmValues, TitleCardFollowsThePlayState) {
  CardData idle = test_playlist(12);
  EXPECT_EQ(film_title_card(row_of(idle), false, false), FilmTitleCard::ComingSoon);
  CardData chosen = test_playlist(12, 4, true);
  EXPECT_EQ(film_title_card(row_of(chosen), false, true), FilmTitleCard::NowShowing);
  EXPECT_EQ(film_title_card(row_of(chosen), false, false), FilmTitleCard::Intermission);
  EXPECT_EQ(film_title_card(row_of(chosen), true, true), FilmTitleCard::StandBy);
  FilmRow hidden = row_of(chosen);
  hidden.current_visible = false;  // chosen but scrolled away
  EXPECT_EQ(film_title_card(hidden, false, true), FilmTitleCard::None);
}

TEST(FilmCard, BeamOnlyOnAVisibleCurrentFrame) {
  // The beam is the one triangle with a warm linear gradient.
  const auto beams = [](const RecordingCanvas& c) {
    int n = 0;
    for (const DrawOp* op : c.ops_of(Kind::FillGeometry))
      if (op->brush.kind == Brush::Kind::Linear && op->shape.kind == Geometry::Kind::Path &&
          op->shape.path.figures.size() == 1 && op->shape.path.figures[0].segments.size() == 2)
        ++n;
    return n;
  };
  EXPECT_EQ(beams(paint(test_playlist(12, 3, true))), 1);
  EXPECT_EQ(beams(paint(test_playlist(12, 3, false))), 1);
  EXPECT_EQ(beams(paint(test_playlist(12))), 0);
  EXPECT_EQ(beams(paint(test_playlist(0))), 0);
  EXPECT_EQ(beams(paint(test_playlist(3, 9, true))), 0);  // past the list
  // A failed start still aims the beam; the glyph is the warning one.
  CardData failed = test_playlist(12, 3, true);
  failed.status_colour = kCardFailedColour;
  failed.failed = true;
  const RecordingCanvas c = paint(failed);
  EXPECT_EQ(beams(c), 1);
  EXPECT_NE(c.find_text("\xEE\x9E\xBA"), nullptr);  // U+E7BA
  EXPECT_NE(c.find_text("PLEASE STAND BY"), nullptr);
}

TEST(FilmCard, PosterTextsForTheStates) {
  CardData d = test_playlist(12);
  d.energy.reset();
  RecordingCanvas c = paint(d);
  EXPECT_NE(c.find_text("NR"), nullptr);
  EXPECT_NE(c.find_text("COMING SOON"), nullptr);
  EXPECT_NE(c.find_text("PICTURE"), nullptr);
  EXPECT_EQ(c.find_text("The End"), nullptr);  // far beyond the card's edge
  EXPECT_NE(c.find_text("5" + std::to_string(d.seed % 1000 + 1000).substr(1)), nullptr);
  EXPECT_NE(c.find_text("STARRING"), nullptr);
  EXPECT_EQ(c.open_depth(), 0);

  CardData none = test_playlist(0);
  c = paint(none);
  EXPECT_NE(c.find_text("0 STARS"), nullptr);
  EXPECT_NE(c.find_text("0 SCENES"), nullptr);
  EXPECT_NE(c.find_text("The End"), nullptr);

  CardData one = test_playlist(1, 0, true);
  c = paint(one);
  EXPECT_NE(c.find_text("NOW SHOWING"), nullptr);
  EXPECT_NE(c.find_text("SCENE 01"), nullptr);
}

TEST(FilmCard, SecondPaintIsIdenticalAndTakesTheGeometryFromTheCache) {
  film_geometry_cache().clear();
  const CardData d = test_playlist(12, 5, true);
  const RecordingCanvas first = paint(d);
  const size_t misses = film_geometry_cache().misses();
  const RecordingCanvas second = paint(d);
  EXPECT_EQ(film_geometry_cache().misses(), misses);
  ASSERT_EQ(first.ops().size(), second.ops().size());
  for (size_t i = 0; i < first.ops().size(); ++i) {
    const DrawOp &a = first.ops()[i], &b = second.ops()[i];
    EXPECT_EQ(a.kind, b.kind) << i;
    EXPECT_EQ(a.text, b.text) << i;
    EXPECT_EQ(a.p0, b.p0) << i;
    EXPECT_EQ(a.brush.colour, b.brush.colour) << i;
  }
}

}  // namespace
}  // namespace velka
