// The vinyl card's prelude and the parts of its painter that are not
// drawing: layout, sides, grooves, title fitting, texts and the cache.
#include "cards/vinyl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "base/time.h"
#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr TextStyle georgia_bold(float size) { return text_style(size, FontFamily::Georgia, 3); }
constexpr std::string_view kImprint = "VELKA RECORDS";
constexpr TextStyle kImprintStyle = text_style(9, FontFamily::Bahnschrift, 2);
constexpr TextStyle kArtistsStyle = text_style(10, FontFamily::Bahnschrift, 2);

// Strips one mark per call and reports whether it did, so the caller repeats it until it returns
// false. The cut moves back by the mark's byte length, which is two for the UTF-8 middle dot.
bool is_dropped_tail(std::string_view text, size_t& cut) {
  static constexpr std::string_view kDropped[] = {",", ".", ";", ":", "-", "·"};
  for (std::string_view d : kDropped)
    if (text.substr(0, cut).ends_with(d)) {
      cut -= d.size();
      return true;
    }
  return false;
}

// The sleeve title's size: one line at 23 or 21, else at most two lines
// from 19 down, else 13.5 shortened to two lines.
void fit_sleeve_title(Typesetter& ts, std::string_view title, float k, VinylTitleFit& fit) {
  const float width = 126 * k;
  // A negative count is treated as "does not fit" by each test below, so a failed measurement
  // moves on to the next smaller size.
  auto lines = [&](std::string_view text, float size) { return text_line_count(ts, width, text, georgia_bold(size)); };
  fit.sleeve_title = std::string(title);
  for (float size : {23.0f, 21.0f}) {
    const int64_t n = lines(title, size);
    if (n >= 0 && n < 2) {
      fit.sleeve_size = size;
      return;
    }
  }
  for (float size : {19.0f, 17.0f, 15.0f}) {
    const int64_t n = lines(title, size);
    if (n >= 0 && n < 3) {
      fit.sleeve_size = size;
      return;
    }
  }
  fit.sleeve_size = 13.5f;
  // The whole title gets one more try at the smallest size; it was stored above, so returning here
  // leaves it uncut.
  const int64_t n = lines(title, 13.5f);
  if (n >= 0 && n <= 2) return;
  fit.sleeve_title = shorten_at_word_boundary(
      title,
      [&](std::string_view t) {
        const int64_t m = lines(t, 13.5f);
        return m >= 0 && m < 3;
      },
      true);
}

// The label's arc text: the whole title at 9.5 or 9, else its longest
// leading words that fit at 9, else the title shortened.
void fit_label_text(Typesetter& ts, std::string_view title, float k, VinylTitleFit& fit) {
  // This is 28.8k, the same radius paper_label() draws the text on. Change one and the other must
  // follow, or the fitted title covers a different angle.
  const float arc_radius = 35 * k - 6.2f * k;
  auto fits = [&](std::string_view text, float size, float room) {
    // The 0.3 per character is the spacing the painter puts between letters. It is counted once
    // for each character though only n - 1 gaps are drawn, so the estimate is slightly wide.
    return ts.measure_text(text, georgia_bold(size)) + 0.3f * static_cast<float>(char_count(text)) <= room;
  };
  // Room is an angle in radians times the radius: 2.5 gives 72 units at k = 1, and the 2.85 used
  // for size 9 gives 82.08.
  if (fits(title, 9.5f, 2.5f * arc_radius)) {
    fit.label_text = std::string(title);
    fit.label_size = 9.5f;
    return;
  }
  fit.label_size = 9;
  const float room = 2.85f * arc_radius;
  if (fits(title, 9, room)) {
    fit.label_text = std::string(title);
    return;
  }
  std::optional<std::string_view> best;
  size_t pos = 0;
  next_code_point(title, pos);  // a break needs a word before it
  while (pos < title.size()) {
    const size_t at = pos;
    if (!ucd::is_white_space(next_code_point(title, pos))) continue;
    size_t cut = at;
    // For "Hello, world" the space is at byte 6, the comma is dropped, and the prefix tried is
    // "Hello".
    while (is_dropped_tail(title, cut)) {
    }
    const std::string_view prefix = title.substr(0, cut);
    // Later prefixes are longer, so the first one that is too wide ends the search and best keeps
    // the one before it.
    if (!fits(prefix, 9, room)) break;
    best = prefix;
  }
  if (best) {
    fit.label_text = std::string(*best);
    return;
  }
  fit.label_text =
      shorten_at_word_boundary(title, [&](std::string_view t) { return fits(t, 9, room); }, false);
}

}  // namespace

