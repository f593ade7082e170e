// The console card's values: the layout, the shared gradients, the channel
// strips, the status and LCD texts, the meters and the label fitting.
#include "cards/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

bool is_alnum(char32_t c) {
  // Setting bit 0x20 folds A-Z onto a-z, so one range test covers both cases: 'A' (0x41) becomes
  // 0x61, while '[' (0x5B) becomes 0x7B and stays outside.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return ucd::is_alphabetic(c) || ucd::is_numeric(c);
}

bool has_alnum(std::string_view word) {
  // The loop has no increment because next_code_point moves pos itself. An empty word gives false.
  for (size_t pos = 0; pos < word.size();)
    if (is_alnum(next_code_point(word, pos))) return true;
  return false;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Only A-Z is folded, byte by byte, so an accented letter has to match in its exact bytes.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Digits with an optional leading "+", within 64 bits.
bool is_count(std::string_view s) {
  // from_chars accepts no "+", so one is removed first; "++5" still fails on the second.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing text such as "12a", and ec refuses a number too large for 64
  // bits.
  return ec == std::errc() && end == s.data() + s.size();
}

// The words are views, so the text must outlive the result. A lone "+" or "&" between two names is
// not a word here.
std::vector<std::string_view> alnum_words(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view w : ucd::split_white_space(text))
    if (has_alnum(w)) out.push_back(w);
  return out;
}

}  // namespace

ConsoleLayout console_layout(const RectF& r) {
  const float kx = r.w / kCardDesignWidth, ky = r.h / kCardDesignHeight;
  // Maps design units to the card: at twice the design width kx is 2, so x 272 lands at r.x + 544
  // and a width of 60 becomes 120.
  const auto at = [&](float X, float Y, float W, float H) -> RectF {
    return {r.x + X * kx, r.y + Y * ky, W * kx, H * ky};
  };
  // The rects fill ConsoleLayout by position, so their order must stay that of its members; a swap
  // would still compile.
  return {at(272, 10, 60, 50), at(336, 10, 60, 50), at(12, 10, 252, 50), at(20, 63.4f, 236, 3.8f),
          at(0, 68, 408, 106), at(12, 70, 252, 101),  at(272, 70, 124, 101), at(272, 70, 124, 42),
          at(0, 174, 408, 10)};
}

ConsoleBrushes console_brushes(const CardData& d) {
  const auto two = [](Rgba a, Rgba b) { return std::vector<GradientStop>{{0, a}, {1, b}}; };
  const Rgba c = mix(d.palette[1], Rgba{0.502f, 0.502f, 0.502f, 1}, 0.25f);
  const Rgba top = lighten(c, 0.4f);
  ConsoleBrushes b;
  // The painter picks these by index: 0 is the knob body, 1 the screws, 2 to 4 the three knob
  // caps, 5 the small keys and push buttons, 6 the transport keys, 7 a singer's fader cap and 8 a
  // send's. Only gradient 3 depends on the card's palette.
  b.stops = {two({0.361f, 0.376f, 0.408f, 1}, {0.078f, 0.082f, 0.094f, 1}),
             two({0.710f, 0.725f, 0.753f, 1}, {0.227f, 0.239f, 0.263f, 1}),
             two({0.889f, 0.534f, 0.508f, 1}, {0.489f, 0.134f, 0.108f, 1}),
             two(top, {0.6f * c.r, 0.6f * c.g, 0.6f * c.b, top.a}),
             two({0.762f, 0.772f, 0.791f, 1}, {0.362f, 0.372f, 0.391f, 1}),
             two({0.322f, 0.333f, 0.357f, 1}, {0.173f, 0.180f, 0.200f, 1}),
             two({0.290f, 0.302f, 0.325f, 1}, {0.141f, 0.149f, 0.165f, 1}),
             two({0.929f, 0.937f, 0.949f, 1}, {0.541f, 0.557f, 0.584f, 1}),
             two({0.416f, 0.431f, 0.459f, 1}, {0.227f, 0.239f, 0.259f, 1})};
  return b;
}

float console_energy(std::optional<uint8_t> energy) {
  if (!energy) return 0.5f;
  // Zero is handled first because the formula below would turn it into -0.25. Values above 5 count
  // as 5, so 9 gives 1.
  if (*energy == 0) return 0;
  return static_cast<float>(std::min<int>(*energy, 5) - 1) * 0.25f;
}

