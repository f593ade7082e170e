/*
 * Supplies the drawing, measuring and text-shortening steps that card painters share, keeping no
 * state between calls. Text is walked by code point through next_code_point, so cuts fall between
 * characters and not inside their UTF-8 bytes, and the shortening functions build on that count.
 * Random-looking marks come from card_hash_mix with a seed and a running index, so the same seed
 * repeats the same picture. Loops that advance by a float can take their limit from
 * card_step_bound. Layers are pushed and popped in pairs, with CardClip tying the pair to a scope.
 */
#include "cards/card_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/utf.h"
#include "gfx/fills.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Byte offset after the first n characters.
size_t offset_after_chars(std::string_view text, size_t n) {
  // A text with fewer than n characters gives its full size, so callers can pass the result to
  // substr unchecked.
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
  return pos;
}

// Byte offset of the UTF-16 position `units` (a layout's positions).
size_t offset_of_utf16(std::string_view text, uint32_t units) {
  size_t pos = 0;
  uint32_t seen = 0;
  while (pos < text.size() && seen < units) {
    char32_t cp = next_code_point(text, pos);
    // Characters above 0xFFFF take two UTF-16 units. For a letter followed by a four-byte
    // character, position 3 gives byte 5. A position inside such a pair moves on to the end of the
    // character.
    seen += cp > 0xFFFF ? 2 : 1;
  }
  return pos;
}

