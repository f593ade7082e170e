/*
 * Tests the drawing and text helpers that the cards share. Pure functions such as the hash,
 * palette, shortening and initials are compared with literal results. Drawing helpers paint on a
 * RecordingCanvas, whose recorded operations are then read back in order. That canvas measures
 * text by fixed rules, half the font size for a Latin letter and the full size for a wide one, so
 * the expected widths and line breaks can be worked out by hand.
 */
#include "cards/card_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fnv.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;

TEST(CardHashMix, PublishedValues) {
  EXPECT_EQ(card_hash_mix(0, 0), 0.0f);
  // These results are whole numbers over 65536, which a float holds exactly, so they are compared
  // without a tolerance.
  EXPECT_EQ(card_hash_mix(1, 0), 37503.0f / 65536.0f);
  // The element random of the covers for the empty title's seed.
  const uint32_t seed = fnv1a32("");
  // The hash of an empty string is FNV-1a's starting value, 0x811C9DC5.
  EXPECT_EQ(seed, 2166136261u);
  EXPECT_EQ(card_hash_mix(1, seed + 7919u * 0), 50900.0f / 65536.0f);
  EXPECT_EQ(card_hash_mix(1, seed + 7919u * 1), 59510.0f / 65536.0f);
  EXPECT_EQ(fnv1a32("abc"), 0x1A47E90Bu);
}

TEST(CardPalette, MissingColoursRepeatTheFirst) {
  const Rgba a{1, 0, 0, 1}, b{0, 1, 0, 1}, c{0, 0, 1, 1}, d{1, 1, 1, 1};
  struct Case {
    std::vector<Rgba> in;
    std::array<Rgba, 3> out;
  } cases[] = {
      {{}, {kDefaultPaletteColour, kDefaultPaletteColour, kDefaultPaletteColour}},
      {{a}, {a, a, a}},
      {{a, b}, {a, b, a}},
      {{a, b, c, d}, {a, b, c}},
  };
  // With two colours the third place repeats the first, not the second, and a fourth colour is
  // ignored.
  for (const Case& k : cases) EXPECT_EQ(card_palette(k.in), k.out) << k.in.size();
  EXPECT_EQ(kDefaultPaletteColour, rgb8(191, 90, 242));
}

TEST(TruncateWithEllipsis, CountsCharactersNotBytes) {
  struct Case {
    std::string_view text;
    size_t n;
    std::string_view out;
  } cases[] = {
      {"Midnight", 5, "Midn…"},
      {"Midnight", 8, "Midnight"},
      {"Midnight", 20, "Midnight"},
      {"Midnight", 1, "…"},
      {"Midnight", 0, ""},  // a room for no characters shows none
      {"", 0, ""},
      {"", 3, ""},
      {"élan vital", 3, "él…"},
      {"東京の夜景", 3, "東京…"},
      {"a😀b😀c", 4, "a😀b…"},
  };
  // The ellipsis counts towards n: 5 leaves four letters of Midnight. Text that already fits comes
  // back as it is, without an ellipsis or padding. An emoji counts as one character although it
  // takes four bytes.
  for (const Case& k : cases) EXPECT_EQ(truncate_with_ellipsis(k.text, k.n), k.out) << k.text << " " << k.n;
}

TEST(NameInitials, FirstLetterOrDigitOfEachWord) {
  struct Case {
    std::string_view text, out;
  } cases[] = {
      {"the quick brown fox jumps", "TQBF"},
      {"- -- ---", "MX"},
      {"", "MX"},
      {"élan vital", "ÉV"},
      {"ßtraße weit", "SSW"},
      {"straße ßx ßy", "SSSS"},  // the fourth character from the middle of "SS"
      {"  (rainy)   day\u3000off ", "RDO"},
      {"1989 forever", "1F"},
      {"雨の日", "雨"},
  };
  // Capital ß is the two letters SS, so one word can give two initials. "straße ßx ßy" yields S,
  // SS and SS, cut to four characters. Leading punctuation is passed over, U+3000 separates words
  // like a space, and a text without letters or digits falls back to MX.
  for (const Case& k : cases) EXPECT_EQ(name_initials(k.text), k.out) << k.text;
}

