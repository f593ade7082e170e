#pragma once
// Text layouts and the typesetter that makes them. Positions in a layout are
// UTF-16 code units of its text (a character above U+FFFF counts two), as
// the platform's text engine counts them.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/checked.h"
#include "gfx/geometry.h"
#include "gfx/rgba.h"
#include "gfx/text_style.h"

namespace velka {

struct TextRange {
  uint32_t start = 0;
  uint32_t length = 0;
};

struct TextMetrics {
  float left = 0, top = 0;  // of the laid-out text inside the box
  float width = 0;          // widest line, trailing white space excluded
  float width_including_trailing_whitespace = 0;
  float height = 0;
  float layout_width = 0, layout_height = 0;  // the box
  uint32_t line_count = 0;
};

// How far a layout's ink reaches past each edge of its box, from the
// glyphs' outlines: positive outside the box, negative where the box has
// room to spare.
struct TextOverhang {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// A one-line text's advance and how far its ink reaches before the start of
// its advance and past its end (0 where the ink stays inside).
struct TextInk {
  float width = 0;  // the advance, trailing white space included
  float before = 0, after = 0;
  // Where the ink begins and ends, from the start of the advance (the
  // advance's own ends when the engine cannot tell).
  float left = 0, right = 0;
};

struct LineMetrics {
  uint32_t length = 0;  // code units, trailing white space and newline included
  uint32_t trailing_whitespace_length = 0;
  uint32_t newline_length = 0;
  float height = 0;
  float baseline = 0;  // from the line's top
};

struct HitTestPoint {
  uint32_t position = 0;  // the character under (or nearest to) the point
  bool trailing = false;  // the point lies on the character's trailing half
  bool inside = false;    // the point lies on the text
};

struct TextError {
  int32_t code = 0;  // the platform's error code (an HRESULT on Windows)
  std::string message;
};

class TextLayout {
 public:
  virtual ~TextLayout() = default;

  // What the layout draws, as the picture that recorded it saw it made (its
  // text, style, box and the ranges set on it): layouts of equal keys draw
  // alike. 0 when no picture recorded it.
  uint64_t drawn_key = 0;

  virtual std::optional<TextMetrics> metrics() const = 0;
  virtual std::optional<TextOverhang> overhang() const = 0;
  virtual std::vector<LineMetrics> line_metrics() const = 0;
  virtual uint32_t text_length() const = 0;  // in UTF-16 code units

  // Rectangles covering the range, one per line piece, relative to the
  // layout's origin.
  virtual std::vector<RectF> hit_test_range(TextRange range) const = 0;
  virtual HitTestPoint hit_test_point(Point p) const = 0;
  // The caret rectangle before (or, trailing, after) the code unit: x, the
  // line's top, zero width and the line's height.
  virtual std::optional<RectF> caret_rect(uint32_t position, bool trailing) const = 0;

  virtual void set_max_width(float w) = 0;
  virtual void set_max_height(float h) = 0;

  // Properties on ranges; each returns false when the engine refuses.
  virtual bool set_colour(TextRange range, const Rgba& colour) = 0;
  virtual bool set_weight(TextRange range, int weight) = 0;
  virtual bool set_italic(TextRange range, bool italic) = 0;
  virtual bool set_family(TextRange range, FontFamily family) = 0;
  virtual bool set_size(TextRange range, float size) = 0;
  virtual bool set_underline(TextRange range, bool on) = 0;
  virtual bool set_strikethrough(TextRange range, bool on) = 0;
  // Space before and after every character of the range, and the smallest
  // advance a character keeps.
  virtual bool set_character_spacing(TextRange range, float leading, float trailing, float minimum_advance) = 0;
  // Shows the range as blank room `width` wide in all, in place of its
  // glyphs. Its characters stay in the text, so positions and hit-testing
  // still count them.
  virtual bool set_blank(TextRange range, float width) = 0;
  // Every line `spacing` high with its baseline `baseline` below its top,
  // whatever the fonts on it; false when the engine refuses.
  virtual bool set_uniform_line_spacing(float spacing, float baseline) {
    (void)spacing;
    (void)baseline;
    return false;
  }
};

using TextLayoutPtr = std::unique_ptr<TextLayout>;

// Makes text layouts from the program's text styles. The Direct2D canvas and
// the recording canvas are typesetters; layout code that only measures takes
// a Typesetter.
class Typesetter {
 public:
  virtual ~Typesetter() = default;

  // One line (wrap false): the text stays on one line, is cut with an
  // ellipsis when wider than the box and is centred vertically in it. Wrapping:
  // lines break between words, a word wider than the box is broken, the
  // paragraph starts at the top of the box. A box under 1 is laid out as 1.
  virtual Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style,
                                                                   TextAlign align, float width, float height,
                                                                   bool wrap) = 0;

  // The width of the text on one line, trailing white space included; 0 when
  // it cannot be laid out.
  float measure_text(std::string_view text, TextStyle style);
  // The same with how far its ink reaches out of the advance; an engine
  // that cannot tell gives the advance alone.
  TextInk measure_text_ink(std::string_view text, TextStyle style);
};

}  // namespace velka
