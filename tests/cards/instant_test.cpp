/*
 * Checks the instant photo card from its computed positions up to the finished drawing. The first
 * tests call the layout, state, label and text helpers directly, with fixed seeds and text
 * measured at a constant width per character, so positions and cut points can be worked out by
 * hand. The later tests paint a whole card through paint() and search the recorded operations by
 * text, brush colour or ellipse radius. Each test builds its own card data, so none depends on
 * another having run.
 */
#include "cards/instant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "card_fixture.h"
#include "cards/card_helpers.h"
#include "cards/draw_card.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "ucd/ucd.h"

namespace velka {
namespace {

TEST(InstantLayout, PhotosAtTheDesignWidthAndOnWiderOrNarrowerCards) {
  const InstantLayout l = instant_layout(kCard, 1234);
  EXPECT_FLOAT_EQ(l.pack.centre.x, 16 + 190);
  EXPECT_FLOAT_EQ(l.front.centre.x, 16 + 318);
  EXPECT_FLOAT_EQ(l.front.centre.y, 16 + 94);
  EXPECT_FLOAT_EQ(l.loose.centre.x, 16 + 342);
  EXPECT_FLOAT_EQ(l.loose.centre.y, 16 + 112);
  EXPECT_FLOAT_EQ(l.loose.turns, l.front.turns + 0.024f);
  // The window: a square of 118.8 from (274.6, 34.6) in the front photo's frame.
  EXPECT_FLOAT_EQ(l.front.centre.x + l.window_local.x, 274.6f);
  // window_local is relative to the photo's centre, before any turn: 334 - 59.4 = 274.6 across,
  // where 59.4 is half the side of 118.8, and 110 - 75.4 = 34.6 down.
  EXPECT_FLOAT_EQ(l.front.centre.y + l.window_local.y, 34.6f);
  EXPECT_FLOAT_EQ(l.window_local.w, 118.8f);
  ASSERT_EQ(l.window.size(), 4u);
  // The corners in window are already turned with the photo, so the side is measured as a distance
  // between two of them; a plain difference in x would come out short.
  EXPECT_NEAR(std::hypot(l.window[1].x - l.window[0].x, l.window[1].y - l.window[0].y), 118.8f, 1e-3);
  EXPECT_GE(l.front.turns, 0.012f);
  EXPECT_LT(l.front.turns, 0.02f);

  const InstantLayout wide = instant_layout({0, 0, 508, 184}, 1234);
  // At width 408 the pack's centre is 408 - 218 = 190 from the left edge. At 508 the same sum
  // gives 290, and the pack moves 45 back to the left, to 245.
  EXPECT_FLOAT_EQ(wide.pack.centre.x, 508 - 218 - 45);
  const InstantLayout narrow = instant_layout({0, 0, 308, 184}, 1234);
  EXPECT_FLOAT_EQ(narrow.pack.centre.x, 308 - 218 + 40);  // at most 40 toward the right
  for (uint32_t seed : {0u, 7u, 99999u, 0xFFFFFFFFu}) {
    for (float w : {300.0f, 408.0f, 700.0f}) {
      const InstantLayout n = instant_layout({0, 0, w, 184}, seed);
      EXPECT_GE(n.note.w, 80);
      // The upper limit grows only beyond the design width: 108 at 300 and 408, but 108 + 0.3 *
      // 292 = 195.6 at 700. The seeds include both ends of the 32-bit range because the limits
      // must hold for any seed.
      EXPECT_LE(n.note.w, 108 + 0.3f * std::max(w - 408, 0.0f) + 1e-3f);
    }
  }
}

// The order of precedence is the failed flag, then a missing index, then the playing flag. A card
// with no index is therefore NoSong even while playing is true, and the status colour decides
// nothing.
TEST(InstantState, AFailureWinsElseIndexAndFlag) {
  struct Case {
    bool failed;
    Rgba colour;
    std::optional<uint64_t> index;
    bool playing;
    InstantState state;
  } cases[] = {{true, kCardFailedColour, 2, true, InstantState::Failed},
               {true, Rgba{1, 0.27f, 0.23f, 1}, std::nullopt, false, InstantState::Failed},
               {false, kCardFailedColour, 2, true, InstantState::Playing},  // the colour alone is no failure
               {false, kCardNoSongColour, std::nullopt, true, InstantState::NoSong},
               {false, kCardPlayingColour, 2, true, InstantState::Playing},
               {false, kCardStartingColour, 0, true, InstantState::Playing},
               {false, kCardPlayingColour, 2, false, InstantState::Paused}};
  for (const Case& k : cases) {
    CardData d = test_playlist(5, k.index, k.playing);
    d.failed = k.failed;
    d.status_colour = k.colour;
    EXPECT_EQ(instant_state(d), k.state);
  }
}

TEST(InstantLabels, OneLineElseSplitAtTheDotTheMiddleSpaceOrTheMiddle) {
  RecordingCanvas ts;  // 0.5 em a character
  const InstantLayout l = instant_layout(kCard, 1234);
  const auto one = instant_label_lines(ts, kCard, l, "ok");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].text, "OK");
  EXPECT_FLOAT_EQ(one[0].x, 16 + 16);
  EXPECT_FLOAT_EQ(one[0].y, 16 + 184 - 32);
  EXPECT_FLOAT_EQ(one[0].turns, -0.004f);
  EXPECT_EQ(one[0].style.size(), 11.5f);

