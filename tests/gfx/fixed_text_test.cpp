/*
 * Checks a text layout whose character widths follow fixed rules, so that expected positions can
 * be worked out by hand. At size 10 a plain character is 5 wide and a line is 12.5 high with its
 * baseline 10 below the top. The first tests cover measuring, aligning, trimming and wrapping;
 * later ones ask the finished layout for line metrics, hits and carets, or change ranges of it.
 * The last group draws through the text helpers onto a recording canvas, which is expected to trim
 * and measure by the same rules.
 */
#include "gfx/fixed_text.h"

#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "gfx/text.h"

namespace velka {
namespace {

// The default size of 10 keeps the sums easy. The final layouts differ mainly by wrap: without it
// the text is one line that may be trimmed, with it the text is broken into lines.
FixedTextLayout layout(std::string_view text, float w, float h, bool wrap, TextAlign align = TextAlign::Leading,
                       float size = 10) {
  return FixedTextLayout(text, text_style(size), align, w, h, wrap);
}

TEST(FixedText, MeasuresWithTheDocumentedAdvances) {
  FixedTypesetter t;
  struct Case {
    const char* text;
    float width;
  } cases[] = {
      {"", 0},
      {"abcd", 20},
      {"ab ", 15},               // trailing space counted by measure_text
      {"\xe6\x97\xa5", 10},      // a wide character is one em
      {"\xf0\x9f\x98\x80", 10},  // so is an emoji (two UTF-16 units)
      {"e\xcc\x81", 5},          // a combining accent adds nothing
      {"0000", 20},
      {"1111", 20},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(t.measure_text(c.text, text_style(10)), c.width) << c.text;
}

TEST(FixedText, OneLineIsCentredVerticallyAndAligned) {
  struct Case {
    TextAlign align;
    float left;
  } cases[] = {{TextAlign::Leading, 0}, {TextAlign::Centre, 40}, {TextAlign::Trailing, 80}};
  // The text is 20 wide in a box of 100, so 80 is left over: none, half or all of it goes to the
  // left side. The 12.5 high line in a box of 40 starts at 13.75.
  for (const Case& c : cases) {
    auto l = layout("abcd", 100, 40, false, c.align);
    auto m = l.metrics().value();
    EXPECT_FLOAT_EQ(m.left, c.left);
    EXPECT_FLOAT_EQ(m.top, (40 - 12.5f) / 2);
    EXPECT_FLOAT_EQ(m.width, 20);
    EXPECT_EQ(m.line_count, 1u);
    // The ink is the advance: short of the box's edges by what is left over.
    auto o = l.overhang().value();
    // Overhang is positive outside the box, so ink that stays inside gives negative values.
    // Centred text has -40 on both the left and the right.
    EXPECT_FLOAT_EQ(o.left, -c.left);
    EXPECT_FLOAT_EQ(o.right, c.left + 20 - 100);
    EXPECT_FLOAT_EQ(o.top, -m.top);
  }
  TextInk ink = FixedTypesetter{}.measure_text_ink("abcd", text_style(10, FontFamily::CambriaMath, 0, true));
  EXPECT_FLOAT_EQ(ink.width, 20);
  EXPECT_FLOAT_EQ(ink.before, 0);
  EXPECT_FLOAT_EQ(ink.after, 0);
}

TEST(FixedText, TrimsAtACharacterWithAnEllipsis) {
  auto l = layout("abcdefghij", 22, 20, false);  // 50 wide; 3 chars + ellipsis = 20 fit
  EXPECT_TRUE(l.trimmed());
  // A fourth character would make 20 + 5 = 25 with the ellipsis, more than the 22 available.
  EXPECT_EQ(l.shown_text(), "abc\u2026");
  EXPECT_FLOAT_EQ(l.metrics()->width, 20);
  // A text that fits is not cut.
  auto fits = layout("abcd", 20, 20, false);
  EXPECT_FALSE(fits.trimmed());
  EXPECT_EQ(fits.shown_text(), "abcd");
}

TEST(FixedText, WrapsBetweenWordsAndBreaksLongWords) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaa bbb ccc", 40, {"aaa bbb", "ccc"}},  // "aaa bbb" is 35
      {"aaa bbb", 34, {"aaa", "bbb"}},
      {"aaaaaaaaaa", 20, {"aaaa", "aaaa", "aa"}},  // emergency break
      {"a\nb", 100, {"a", "b"}},
      {"a\r\nb\n", 100, {"a", "b", ""}},
      {"", 100, {""}},
      {"x", 0, {"x"}},  // the box is at least 1 and each line keeps a character
  };
  for (const Case& c : cases) {
    auto l = layout(c.text, c.width, 1000, true);
    // The line texts leave out the space at a wrap and the line break itself. A break at the very
    // end still opens one more, empty line.
    EXPECT_EQ(l.line_texts(), c.lines) << c.text;
    // Wrapped text starts at the top of the box, unlike the single line, which is centred
    // vertically.
    EXPECT_FLOAT_EQ(l.metrics()->top, 0) << c.text;
  }
}

TEST(FixedText, LineMetricsCountUtf16UnitsAndHangingSpaces) {
  auto l = layout("ab  \xf0\x9f\x98\x80\ncd", 100, 100, true);
  auto lines = l.line_metrics();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].length, 7u);  // a b space space, the emoji's pair, the break
  EXPECT_EQ(lines[0].newline_length, 1u);
  EXPECT_FLOAT_EQ(lines[0].baseline, 10);
  EXPECT_FLOAT_EQ(lines[0].height, 12.5f);
  auto hanging = layout("aaa bbb", 20, 100, true).line_metrics();
  ASSERT_EQ(hanging.size(), 2u);
  // The space at the wrap belongs to the first line, so the lengths 4 and 3 add up to the whole
  // text and positions have no gap.
  EXPECT_EQ(hanging[0].length, 4u);
  EXPECT_EQ(hanging[0].trailing_whitespace_length, 1u);
}

