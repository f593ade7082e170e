// The magazine card's values that are not drawing: the hashed masthead,
// issue and price, the spine and date texts, the status shortening, the
// track bars, the names column and the fitting of the cover lines.
#include "cards/magazine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/time.h"
#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Turns a card's seed, songs, status and time into the cover's texts, colours and bar rectangles,
// without drawing anything. The seed picks table entries and numbers by remainder or by hash, so
// one seed gives the same cover on every call. For the cover lines, a text that is too wide is cut
// at offsets from coverline_breaks, and a binary search measures the candidates that
// find_title_break builds. The only state kept between calls is the per-thread cache, which the
// fitting code neither reads nor fills itself.
constexpr std::string_view kMastheads[] = {"SIDE B", "LOOP",   "HI-FI",  "ECHO",   "RPM",    "TEMPO",
                                           "STATIC", "ENCORE", "GROOVE", "REVERB", "FADER",  "DECIBEL"};
constexpr uint32_t kPrices[] = {12, 15, 18, 20, 25};
constexpr std::pair<std::string_view, std::string_view> kTaglines[] = {
    {"THE SOUND OF", "RIGHT NOW"},   {"MUSIC · CULTURE", "& EVERYTHING ELSE"},
    {"LOUD SINCE", "1987"},          {"FOR PEOPLE WHO", "LISTEN"},
    {"NEW MUSIC", "FIRST"},          {"SONGS, SCENES", "& SLEEVES"},
    {"THE RECORD", "COLLECTOR'S MONTHLY"}, {"TURN IT UP", "SINCE 1979"},
};
constexpr std::string_view kBlurbs[] = {"on silence",       "in their own words", "the long way home", "why slow wins",
                                        "after midnight",   "back to analogue",   "the quiet year",    "breaking the loop",
                                        "on the road again", "what comes next"};

constexpr TextStyle kHeadline = text_style(28, FontFamily::Georgia, 3);
constexpr TextStyle kDeck = text_style(11, FontFamily::Georgia, 0, true);

// Scales the hash to a table index. With count 8 a hash of 0.5 picks entry 4, and a hash of 1
// would give 8, which the min holds at 7. The count must be at least 1, as count - 1 wraps at
// zero.
size_t hash_pick(uint32_t seed, uint32_t salt, size_t count) {
  return std::min(static_cast<size_t>(card_hash_mix(seed, salt) * static_cast<float>(count)), count - 1);
}

// An unsigned decimal number of at most 64 bits, one leading "+" allowed.
bool is_count(std::string_view s) {
  // from_chars takes no leading plus, so it is removed here; a second one then fails the digit
  // test.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  uint64_t v = 0;
  // The digits are already checked, so what can still fail is the range: 18446744073709551616 is
  // one too many for 64 bits.
  const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  return err == std::errc{} && end == s.data() + s.size();
}

// Lays the text out and tests line count, width and height together. A failed layout counts as not
// fitting, and lines is written only on success.
bool fits(Typesetter& ts, std::string_view text, TextStyle style, float width, float height, uint32_t max_lines,
          uint32_t* lines = nullptr) {
  auto layout = ts.make_text_layout(text, style, TextAlign::Leading, width, height, true);
  if (!layout) return false;
  const auto m = (*layout)->metrics();
  if (!m || m->line_count > max_lines || m->width_including_trailing_whitespace > width + 0.5f ||
      m->height > height + 0.5f)
    return false;
  if (lines) *lines = m->line_count;
  return true;
}

// Unlike fits, this tests only lines and width; the 200 is just the layout's height and is not
// checked afterwards.
bool deck_fits(Typesetter& ts, std::string_view text, uint32_t max_lines, float width) {
  auto layout = ts.make_text_layout(text, kDeck, TextAlign::Leading, width, 200, true);
  if (!layout) return false;
  const auto m = (*layout)->metrics();
  return m && m->line_count <= max_lines && m->width_including_trailing_whitespace <= width + 0.5f;
}