  // The separator dot is dropped at the split. The first of two lines sits 55 above the card's
  // bottom edge instead of the 32 of a single line, and the two lines tilt in opposite directions.
  const auto dot = instant_label_lines(ts, kCard, l, "Playing in QQ Music · 3 of 12");
  ASSERT_EQ(dot.size(), 2u);
  EXPECT_EQ(dot[1].text, "3 OF 12");
  EXPECT_FLOAT_EQ(dot[0].y, 16 + 184 - 55);
  EXPECT_FLOAT_EQ(dot[1].x, 16 + 20);
  EXPECT_FLOAT_EQ(dot[0].turns, -0.005f);
  EXPECT_FLOAT_EQ(dot[1].turns, 0.003f);
  // Too wide for the room at 9: smaller, and whole.
  EXPECT_EQ(dot[0].text, "PLAYING IN QQ MUSIC");
  EXPECT_LT(dot[0].style.size(), 9);

  const auto spaces = instant_label_lines(ts, kCard, l, "aaaa bbbb cccc dddd eeee");
  ASSERT_EQ(spaces.size(), 2u);
  // Of the spaces at 4, 9, 14 and 19 the one at 14 lies nearest character 12.
  EXPECT_EQ(spaces[0].text.substr(0, 9), "AAAA BBBB");
  EXPECT_EQ(spaces[1].text, "DDDD EEEE");
  // With neither a dot nor a space, the 26 letters split into 13 and 13, so the second line begins
  // at N. Only the beginnings are compared, which leaves room for a line to be shortened at its
  // end.
  const auto none = instant_label_lines(ts, kCard, l, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0].text.substr(0, 3), "ABC");
  EXPECT_EQ(none[1].text.substr(0, 3), "NOP");
  // Full case mapping: ß becomes SS.
  EXPECT_EQ(instant_label_lines(ts, kCard, l, "ß")[0].text, "SS");
}

TEST(InstantHelpers, SpacedTextAndItsFitting) {
  FixedTypesetter ts;
  const TextStyle style = text_style(10);
  const SpacedText abc = layout_spaced_text(ts, "abc", style, 0.8f);
  EXPECT_NEAR(abc.width, 15 + 2 * 0.8f, 1e-4);  // no spacing after the "c"
  const SpacedText wide = layout_spaced_text(ts, "😀a", style, 1);
  ASSERT_TRUE(wide.layout);
  const auto& props = static_cast<const FixedTextLayout&>(*wide.layout).range_properties();
  ASSERT_FALSE(props.empty());
  // The range counts UTF-16 units, 2 + 1 = 3 here; counting characters would give 2 and UTF-8
  // bytes 5.
  EXPECT_EQ(props.back().range.length, 3u);  // two UTF-16 units for the emoji
  EXPECT_EQ(fit_spaced_text_to_width(ts, 20, style, 1, "short", 100), "short");
  // 5 a character plus 1 spacing, 20 reserved: 40 leaves room for "abc…".
  EXPECT_EQ(fit_spaced_text_to_width(ts, 20, style, 1, "abcdefgh", 43), "abc…");

  GrainLine g;
  g.left = 16;
  g.width = 408;
  g.knot_x = 100;
  g.knot_w = 60;
  g.base_y = 50;
  const auto pts = draw_instant_film_grain(g);
  // Both ends are included, so 21 points bound 20 intervals, from 16 to 16 + 408 = 424.
  ASSERT_EQ(pts.size(), 21u);
  EXPECT_FLOAT_EQ(pts.front().x, 16);
  EXPECT_FLOAT_EQ(pts.back().x, 424);

  const std::vector<std::string_view> five = {"Ana", "Ben", "Cy", "Di", "Ed"};
  EXPECT_EQ(polaroid_joined_line(ts, five, 3, style, 500), "Ana, Ben, Cy & 2 more");
  EXPECT_EQ(polaroid_joined_line(ts, five, 1, style, 500), "Ana & 4 more");
  // At 5 a character even "Ana & 4 more" needs 60, so nothing fits in 50 and the result is empty
  // rather than a cut line.
  EXPECT_FALSE(polaroid_joined_line(ts, five, 3, style, 50));
  EXPECT_FALSE(polaroid_joined_line(ts, {}, 3, style, 500));
}

