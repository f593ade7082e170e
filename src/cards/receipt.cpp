// The receipt's columns, text fitting, geometry, states, song rows and the
// per-thread cache of fitted header texts.
#include "cards/receipt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/bounded_cache.h"
#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

// Turns card data into what the receipt painter draws: fitted strings, positions, a state, a
// window of songs and laid-out header texts. The printed side counts text in monospace columns, so
// the padding, song row and street helpers build on one column count and one truncation routine.
// The header side measures real layouts instead, trying sizes and line counts until title, vibe
// and status share the panel's height. receipt_geometry supplies the column count and panel size
// that the two sides need. Header results stay in a per-thread cache, because one fit may lay the
// same text out many times.
int column_width(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6);
  return wide ? 2 : 1;
}

size_t text_columns(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();) n += static_cast<size_t>(column_width(next_code_point(text, pos)));
  return n;
}

// With n = 4, "ABCDEF" becomes "ABC…": C still leaves a column for the ellipsis, D would not. A
// non-empty text with n = 0 still yields the lone "…", which takes one column.
std::string truncate_to_columns(std::string_view text, size_t n) {
  if (text_columns(text) <= n) return std::string(text);
  size_t used = 0, keep = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t w = static_cast<size_t>(column_width(next_code_point(text, pos)));
    if (used + w + 1 > n) break;
    used += w;
    // next_code_point has already moved pos past the character, so keep falls on a character
    // boundary and the cut cannot split a UTF-8 sequence.
    keep = pos;
  }
  std::string out(text.substr(0, keep));
  // Drop trailing white space, a character at a time.
  while (!out.empty()) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a multi-byte space is
    // tested and removed whole.
    size_t last = out.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(out[last]) & 0xC0) == 0x80) --last;
    size_t pos = last;
    if (!ucd::is_white_space(next_code_point(out, pos))) break;
    out.resize(last);
  }
  return out + "…";
}

std::string pad_two_columns(std::string_view left, std::string_view right, size_t n) {
  const int64_t right_cols = static_cast<int64_t>(text_columns(right));
  // Signed arithmetic, because a right text wider than n would wrap a size_t; the clamp below then
  // gives the left text no room. For n = 30 and a right text of 8 columns, the left may take 21.
  const int64_t room = static_cast<int64_t>(n) - (right_cols + 1);
  const std::string l = truncate_to_columns(left, static_cast<size_t>(std::max<int64_t>(room, 0)));
  const int64_t spaces = std::max<int64_t>(static_cast<int64_t>(n) - static_cast<int64_t>(text_columns(l)) - right_cols, 1);
  return l + std::string(static_cast<size_t>(spaces), ' ') + std::string(right);
}

std::optional<FittedText> try_layout_within_lines(Typesetter& ts, std::string_view text, TextStyle style, float width,
                                                  uint32_t max_lines) {
  auto layout = ts.make_text_layout(text, style, TextAlign::Leading, width, 400, true);
  if (!layout) return std::nullopt;
  const auto m = (*layout)->metrics();
  // The half unit of tolerance absorbs rounding in the measured width; beyond it, an unbreakable
  // word that sticks out of the wrap width is rejected.
  if (!m || m->line_count > max_lines || m->width > width + 0.5f) return std::nullopt;
  return FittedText{std::move(*layout), m->height};
}