bool is_line_break(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// The text without the white space at its end.
std::string_view trim_end(std::string_view text) {
  std::string_view trimmed = ucd::trim_white_space(text);
  if (trimmed.empty()) return {};
  // trimmed is a view into text, so the pointer difference is the length of the leading white
  // space, which is kept: two spaces, "ab" and a space become two spaces and "ab".
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

std::array<Rgba, 3> card_palette(std::span<const Rgba> palette) {
  if (palette.empty()) return {kDefaultPaletteColour, kDefaultPaletteColour, kDefaultPaletteColour};
  return {palette[0], palette.size() >= 2 ? palette[1] : palette[0], palette.size() >= 3 ? palette[2] : palette[0]};
}

std::string card_upper(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) ucd::append_upper(out, next_code_point(text, pos));
  return out;
}

CivilTime card_local_time(const CardTime& made_at, int64_t later_seconds) {
  // About 34,800 years either side of 1970; each part is held to it before
  // the sum, so the sum cannot overflow.
  static constexpr int64_t kLimit = int64_t{1} << 40;
  auto held = [](int64_t v) { return std::clamp(v, -kLimit, kLimit); };
  // Adding the offset before the conversion makes the UTC calendar read as local time: second 0
  // with an offset of 3600 becomes 01:00 on the same day.
  CivilTime t = utc_time(held(held(made_at.unix_seconds) + held(later_seconds) + made_at.utc_offset_seconds));
  // The time was converted as if it were UTC, so the real offset is written back afterwards.
  t.utc_offset_seconds = made_at.utc_offset_seconds;
  return t;
}

void round_line(Canvas& canvas, Point from, Point to, const Rgba& colour, float width) {
  canvas.draw_line(from, to, colour, width, &round_stroke());
}

// The points are taken in pairs, each pair a separate line, and drawn as one geometry. An odd
// point at the end is ignored, so five points make two lines.
void round_lines(Canvas& canvas, std::span<const Point> ends, const Rgba& colour, float width) {
  if (ends.size() < 2) return;
  Path path;
  for (size_t i = 0; i + 1 < ends.size(); i += 2) path.begin(ends[i], false).line_to(ends[i + 1]).end(false);
  canvas.draw_geometry(Geometry::from_path(std::move(path)), colour, width, &round_stroke());
}

// Joins the points in order and leaves the path open. Fewer than two points draw nothing.
void stroke_polyline(Canvas& canvas, std::span<const Point> points, const Rgba& colour, float width,
                     const StrokeStyle* style) {
  if (points.size() < 2) return;
  Path path;
  path.begin(points[0], false);
  for (size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
  path.end(false);
  canvas.draw_geometry(Geometry::from_path(std::move(path)), colour, width, style);
}

void fill_gradient(Canvas& canvas, const RectF& rect, Point from, Point to, std::initializer_list<GradientStop> stops) {
  fill_rect_gradient(canvas, rect, from, to, std::span<const GradientStop>(stops.begin(), stops.size()));
}

void fill_rounded_rect_gradient(Canvas& canvas, const RectF& rect, float radius, Point from, Point to,
                                std::span<const GradientStop> stops) {
  // The gradient fill is rectangular, so the rounded corners come from this layer's mask. The
  // layer must be popped again before returning.
  canvas.push_layer({rect, Geometry::rounded_rect(rect, radius, radius), 1});
  fill_rect_gradient(canvas, rect, from, to, stops);
  canvas.pop_layer();
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) next_code_point(text, pos);
  return n;
}

std::string_view first_chars(std::string_view text, size_t n) { return text.substr(0, offset_after_chars(text, n)); }

// n includes the ellipsis: "holiday" at 4 becomes "hol…", while a text of n characters or fewer
// comes back whole. At n = 0 there is no room even for the ellipsis, so the result is empty.
std::string truncate_with_ellipsis(std::string_view text, size_t n) {
  if (char_count(text) <= n) return std::string(text);
  if (n == 0) return {};
  std::string out(first_chars(text, n - 1));
  out += "…";
  return out;
}

// Finds the longest cut that fits, moves it back to a word boundary, and strips loose punctuation
// before adding the ellipsis. It is meant for text that doesn't fit whole, as the full length is
// never tried, and fits must not turn true again for longer cuts.
std::string shorten_at_word_boundary(std::string_view text, const std::function<bool(std::string_view)>& fits,
                                     bool boundary_in_second_half) {
  const size_t chars = char_count(text);
  size_t lo = 1, hi = chars;
  // lo is taken to fit and hi not to; neither starting value is tested. With 20 characters where
  // 12 fit and 13 don't, it tries 10, 15, 12 and 13 and stops at lo = 12.
  while (hi > lo + 1) {
    size_t mid = (lo + hi) / 2;
    if (fits(truncate_with_ellipsis(text, mid)))
      lo = mid;
    else
      hi = mid;
  }
  // The ellipsis takes one of the lo places, so 12 leaves 11 characters of text.
  const size_t kept = lo - 1;
  std::string_view part = first_chars(text, kept);
  size_t after = part.size();
  // If white space comes right after the cut, the kept part already ends on a whole word and needs
  // no moving back.
  const bool break_follows = after < text.size() && ucd::is_white_space(next_code_point(text, after));
  if (!break_follows) {
    // The last white space among the kept characters, by character index.
    size_t pos = 0, index = 0, cut_index = 0, cut_offset = 0;
    bool found = false;
    while (pos < part.size()) {
      size_t start = pos;
      if (ucd::is_white_space(next_code_point(part, pos))) {
        found = true;
        cut_index = index;
        cut_offset = start;
      }
      ++index;
    }
    // A boundary at index 0 would leave nothing, so it is refused. With boundary_in_second_half,
    // 11 kept characters accept a space at index 6 but not at 5, where the cut stays inside the
    // word.
    if (found && cut_index > 0 && (!boundary_in_second_half || 2 * cut_index >= kept))
      part = part.substr(0, cut_offset);
  }
  static constexpr std::string_view kDropped[] = {",", ".", ";", ":", "-", "·"};
  // Removing a mark can expose white space and the reverse, so the passes repeat until one changes
  // nothing: "Blue - " loses its space, then the dash, then the next space. The marks are strings
  // because "·" is two bytes in UTF-8.
  for (bool changed = true; changed;) {
    changed = false;
    std::string_view trimmed = trim_end(part);
    if (trimmed.size() != part.size()) changed = true;
    part = trimmed;
    for (std::string_view d : kDropped)
      if (part.ends_with(d)) {
        part.remove_suffix(d.size());
        changed = true;
      }
  }
  std::string out(part);
  out += "…";
  return out;
}

uint32_t specks_for_area(float w, float h, float area_per_speck) {
  const double n = static_cast<double>(w * h / area_per_speck);
  // Written this way round, the test also turns away NaN. The upper cap comes before the cast
  // because converting a value out of range to an integer is undefined. An area of 276 by 132 at
  // 260 a speck gives 140.
  if (!(n > 0)) return 0;
  if (n >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(n);
}

uint32_t paper_grain_count(float w, float h) { return specks_for_area(w, h, 260); }

void draw_paper_grain(Canvas& canvas, const RectF& rect, float radius, const Rgba& paper, uint32_t seed) {
  canvas.fill_rounded_rect(rect, radius, radius, paper);
  // A speck starts inside the rect but is 2 to 8 units long, so without this layer some would
  // stick out over the edge.
  canvas.push_layer({rect, Geometry::rounded_rect(rect, radius, radius), 1});
  const uint32_t n = paper_grain_count(rect.w, rect.h);
  const Rgba speck{0, 0, 0, 0.05f};
  for (uint32_t i = 0; i < n; ++i) {
    // The seed is mixed with a different constant for x, y, length and angle, so the four vary
    // independently for the same index.
    const Point start{rect.x + card_hash_mix(seed ^ 0x51u, i) * rect.w, rect.y + card_hash_mix(seed ^ 0x15u, i) * rect.h};
    const float length = 2 + 6 * card_hash_mix(seed ^ 0x77u, i);
    const float angle = kTau * card_hash_mix(seed ^ 0x33u, i);
    canvas.draw_line(start, {start.x + std::cos(angle) * length, start.y + std::sin(angle) * length}, speck, 0.5f,
                     &round_stroke());
  }
  canvas.pop_layer();
}

// An upper limit on the passes of a loop that walks from one float to another. Such a loop could
// otherwise run on when the step is too small to change a large coordinate. Unusable input gives
// 0, so the loop doesn't start.
uint32_t card_step_bound(float from, float to, float step) {
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || !(step > 0) || to < from) return 0;
  const double steps = (static_cast<double>(to) - from) / step;
  // One extra pass covers the starting position and one allows for rounding: 0 to 10 by 2.5 visits
  // five positions and gets a limit of 6. The cap also keeps the cast in range.
  return static_cast<uint32_t>(std::min(steps, 1e6)) + 2;
}

void draw_dashed_line(Canvas& canvas, Point from, Point to, float dash, float gap, const Rgba& colour, float width) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float length_sq = dx * dx + dy * dy;
  // Stops before dividing by a zero length, and catches NaN too.
  if (!(length_sq > 0)) return;
  const float length = std::sqrt(length_sq);
  const float ux = dx / length, uy = dy / length;
  // A step that never advances would never end.
  if (!(dash + gap > 0)) return;
  float t = 0;
  do {
    // The last dash is cut at the end point: over a length of 9, dash 2 and gap 2 give 0 to 2, 4
    // to 6 and 8 to 9.
    const float e = std::min(t + dash, length);
    canvas.draw_line({from.x + ux * t, from.y + uy * t}, {from.x + ux * e, from.y + uy * e}, colour, width,
                     &round_stroke());
    t += dash + gap;
  } while (t < length);
}