std::array<ConsoleStrip, 6> console_strips(const CardData& d, float e) {
  const std::vector<std::string_view> artists = distinct_artists(d.songs);
  std::vector<std::string> names;
  for (size_t i = 0; i < artists.size() && i < 6; ++i) names.emplace_back(artists[i]);
  const bool chosen = d.playing_index && *d.playing_index < d.songs.size();
  std::optional<std::string_view> current;
  if (chosen) current = d.songs[*d.playing_index].singer;
  if (current && std::find(names.begin(), names.end(), *current) == names.end()) {
    // The current singer may come after the sixth distinct one; it then takes the last strip, so
    // the ON AIR strip exists whichever song plays.
    if (names.size() == 6) names[5] = std::string(*current);
    else names.emplace_back(*current);
  }
  // Strips below n belong to singers, the rest are sends. The padding starts at "Room", so four
  // singers add Room and Verb, and "Click" appears with three singers or fewer.
  const size_t n = names.size();
  static constexpr std::string_view kSends[] = {"Room", "Verb", "Click", "Delay", "Talkback", "FX"};
  for (size_t i = 0; names.size() < 6; ++i) names.emplace_back(kSends[i]);

  // Strip indices, kNone for no strip: plain numbers, since GCC's optimiser
  // takes an empty optional's unset value for a read one here.
  constexpr size_t kNone = 6;
  size_t on_air = kNone;
  if (current)
    for (size_t i = 0; i < 6 && on_air == kNone; ++i)
      if (names[i] == *current) on_air = i;
  size_t cue = kNone;
  // The song to cue is the one after the current, or the first when none is chosen. An index
  // outside the list cues nothing.
  const std::optional<size_t> next = chosen                     ? std::optional<size_t>(*d.playing_index + 1)
                                     : d.playing_index ? std::nullopt
                                                       : std::optional<size_t>(0);
  if (next && *next < d.songs.size())
    for (size_t i = 0; i < n && cue == kNone; ++i)
      if (names[i] == d.songs[*next].singer) cue = i;
  // When the same singer has the next song too, the strip stays on air and no other is cued.
  if (cue == on_air) cue = kNone;
  size_t click = kNone;
  // The search starts at n so that a singer called "Click" is not taken for the click track.
  for (size_t i = n; i < 6 && click == kNone; ++i)
    if (names[i] == "Click") click = i;

  std::array<ConsoleStrip, 6> out;
  for (uint32_t i = 0; i < 6; ++i) {
    ConsoleStrip& s = out[i];
    const auto u = [&](uint32_t key) { return card_hash_mix(d.seed ^ key, i); };
    // The name is moved out, so the searches by name above must be finished before this loop.
    s.name = std::move(names[i]);
    s.filler = i >= n;
    s.on_air = on_air == i;
    s.cued = cue == i;
    s.click = click == i;
    s.fader = s.on_air ? 0.84f : s.filler ? 0.3f + 0.2f * u(0xfade) : 0.46f + 0.14f * e + 0.2f * u(0xfade);
    // The level builds on the fader, which has to be set first. On air with e at 1 and a hash of
    // 1, 1 * 1.05 * 0.84 * 1.2 is about 1.06 and is capped at 1.
    s.meter = (!d.is_playing || s.click)
                  ? 0
                  : std::min(1.0f, (0.7f + 0.3f * u(0x5eed)) * (0.6f + 0.45f * e) * s.fader * (s.on_air ? 1.2f : 1));
    s.knob_a = 0.35f + 0.4f * u(0x6a);
    s.knob_b = 0.25f + 0.5f * u(0xe0);
    s.knob_c = 0.3f + 0.4f * u(0xba);
    s.lit = s.filler || u(0x12) > 0.6f;
  }
  return out;
}