RecordingCanvas paint(const CardData& d) { return paint_card(CardStyle::Polaroid, d); }

TEST(InstantCard, TheWindowIsCutOutAndTheListStartsAtTheTop) {
  CardData d = test_playlist(3);
  RecordingCanvas c = paint(d);
  EXPECT_EQ(c.open_depth(), 0);
  const auto layers = c.ops_of(DrawOp::Kind::PushLayer);
  ASSERT_FALSE(layers.empty());
  // The first layer pushed is the card's own clip: the outline with the photo window excluded, so
  // whatever is drawn inside that layer cannot cover the window.
  const Geometry& mask = *layers[0]->layer.mask;
  ASSERT_EQ(mask.kind, Geometry::Kind::Combined);
  EXPECT_EQ(mask.combine, CombineMode::Exclude);
  EXPECT_TRUE(shows(c, "start here"));
  EXPECT_TRUE(shows(c, "— the end —"));
  EXPECT_TRUE(shows(c, "3 songs · 2 artists"));
  // Nothing is drawn into the window once the layer is popped but its finish.
  EXPECT_TRUE(shows(c, "'25") || shows(c, "'70"));
}

TEST(InstantCard, ChosenSongsAndEnergy) {
  CardData d = test_playlist(30, 29, true);
  d.energy = 5;
  RecordingCanvas c = paint(d);
  EXPECT_FALSE(shows(c, "start here"));
  EXPECT_TRUE(shows(c, "Song 30"));
  EXPECT_FALSE(shows(c, "Song 1\n"));
  int dots = 0;
  // Energy dots are recognised by their exact radius alone, so any other ellipse of radius 3.2 on
  // this card would be counted too.
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillEllipse)) dots += op->shape.rx == 3.2f;
  EXPECT_EQ(dots, 5);
  // With the first of 30 songs chosen the list cannot reach the end, so the note about further
  // songs has to appear.
  d = test_playlist(30, 0, true);
  EXPECT_TRUE(shows(paint(d), " more ↓"));
}

TEST(InstantCard, EmptyCaptionAndVibeDrawNothingInTheirPlace) {
  CardData d = test_playlist(3);
  d.request_label = "  ";
  d.vibe = "";
  RecordingCanvas c = paint(d);
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText))
    if (op->style.family() == FontFamily::InkFree) { EXPECT_FALSE(ucd::trim_white_space(op->text).empty()); }
  // Neither the caption's wavy underline nor the vibe's underline is drawn:
  // the only pen-ink strokes left are the "start here" arrow's three.
  const Rgba pen = lighten(d.palette[1], 0.25f);
  int pen_strokes = 0;
  // Strokes are matched by exact colour, so pen must be derived from the palette just as the
  // painter derives it.
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawGeometry)) pen_strokes += op->brush.colour == pen;
  EXPECT_EQ(pen_strokes, 3);
}

TEST(InstantCard, DateImprintInTheOffsetItWasMadeIn) {
  CardData d = test_playlist(3);
  // Adding eight hours moves 23:30 to 07:30 the next morning; an imprint taken from UTC would end
  // in 06.
  d.made_at = {1741303800, 8 * 3600};  // 6 March 2025 23:30 UTC, 7 March at +08:00
  EXPECT_TRUE(shows(paint(d), "'25 03 07"));
}

}  // namespace
}  // namespace velka
