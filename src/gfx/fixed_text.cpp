/*
 * Lays out text by arithmetic alone. The constructor decodes UTF-8 into one record per character
 * with its UTF-16 offset, and setters that affect geometry change those records or the box and
 * mark the lines stale. The geometry queries call layout() first, which rebuilds the lines only
 * when stale. Lines hold index ranges into the records, while callers' ranges and positions count
 * UTF-16 units. Range setters also log what they were given, and some, such as colour and weight,
 * do nothing else.
 */
#include "gfx/fixed_text.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"

namespace velka {

namespace {

// Slack for sums of rounded advances, so that text exactly as wide as the box still fits.
constexpr float kEps = 1e-4f;

bool is_line_break(char32_t cp) { return cp == U'\n' || cp == U'\r' || cp == 0x2028 || cp == 0x2029; }
// A zero-width space is a break opportunity, as in DirectWrite.
bool is_space(char32_t cp) { return cp == U' ' || cp == U'\t' || cp == 0x00A0 || cp == 0x3000 || cp == 0x200B; }
// U+200B is both here and in is_space: it takes no width, yet a wrapped line may break after it.
bool is_zero_width(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200D) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         is_line_break(cp);
}

}  // namespace

bool is_wide_character(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x1F000;
}

float Typesetter::measure_text(std::string_view text, TextStyle style) {
  auto layout = make_text_layout(text, style, TextAlign::Leading, 4096, 200, false);
  if (!layout) return 0;
  auto m = (*layout)->metrics();
  return m ? m->width_including_trailing_whitespace : 0;
}

// Gives the ink's ends relative to the text's origin. With the fixed metrics, "ab " at size 20 has
// width 30 but ink.right 20, since the hanging space leaves no ink.
TextInk Typesetter::measure_text_ink(std::string_view text, TextStyle style) {
  auto layout = make_text_layout(text, style, TextAlign::Leading, 4096, 200, false);
  if (!layout) return {};
  auto m = (*layout)->metrics();
  if (!m) return {};
  TextInk ink{m->width_including_trailing_whitespace};
  ink.right = ink.width;
  if (auto o = (*layout)->overhang()) {
    // The overhangs are from the box's edges; the text starts at the left one.
    ink.left = -o->left;
    ink.right = m->layout_width + o->right;
    ink.before = std::max(-ink.left, 0.0f);
    ink.after = std::max(ink.right - ink.width, 0.0f);
  }
  return ink;
}

FixedTextLayout::FixedTextLayout(std::string_view text, TextStyle style, TextAlign align, float width, float height,
                                 bool wrap)
    : text_(text), style_(style), align_(align), wrap_(wrap) {
  width_ = width >= 1 ? width : 1;  // NaN and anything below 1 become 1
  height_ = height >= 1 ? height : 1;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = next_code_point(text, i);
    Char c;
    c.pos = static_cast<uint32_t>(text16_.size());
    c.cp = cp;
    c.size = style.size();
    // Beyond the BMP a character becomes a surrogate pair: U+1F600 leaves v = 0xF600 and gives
    // D83D DE00.
    if (cp >= 0x10000) {
      c.units = 2;
      char32_t v = cp - 0x10000;
      text16_.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      text16_.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      text16_.push_back(static_cast<char16_t>(cp));
    }
    chars_.push_back(c);
  }
}

// The order of the tests matters. A blank width replaces everything else, -1 meaning none; a line
// break stays at 0 even where its range has spacing; other zero-width characters do take spacing.
// A narrow character of size 20 with leading 1 and trailing 2 advances 13, or 15 with a minimum of
// 15.
float FixedTextLayout::advance(const Char& c) const {
  if (c.blank >= 0) return c.blank;
  float a = is_zero_width(c.cp) ? 0.0f : (is_wide_character(c.cp) ? 1.0f : 0.5f) * c.size;
  if (is_line_break(c.cp)) return 0;
  a += c.leading + c.trailing;
  return std::max(a, c.min_advance);
}