// The longest break-cut form that passes the test; empty when none does.
std::string shorten_at_breaks(std::string_view text, const std::function<bool(std::string_view)>& ok) {
  const std::vector<size_t> breaks = coverline_breaks(text);
  // Finds the first break whose cut fails, which relies on every shorter cut passing once a longer
  // one does. With five breaks of which 0 to 2 pass, it tries 2, 4 and 3, ends with lo at 3 and
  // returns cut 2. A text without breaks gives an empty result.
  size_t lo = 0, hi = breaks.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ok(find_title_break(text, breaks, mid)))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo > 0 ? find_title_break(text, breaks, lo - 1) : std::string();
}

}  // namespace

// The remainders and counts in these pickers repeat the table lengths as literals, so a table and
// its number must change together.
std::string_view magazine_masthead(uint32_t seed) { return kMastheads[seed % 12]; }
uint32_t magazine_issue(uint32_t seed) { return (seed / 13) % 90 + 10; }
uint32_t magazine_price(uint32_t seed) { return kPrices[(seed / 7) % 5]; }
uint32_t magazine_volume(uint32_t seed) { return seed % 9 + 1; }
std::pair<std::string_view, std::string_view> magazine_tagline(uint32_t seed) { return kTaglines[hash_pick(seed, 7, 8)]; }
std::string_view magazine_teaser(uint32_t seed, uint32_t name) { return kBlurbs[hash_pick(seed, name, 10)]; }
float magazine_burst_angle(uint32_t seed) { return -(0.14f + 0.06f * card_hash_mix(seed, 1)); }

// Zero padding keeps both groups at a fixed width: seed 42 gives "9 000042 00006".
std::string magazine_barcode_digits(uint32_t seed) {
  char text[32];
  std::snprintf(text, sizeof text, "9 %06u %05u", static_cast<unsigned>(seed % 1000000u),
                static_cast<unsigned>((seed / 7) % 100000u));
  return text;
}

std::string magazine_spine_text(Typesetter& ts, const CardData& d) {
  const CivilTime local = card_local_time(d.made_at);
  const std::string name(magazine_masthead(d.seed));
  char issue[8];
  std::snprintf(issue, sizeof issue, "%03u", static_cast<unsigned>(magazine_issue(d.seed)));
  std::string text = name + "  ·  ISSUE " + issue + "  ·  " + card_upper(format_time("%B %Y", local));
  // The measuring style has to match the one the spine is drawn in for the limit to mean anything.
  // The short form is not measured again.
  if (ts.measure_text(text, text_style(9, FontFamily::Bahnschrift, 2)) > 140)
    text = name + " · NO." + std::to_string(magazine_issue(d.seed)) + " · " + card_upper(format_time("%b %Y", local));
  return text;
}

std::string magazine_until_text(const CardTime& made_at) {
  // Within about 17,000 years of 1970 every clock and calendar of the
  // platform can convert; each part is held there first, so the sum cannot
  // overflow either.
  constexpr int64_t kLimit = int64_t{1} << 39;
  const int64_t made = std::clamp(made_at.unix_seconds, -kLimit, kLimit);
  // At the upper limit the added 1,209,600 seconds would leave the convertible range, so the sum
  // is held a second time.
  const int64_t until = std::clamp<int64_t>(made + 14 * 86400, -kLimit, kLimit);
  return card_upper(format_time("UNTIL %d %b", local_time(until)));
}

// Cuts only when both sides of " of " are numbers: "Radio · 3 of 12" becomes "Radio", while "Radio
// · Best of May" stays whole. The result is a view into the argument and must not outlive it.
std::string_view magazine_status_text(std::string_view status) {
  const size_t dot = status.rfind(" · ");
  if (dot == std::string_view::npos) return status;
  const std::string_view tail = status.substr(dot + std::string_view(" · ").size());
  const size_t of = tail.find(" of ");
  if (of == std::string_view::npos) return status;
  if (is_count(tail.substr(0, of)) && is_count(tail.substr(of + 4))) return status.substr(0, dot);
  return status;
}

Rgba magazine_status_colour(const CardData& d) { return d.failed ? d.status_colour : Rgba{1, 1, 1, 0.9f}; }

Rgba magazine_ink(const Rgba& c) {
  // Each channel drops to 15% and the alpha closes 85% of its gap to opaque, so an alpha of 0.2
  // becomes 0.88.
  if (luminance(c) > 0.55f) return {0.15f * c.r, 0.15f * c.g, 0.15f * c.b, c.a + 0.85f * (1 - c.a)};
  return {1, 1, 1, 1};
}