// The predicate judges the text with its ellipsis, so a limit of 14 leaves 13 characters of the
// original. "A longwordwit" is 13 long and its space lies at 1, well inside the first half, so the
// half rule cuts through the word instead.
TEST(ShortenAtWordBoundary, CutsAtTheLastWordInTheSecondHalf) {
  // Fits while at most 14 characters.
  auto fits14 = [](std::string_view t) { return char_count(t) <= 14; };
  // Kept "Slow morning " (the next character is white space): all kept,
  // the trailing space dropped.
  EXPECT_EQ(shorten_at_word_boundary("Slow morning coffee", fits14, true), "Slow morning…");
  // Kept "Midnight drive" then ",": the character after is not white space,
  // the last space lies at 8 of 13: cut there.
  EXPECT_EQ(shorten_at_word_boundary("Midnight drivers, all", fits14, true), "Midnight…");
  // A boundary in the first half is only used without the half rule.
  EXPECT_EQ(shorten_at_word_boundary("A longwordwithoutspaces", fits14, true), "A longwordwit…");
  EXPECT_EQ(shorten_at_word_boundary("A longwordwithoutspaces", fits14, false), "A…");
  // Punctuation before the cut goes.
  EXPECT_EQ(shorten_at_word_boundary("Rain, thunder and more", [](std::string_view t) { return char_count(t) <= 7; },
                                     true),
            "Rain…");
}

TEST(StopWordsAndConsonants, FilterAsTheBoardingCodesNeed) {
  std::vector<std::string_view> words{"The", "Art", "of", "War", "", "A", "AN", "Tó", "into"};
  std::vector<std::string_view> kept;
  // Whole words are matched without regard to case: The, of, A and AN go, while "into" stays. An
  // empty word is no stop word and is kept.
  for (std::string_view w : skip_card_stop_words(words)) kept.push_back(w);
  EXPECT_EQ(kept, (std::vector<std::string_view>{"Art", "War", "", "Tó", "into"}));
  EXPECT_EQ(consonants_after_first("Midnight"), "dnght");
  EXPECT_EQ(consonants_after_first("Ae"), "");
  // The first character is skipped whole, even when it takes two bytes as É does. After it,
  // vowels, digits and punctuation drop out.
  EXPECT_EQ(consonants_after_first("Éclair-9x"), "clrx");
  EXPECT_EQ(consonants_after_first(""), "");
}

TEST(DistinctArtists, FirstSeenOrderByteForByte) {
  std::vector<CardSong> songs{{"s1", "A", ""}, {"s2", "B", ""}, {"s3", "A", ""}, {"s4", "a", ""}};
  // Names are compared exactly, so "A" and "a" are two artists. The result holds string views, so
  // the songs must outlive it.
  EXPECT_EQ(distinct_artists(songs), (std::vector<std::string_view>{"A", "B", "a"}));
  EXPECT_TRUE(distinct_artists({}).empty());
}

TEST(DashedLine, DashesFromTheStartCutAtTheEnd) {
  RecordingCanvas c;
  // A dash and a gap take 4 + 2 = 6, so dashes start at 0 and 6. The next start, 12, is past the
  // end at 10.
  draw_dashed_line(c, {0, 0}, {10, 0}, 4, 2, {1, 0, 0, 1}, 0.5f);
  ASSERT_EQ(c.ops().size(), 2u);
  EXPECT_EQ(c.ops()[0].p0, (Point{0, 0}));
  EXPECT_EQ(c.ops()[0].p1, (Point{4, 0}));
  EXPECT_EQ(c.ops()[1].p0, (Point{6, 0}));
  EXPECT_EQ(c.ops()[1].p1, (Point{10, 0}));
  EXPECT_EQ(c.ops()[1].stroke_style, round_stroke());
  EXPECT_EQ(c.ops()[1].stroke_width, 0.5f);

  c.reset();
  // A line of no length has no direction to step along, so it must draw nothing.
  draw_dashed_line(c, {3, 3}, {3, 3}, 4, 2, {}, 1);
  draw_dashed_line(c, {0, 0}, {0, 10}, 0, 0, {}, 1);  // no step forward: nothing rather than forever
  EXPECT_TRUE(c.ops().empty());
}

TEST(Barcode, BarsFillTheRectangleAndRepeatPerSeed) {
  RecordingCanvas c;
  draw_barcode(c, {5, 2, 1, 10}, 77, {0, 0, 0, 1});
  ASSERT_EQ(c.ops().size(), 1u);
  // No bar width is 1, so the single bar has been cut at the right edge of the rectangle.
  EXPECT_EQ(c.ops()[0].shape.rect, (RectF{5, 2, 1, 10}));

  RecordingCanvas a, b;
  draw_barcode(a, {0, 0, 60, 8}, 1234, {0, 0, 0, 1});
  draw_barcode(b, {0, 0, 60, 8}, 1234, {0, 0, 0, 1});
  ASSERT_EQ(a.ops().size(), b.ops().size());
  float right = 0;
  for (size_t i = 0; i < a.ops().size(); ++i) {
    const RectF& r = a.ops()[i].shape.rect;
    EXPECT_EQ(r, b.ops()[i].shape.rect);
    EXPECT_EQ(r.h, 8);
    // Bars are one, two or three units of 0.8 wide. Only one that reaches the right edge at 60 may
    // have another width.
    EXPECT_TRUE(r.w == 0.8f || r.w == 1.6f || r.w == 2.4f || r.right() == 60) << r.w;
    // Gaps are at least one unit, tested as 0.79 to allow for rounding. For the first bar the bool
    // makes the term 0, since nothing stands before it.
    EXPECT_GE(r.x, right + 0.79f * (i > 0));
    right = r.right();
  }
  EXPECT_LE(right, 60);
}