std::string_view console_status_text(std::string_view status) {
  const size_t dot = status.find(" · ");
  if (dot == std::string_view::npos) return status;
  const std::string_view tail = status.substr(dot + std::string_view(" · ").size());
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t sp = tail.find(' ', start);
    pieces.push_back(tail.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  // "Playing · 3 of 8" becomes "Playing". The split is at single spaces after the first " · ", so
  // a double space or a second separator makes more than three pieces and the status is returned
  // whole.
  if (pieces.size() == 3 && pieces[1] == "of" && is_count(pieces[0]) && is_count(pieces[2]))
    return status.substr(0, dot);
  return status;
}

std::string console_counter_text(const CardData& d) {
  char buf[64];
  if (d.playing_index)
    std::snprintf(buf, sizeof buf, "SONG %02llu/%02zu", static_cast<unsigned long long>(*d.playing_index) + 1,
                  d.songs.size());
  else
    std::snprintf(buf, sizeof buf, "SONG --/%02zu", d.songs.size());
  return buf;
}

ConsolePositionBar console_position_bar(const CardData& d) {
  ConsolePositionBar bar;
  // At least one segment, since the painter divides the bar's width by this count.
  bar.segments = d.songs.empty() ? 1 : std::min<size_t>(d.songs.size(), 30);
  bar.gap = bar.segments >= 21 ? 0.7f : 1;
  // Past 30 songs the later ones share the last segment: with 100 songs, index 45 lights segment
  // 29.
  if (d.playing_index) bar.current = static_cast<size_t>(std::min<uint64_t>(*d.playing_index, bar.segments - 1));
  return bar;
}

float console_needle_angle(uint32_t seed, int meter, float e, bool playing) {
  if (!playing) return -0.114f;
  const float level = std::min(1.03f, 0.52f + 0.4f * e +
                                          0.12f * (card_hash_mix(seed ^ 0xa11u, static_cast<uint32_t>(meter)) - 0.5f));
  // Level 0 to 1 becomes -0.1 to 0.1 turns, the same mapping as the dial's ticks. With e at 1 and
  // a hash of 0.5 the level is 0.92 and the angle 0.084.
  return 0.2f * level - 0.1f;
}

int console_master_lit(uint32_t seed, int bar, float e, bool playing) {
  if (!playing) return 0;
  const float m = 0.5f + 0.42f * e;
  // With e at 0.5 and a hash of 0.5, 0.71 + 0.04 gives 7.5, rounded up to 8 segments.
  return std::clamp(static_cast<int>(std::ceil((m + 0.08f * card_hash_mix(seed ^ 0x57u, static_cast<uint32_t>(bar))) * 10)), 0, 10);
}

std::string strip_word_initial(size_t index, std::string_view word) {
  for (size_t pos = 0; pos < word.size();) {
    const char32_t c = next_code_point(word, pos);
    if (!is_alnum(c)) continue;
    std::string one;
    append_utf8(one, c);
    if (index != 0 && (ascii_iequals(word, "the") || ascii_iequals(word, "of"))) return ucd::to_lower(one);
    return card_upper(one);
  }
  return {};
}

std::vector<std::string> console_label_candidates(std::string_view text, ScribbleMode mode) {
  std::vector<std::string> out{std::string(text)};
  if (mode == ScribbleMode::Caption) return out;
  // A duet's first name.
  std::string_view head = text.substr(0, std::min(text.find('+'), text.find('&')));
  head = head.substr(0, head.find(". "));
  head = ucd::trim_white_space(head);
  // "Anna + Ben" offers "Anna"; a head under four characters is too short to stand for the name.
  if (head.size() < text.size() && char_count(head) >= 4) out.emplace_back(head);
  const std::vector<std::string_view> words = alnum_words(text);
  // "Blue Harbour" offers "B. Harbour". A leading "The" is left out of this, as "T. Lanterns"
  // would say little.
  if (words.size() == 2 && !ascii_iequals(words[0], "the")) {
    size_t pos = 0;
    const char32_t first = next_code_point(words[0], pos);
    std::string initial;
    append_utf8(initial, first);
    out.push_back(card_upper(initial) + ". " + std::string(words[1]));
  } else if (words.size() >= 3) {
    std::string initials;
    // "Lords of the Lake" gives "LotL".
    for (size_t i = 0; i < words.size(); ++i) initials += strip_word_initial(i, words[i]);
    out.push_back(std::move(initials));
  }
  for (std::string_view w : words) {
    // The word with its trailing punctuation dropped.
    size_t end = 0;
    for (size_t pos = 0; pos < w.size();)
      if (is_alnum(next_code_point(w, pos))) end = pos;
    const std::string_view bare = w.substr(0, end);
    if (char_count(bare) > 3) {
      out.emplace_back(bare);
      break;
    }
  }
  return out;
}

TextLayoutPtr fit_console_label(Typesetter& t, std::string_view text, TextStyle style, float width) {
  const size_t n = char_count(text);
  const auto by_chars = [&](size_t k) -> TextLayoutPtr {
    std::string s;
    if (k >= n) {
      s = std::string(text);
    } else {
      std::string_view head = first_chars(text, k);
      const std::string_view trimmed = ucd::trim_white_space(head);
      // Drops trailing white space before the "…" but keeps the leading part. The pointer
      // difference needs trimmed to lie inside head, hence the separate empty case.
      head = trimmed.empty() ? std::string_view() : head.substr(0, static_cast<size_t>(trimmed.data() - head.data()) + trimmed.size());
      s = std::string(head) + "…";
    }
    auto layout = t.make_text_layout(s, style, TextAlign::Leading, width, 400, true);
    return layout ? std::move(*layout) : nullptr;
  };
  TextLayoutPtr full = by_chars(n);
  if (!full) return nullptr;
  if (const auto m = full->metrics(); m && m->line_count < 3) return full;
  TextLayoutPtr best;
  // Binary search for the longest cut under three lines, on the premise that more characters never
  // take fewer lines. For ten characters it tries 5 first, then 7 or 2. Empty text sets hi to 0
  // and skips the loop.
  size_t lo = 1, hi = n >= 1 ? n - 1 : 0;
  while (lo <= hi && hi >= 1) {
    const size_t k = lo + (hi - lo) / 2;
    TextLayoutPtr l = by_chars(k);
    if (!l) return nullptr;
    const auto m = l->metrics();
    if (m && m->line_count < 3) {
      best = std::move(l);
      lo = k + 1;
    } else {
      if (k == 0) break;
      hi = k - 1;
    }
  }
  // If no cut fits, one character and "…" is returned anyway.
  return best ? std::move(best) : by_chars(1);
}

}  // namespace velka
