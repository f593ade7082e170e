// The instant-photo card's layout, play state, status label lines and the
// text and line helpers the scene uses.
#include "cards/instant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

// Works out where everything on the card goes and how its text fits, without painting. The
// rectangle and seed give a layout whose photos, note and window depend on one another's
// positions, and InstantPhoto::at rotates local points about a photo's centre to place them on the
// card. The text helpers measure through the Typesetter and shrink, split or shorten until the
// result fits. The label lines come last, since their room ends at the film pack's turned edge, so
// the layout must exist before the status is fitted.
Point InstantPhoto::at(Point local) const {
  const float a = turns * 2 * std::numbers::pi_v<float>;
  const float c = std::cos(a), s = std::sin(a);
  return {centre.x + local.x * c - local.y * s, centre.y + local.x * s + local.y * c};
}

InstantLayout instant_layout(const RectF& r, uint32_t seed) {
  InstantLayout l;
  const float k = r.h / 184;
  l.k = k;
  // ex is the width beyond 408 scaled units and goes negative on a narrow card; the terms below
  // bound it for that case.
  const float R = r.x + r.w, B = r.y + r.h, ex = r.w - 408 * k;
  const float u1 = card_hash_mix(seed, 1), u2 = card_hash_mix(seed, 2), u3 = card_hash_mix(seed, 3);
  const float cy = r.y + r.h / 2 + 2 * k;
  l.front = {{R - 90 * k, cy}, 132 * k, 164 * k, 0.012f + 0.008f * u1};
  // Spare width pushes the pack left of the front photo. With k = 1 and ex = 100 its centre is 263
  // from the right edge; with ex = -100 the bound of -40 stops it at 178.
  l.pack = {{R - 218 * k - std::max(-40 * k, 0.45f * ex), cy}, 132 * k, 164 * k, -0.03f - 0.004f * u2};
  l.loose = {{l.front.centre.x + 24 * k, l.front.centre.y + 18 * k}, 132 * k, 164 * k, l.front.turns + 0.024f};
  const float note_x = r.x + 14 * k;
  // The note reaches 8k past the pack's turned top left corner, within limits. Taking ex as at
  // least 0 keeps the upper limit above the lower one, which std::clamp requires.
  const float note_w = std::clamp(l.pack.at({-66 * k, -82 * k}).x + 8 * k - note_x, 80 * k,
                                  108 * k + 0.3f * std::max(ex, 0.0f));
  l.note = {note_x, r.y + 11 * k, note_w, 95 * k};
  l.note_turns = -0.01f - 0.01f * u3;
  l.coffee_ring = l.pack.at({2.64f * k, -85 * k});
  l.ink_blot = {l.front.at({-66 * k, 82 * k}).x + 34 * k, B - 5 * k};
  // The window leaves 6.6k at the top, left and right of the 132k by 164k photo, and 38.6k below
  // for the title.
  l.window_local = {-59.4f * k, -75.4f * k, 118.8f * k, 118.8f * k};
  const RectF& w = l.window_local;
  // The corners go round in order, so the polygon cut from the card does not cross itself.
  l.window = {l.front.at({w.x, w.y}), l.front.at({w.right(), w.y}), l.front.at({w.right(), w.bottom()}),
              l.front.at({w.x, w.bottom()})};
  return l;
}

InstantState instant_state(const CardData& d) {
  // Failure is tested first, so it wins even when no song is chosen.
  if (d.failed) return InstantState::Failed;
  if (!d.playing_index) return InstantState::NoSong;
  return d.is_playing ? InstantState::Playing : InstantState::Paused;
}

SpacedText layout_spaced_text(Typesetter& ts, std::string_view text, TextStyle style, float spacing) {
  SpacedText out;
  auto layout = ts.make_text_layout(text, style, TextAlign::Leading, 10000, 2 * style.size(), false);
  if (!layout) {
    // The largest width makes the fit tests fail, so a missing layout is treated as text that is
    // too wide.
    out.width = std::numeric_limits<float>::max();
    return out;
  }
  (*layout)->set_character_spacing({0, (*layout)->text_length()}, 0, spacing, 0);
  const auto m = (*layout)->metrics();
  const auto lines = (*layout)->line_metrics();
  // Spacing also follows the last character, so one is taken off: five characters at 0.8 keep four
  // gaps, 3.2. The bound keeps empty text from getting a negative width.
  out.width = m ? std::max(m->width_including_trailing_whitespace - spacing, 0.0f) : 0;
  out.baseline = (m ? m->top : 0) + (lines.empty() ? style.size() : lines[0].baseline);
  out.layout = std::move(*layout);
  return out;
}