std::optional<FittedText> fit_text_with_ellipsis(Typesetter& ts, std::string_view text, TextStyle style, float width,
                                                 uint32_t max_lines, bool ellipsis) {
  if (auto whole = try_layout_within_lines(ts, text, style, width, max_lines)) return whole;
  if (!ellipsis) return std::nullopt;
  std::optional<FittedText> best;
  // The search assumes that a shorter form fits whenever a longer one does. best holds the longest
  // form that fitted so far, and hi is a length known or taken to fail, starting at the full
  // length. With 10 characters and 6 that fit, it tries 5, 8, 7, 6 and keeps 6. A one-character
  // text that does not fit skips the loop and gives nullopt.
  size_t lo = 1, hi = char_count(text);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (auto candidate = try_layout_within_lines(ts, truncate_with_ellipsis(text, mid), style, width, max_lines)) {
      best = std::move(candidate);
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return best;
}

FittedText balance_layout_lines(Typesetter& ts, std::string_view text, TextStyle style, float width, float k,
                                FittedText fitted) {
  const auto m = fitted.layout ? fitted.layout->metrics() : std::nullopt;
  // A single line has nothing to balance, and a missing layout or failed metrics hands the input
  // back unchanged.
  if (!m || m->line_count < 2) return fitted;
  const uint32_t lines = m->line_count;
  const float step = 12 * k, limit = 0.4f * width;
  float offset = step;
  // For k = 1 and width 200 the offsets run 12, 24 and so on to 72, below the limit of 80. The
  // first width that needs more lines ends the loop, leaving the last good layout in fitted.
  for (uint32_t i = 0, most = card_step_bound(offset, limit, step); i < most && offset < limit; ++i, offset += step) {
    auto narrower = try_layout_within_lines(ts, text, style, width - offset, lines);
    if (!narrower) break;
    fitted = std::move(*narrower);
  }
  return fitted;
}

ReceiptGeometry receipt_geometry(Typesetter& ts, const RectF& r, uint32_t seed) {
  ReceiptGeometry g;
  const float k = r.h / kCardDesignHeight;
  g.k = k;
  const float pw = std::round(0.48f * r.w);
  // The paper starts 6k above the card and ends 6k past its right and 14k past its bottom, so the
  // slight turn does not bring those edges into view.
  g.paper = {r.x + r.w - pw + 6 * k, r.y - 6 * k, pw, r.h + 20 * k};
  g.panel = {r.x + 18 * k, r.y + 14 * k, g.paper.x - r.x - 36 * k, r.h - 26 * k};
  g.tilt = -(0.0056f + 0.0014f * card_hash_mix(seed, 3));
  const float fold = std::round(card_hash_mix(seed, 5));
  // The rounded hash picks one of two folds: 0 gives 56.2k and 1 gives 77k, the middles of the
  // second and fourth song rows. The 40.6 and 10.4 are the row origin and pitch used in
  // Printer::run and must change with them.
  g.fold_y = r.y + (40.6f + 10.4f * (2 * fold + 1.5f)) * k;
  g.tape_turns = -0.03f + 0.02f * card_hash_mix(seed, 11);
  g.print_left = g.paper.x + 11 * k;
  // Averaged over ten digits; in a monospace font this advance serves for other narrow characters
  // too.
  g.cwid = ts.measure_text("0000000000", text_style(9 * k, FontFamily::CascadiaMono)) / 10;
  const float fitting = g.cwid > 0 ? std::floor((pw - 32 * k) / g.cwid) : 0;
  // At least 12 columns, also when the font could not be measured and cwid is 0. text_width is
  // then a whole number of columns, so right-aligned text ends on the last one.
  g.cols = static_cast<size_t>(std::max(fitting, 12.0f));
  g.text_width = static_cast<float>(g.cols) * g.cwid;
  return g;
}

// Failure outranks the song state, and without a chosen song is_playing is not consulted.
ReceiptState receipt_state(const CardData& d) {
  if (d.failed) return ReceiptState::Failed;
  if (!d.playing_index) return ReceiptState::NothingChosen;
  return d.is_playing ? ReceiptState::Playing : ReceiptState::OnHold;
}

std::string_view receipt_stamp_text(ReceiptState s) {
  switch (s) {
    case ReceiptState::Failed:
      return "DECLINED";
    case ReceiptState::Playing:
      return "PLAYING";
    case ReceiptState::OnHold:
      return "ON HOLD";
    case ReceiptState::NothingChosen:
      break;
  }
  return "PAID";
}

Rgba receipt_stamp_colour(const CardData& d) {
  const Rgba& s = d.status_colour;
  // The spread between the strongest and weakest channel tells a vivid colour from a grey one,
  // whose channels lie close together.
  const float range = std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b});
  const bool failed = receipt_state(d) == ReceiptState::Failed;
  if ((failed || d.playing_index) && range > 0.3f) return {s.r * 0.58f, s.g * 0.58f, s.b * 0.58f, 1};
  const Rgba& p = d.palette[0];
  return {p.r * 0.45f, p.g * 0.45f, p.b * 0.45f, 1};
}