// Draws one unwrapped line with its layout box starting half the font size above y, so y isn't the
// baseline: size 12 at y = 100 starts at 94. Returns the drawn width for placing what follows, or
// 0 if the layout or its metrics fail.
float draw_spaced_text(Canvas& canvas, std::string_view text, float x, float y, TextStyle style, const Rgba& colour,
                       float spacing) {
  const float size = style.size();
  auto layout = canvas.make_text_layout(text, style, TextAlign::Leading, 10000, 2 * size, false);
  if (!layout) return 0;
  (*layout)->set_character_spacing({0, (*layout)->text_length()}, 0, spacing, 0);
  // Read after the spacing is set, so the returned width includes it.
  auto metrics = (*layout)->metrics();
  canvas.draw_text_layout({x, y - size / 2}, **layout, colour);
  return metrics ? metrics->width_including_trailing_whitespace : 0;
}

void draw_barcode(Canvas& canvas, const RectF& rect, uint32_t seed, const Rgba& colour) {
  const float end = rect.x + rect.w;
  float p = rect.x;
  // 1.6 is the thinnest bar plus the thinnest gap, 0.8 each, so the limit is never reached before
  // the right edge.
  const uint32_t most = card_step_bound(p, end, 1.6f);
  for (uint32_t i = 0; i < most && p < end; ++i) {
    // Bars are 0.8, 1.6 or 2.4 wide and gaps 0.8 or 1.7. A mix value of 0.5 gives a 1.6 bar and a
    // 1.7 gap. The last bar is cut at the edge.
    const float bar = std::min(0.8f + 0.8f * std::floor(3 * card_hash_mix(seed, i)), end - p);
    canvas.fill_rect({p, rect.y, bar, rect.h}, colour);
    const float gap = 0.8f + 0.9f * std::floor(2 * card_hash_mix(seed ^ 0x9E37u, i));
    p += bar + gap;
  }
}