std::string fit_spaced_text_to_width(Typesetter& ts, float reserve, TextStyle style, float spacing,
                                     std::string_view text, float width) {
  auto fits = [&](std::string_view t) { return layout_spaced_text(ts, t, style, spacing).width + reserve <= width; };
  if (fits(text)) return std::string(text);
  size_t lo = 0, hi = char_count(text);
  // The largest n whose "…" form fits; n = 0 keeps nothing.
  while (lo < hi) {
    // Rounding up guarantees progress. With lo = 4 and hi = 5, mid must be 5; rounding down would
    // give 4 again and loop forever when it fits.
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(truncate_with_ellipsis(text, mid)))
      lo = mid;
    else
      hi = mid - 1;
  }
  return truncate_with_ellipsis(text, lo);
}

TextLayoutPtr fit_handwriting(Typesetter& ts, std::string_view text, std::span<const float> sizes, float width,
                              float height, uint32_t max_lines, TextAlign align) {
  // An empty list has no last element for sizes.back() to read below.
  if (sizes.empty()) return nullptr;
  auto attempt = [&](std::string_view t, float size) -> TextLayoutPtr {
    auto layout = ts.make_text_layout(t, text_style(std::max(size, 9.0f), FontFamily::InkFree), align, width,
                                      4 * height, true);
    if (!layout) return nullptr;
    const auto m = (*layout)->metrics();
    // The layout box is four times the allowed height; the real limits on height and lines are
    // applied here, to the measured result.
    if (!m || m->height > height || m->line_count > max_lines) return nullptr;
    return std::move(*layout);
  };
  for (float size : sizes)
    if (auto l = attempt(text, size)) return l;
  // The last size is taken as the smallest, so callers must list sizes in descending order.
  const float smallest = sizes.back();
  TextLayoutPtr best;
  size_t lo = 1, hi = char_count(text);
  // Searches for the longest shortened text that fits, with best holding the last success. For 8
  // characters of which 5 fit, it tries 4, 6, then 5. Empty or one-character text skips the loop
  // and returns null.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (auto l = attempt(truncate_with_ellipsis(text, mid), smallest)) {
      best = std::move(l);
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return best;
}

std::vector<Point> draw_instant_film_grain(const GrainLine& g) {
  std::vector<Point> pts;
  pts.reserve(21);
  for (int i = 0; i <= 20; ++i) {
    const float x = g.left + static_cast<float>(i) * g.width / 20;
    const float q = (x - g.knot_x) / g.knot_w;
    // A bell curve bends the line near the knot: the full amplitude at knot_x, about 0.37 of it
    // one knot_w away. The sine adds a small ripple.
    pts.push_back({x, g.sign * g.amplitude * std::exp(-q * q) + g.base_y + g.offset +
                          std::sin(g.frequency * x + g.phase) * 0.7f * g.k});
  }
  return pts;
}

std::optional<std::string> polaroid_joined_line(Typesetter& ts, const std::vector<std::string_view>& names, size_t n,
                                                TextStyle style, float width) {
  const size_t take = std::min(n, names.size());
  if (take == 0) return std::nullopt;
  std::string line;
  for (size_t i = 0; i < take; ++i) {
    if (i) line += ", ";
    line += names[i];
  }
  // The suffix counts the names left out: five names with n = 3 end in "& 2 more". When all are
  // taken there is no suffix.
  if (take < names.size()) line += " & " + std::to_string(names.size() - take) + " more";
  if (ts.measure_text(line, style) > width) return std::nullopt;
  return line;
}

namespace {

// Where the film pack's turned left edge crosses the row, less the margins.
float room_at(const InstantLayout& l, const RectF& r, float row) {
  const Point top = l.pack.at({-66 * l.k, -82 * l.k}), bottom = l.pack.at({-66 * l.k, 82 * l.k});
  // Rows above or below the pack use its nearest corner, and the test avoids dividing by zero.
  const float t = bottom.y != top.y ? std::clamp((row - top.y) / (bottom.y - top.y), 0.0f, 1.0f) : 0.0f;
  const float edge = top.x + t * (bottom.x - top.x);
  return edge - 6 * l.k - (r.x + 16 * l.k);
}

// The text in three: at its " · " and then the longer side in two, else at
// the spaces nearest a third and two thirds of its characters; fewer pieces
// when it has fewer spaces.
std::vector<std::string> split_in_three(std::string_view text) {
  if (const size_t dot = text.find(" \u00b7 "); dot != std::string_view::npos) {
    const std::string before(ucd::trim_white_space(text.substr(0, dot)));
    const std::string after(ucd::trim_white_space(text.substr(dot + std::string_view(" \u00b7 ").size())));
    if (char_count(before) >= char_count(after)) {
      auto [a, b] = split_status(before);
      return {a, b, after};
    }
    auto [a, b] = split_status(after);
    return {before, a, b};
  }
  std::vector<size_t> starts;  // byte offset of each character
  for (size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    next_code_point(text, pos);
  }
  std::vector<size_t> spaces;  // character indices
  for (size_t i = 0; i < starts.size(); ++i)
    if (text[starts[i]] == ' ') spaces.push_back(i);
  // With fewer than two spaces the text comes back whole, and the caller rejects a result that is
  // not three pieces.
  if (spaces.size() < 2) return {std::string(text)};
  auto nearest = [&](size_t target, size_t from, size_t to) {
    size_t best = from;
    for (size_t j = from; j < to; ++j) {
      const size_t d = spaces[j] > target ? spaces[j] - target : target - spaces[j];
      const size_t bd = spaces[best] > target ? spaces[best] - target : target - spaces[best];
      if (d < bd) best = j;
    }
    return best;
  };
  const size_t n = starts.size();
  // The first cut may not take the last space, which leaves one for the second. "aa bb cc dd" has
  // targets 3 and 7 and becomes "aa", "bb cc", "dd".
  const size_t a = nearest(n / 3, 0, spaces.size() - 1);
  const size_t b = nearest(2 * n / 3, a + 1, spaces.size());
  const size_t pa = starts[spaces[a]], pb = starts[spaces[b]];
  return {std::string(text.substr(0, pa)), std::string(text.substr(pa + 1, pb - pa - 1)),
          std::string(text.substr(pb + 1))};
}

}  // namespace

