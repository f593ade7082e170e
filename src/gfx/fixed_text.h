#pragma once
// A text engine with fixed, documented metrics, for tests that check
// geometry, texts, fitting and hit regions without pixels. Painters and
// layout code run on it unchanged through the Typesetter interface.
//
// The metrics, for a character of font size s (its range's size, else the
// style's):
//   - advance 0.5 s;
//   - advance 1.0 s for wide characters: U+1100..U+115F, U+2E80..U+A4CF,
//     U+AC00..U+D7A3, U+F900..U+FAFF, U+FE30..U+FE4F, U+FF00..U+FF60,
//     U+FFE0..U+FFE6 and everything from U+1F000 up (emoji);
//   - advance 0 for combining marks U+0300..U+036F, U+200B..U+200D,
//     U+FE00..U+FE0F and the line breaks "\n", "\r", U+2028, U+2029;
//   - plus the leading and trailing spacing of its range, the advance kept at
//     least the range's minimum advance;
//   - in a blank range (set_blank), the range's width on its first character
//     and 0 on the others;
//   - the ellipsis "…" that trims a line advances 0.5 x the style's size.
// Family, weight and italic do not change the metrics.
// The ink of a line is its advance without trailing white space over the
// line's height, so no ink reaches out of a text's advance.
// A line is 1.25 x its largest size high (the style's size for an empty
// line) and its baseline lies 1.0 x that size below its top; uniform line
// spacing sets both for every line.
// Line breaks: "\n", "\r\n", "\r", U+2028 and U+2029 always break. With
// wrapping, a line may also break after a run of spaces, tabs or zero-width
// spaces (U+200B) and before
// and after a wide character; a word wider than the box is broken between
// characters (at least one character a line). Spaces at the end of a line
// hang: they count in its length and in width_including_trailing_whitespace
// only. Without wrapping, a line wider than the box keeps as many whole
// characters as fit with the ellipsis after them (none when only the
// ellipsis fits or not even that).
// Lines are aligned in the box width by the alignment; a wrapping paragraph
// starts at the top of the box, a one-line paragraph is centred vertically.
// A text that ends in a line break has an empty last line, and an empty
// text has one empty line.

#include <string>
#include <vector>

#include "base/checked.h"
#include "gfx/text_layout.h"

namespace velka {

// What a range setter recorded, for tests to read.
struct TextRangeProperty {
  enum class Kind : uint8_t { Colour, Weight, Italic, Family, Size, Underline, Strikethrough, Spacing, Blank };
  Kind kind = Kind::Colour;
  TextRange range;
  Rgba colour;                              // Colour
  float value = 0;                          // Weight, Size, Family (its code), Spacing (leading), the flags as 0 or 1
  float trailing = 0, minimum_advance = 0;  // Spacing
  float width = 0;                          // Blank
};

class FixedTextLayout final : public TextLayout {
 public:
  FixedTextLayout(std::string_view text, TextStyle style, TextAlign align, float width, float height, bool wrap);

  std::optional<TextMetrics> metrics() const override;
  std::optional<TextOverhang> overhang() const override;
  std::vector<LineMetrics> line_metrics() const override;
  uint32_t text_length() const override { return static_cast<uint32_t>(text16_.size()); }
  std::vector<RectF> hit_test_range(TextRange range) const override;
  HitTestPoint hit_test_point(Point p) const override;
  std::optional<RectF> caret_rect(uint32_t position, bool trailing) const override;
  void set_max_width(float w) override;
  void set_max_height(float h) override;
  bool set_colour(TextRange range, const Rgba& colour) override;
  bool set_weight(TextRange range, int weight) override;
  bool set_italic(TextRange range, bool italic) override;
  bool set_family(TextRange range, FontFamily family) override;
  bool set_size(TextRange range, float size) override;
  bool set_underline(TextRange range, bool on) override;
  bool set_strikethrough(TextRange range, bool on) override;
  bool set_character_spacing(TextRange range, float leading, float trailing, float minimum_advance) override;
  bool set_blank(TextRange range, float width) override;
  bool set_uniform_line_spacing(float spacing, float baseline) override;

  // For tests.
  const std::string& text() const { return text_; }
  TextStyle style() const { return style_; }
  TextAlign align() const { return align_; }
  bool wraps() const { return wrap_; }
  float box_width() const { return width_; }
  float box_height() const { return height_; }
  // The visible text of each line (trailing white space and breaks removed,
  // "…" where a line was cut).
  std::vector<std::string> line_texts() const;
  // The visible lines joined by "\n".
  std::string shown_text() const;
  bool trimmed() const;
  const std::vector<TextRangeProperty>& range_properties() const { return props_; }

 private:
  struct Char {
    uint32_t pos = 0;  // UTF-16 offset
    uint8_t units = 1;
    char32_t cp = 0;
    float size = 0;
    float leading = 0, trailing = 0, min_advance = 0;
    float blank = -1;  // the advance in a blank range (the range's width on its first character), when 0 or more
  };
  struct Line {
    size_t first = 0, end = 0;  // chars [first, end), trailing white space and break included
    size_t visible_end = 0;     // chars shown (before trimming cut them)
    bool ellipsis = false;
    float x = 0, y = 0, width = 0, width_trailing = 0, height = 0, baseline = 0;
    uint32_t trailing_units = 0, newline_units = 0;
  };

  float advance(const Char& c) const;
  void layout() const;
  void apply(TextRange range, auto&& fn);
  float ellipsis_advance() const { return 0.5f * style_.size(); }

  std::string text_;
  std::u16string text16_;
  std::vector<Char> chars_;
  TextStyle style_;
  TextAlign align_;
  float width_, height_;
  bool wrap_;
  std::vector<TextRangeProperty> props_;
  float line_spacing_ = 0, line_baseline_ = 0;  // uniform spacing when above 0
  mutable bool dirty_ = true;
  mutable std::vector<Line> lines_;
};

class FixedTypesetter : public Typesetter {
 public:
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override;
};

// True for the characters the fixed metrics give a full em.
bool is_wide_character(char32_t cp);

}  // namespace velka