std::vector<MagazineBar> magazine_bars(float L, float T, size_t n, std::optional<uint64_t> index) {
  // An empty playlist still gets one bar, which also keeps the divisions below from dividing by
  // zero.
  const size_t k = std::max<size_t>(n, 1);
  const float step = std::min(64.0f / static_cast<float>(k), 5.0f);
  const float width = std::max(0.55f * step, 1.2f);
  // More bars than fit apart would only pile up on the same 64 units: past
  // that count each bar stands for a run of neighbouring songs.
  const size_t bars = std::min(k, kMagazineMaxBars);
  // Spreads the bars over the same span the songs would take: 256 songs have a step of 0.25, so
  // 128 bars stand 0.5 apart.
  const float bar_step = step * static_cast<float>(k) / static_cast<float>(bars);
  std::vector<MagazineBar> out;
  out.reserve(bars);
  for (size_t b = 0; b < bars; ++b) {
    // The runs are half open and meet without gaps, and none is empty since bars never exceeds k.
    // With 200 songs, bar 0 holds song 0 and bar 1 holds songs 1 and 2.
    const uint64_t first = static_cast<uint64_t>(b) * k / bars, end = static_cast<uint64_t>(b + 1) * k / bars;
    MagazineBar bar;
    if (index) {
      if (*index >= first && *index < end)
        bar.state = MagazineBar::State::Current;
      else if (first < *index)
        bar.state = MagazineBar::State::Played;
    }
    const float h = bar.state == MagazineBar::State::Current ? 14 : 12;
    // All bars share the bottom edge at T + 172, so the current one rises 2 units above the
    // others.
    bar.rect = {L + 16 + static_cast<float>(b) * bar_step, T + 172 - h, width, h};
    out.push_back(bar);
  }
  return out;
}

std::vector<std::string> magazine_names(const CardData& d) {
  std::vector<std::string> names;
  if (d.playing_index && *d.playing_index < d.songs.size() && !d.songs[*d.playing_index].singer.empty())
    names.push_back(d.songs[*d.playing_index].singer);
  for (std::string_view artist : distinct_artists(d.songs)) {
    if (names.size() >= 2) break;
    // The playing singer was put first and may come up again among the artists.
    if (!names.empty() && artist == names.front()) continue;
    names.emplace_back(artist);
  }
  return names;
}

std::string magazine_more_line(size_t n, size_t m, size_t j) {
  // Tested first because m - j is unsigned and would wrap when fewer artists exist than names
  // shown.
  if (m <= j) return "+ THE FULL " + std::to_string(n) + "-TRACK LIST";
  if (m - j == 1) return "+ ONE MORE NAME TO KNOW";
  return "+ " + std::to_string(m - j) + " MORE NAMES TO KNOW";
}

std::vector<size_t> coverline_breaks(std::string_view text) {
  std::vector<size_t> out;
  for (size_t pos = 0; pos < text.size();) {
    // The offset is taken before decoding moves pos, so a cut there ends just before the white
    // space.
    const size_t at = pos;
    if (ucd::is_white_space(next_code_point(text, pos))) out.push_back(at);
  }
  if (!out.empty()) return out;
  size_t pos = 0;
  // Skips the first character so that no cut is empty: "ABC" gives 1 and 2, and a single character
  // gives no break.
  if (pos < text.size()) next_code_point(text, pos);
  while (pos < text.size()) {
    out.push_back(pos);
    next_code_point(text, pos);
  }
  return out;
}

std::string find_title_break(std::string_view text, const std::vector<size_t>& breaks, size_t i) {
  if (i >= breaks.size() || breaks[i] == 0) return "…";
  std::string_view head = text.substr(0, breaks[i]);
  static constexpr std::string_view kDropped[] = {",", ":", ";", "·", "-", "—"};
  // Repeats because dropping one separator can uncover another: "Songs - ," loses the comma, then
  // the space and the dash, and ends as "Songs…".
  for (bool changed = true; changed && !head.empty();) {
    changed = false;
    const std::string_view trimmed = ucd::trim_white_space(head);
    // Takes the end of the trimmed view as an offset into head, so only trailing white space goes.
    const size_t end = trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - head.data()) + trimmed.size();
    if (end != head.size()) {
      head = head.substr(0, end);
      changed = true;
    }
    for (std::string_view d : kDropped)
      if (head.ends_with(d)) {
        head.remove_suffix(d.size());
        changed = true;
      }
  }
  return std::string(head) + "…";
}