TEST(FixedText, HitTestsRangesPointsAndCarets) {
  auto l = layout("aaa bbb", 20, 100, true);  // "aaa " / "bbb"
  auto rects = l.hit_test_range({2, 3});      // "a b"
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (RectF{10, 0, 10, 12.5f}));  // "a " on line one
  EXPECT_EQ(rects[1], (RectF{0, 12.5f, 5, 12.5f}));
  // y = 13 is on the second line, which begins at 12.5 and at position 4. x = 7 falls in its
  // second character, from 5 to 10, before the middle at 7.5; x = 9 is past the middle and so
  // counts as trailing.
  auto hit = l.hit_test_point({7, 13});
  EXPECT_EQ(hit.position, 5u);
  EXPECT_FALSE(hit.trailing);
  EXPECT_TRUE(hit.inside);
  auto trailing = l.hit_test_point({9, 13});
  EXPECT_EQ(trailing.position, 5u);
  EXPECT_TRUE(trailing.trailing);
  EXPECT_FALSE(l.hit_test_point({100, 13}).inside);
  EXPECT_EQ(l.caret_rect(5, false), (RectF{5, 12.5f, 0, 12.5f}));
  // Position 7 is the end of the text and still has a caret, after the last character. Position 8
  // lies beyond it and has none.
  EXPECT_EQ(l.caret_rect(7, false), (RectF{15, 12.5f, 0, 12.5f}));
  EXPECT_FALSE(l.caret_rect(8, false).has_value());
}

TEST(FixedText, SizeAndSpacingRangesChangeTheMetrics) {
  auto l = layout("abcd", 1000, 100, true);
  EXPECT_TRUE(l.set_size({2, 2}, 20));
  // The range is a start and a length, so the last two characters get size 20 and are 10 wide. The
  // line's height follows the larger size: 20 x 1.25 = 25.
  EXPECT_FLOAT_EQ(l.metrics()->width, 5 + 5 + 10 + 10);
  EXPECT_FLOAT_EQ(l.line_metrics()[0].height, 25);
  EXPECT_TRUE(l.set_character_spacing({0, 4}, 0, 1, 0));
  // One unit after each of the four characters: 30 + 4 = 34.
  EXPECT_FLOAT_EQ(l.metrics()->width, 34);
  EXPECT_TRUE(l.set_weight({0, 1}, 600));
  // The three changes are kept in the order of the calls, which puts the weight last.
  ASSERT_EQ(l.range_properties().size(), 3u);
  EXPECT_EQ(l.range_properties()[2].kind, TextRangeProperty::Kind::Weight);
}

TEST(TextOps, DrawTextBoxReturnsTheShownWidth) {
  RecordingCanvas c;
  float w = draw_text_box(c, "abcdefghij", {10, 20, 22, 30}, text_style(10), {1, 1, 1, 1});
  EXPECT_FLOAT_EQ(w, 20);
  ASSERT_EQ(c.texts(), std::vector<std::string>{"abc\u2026"});
  const DrawOp& op = c.ops().back();
  // The recorded box is the one passed in, not one shrunk to the 20 that are shown.
  EXPECT_EQ(op.text_box, (RectF{10, 20, 22, 30}));
  EXPECT_FALSE(op.wrap);
  // The width returned leaves out trailing spaces.
  EXPECT_FLOAT_EQ(draw_text_box(c, "ab  ", {0, 0, 100, 20}, text_style(10), {}), 10);
}

TEST(TextOps, DrawTextBaselinePutsTheFirstBaselineAtY) {
  RecordingCanvas c;
  draw_text_baseline(c, "Hi", 5, 40, text_style(13), {});
  const DrawOp& op = c.ops().back();
  EXPECT_FLOAT_EQ(op.text_box.x, 5);
  EXPECT_FLOAT_EQ(op.text_box.y, 27);  // the baseline lies 13 below the top
}

TEST(TextOps, DrawGlyphCentresOneIconCharacter) {
  RecordingCanvas c;
  draw_glyph(c, 0x1F600, {50, 50}, 8, {});
  const DrawOp& op = c.ops().back();
  EXPECT_EQ(op.text, "\xf0\x9f\x98\x80");  // the whole character, not half a pair
  EXPECT_EQ(op.style, text_style(8, FontFamily::FluentIcons));
  EXPECT_EQ(op.align, TextAlign::Centre);
  // The box is a square of twice the glyph size around the centre: 50 - 8 = 42, and 16 wide and
  // high.
  EXPECT_EQ(op.text_box, (RectF{42, 42, 16, 16}));
}

}  // namespace
}  // namespace velka
