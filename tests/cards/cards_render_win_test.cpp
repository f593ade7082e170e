// Cards and covers through the real Direct2D and DirectWrite: what the
// rounded clips and the see-through sleeve leave on the pixels.
#include <gtest/gtest.h>

#include "base/fnv.h"
#include "cards/card_helpers.h"
#include "cards/cassette.h"
#include "cards/cover.h"
#include "cards/draw_card.h"
#include "cards/film.h"
#include "gfx/d2d_canvas_win.h"
#include "support/gfx_suite_win.h"

namespace velka {
namespace {

class CardsRender : public GfxSuite {};

// Twelve songs by one singer, playing the one given (if any).
CardData twelve_songs(std::optional<uint64_t> playing) {
  CardData d;
  d.title = "Rainy Sunday Focus";
  d.seed = fnv1a32(d.title);
  d.request_label = "rainy sunday";
  for (int i = 0; i < 12; ++i) d.songs.push_back({"Song " + std::to_string(i + 1), "Singer", ""});
  d.playing_index = playing;
  d.is_playing = playing.has_value();
  d.status = "Playing in QQ Music";
  d.status_colour = kCardPlayingColour;
  return d;
}

TEST_F(CardsRender, CoverFillsItsRoundedShapeOnly) {
  const Rgba palette[] = {rgb8(255, 94, 87), rgb8(255, 189, 46), rgb8(90, 200, 250)};
  for (int d = 0; d < kCoverDesignCount; ++d) {
    Pixels px = render(204, 92, [&](Canvas& c) {
      paint_cover_layer(CoverSpec{204, 92, "Night drive", palette, static_cast<CoverDesign>(d)}, c);
    });
    EXPECT_EQ(px.at(1, 1).a, 0) << d;     // outside the corner radius
    EXPECT_EQ(px.at(202, 90).a, 0) << d;  // the other corner
    EXPECT_EQ(px.at(102, 46).a, 255) << d;
    EXPECT_EQ(px.at(10, 46).a, 255) << d;
  }
}

TEST_F(CardsRender, VinylCardLeavesTheSleeveFaceSeeThrough) {
  CardData d = twelve_songs(0);
  d.status = "Playing in QQ Music · 1 of 12";
  Pixels px = render(440, 216, [&](Canvas& c) { draw_card(c, CardStyle::Vinyl, {16, 16, 408, 184}, d); });
  EXPECT_EQ(px.at(17, 17).a, 0);    // cut by the card's rounded corner
  EXPECT_EQ(px.at(20, 120).a, 255);  // the plinth
  // The record is opaque; the sleeve face below its title is mostly clear.
  EXPECT_EQ(px.at(210, 60).a, 255);
  EXPECT_LT(px.at(340, 150).a, 100);
  // Text was drawn: the track list's first row is lit.
  int lit = 0;
  for (int y = 45; y < 70; ++y)
    for (int x = 50; x < 110; ++x) lit += px.at(x, y).r > 200;
  EXPECT_GT(lit, 20);
}

// The opaque run along the reels' middle row, from a reel's centre outward:
// the tape pack ends where the see-through window begins.
int opaque_run(const Pixels& px, int cx, int cy, int step) {
  int x = cx;
  while (x > 0 && x < static_cast<int>(px.width) && px.at(x, cy).a > 128) x += step;
  return std::abs(x - cx);
}

TEST_F(CardsRender, CassetteReelsAreAsLargeAsTheTapeModelSays) {
  for (std::optional<uint64_t> playing : {std::optional<uint64_t>{}, std::optional<uint64_t>{3},
                                          std::optional<uint64_t>{5}, std::optional<uint64_t>{11}}) {
    const CardData d = twelve_songs(playing);
    Pixels px = render(440, 216, [&](Canvas& c) { draw_card(c, CardStyle::Cassette, {16, 16, 408, 184}, d); });
    const CassetteTape tape = cassette_tape(d);
    const auto radii = cassette_reel_radii(cassette_side_progress(tape, cassette_chosen(d)));
    // Reel centres at (107, 86.5) and (175, 86.5) on the card, moved by 16.
    EXPECT_NEAR(opaque_run(px, 123, 102, -1), radii[0], 1.5) << playing.value_or(99);
    EXPECT_NEAR(opaque_run(px, 191, 102, +1), radii[1], 1.5) << playing.value_or(99);
  }
}

TEST_F(CardsRender, RadioWindowsAreCutOutOfTheCabinet) {
  const CardData d = twelve_songs(4);
  Pixels px = render(440, 216, [&](Canvas& c) { draw_card(c, CardStyle::Radio, {16, 16, 408, 184}, d); });
  EXPECT_EQ(px.at(17, 17).a, 0);     // the rounded corner
  EXPECT_EQ(px.at(20, 120).a, 255);  // the cabinet's edge left of the display
  // The dial's floor and the display's glass are drawn see-through where
  // the cabinet would have been.
  EXPECT_LT(px.at(16 + 300, 16 + 47).a, 230);
  EXPECT_LT(px.at(16 + 150, 16 + 138).a, 230);
  EXPECT_EQ(px.at(16 + 300, 16 + 5).a, 255);  // the cabinet above the dial
}

// A weave of thin translucent lines stroked as one path per direction
// leaves the same pixels, to a level or two where neighbouring threads
// share a pixel, as the lines stroked one call each.
TEST_F(CardsRender, LinesStrokedAsOnePathMatchTheLinesOneByOne) {
  const RectF grille{6, 6, 68, 62};
  const Rgba thread = rgb8(74, 59, 44, 0.5f);
  std::vector<Point> falling, rising;
  for (float t = -grille.h; t < grille.w; t += 1.2f) {
    falling.insert(falling.end(), {{grille.x + t, grille.y}, {grille.x + t + grille.h, grille.bottom()}});
    rising.insert(rising.end(), {{grille.x + t, grille.bottom()}, {grille.x + t + grille.h, grille.y}});
  }
  for (bool backed : {false, true}) {
    auto weave = [&](bool batched) {
      return render(80, 74, [&](Canvas& c) {
        c.push_layer({grille, Geometry::rounded_rect(grille, 4, 4), 1});
        if (backed) c.fill_rect(grille, rgb8(42, 33, 25));
        for (const auto* lines : {&falling, &rising}) {
          if (batched) {
            round_lines(c, *lines, thread, 0.5f);
          } else {
            for (size_t i = 0; i + 1 < lines->size(); i += 2) round_line(c, (*lines)[i], (*lines)[i + 1], thread, 0.5f);
          }
        }
        c.pop_layer();
      });
    };
    const Pixels one_by_one = weave(false), batched = weave(true);
    ASSERT_EQ(one_by_one.bgra.size(), batched.bgra.size());
    int worst = 0, covered_differently = 0, covered = 0;
    for (int y = 0; y < 74; ++y)
      for (int x = 0; x < 80; ++x) {
        const auto a = one_by_one.at(x, y), b = batched.at(x, y);
        covered_differently += (a.a == 0) != (b.a == 0);
        covered += a.a != 0;
        for (auto [u, v] : {std::pair{a.r, b.r}, std::pair{a.g, b.g}, std::pair{a.b, b.b}, std::pair{a.a, b.a}})
          worst = std::max(worst, std::abs(int{u} - int{v}));
      }
    EXPECT_EQ(covered_differently, 0) << backed;
    EXPECT_GT(covered, 3000) << backed;  // most of the 68 x 62 grille
    EXPECT_LE(worst, backed ? 4 : 16) << backed;
  }
}

TEST_F(CardsRender, EveryStyleDrawsSomething) {
  CardData d;
  d.title = "Night drive";
  d.seed = fnv1a32(d.title);
  for (int s = 0; s < kCardStyleCount; ++s) {
    Pixels px = render(440, 216, [&](Canvas& c) { draw_card(c, static_cast<CardStyle>(s), {16, 16, 408, 184}, d); });
    EXPECT_EQ(px.at(17, 17).a, 0) << s;
    // The magazine and the film poster are printed over the cover beneath
    // them, the setlist's stage floor is a shade over it, and the
    // cassette's smoked shell lets it show through: none is opaque there.
    const auto style = static_cast<CardStyle>(s);
    // The receipt's header column lies straight on what is beneath.
    if (style == CardStyle::Receipt) continue;
    // The ticket's body and the boarding pass's footer band are tinted glass.
    if (style == CardStyle::Magazine || style == CardStyle::Cassette || style == CardStyle::Film ||
        style == CardStyle::Ticket || style == CardStyle::Boarding || style == CardStyle::Setlist) {
      EXPECT_GT(px.at(220, 190).a, 0) << s;
    } else {
      EXPECT_EQ(px.at(220, 190).a, 255) << s;
    }
  }
}

TEST_F(CardsRender, FilmCardRepaintsIdenticallyFromItsGeometryCache) {
  film_geometry_cache().clear();
  const CardData d = twelve_songs(4);
  Pixels first = render(440, 216, [&](Canvas& c) { draw_card(c, CardStyle::Film, {16, 16, 408, 184}, d); });
  const size_t built = film_geometry_cache().misses();
  Pixels second = render(440, 216, [&](Canvas& c) { draw_card(c, CardStyle::Film, {16, 16, 408, 184}, d); });
  EXPECT_EQ(film_geometry_cache().misses(), built);
  EXPECT_GT(film_geometry_cache().hits(), 0u);
  ASSERT_EQ(first.bgra.size(), second.bgra.size());
  EXPECT_TRUE(first.bgra == second.bgra);
  // The film base is nearly opaque along the strip's edge, while the
  // poster above it lets the cover show through (between the title and the
  // rating, where no text lies whatever the font's widths).
  EXPECT_GT(first.at(200, 16 + 78).a, 200);
  EXPECT_LT(first.at(300, 16 + 50).a, 200);
}

TEST_F(CardsRender, ConsolePanelIsAWindowInTheFaceplate) {
  const CardData d = twelve_songs(2);
  Pixels px = render(440, 216, [&](Canvas& c) { draw_card(c, CardStyle::Console, {16, 16, 408, 184}, d); });
  EXPECT_EQ(px.at(17, 17).a, 0);
  EXPECT_EQ(px.at(16 + 300, 16 + 65).a, 255);  // the plate between the meters and the master
  EXPECT_LT(px.at(16 + 245, 16 + 20).a, 255);  // the display panel is glass over what lies beneath
}

}  // namespace
}  // namespace velka