CoverLines fit_magazine_coverlines(Typesetter& ts, std::string_view title, std::string_view caption) {
  CoverLines out;
  const std::string_view t = ucd::trim_white_space(title);
  bool fitted = false;
  // Largest size first, so the first fit within two lines wins.
  for (float s : {28.0f, 26.0f, 24.0f, 21.0f, 19.0f, 17.0f}) {
    uint32_t lines = 0;
    if (fits(ts, t, kHeadline.with_size(s), 206, 50, 2, &lines)) {
      out.headline = std::string(t);
      out.headline_size = s;
      out.headline_lines = lines;
      fitted = true;
      break;
    }
  }
  if (!fitted) {
    out.headline_size = 17;
    out.headline = shorten_at_breaks(t, [&](std::string_view c) { return fits(ts, c, kHeadline.with_size(17), 206, 50, 2); });
    // A cut headline counts as two lines without being measured, which keeps it out of the
    // one-line retry below.
    out.headline_lines = out.headline.empty() ? 1 : 2;
  }

  const std::string_view d = ucd::trim_white_space(caption);
  out.deck = std::string(d);
  out.deck_lines = 1;
  out.deck_width = 194;
  if (deck_fits(ts, d, 1, 194)) return out;
  bool one_line_headline = false;
  // A one-line headline that also fits a height of 27 leaves room for a second deck line; its size
  // may drop to get there.
  if (out.headline_lines == 1)
    for (float s : {28.0f, 26.0f, 24.0f})
      if (fits(ts, out.headline, kHeadline.with_size(s), 206, 27, 1)) {
        out.headline_size = s;
        one_line_headline = true;
        break;
      }
  if (one_line_headline) {
    out.deck_lines = 2;
    if (!deck_fits(ts, d, 2, 194))
      out.deck = shorten_at_breaks(d, [&](std::string_view c) { return deck_fits(ts, c, 2, 194); });
    // Searches for the narrowest width that still holds the deck in two lines, which evens out
    // their lengths. Six halvings bring the 97-unit range down to about 1.5, and hi moves only to
    // widths that passed.
    float lo = 97, hi = 194;
    for (int i = 0; i < 6; ++i) {
      const float mid = (lo + hi) / 2;
      if (deck_fits(ts, out.deck, 2, mid))
        hi = mid;
      else
        lo = mid;
    }
    out.deck_width = hi + 1;
    return out;
  }
  out.deck = shorten_at_breaks(d, [&](std::string_view c) { return deck_fits(ts, c, 1, 194); });
  return out;
}

TextRange magazine_accent_range(std::string_view headline) {
  std::string_view h = headline;
  while (!h.empty()) {
    const std::string_view trimmed = ucd::trim_white_space(h);
    const size_t end = trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - h.data()) + trimmed.size();
    if (end == h.size()) break;
    h = h.substr(0, end);
  }
  if (h.empty() || h.ends_with("…")) return {};
  uint32_t units = 0, after_space = 0;
  bool spaced = false;
  for (size_t pos = 0; pos < h.size();) {
    const char32_t cp = next_code_point(h, pos);
    // Code points above 0xFFFF take a surrogate pair, so they count as two UTF-16 units.
    units += cp > 0xFFFF ? 2 : 1;
    if (ucd::is_white_space(cp)) {
      spaced = true;
      after_space = units;
    }
  }
  // The last white space seen wins: "Late Night" gives start 5 and length 5.
  if (spaced) return {after_space, units - after_space};
  // A third rounded up, at least two and at most the whole word: 10 units give the last 4, 6 give
  // the last 2, and a single unit is taken whole.
  const uint32_t n = std::min(units, std::max<uint32_t>(2, (units + 2) / 3));
  return {units - n, n};
}

CoverLineCache& coverline_cache() {
  // Each thread has its own cache, so no lock is needed, but the reference must stay on the thread
  // that asked for it.
  thread_local CoverLineCache cache;
  return cache;
}

}  // namespace velka