// The sleeve, record and arm hang from the right edge, and the list takes what is left, w - 322k.
// For a 600 by 184 rect, with k = 1, the sleeve starts at x = 436, the record's centre is at 386
// and the list is 278 wide.
VinylLayout vinyl_layout(const RectF& rect) {
  VinylLayout l;
  const float k = rect.h / kCardDesignHeight;
  const float a = rect.x + rect.w - 164 * k;
  l.k = k;
  l.sleeve = {a, rect.y + 16 * k, 152 * k, 152 * k};
  l.list = {rect.x + 14 * k, rect.y + 12 * k, a - rect.x - 158 * k, 142 * k};
  l.footer = {rect.x + 14 * k, rect.y + 160 * k, a - rect.x - 26 * k, 16 * k};
  l.pivot = {a - 126 * k, rect.y + 33 * k};
  l.knob = {a - 117 * k, rect.y + 146 * k};
  l.centre = {a - 50 * k, rect.y + 84 * k};
  l.disc_radius = 70 * k;
  l.label_radius = 35 * k;
  l.outer_groove = 67.5f * k;
  l.inner_groove = 41.5f * k;
  l.arm_length = 90 * k;
  return l;
}

// Seven songs give half = 4, so side A is 0 to 4 and side B is 4 to 7, ends excluded. An index at
// or past n counts as nothing playing and shows side A.
VinylSide vinyl_side(size_t n, std::optional<uint64_t> playing) {
  VinylSide s;
  s.half = n - n / 2;
  if (playing && *playing >= s.half && *playing < n) {
    s.letter = U'B';
    s.start = s.half;
    s.end = n;
  } else {
    s.start = 0;
    s.end = s.half;
  }
  return s;
}

std::shared_ptr<const VinylTitleFit> fit_vinyl_titles(Typesetter& ts, std::string_view title, float k) {
  auto fit = std::make_shared<VinylTitleFit>();
  fit_sleeve_title(ts, title, k, *fit);
  fit_label_text(ts, title, k, *fit);
  // The advances depend on the final label text and size, so this must come after
  // fit_label_text().
  fit->label_advances = measure_card_chars(ts, fit->label_text, georgia_bold(fit->label_size));
  fit->imprint_advances = measure_card_chars(ts, kImprint, kImprintStyle);
  return fit;
}

VinylFitCache& vinyl_fit_cache() {
  // One cache per thread needs no lock, but clearing it on one thread leaves the others' entries
  // in place.
  thread_local VinylFitCache cache;
  return cache;
}

std::shared_ptr<const VinylTitleFit> cached_vinyl_titles(Typesetter& ts, std::string_view title, float k) {
  return vinyl_fit_cache().get({title, k}, [&] { return fit_vinyl_titles(ts, title, k); });
}

std::vector<float> vinyl_groove_radii(const VinylLayout& l, uint32_t seed, size_t start, size_t end) {
  std::vector<float> weights;
  float total = 0;
  for (size_t i = start; i < end; ++i) {
    // The song's index in the whole list is hashed, not its place on the side, so a song keeps its
    // weight whatever range is asked for.
    weights.push_back(0.65f + 0.7f * card_hash_mix(seed ^ 0xB1u, static_cast<uint32_t>(i)));
    total += weights.back();
  }
  std::vector<float> radii{l.outer_groove};
  float sum = 0;
  const float span = l.outer_groove - l.inner_groove;
  for (float w : weights) {
    sum += w;
    // Each radius is the running share of the total weight, so the last one lands on the inner
    // groove. Two equal weights at k = 1 give 67.5, 54.5 and 41.5. An empty range returns the
    // outer groove alone.
    radii.push_back(l.outer_groove - span * sum / std::max(total, 0.001f));
  }
  return radii;
}

std::string vinyl_catalogue_number(const CardData& data) {
  char number[16];
  std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>((data.seed / 7u) % 10000u));
  return name_initials(data.title) + "-" + number;
}

Point vinyl_stylus_point(const VinylLayout& l, std::optional<float> needle) {
  const Point p = l.pivot;
  // The constants are a unit vector six degrees off straight down, leaning left. The painter's
  // tonearm() repeats them to place the rest post.
  if (!needle) return {p.x + l.arm_length * -0.1045285f, p.y + l.arm_length * 0.9945219f};
  const Point c = l.centre;
  const float dx = p.x - c.x, dy = p.y - c.y;
  const float dist = std::sqrt(dx * dx + dy * dy);
  if (!(dist > 0)) return c;
  const float ux = dx / dist, uy = dy / dist;
  const float rho = *needle, arm = l.arm_length;
  // The two circles cross on a line at right angles to the one from centre to pivot: a is how far
  // along that line it lies, h is half the chord. At k = 1 with the needle at 60, a is about 21.2
  // and h about 56.1, which puts the stylus 48.9 left of and 34.8 below the centre. Should the
  // circles miss each other, h is held at 0.
  const float a = (dist * dist + rho * rho - arm * arm) / (2 * dist);
  const float h = std::sqrt(std::max(rho * rho - a * a, 0.0f));
  const Point m{c.x + a * ux, c.y + a * uy};
  return {m.x + h * uy, m.y - h * ux};
}