// The lines cover the characters in order without gaps or overlaps. Even empty text yields one
// line, which caret_rect() needs for lines_.back().
void FixedTextLayout::layout() const {
  if (!dirty_) return;
  dirty_ = false;
  lines_.clear();
  const size_t n = chars_.size();

  // Closes a line over [first, end) and measures it. width leaves out hanging spaces, so alignment
  // ignores them; width_trailing includes them.
  auto finish = [&](size_t first, size_t end, uint32_t newline_units) {
    Line line;
    line.first = first;
    line.end = end;
    line.newline_units = newline_units;
    size_t content_end = end;
    // Back over the break and the hanging spaces.
    while (content_end > first && is_line_break(chars_[content_end - 1].cp)) --content_end;
    size_t visible = content_end;
    while (visible > first && is_space(chars_[visible - 1].cp)) --visible;
    for (size_t k = visible; k < content_end; ++k) line.trailing_units += chars_[k].units;
    float max_size = 0;
    for (size_t k = first; k < end; ++k) {
      if (!is_line_break(chars_[k].cp)) max_size = std::max(max_size, chars_[k].size);
      if (k < visible) line.width += advance(chars_[k]);
      if (k < content_end) line.width_trailing += advance(chars_[k]);
    }
    if (max_size <= 0) max_size = style_.size();
    line.height = line_spacing_ > 0 ? line_spacing_ : 1.25f * max_size;
    line.baseline = line_spacing_ > 0 ? line_baseline_ : max_size;
    line.visible_end = visible;
    // With size 20 and a box 45 wide, "abcdef" needs 60. The ellipsis takes 10, which leaves room
    // for three characters in 35, and the line ends up 40 wide.
    if (!wrap_ && line.width > width_ + kEps) {
      // Character trimming: whole characters that fit before the ellipsis.
      float room = width_ - ellipsis_advance();
      float w = 0;
      size_t k = first;
      while (k < visible && w + advance(chars_[k]) <= room + kEps) w += advance(chars_[k++]);
      line.visible_end = k;
      line.ellipsis = true;
      // When not even the ellipsis fits, room is negative, so no character was kept and the width
      // is 0.
      line.width = ellipsis_advance() <= width_ + kEps ? w + ellipsis_advance() : w;
      line.ellipsis = ellipsis_advance() <= width_ + kEps;
      line.width_trailing = line.width;
    }
    lines_.push_back(line);
  };

  size_t para = 0;
  while (true) {
    // One paragraph: up to and including the next break.
    size_t stop = para;
    while (stop < n && !is_line_break(chars_[stop].cp)) ++stop;
    // "\r\n" is one break of two units; taken apart, it would add an empty line.
    uint32_t nl_units = 0;
    size_t after = stop;
    if (stop < n) {
      nl_units = chars_[stop].units;
      after = stop + 1;
      if (chars_[stop].cp == U'\r' && after < n && chars_[after].cp == U'\n') {
        nl_units += chars_[after].units;
        ++after;
      }
    }
    if (!wrap_) {
      finish(para, after, nl_units);
    } else {
      // Greedy word wrap over tokens: a word (or one wide character) and the
      // spaces after it.
      size_t line_start = para;
      // Spaces wait in pending until another word joins the line, so they can hang without
      // counting against the width. With size 20 and a box of 50, "ab cd" fits at 20 + 10 + 20,
      // while "ab cde" breaks after "ab ".
      float line_w = 0;   // width of the words on the line
      float pending = 0;  // spaces after the last word
      bool has_word = false;
      size_t i = para;
      while (i < stop) {
        size_t word_end = i;
        if (is_wide_character(chars_[i].cp)) {
          word_end = i + 1;
        } else {
          while (word_end < stop && !is_space(chars_[word_end].cp) && !is_wide_character(chars_[word_end].cp))
            ++word_end;
        }
        float word_w = 0;
        for (size_t k = i; k < word_end; ++k) word_w += advance(chars_[k]);
        size_t space_end = word_end;
        float space_w = 0;
        while (space_end < stop && is_space(chars_[space_end].cp)) space_w += advance(chars_[space_end++]);

        // The break falls at i, before the word, so the pending spaces stay on the finished line.
        if (has_word && line_w + pending + word_w > width_ + kEps) {
          finish(line_start, i, 0);
          line_start = i;
          line_w = 0;
          pending = 0;
          has_word = false;
        }
        // This must follow the wrap above, which has moved a word too wide for the box to a line
        // without other words before it is cut.
        if (!has_word && word_w > width_ + kEps) {
          // Emergency break inside the word: at least one character a line.
          size_t k = i;
          while (k < word_end) {
            float w = 0;
            size_t piece = k;
            // The first character is taken whatever its width, or the loop would not advance in a
            // very narrow box. Ten letters of size 20 in a box of 45 split into 4, 4 and 2.
            while (piece < word_end && (piece == k || w + advance(chars_[piece]) <= width_ + kEps))
              w += advance(chars_[piece++]);
            // The last piece stays open, its width in line_w, so that following words can share
            // its line.
            if (piece < word_end) {
              finish(line_start, piece, 0);
              line_start = piece;
            } else {
              line_w = w;
            }
            k = piece;
          }
        } else {
          line_w += pending + word_w;
        }
        has_word = word_end > i;
        pending = space_w;
        i = space_end;
      }
      finish(line_start, after, nl_units);
    }
    if (after >= n) {
      // A text ending in a break gets an empty last line.
      if (stop < n) finish(n, n, 0);
      break;
    }
    para = after;
  }

  float total = 0;
  for (const Line& l : lines_) total += l.height;
  float y = wrap_ ? 0.0f : (height_ - total) / 2.0f;
  for (Line& l : lines_) {
    l.y = y;
    y += l.height;
    switch (align_) {
      case TextAlign::Leading: l.x = 0; break;
      case TextAlign::Centre: l.x = (width_ - l.width) / 2.0f; break;
      case TextAlign::Trailing: l.x = width_ - l.width; break;
    }
  }
}