TEST(PaperGrain, OneSpeckPer260SquareUnitsInsideTheShape) {
  // 408 * 184 is 75072, and divided by 260 that is 288.7, rounded down. 16 * 16 = 256 is too small
  // for a single speck.
  EXPECT_EQ(paper_grain_count(408, 184), 288u);
  EXPECT_EQ(paper_grain_count(16, 16), 0u);
  EXPECT_EQ(paper_grain_count(-5, 100), 0u);
  // Converting a float beyond the range of uint32_t is undefined, so the count has to stop at the
  // largest value.
  EXPECT_EQ(paper_grain_count(1e20f, 1e20f), 4294967295u);

  RecordingCanvas c;
  const RectF card{16, 16, 408, 184};
  draw_paper_grain(c, card, 18, rgb8(243, 235, 218), 99);
  // The paper is filled first, then a layer with the rounded shape as its mask takes the specks.
  ASSERT_GE(c.ops().size(), 3u);
  EXPECT_EQ(c.ops()[0].kind, Kind::FillRoundedRect);
  EXPECT_EQ(c.ops()[1].kind, Kind::PushLayer);
  ASSERT_TRUE(c.ops()[1].layer.mask.has_value());
  EXPECT_EQ(c.ops()[1].layer.mask->kind, Geometry::Kind::RoundedRect);
  EXPECT_EQ(c.ops_of(Kind::DrawLine).size(), 288u);
  for (const DrawOp* op : c.ops_of(Kind::DrawLine)) {
    EXPECT_EQ(op->depth, 1);
    // Only the start of a speck has to lie on the card. Its far end may stick out, and the mask
    // cuts it off.
    EXPECT_TRUE(card.contains(op->p0));
    const float dx = op->p1.x - op->p0.x, dy = op->p1.y - op->p0.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    EXPECT_GE(len, 1.999f);
    EXPECT_LE(len, 8.001f);
  }
  EXPECT_EQ(c.open_depth(), 0);

  c.reset();
  // An area of 200 gives no specks, but the paper itself is still filled.
  draw_paper_grain(c, {0, 0, 10, 20}, 3, {1, 1, 1, 1}, 1);
  EXPECT_EQ(c.ops_of(Kind::DrawLine).size(), 0u);
  EXPECT_EQ(c.ops_of(Kind::FillRoundedRect).size(), 1u);
}

TEST(SpacedText, WidthGrowsBySpacingPerCharacter) {
  RecordingCanvas c;
  const TextStyle st = text_style(9, FontFamily::Bahnschrift, 2);
  const float w1 = draw_spaced_text(c, "ABC", 10, 20, st, {1, 1, 1, 1}, 0.9f);
  const float w2 = draw_spaced_text(c, "ABCD", 10, 20, st, {1, 1, 1, 1}, 0.9f);
  // At size 9 a letter is 4.5 wide and takes 0.9 of spacing, the last letter included: 3 * 5.4 =
  // 16.2.
  EXPECT_FLOAT_EQ(w1, 3 * (4.5f + 0.9f));
  EXPECT_FLOAT_EQ(w2 - w1, 4.5f + 0.9f);
  const DrawOp* op = c.find_text("ABC");
  ASSERT_NE(op, nullptr);
  // The box is twice the size high and starts half a size above y, at 20 - 4.5 = 15.5. Its width
  // of 10000 keeps the text on one line.
  EXPECT_EQ(op->text_box, (RectF{10, 15.5f, 10000, 18}));
  // The line's middle sits at y + size / 2.
  EXPECT_FLOAT_EQ(op->text_box.y + op->text_metrics.top + op->text_metrics.height / 2, 20 + 4.5f);
  // A character above U+FFFF counts two code units in the spacing's range.
  draw_spaced_text(c, "a😀", 0, 0, st, {}, 1);
  ASSERT_FALSE(c.ops().back().text_properties.empty());
  EXPECT_EQ(c.ops().back().text_properties.back().range.length, 3u);
}

TEST(TextMeasures, LineCountAndCharacterWidths) {
  RecordingCanvas c;
  const TextStyle st = text_style(10, FontFamily::Georgia, 3);
  EXPECT_EQ(text_line_count(c, 100, "short", st), 1);
  // Ten letters of 5 fill the 50 exactly, so "three four" still fits on the second line.
  EXPECT_EQ(text_line_count(c, 50, "one two three four", st), 2);
  EXPECT_EQ(text_line_count(c, 12, "abcdefgh", st), 4);  // words broken when they must
  EXPECT_EQ(measure_card_chars(c, "Ab東😀", st), (std::vector<float>{5, 5, 10, 10}));
  EXPECT_TRUE(measure_card_chars(c, "", st).empty());
}