// Puts the chosen song third where it can. For 20 songs and index 10, first is 8, with 8 above and
// 7 below; index 19 is held back to first = 15, so the window stays full. Below five songs, shown
// equals n and first is 0. An index past the end is clamped the same way.
ReceiptWindow receipt_window(size_t n, std::optional<uint64_t> chosen) {
  ReceiptWindow w;
  w.shown = std::min<size_t>(n, 5);
  if (chosen) {
    const uint64_t back = *chosen >= 2 ? *chosen - 2 : 0;
    w.first = static_cast<size_t>(std::min<uint64_t>(back, n - w.shown));
  }
  w.above = w.first;
  w.below = n - w.first - w.shown;
  return w;
}

std::string receipt_song_row(size_t index, std::string_view name, std::string_view singer, size_t cols) {
  const std::string title = card_upper(name), artist = card_upper(singer);
  // Seven columns are set aside: two for the number, three for spaces and two for dots.
  const int64_t w = std::max<int64_t>(static_cast<int64_t>(cols) - 7, 0);
  const int64_t title_cols = static_cast<int64_t>(text_columns(title));
  // The singer may use what the title leaves, or two fifths of the room if that is more. With cols
  // = 30, w is 23: a 20-column title and a 12-column singer get 14 and 9, and 2 dots remain.
  const int64_t singer_room = std::min<int64_t>(static_cast<int64_t>(text_columns(artist)),
                                                std::max<int64_t>(w - title_cols, (2 * w) / 5));
  const std::string s = truncate_to_columns(artist, static_cast<size_t>(singer_room));
  const int64_t s_cols = static_cast<int64_t>(text_columns(s));
  const std::string t = truncate_to_columns(title, static_cast<size_t>(std::max<int64_t>(w - s_cols, 0)));
  const int64_t dots =
      std::max<int64_t>(static_cast<int64_t>(cols) - (static_cast<int64_t>(text_columns(t)) + 5 + s_cols), 1);
  char number[24];
  std::snprintf(number, sizeof number, "%02zu", index + 1);
  return std::string(number) + " " + t + " " + std::string(static_cast<size_t>(dots), '.') + " " + s;
}

std::string receipt_street(std::string_view caption, size_t cols) {
  std::string_view piece = caption.substr(0, caption.find("·"));
  piece = piece.substr(0, piece.find_first_of(",.!;?"));
  const auto words = ucd::split_white_space(piece);
  std::string street;
  for (size_t i = 0; i < words.size() && i < 3; ++i) {
    if (i) street += ' ';
    street += words[i];
  }
  street = street.empty() ? "MOOD" : card_upper(street);
  // The 8 columns held back cover the two-digit house number, the spaces and "AVE" that
  // Printer::run puts around the street.
  return truncate_to_columns(street, cols >= 8 ? cols - 8 : 0);
}