std::optional<TextMetrics> FixedTextLayout::metrics() const {
  layout();
  TextMetrics m;
  m.layout_width = width_;
  m.layout_height = height_;
  m.line_count = static_cast<uint32_t>(lines_.size());
  m.left = lines_.empty() ? 0 : lines_.front().x;
  m.top = lines_.empty() ? 0 : lines_.front().y;
  for (const Line& l : lines_) {
    m.left = std::min(m.left, l.x);
    m.width = std::max(m.width, l.width);
    m.width_including_trailing_whitespace = std::max(m.width_including_trailing_whitespace, l.width_trailing);
    m.height += l.height;
  }
  return m;
}

// Positive values reach out of the box, negative ones stop short of it. A 40 by 25 line centred in
// a 100 by 40 box gives -30 at the sides and -7.5 above and below.
std::optional<TextOverhang> FixedTextLayout::overhang() const {
  layout();
  if (lines_.empty()) return TextOverhang{-width_, -height_, -width_, -height_};
  float left = width_, right = 0, top = lines_.front().y, bottom = 0;
  for (const Line& l : lines_) {
    left = std::min(left, l.x);
    right = std::max(right, l.x + l.width);
    bottom = std::max(bottom, l.y + l.height);
  }
  return TextOverhang{-left, -top, right - width_, bottom - height_};
}

// The trailing white space includes the break: "ab \r\n" has length 5, trailing 3 and newline 2.
std::vector<LineMetrics> FixedTextLayout::line_metrics() const {
  layout();
  std::vector<LineMetrics> out;
  for (const Line& l : lines_) {
    LineMetrics m;
    for (size_t k = l.first; k < l.end; ++k) m.length += chars_[k].units;
    m.trailing_whitespace_length = l.trailing_units + l.newline_units;
    m.newline_length = l.newline_units;
    m.height = l.height;
    m.baseline = l.baseline;
    out.push_back(m);
  }
  return out;
}