std::vector<std::optional<size_t>> vinyl_track_window(size_t n, const VinylSide& side,
                                                      std::optional<size_t> playing_on_side) {
  const bool on_side = playing_on_side.has_value();
  const size_t slots = on_side ? 5 : 6;
  // The window aims to show two songs above the playing one; the comparison keeps the unsigned
  // subtraction from wrapping.
  const size_t wanted = on_side ? (side.start + *playing_on_side >= 2 ? side.start + *playing_on_side - 2 : 0)
                                : side.start;
  const size_t hi = std::max(side.end >= slots ? side.end - slots : 0, side.start);
  // Clamping to hi keeps the window full near the side's end. With side A holding 0 to 9 and song
  // 9 playing, wanted is 7 but hi is 5, so rows 5 to 9 show.
  const size_t first = std::min(std::max(wanted, side.start), hi);
  std::vector<std::optional<size_t>> rows;
  for (size_t j = first; j < std::min(first + slots, side.end); ++j) rows.emplace_back(j);
  const size_t songs = rows.size();
  // Only side A can end before n. Eight songs with none playing give 0, 1, 2, 3, the marker, then
  // 4.
  if (songs < slots && side.end < n) {
    rows.emplace_back(std::nullopt);
    const size_t more = std::min(slots - songs - 1, n - side.end);
    for (size_t j = 0; j < more; ++j) rows.emplace_back(side.end + j);
  }
  return rows;
}

std::string vinyl_artists_line(Typesetter& ts, std::span<const CardSong> songs, float width) {
  const auto artists = distinct_artists(songs);
  if (artists.empty()) return {};
  std::string line = card_upper(artists[0]);
  if (artists.size() >= 2) line += " · " + card_upper(artists[1]);
  if (artists.size() >= 3) line += " +" + std::to_string(artists.size() - 2);
  // A lone artist is returned even when too wide. Four artists read "A · B +2", or "A +3" when
  // that does not fit.
  if (artists.size() < 2 || ts.measure_text(line, kArtistsStyle) <= width) return line;
  const std::string suffix = " +" + std::to_string(artists.size() - 1);
  const std::string first = card_upper(artists[0]);
  const float room = width - ts.measure_text(suffix, kArtistsStyle);
  if (ts.measure_text(first, kArtistsStyle) <= room) return first + suffix;
  return shorten_at_word_boundary(
             first, [&](std::string_view t) { return ts.measure_text(t, kArtistsStyle) <= room; }, true) +
         suffix;
}

std::string vinyl_date_text(const CardTime& made_at) {
  return "℗ " + card_upper(format_time("%d %b %Y", card_local_time(made_at)));
}

std::pair<std::string, float> vinyl_caption_quote(Typesetter& ts, std::string_view label, float width) {
  const std::string quote = "“" + std::string(label) + "”";
  auto lines = [&](std::string_view text, float size) {
    return text_line_count(ts, width, text, text_style(size, FontFamily::InkFree));
  };
  for (float size : {11.0f, 10.0f}) {
    const int64_t n = lines(quote, size);
    if (n >= 0 && n <= 2) return {quote, size};
  }
  return {shorten_at_word_boundary(
              quote,
              [&](std::string_view t) {
                const int64_t n = lines(t, 10);
                return n >= 0 && n <= 2;
              },
              true),
          10.0f};
}

void draw_vinyl_prelude(Canvas& canvas, const RectF& rect, const CardData& data) {
  const VinylLayout layout = vinyl_layout(rect);
  const VinylSide side = vinyl_side(data.songs.size(), data.playing_index);
  const auto fit = cached_vinyl_titles(canvas, data.title, layout.k);
  const std::vector<float> radii = vinyl_groove_radii(layout, data.seed, side.start, side.end);
  std::optional<size_t> row;
  std::optional<float> needle;
  if (data.playing_index && *data.playing_index >= side.start && *data.playing_index < side.end) {
    row = static_cast<size_t>(*data.playing_index - side.start);
    // The needle rests 40% of the way into the song's band. The read of row + 1 is in range
    // because radii has one entry more than the side has songs.
    needle = radii[*row] + 0.4f * (radii[*row + 1] - radii[*row]);
  }
  CardClip clip(canvas, rect);
  // The arguments hold references to this function's locals, so they are valid only during the
  // call; fit keeps the shared titles alive even if the cache lets them go.
  draw_vinyl_card({canvas, rect, layout, data, *fit, radii, row, needle, side});
}

}  // namespace velka