namespace {

// Matched on every value the fitting reads, so two cards can never share
// an entry by a hash collision.
struct HeaderKey {
  // A value that fit_header starts to read must be added here as well, or a stale header would be
  // returned for it.
  float width = 0, height = 0, k = 0;
  std::string title, vibe, status;
  bool operator==(const HeaderKey&) const = default;
};
using HeaderCache = BoundedCache<HeaderKey, ReceiptHeader, 4>;

HeaderCache& header_cache() {
  thread_local HeaderCache cache;
  return cache;
}

constexpr TextStyle title_style(float size) { return text_style(size, FontFamily::SegoeUi, 3); }
constexpr TextStyle vibe_style(float k) { return text_style(12.5f * k, FontFamily::Georgia, 0, true); }

// Swaps the plain spaces for no-break spaces, so that "3 of 12" is not split when the status
// wraps. Other bytes are copied as they are, which leaves UTF-8 sequences intact.
std::string keep_counts_together(std::string_view status) {
  std::string out;
  for (size_t i = 0; i < status.size();) {
    if (status.substr(i, 4) == " of ") {
      out += "\u00A0of\u00A0";
      i += 4;
    } else {
      out += status[i++];
    }
  }
  return out;
}

ReceiptHeader fit_header(Typesetter& ts, float cw, float ch, float k, std::string_view title, std::string_view vibe,
                         std::string_view status_text) {
  ReceiptHeader h;
  const std::string status = keep_counts_together(status_text);
  // A status that already carries "▶" gets no icon. Otherwise 17k is taken off its width, matching
  // the painter's shift of the text from 18k to 35k.
  h.show_icon = status.find("▶") == std::string::npos;
  const float status_width = cw - (h.show_icon ? 17 * k : 0);
  const TextStyle status_style = text_style(11 * k, FontFamily::SegoeUi, 2);
  if (status.empty()) {
    // No status line: the title and vibe get its room.
  } else if (auto s = fit_text_with_ellipsis(ts, status, status_style, status_width, 2, true))
    h.status = balance_layout_lines(ts, status, status_style, status_width, k, std::move(*s));
  // The 46k matches the painter's layout: 36k from the panel's top to where the title may start,
  // plus a 10k gap at the bottom.
  const float avail = ch - (h.status ? h.status->height : 0) - 46 * k;

  // The first pass wants title and vibe whole, going through the sizes from large to small. The
  // second lets the vibe be shortened and tries two lines before one, which keeps more of it. The
  // title therefore shrinks before the vibe loses words.
  for (int pass = 0; pass < 2; ++pass) {
    for (float size : {26.0f, 22.0f, 19.0f, 16.5f}) {
      const uint32_t lines = size > 20 ? 2 : 3;
      auto t = try_layout_within_lines(ts, title, title_style(size * k), cw, lines);
      if (!t) continue;
      for (uint32_t limit : {static_cast<uint32_t>(pass + 1), static_cast<uint32_t>(2 - pass)}) {
        std::optional<FittedText> v;
        if (!vibe.empty()) {
          v = fit_text_with_ellipsis(ts, vibe, vibe_style(k), cw, limit, pass == 1);
          if (!v) continue;
        }
        if (avail < t->height + (v ? 5 * k + v->height : 0)) continue;
        h.title = balance_layout_lines(ts, title, title_style(size * k), cw, k, std::move(*t));
        h.vibe = std::move(v);
        return h;
      }
    }
  }

  // Nothing fitted with a whole title, so the vibe gets one line and the title is cut at the
  // smallest size.
  if (!vibe.empty()) h.vibe = fit_text_with_ellipsis(ts, vibe, vibe_style(k), cw, 1, true);
  float line = 22 * k;
  if (auto x = ts.make_text_layout("X", title_style(16.5f * k), TextAlign::Leading, cw, 400, false))
    if (auto m = (*x)->metrics(); m && m->height > 0) line = m->height;
  const float vibe_h = h.vibe ? h.vibe->height : 0;
  const float fitting = std::floor((avail - vibe_h - 5 * k) / line);
  // A NaN, as from 0 / 0 at zero scale, would pass through clamp and make the integer cast
  // undefined, so it becomes one line first.
  const uint32_t lines = static_cast<uint32_t>(std::clamp(std::isnan(fitting) ? 1.0f : fitting, 1.0f, 3.0f));
  h.title = fit_text_with_ellipsis(ts, title, title_style(16.5f * k), cw, lines, true);
  return h;
}

}  // namespace

// The reference points into this thread's cache; use it up before another call or a clear on the
// same thread.
const ReceiptHeader& receipt_header(Typesetter& ts, float width, float height, float k, std::string_view title,
                                    std::string_view vibe, std::string_view status) {
  return header_cache().get({width, height, k, std::string(title), std::string(vibe), std::string(status)},
                            [&] { return fit_header(ts, width, height, k, title, vibe, status); });
}

size_t receipt_header_cache_size() { return header_cache().size(); }
// fit_header runs as the cache's fill function, so misses count fits, for the calling thread's
// cache.
uint64_t receipt_header_fits() { return header_cache().misses(); }
void clear_receipt_header_cache() { header_cache().clear(); }

}  // namespace velka