// A character counts when any of its units is in the range, so half a surrogate pair selects the
// whole. A line break alone gives a rectangle of width 0, and characters cut by the ellipsis give
// none.
std::vector<RectF> FixedTextLayout::hit_test_range(TextRange range) const {
  layout();
  std::vector<RectF> out;
  // Added in 64 bits, so that a very large length cannot wrap round to a small end.
  const uint64_t lo = range.start, hi = uint64_t{range.start} + range.length;
  for (const Line& l : lines_) {
    float x = l.x, x0 = 0, x1 = 0;
    bool any = false;
    size_t shown_end = l.ellipsis ? l.visible_end : l.end;
    for (size_t k = l.first; k < shown_end; ++k) {
      const Char& c = chars_[k];
      float a = advance(c);
      if (c.pos < hi && c.pos + c.units > lo) {
        if (!any) x0 = x;
        any = true;
        x1 = x + a;
      }
      x += a;
    }
    if (any) out.push_back(RectF{x0, l.y, x1 - x0, l.height});
  }
  return out;
}

// A point above the text uses the first line and one below it the last, so a position is found
// even when inside stays unset.
HitTestPoint FixedTextLayout::hit_test_point(Point p) const {
  layout();
  HitTestPoint hit;
  if (lines_.empty()) return hit;
  size_t li = 0;
  while (li + 1 < lines_.size() && p.y >= lines_[li].y + lines_[li].height) ++li;
  const Line& l = lines_[li];
  bool in_y = p.y >= lines_.front().y && p.y < lines_.back().y + lines_.back().height;
  size_t content_end = l.ellipsis ? l.visible_end : l.end;
  while (content_end > l.first && is_line_break(chars_[content_end - 1].cp)) --content_end;
  // With nothing to hit, the answer is the line's first character, such as its break, or the text
  // length on an empty last line.
  if (content_end == l.first) {
    hit.position = l.first < chars_.size() ? chars_[l.first].pos : text_length();
    return hit;
  }
  float x = l.x;
  if (p.x < x) {
    hit.position = chars_[l.first].pos;
    return hit;
  }
  for (size_t k = l.first; k < content_end; ++k) {
    float a = advance(chars_[k]);
    if (p.x < x + a) {
      hit.position = chars_[k].pos;
      hit.trailing = p.x >= x + a / 2;
      hit.inside = in_y;
      return hit;
    }
    x += a;
  }
  hit.position = chars_[content_end - 1].pos;
  hit.trailing = true;
  return hit;
}

// A position equal to the text length matches no character and falls through to the end of the
// last line, hanging spaces included. Beyond that there is no caret.
std::optional<RectF> FixedTextLayout::caret_rect(uint32_t position, bool trailing) const {
  layout();
  if (position > text_length()) return std::nullopt;
  for (const Line& l : lines_) {
    float x = l.x;
    for (size_t k = l.first; k < l.end; ++k) {
      const Char& c = chars_[k];
      float a = advance(c);
      if (position >= c.pos && position < c.pos + c.units) {
        if (l.ellipsis && k >= l.visible_end) x = l.x + l.width;
        return RectF{trailing ? x + a : x, l.y, 0, l.height};
      }
      x += a;
    }
  }
  const Line& last = lines_.back();
  return RectF{last.x + last.width_trailing, last.y, 0, last.height};
}

void FixedTextLayout::set_max_width(float w) {
  width_ = w >= 1 ? w : 1;
  dirty_ = true;
}

// Refuses 0, negative values and NaN; a line_spacing_ of 0 stands for natural line heights.
bool FixedTextLayout::set_uniform_line_spacing(float spacing, float baseline) {
  if (!(spacing > 0)) return false;
  line_spacing_ = spacing;
  line_baseline_ = baseline;
  dirty_ = true;
  return true;
}

void FixedTextLayout::set_max_height(float h) {
  height_ = h >= 1 ? h : 1;
  dirty_ = true;
}