std::vector<InstantLabelLine> instant_label_lines(Typesetter& ts, const RectF& r, const InstantLayout& l,
                                                  std::string_view status) {
  const float k = l.k;
  const std::string text = card_upper(status);
  struct Candidate {
    float size, spacing;
  };
  // The last two, smaller still, before any of the sentence is cut.
  const Candidate candidates[] = {{std::max(11.5f * k, 9.0f), 0.8f},
                                  {std::max(10.5f * k, 9.0f), 0.6f},
                                  {std::max(9.5f * k, 9.0f), 0.6f},
                                  {std::max(8.75f * k, kCardSentenceFloor), 0.4f},
                                  {std::max(8.0f * k, kCardSentenceFloor), 0.3f}};
  auto style_of = [](const Candidate& c) { return text_style(c.size, FontFamily::Bahnschrift, 2); };
  auto fits = [&](std::string_view t, const Candidate& c, float room) {
    // The 20k is the tape's padding and must match the width label_tape adds.
    return layout_spaced_text(ts, t, style_of(c), c.spacing).width + 20 * k <= room;
  };
  const float y1 = r.y + r.h - 32 * k, y2 = r.y + r.h - 55 * k;
  const float room1 = room_at(l, r, y1);
  for (const Candidate& c : candidates)
    if (fits(text, c, room1)) return {{text, style_of(c), c.spacing, r.x + 16 * k, y1, -0.004f}};
  const auto [upper, lower] = split_status(text);
  // The lower tape starts 4k further right than the upper, so it has 4k less room.
  const float room_upper = room_at(l, r, y2), room_lower = room1 - 4 * k;
  const Candidate* chosen = nullptr;
  for (const Candidate& c : candidates)
    if (fits(upper, c, room_upper) && fits(lower, c, room_lower)) {
      chosen = &c;
      break;
    }
  if (!chosen) {
    // A third sticker above the two, for a sentence two cannot hold whole.
    const std::vector<std::string> three = split_in_three(text);
    const float y3 = r.y + r.h - 78 * k, room_top = room_at(l, r, y3);
    const Candidate& least = candidates[std::size(candidates) - 1];
    // The smallest style decides whether three lines work at all; the loop then looks for the
    // largest that fits all three.
    if (three.size() == 3 && fits(three[0], least, room_top) && fits(three[1], least, room_upper) &&
        fits(three[2], least, room_lower)) {
      const Candidate* c3 = &least;
      for (const Candidate& c : candidates)
        if (fits(three[0], c, room_top) && fits(three[1], c, room_upper) && fits(three[2], c, room_lower)) {
          c3 = &c;
          break;
        }
      const TextStyle style = style_of(*c3);
      return {{three[0], style, c3->spacing, r.x + 18 * k, y3, 0.004f},
              {three[1], style, c3->spacing, r.x + 16 * k, y2, -0.005f},
              {three[2], style, c3->spacing, r.x + 20 * k, y1, 0.003f}};
    }
    // Nothing holds the sentence whole, so the two lines below are cut with an ellipsis at the
    // smallest style.
    chosen = &least;
  }
  const TextStyle style = style_of(*chosen);
  return {{fit_spaced_text_to_width(ts, 20 * k, style, chosen->spacing, upper, room_upper), style, chosen->spacing,
           r.x + 16 * k, y2, -0.005f},
          {fit_spaced_text_to_width(ts, 20 * k, style, chosen->spacing, lower, room_lower), style, chosen->spacing,
           r.x + 20 * k, y1, 0.003f}};
}

}  // namespace velka