TEST(Polyline, RunsOfPointsBecomeFigures) {
  std::vector<Point> pts;
  for (int i = 1; i <= 10; ++i) pts.push_back({static_cast<float>(i), 0});
  RecordingCanvas c;
  draw_polyline(c, pts, 4, false, {1, 1, 1, 1}, true, 1.5f);
  ASSERT_EQ(c.ops().size(), 1u);
  const DrawOp& op = c.ops()[0];
  EXPECT_EQ(op.kind, Kind::DrawGeometry);
  EXPECT_FALSE(op.stroke_style.has_value());
  EXPECT_EQ(op.stroke_width, 1.5f);
  const auto& figs = op.shape.path.figures;
  // Ten points in runs of four split into 4, 4 and 2. The first point of a run is the figure's
  // start, so the segments number one fewer: 3, 3 and 1.
  ASSERT_EQ(figs.size(), 3u);
  const float starts[] = {1, 5, 9};
  const size_t segs[] = {3, 3, 1};
  for (size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(figs[f].start.x, starts[f]);
    EXPECT_EQ(figs[f].segments.size(), segs[f]);
    EXPECT_FALSE(figs[f].filled);
    EXPECT_FALSE(figs[f].closed);
  }
  // One point left over makes no figure; filled figures are closed as asked.
  pts.resize(9);
  c.reset();
  draw_polyline(c, pts, 4, true, {1, 1, 1, 1}, false, 0);
  ASSERT_EQ(c.ops().size(), 1u);
  EXPECT_EQ(c.ops()[0].kind, Kind::FillGeometry);
  EXPECT_EQ(c.ops()[0].shape.path.figures.size(), 2u);
  EXPECT_TRUE(c.ops()[0].shape.path.figures[0].closed);
  EXPECT_TRUE(c.ops()[0].shape.path.figures[0].filled);
}

// The baseline of a drawn one-line layout under the fixed metrics.
float baseline_of(const DrawOp& op) { return op.text_box.y + op.text_metrics.top + op.style.size(); }

TEST(TightText, LastLineSitsOnTheBaseline) {
  const TextStyle st = text_style(10);
  RecordingCanvas c;
  draw_tight_text(c, "short", 20, 100, 80, st, 11, {1, 1, 1, 1}, false);
  ASSERT_EQ(c.texts(), std::vector<std::string>{"short"});
  EXPECT_FLOAT_EQ(baseline_of(c.ops()[0]), 80);
  EXPECT_EQ(c.ops()[0].text_box.x, 20);

  c.reset();
  draw_tight_text(c, "alpha beta gamma", 0, 60, 80, st, 11, {1, 1, 1, 1}, false);
  ASSERT_EQ(c.texts(), (std::vector<std::string>{"alpha beta", "gamma"}));
  // The given baseline, 80, belongs to the last line, so the first of two sits one line height of
  // 11 above it.
  EXPECT_FLOAT_EQ(baseline_of(c.ops()[0]), 69);
  EXPECT_FLOAT_EQ(baseline_of(c.ops()[1]), 80);

  c.reset();
  draw_tight_text(c, "alpha beta gamma delta epsilon", 0, 60, 80, st, 11, {1, 1, 1, 1}, false);
  // At most two lines are drawn. What is left over is shortened into the second.
  ASSERT_EQ(c.texts().size(), 2u);
  EXPECT_EQ(c.texts()[0], "alpha beta");
  EXPECT_TRUE(c.texts()[1].ends_with("…")) << c.texts()[1];

  c.reset();
  draw_tight_text(c, "one\ntwo\nthree", 0, 60, 80, st, 11, {1, 1, 1, 1}, false);
  // A line break in the text counts as a line. "two" would fit as it is, but gets the ellipsis
  // because "three" was dropped.
  EXPECT_EQ(c.texts(), (std::vector<std::string>{"one", "two…"}));
}

TEST(TightText, ShadowFirstOneUnitRightAndDown) {
  RecordingCanvas c;
  draw_tight_text(c, "x", 5, 50, 30, text_style(10), 11, {1, 0, 0, 1}, true);
  ASSERT_EQ(c.ops().size(), 2u);
  // The shadow must come first, or it would cover the text.
  EXPECT_EQ(c.ops()[0].brush.colour, (Rgba{0, 0, 0, 0.45f}));
  EXPECT_EQ(c.ops()[1].brush.colour, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(c.ops()[0].text_box.x, c.ops()[1].text_box.x + 1);
  EXPECT_EQ(c.ops()[0].text_box.y, c.ops()[1].text_box.y + 1);
}

}  // namespace
}  // namespace velka