// Visits the overlapping characters in text order, which set_blank() relies on. Setters that
// change no advance skip this and so avoid a new layout.
void FixedTextLayout::apply(TextRange range, auto&& fn) {
  const uint64_t hi = uint64_t{range.start} + range.length;
  for (Char& c : chars_)
    if (c.pos < hi && c.pos + c.units > range.start) fn(c);
  dirty_ = true;
}

bool FixedTextLayout::set_colour(TextRange range, const Rgba& colour) {
  TextRangeProperty p{TextRangeProperty::Kind::Colour, range, colour};
  props_.push_back(p);
  return true;
}

bool FixedTextLayout::set_weight(TextRange range, int weight) {
  props_.push_back({TextRangeProperty::Kind::Weight, range, {}, static_cast<float>(weight)});
  return true;
}

bool FixedTextLayout::set_italic(TextRange range, bool italic) {
  props_.push_back({TextRangeProperty::Kind::Italic, range, {}, italic ? 1.0f : 0.0f});
  return true;
}

bool FixedTextLayout::set_family(TextRange range, FontFamily family) {
  props_.push_back({TextRangeProperty::Kind::Family, range, {}, static_cast<float>(family)});
  return true;
}

bool FixedTextLayout::set_size(TextRange range, float size) {
  if (!(size > 0)) return false;
  props_.push_back({TextRangeProperty::Kind::Size, range, {}, size});
  apply(range, [&](Char& c) { c.size = size; });
  return true;
}

bool FixedTextLayout::set_underline(TextRange range, bool on) {
  props_.push_back({TextRangeProperty::Kind::Underline, range, {}, on ? 1.0f : 0.0f});
  return true;
}

bool FixedTextLayout::set_strikethrough(TextRange range, bool on) {
  props_.push_back({TextRangeProperty::Kind::Strikethrough, range, {}, on ? 1.0f : 0.0f});
  return true;
}

bool FixedTextLayout::set_character_spacing(TextRange range, float leading, float trailing, float minimum_advance) {
  if (minimum_advance < 0) return false;
  props_.push_back({TextRangeProperty::Kind::Spacing, range, {}, leading, trailing, minimum_advance});
  apply(range, [&](Char& c) {
    c.leading = leading;
    c.trailing = trailing;
    c.min_advance = minimum_advance;
  });
  return true;
}

// Turns the range into one gap: a width of 12 over three characters gives advances of 12, 0 and 0.
// The characters stay in the text, so offsets do not shift.
bool FixedTextLayout::set_blank(TextRange range, float width) {
  if (!range.length || !(width >= 0)) return false;
  TextRangeProperty p{TextRangeProperty::Kind::Blank, range, {}};
  p.width = width;
  props_.push_back(p);
  bool first = true;
  apply(range, [&](Char& c) {
    c.blank = first ? width : 0;
    first = false;
  });
  return true;
}

std::vector<std::string> FixedTextLayout::line_texts() const {
  layout();
  std::vector<std::string> out;
  for (const Line& l : lines_) {
    std::string s;
    for (size_t k = l.first; k < l.visible_end; ++k) append_utf8(s, chars_[k].cp);
    if (l.ellipsis) s += "\u2026";
    out.push_back(std::move(s));
  }
  return out;
}

std::string FixedTextLayout::shown_text() const {
  std::string s;
  auto lines = line_texts();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) s += '\n';
    s += lines[i];
  }
  return s;
}

bool FixedTextLayout::trimmed() const {
  layout();
  return std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.ellipsis; });
}

// Never returns the error. The layout copies the text, so the caller's view need not outlive the
// call.
Checked<TextLayoutPtr, TextError> FixedTypesetter::make_text_layout(std::string_view text, TextStyle style,
                                                                          TextAlign align, float width, float height,
                                                                          bool wrap) {
  return std::make_unique<FixedTextLayout>(text, style, align, width, height, wrap);
}

}  // namespace velka