// Takes the first letter or digit of each word in upper case, up to four characters. Words without
// one add nothing, so "blue - sky 24" gives "BS2", and a text with none at all gives "MX".
std::string name_initials(std::string_view text) {
  std::string out;
  size_t out_chars = 0;
  size_t pos = 0;
  while (pos < text.size() && out_chars < 4) {
    // Skip the white space before the word, then look for its first letter
    // or digit.
    size_t at = pos;
    char32_t c = next_code_point(text, at);
    if (ucd::is_white_space(c)) {
      pos = at;
      continue;
    }
    bool taken = false;
    while (true) {
      if (!taken && (ucd::is_alphabetic(c) || ucd::is_numeric(c))) {
        std::string upper;
        ucd::append_upper(upper, c);
        // One character can become several in upper case, so they are copied one at a time and the
        // limit of four is checked for each.
        for (size_t u = 0; u < upper.size() && out_chars < 4;) {
          size_t from = u;
          next_code_point(upper, u);
          out.append(upper, from, u - from);
          ++out_chars;
        }
        taken = true;
      }
      // pos moves only past characters that have been dealt with. When c turns out to be white
      // space, pos still points at it and the outer loop skips it.
      pos = at;
      if (pos >= text.size()) break;
      c = next_code_point(text, at);
      if (ucd::is_white_space(c)) break;
    }
  }
  return out.empty() ? std::string("MX") : out;
}

// An index past the end gives an empty name. Both branches are views, so no temporary string is
// made that the result could point into; the view lasts as long as the song in d.
std::string_view card_song_name(const CardData& d, size_t i) {
  return i < d.songs.size() ? std::string_view(d.songs[i].name) : std::string_view();
}

std::string_view card_song_singer(const CardData& d, size_t i) {
  return i < d.songs.size() ? std::string_view(d.songs[i].singer) : std::string_view();
}

// Keeps the order of first appearance and compares bytes exactly, so a different spelling counts
// as another artist. The views point into songs, which must outlive them.
std::vector<std::string_view> distinct_artists(std::span<const CardSong> songs) {
  std::vector<std::string_view> out;
  for (const CardSong& s : songs)
    if (std::find(out.begin(), out.end(), std::string_view(s.singer)) == out.end()) out.push_back(s.singer);
  return out;
}

// Returns -1 when the text can't be laid out, so that a failure can be told from a real count.
int64_t text_line_count(Typesetter& typesetter, float width, std::string_view text, TextStyle style) {
  auto layout = typesetter.make_text_layout(text, style, TextAlign::Leading, width, 1000, true);
  if (!layout) return -1;
  auto metrics = (*layout)->metrics();
  return metrics ? static_cast<int64_t>(metrics->line_count) : -1;
}

// Gives one width per code point, in text order. The characters are measured alone, so the sum can
// differ from the width of the whole text.
std::vector<float> measure_card_chars(Typesetter& typesetter, std::string_view text, TextStyle style) {
  std::vector<float> widths;
  for (size_t pos = 0; pos < text.size();) {
    size_t start = pos;
    next_code_point(text, pos);
    widths.push_back(typesetter.measure_text(text.substr(start, pos - start), style));
  }
  return widths;
}

bool is_card_stop_word(std::string_view word) {
  static constexpr std::string_view kStop[] = {"a", "an", "the", "of", "on", "at", "in", "to"};
  for (std::string_view s : kStop) {
    if (s.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < s.size() && same; ++i) {
      char c = word[i];
      // Only the word is lowered, and only in ASCII, so new entries in the list must be in lower
      // case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == s[i];
    }
    if (same) return true;
  }
  return false;
}

std::string consonants_after_first(std::string_view word) {
  std::string out;
  size_t pos = 0;
  if (pos < word.size()) next_code_point(word, pos);
  // Going byte by byte works here because the bytes of a multi-byte UTF-8 character are never
  // ASCII letters. The first character is skipped whatever it is, and y counts as a consonant:
  // "Vinyl" gives "nyl".
  for (; pos < word.size(); ++pos) {
    const char c = word[pos];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter && std::string_view("aeiouAEIOU").find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

void draw_polyline(Canvas& canvas, std::span<const Point> points, size_t per_figure, bool closed, const Rgba& colour,
                   bool stroked, float width) {
  // Zero would leave the loop below standing still, so it is raised to 1, at which no figure has
  // enough points to draw.
  per_figure = std::max<size_t>(per_figure, 1);
  Path path;
  for (size_t first = 0; first < points.size(); first += per_figure) {
    const size_t end = std::min(first + per_figure, points.size());
    // A leftover single point makes no line: seven points in threes give two figures, and the last
    // point is dropped.
    if (end - first < 2) continue;
    path.begin(points[first], !stroked);
    for (size_t i = first + 1; i < end; ++i) path.line_to(points[i]);
    path.end(closed);
  }
  if (path.figures.empty()) return;
  Geometry g = Geometry::from_path(std::move(path));
  if (stroked)
    canvas.draw_geometry(g, colour, width);
  else
    canvas.fill_geometry(g, colour);
}

// Draws text on one or two lines, where baseline_y is the baseline of the last one; with two lines
// the first sits line_height above it. A wrapped layout is used just to find the break, and the
// lines are then laid out and drawn separately.
void draw_tight_text(Canvas& canvas, std::string_view text, float x, float width, float baseline_y, TextStyle style,
                     float line_height, const Rgba& colour, bool shadow) {
  auto wrapped = canvas.make_text_layout(text, style, TextAlign::Leading, width, 2 * line_height, true);
  if (!wrapped) return;
  // Each of the (at most) two lines is set on a line of its own, so the
  // second can be cut with the one-line ellipsis and the pitch is exact.
  std::string_view first = text, rest;
  const auto lines = (*wrapped)->line_metrics();
  if (lines.size() >= 2) {
    // The layout counts in UTF-16 units while the text is UTF-8, so the line's length is converted
    // before cutting.
    const size_t cut = offset_of_utf16(text, lines[0].length);
    first = text.substr(0, cut);
    rest = text.substr(cut);
  }
  while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.remove_suffix(1);
  std::string second;
  if (!rest.empty()) {
    size_t pos = 0, line_end = rest.size();
    while (pos < rest.size()) {
      size_t start = pos;
      if (is_line_break(next_code_point(rest, pos))) {
        line_end = start;
        break;
      }
    }
    second.assign(rest.substr(0, line_end));
    // The second line stops at its first hard break. If more than white space follows, an ellipsis
    // shows that something was left out.
    if (!ucd::trim_white_space(rest.substr(line_end)).empty()) second = std::string(trim_end(second)) + "…";
  }
  struct Piece {
    std::string_view text;
    float baseline;
  };
  const bool two = !rest.empty();
  const Piece pieces[] = {{first, two ? baseline_y - line_height : baseline_y}, {second, baseline_y}};
  auto draw = [&](float dx, float dy, const Rgba& ink) {
    for (const Piece& p : pieces) {
      if (p.text.empty()) continue;
      auto layout = canvas.make_text_layout(p.text, style, TextAlign::Leading, width, line_height, false);
      if (!layout) continue;
      const auto m = (*layout)->metrics();
      const auto lm = (*layout)->line_metrics();
      const float top = (m ? m->top : 0) + (lm.empty() ? 0.82f * style.size() : lm.front().baseline);
      canvas.draw_text_layout({x + dx, p.baseline - top + dy}, **layout, ink);
    }
  };
  // The shadow goes first, one unit right and down, so the text covers it.
  if (shadow) draw(1, 1, {0, 0, 0, 0.45f});
  draw(0, 0, colour);
}

// Holds a clip for as long as the object lives. The canvas is kept by reference and must outlive
// it, and layers pushed after it must be popped before it ends, as the last one pushed is the
// first to go.
CardClip::CardClip(Canvas& canvas, const RectF& rect, float radius) : canvas_(canvas) {
  canvas_.push_layer({rect, Geometry::rounded_rect(rect, radius, radius), 1});
}

CardClip::~CardClip() { canvas_.pop_layer(); }

// Splits a status into two lines: at the first " · " if there is one, else at the space nearest
// the middle, else at the middle character. The separator or space itself is dropped.
std::pair<std::string, std::string> split_status(std::string_view text) {
  if (const size_t dot = text.find(" · "); dot != std::string_view::npos)
    return {std::string(ucd::trim_white_space(text.substr(0, dot))),
            std::string(ucd::trim_white_space(text.substr(dot + std::string_view(" · ").size())))};
  std::vector<size_t> starts;  // byte offset of each character
  for (size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    next_code_point(text, pos);
  }
  // Distances are counted in characters. "Now playing softly" has 18, so the middle is 9; the
  // space at 11 beats the one at 3 and gives "Now playing" and "softly".
  const size_t middle = starts.size() / 2;
  std::optional<size_t> best;
  for (size_t i = 0; i < starts.size(); ++i)
    if (text[starts[i]] == ' ') {
      const size_t dist = i > middle ? i - middle : middle - i;
      const size_t best_dist = best ? (*best > middle ? *best - middle : middle - *best) : SIZE_MAX;
      // The strict comparison keeps the earlier of two spaces equally far from the middle.
      if (dist < best_dist) best = i;
    }
  if (best) {
    const size_t at = starts[*best];
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
  }
  const size_t at = middle < starts.size() ? starts[middle] : text.size();
  return {std::string(text.substr(0, at)), std::string(text.substr(at))};
}

// Tries the whole text on one line from the style's size down to the floor, and only then splits
// it in two and starts again from the full size. One small line is therefore preferred to two
// large ones. The last field of the result tells whether the text fits in room.
SpacedSentence fit_spaced_sentence(Typesetter& ts, std::string_view text, TextStyle style, float spacing, float room,
                                   float floor) {
  auto width = [&](std::string_view t, TextStyle at) {
    return ts.measure_text(t, at) + static_cast<float>(char_count(t)) * spacing;
  };
  // A floor above the style's own size must not enlarge the text, so the smaller of the two is
  // used.
  const float least = std::min(floor, style.size());
  const int steps = sentence_steps(style.size(), least);
  // Sizes fall by 0.5 a step, and the last step lands exactly on the floor even when the
  // difference isn't a multiple of 0.5.
  auto size_at = [&](int i) { return style.with_size(i < steps ? style.size() - 0.5f * static_cast<float>(i) : least); };
  for (int i = 0; i <= steps; ++i)
    if (const float w = width(text, size_at(i)); w <= room) return {{std::string(text)}, size_at(i), w, true};
  auto [first, second] = split_status(text);
  for (int i = 0;; ++i) {
    const float w = std::max(width(first, size_at(i)), width(second, size_at(i)));
    // At the smallest size the two lines are returned even if they are too wide, with the flag
    // false, so the loop always ends.
    if (w <= room || i >= steps) return {{std::move(first), std::move(second)}, size_at(i), w, w <= room};
  }
}

}  // namespace velka
