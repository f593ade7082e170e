// The film card's layout and values: bands, the frame row, ratings and
// credits, the title card, the edge print, and the strip's cached geometry.
#include "cards/film.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Shared by the credits and STARRING lines for measuring; their letter spacing is not part of the
// style and goes to fitted_width separately.
constexpr TextStyle kCreditStyle = text_style(9.5f, FontFamily::Bahnschrift, 2);
// Also ends the loop in layout_film_rows when the pitch is 0: every frame then has no width and
// the same left edge, so the edge tests would let all of them through.
constexpr size_t kMaxFrames = 64;  // far more than a card can show

// Cache keys compare floats by their bits: a NaN matches itself, while 0.0 and -0.0 count as
// different.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// A float to an integer the way a saturating cast does: NaN gives 0.
int64_t saturate(double v) {
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
  // settled before the cast. The limits lie just inside the int64_t range, which ends near
  // 9.22e18.
  if (std::isnan(v)) return 0;
  if (v <= -9.2e18) return INT64_MIN;
  if (v >= 9.2e18) return INT64_MAX;
  return static_cast<int64_t>(v);
}

// Spacing is counted for every character, the last included: ten characters at 1.2 add 12 units to
// the measured width.
float fitted_width(Typesetter& t, std::string_view text, TextStyle style, float per_char) {
  return t.measure_text(text, style) + per_char * static_cast<float>(char_count(text));
}

// Cuts at the end of the trimmed view, found by its offset within text, so leading blanks stay: "
// ab " becomes "  ab". The credits need this because they begin with two spaces.
std::string_view trim_trailing_white_space(std::string_view text) {
  const std::string_view t = ucd::trim_white_space(text);
  if (t.empty()) return {};
  return text.substr(0, static_cast<size_t>(t.data() - text.data()) + t.size());
}

}  // namespace

// Heights and offsets follow the card's height but the pitch follows its width. The two hole
// values are centre lines, each in the middle of a 10k gap: 81 between the top edge and the frames
// (76 to 86), 143 between the soundtrack and the bottom edge (138 to 148).
FilmBands film_bands(const RectF& c) {
  const float k = c.h / kCardDesignHeight;
  FilmBands b;
  b.top_edge = {c.x, c.y + 66 * k, c.w, 10 * k};
  b.bottom_edge = {c.x, c.y + 148 * k, c.w, 10 * k};
  b.frame_band = {c.x, c.y + 86 * k, c.w, 46 * k};
  b.soundtrack_band = {c.x, c.y + 132 * k, c.w, 6 * k};
  b.strip_top = c.y + 66 * k;
  b.strip_bottom = c.y + 158 * k;
  b.top_holes_y = c.y + 81 * k;
  b.bottom_holes_y = c.y + 143 * k;
  b.pitch = c.w / 37;
  return b;
}

FilmRow layout_film_rows(float x, float w, const FilmBands& bands, const CardData& data) {
  FilmRow row;
  const size_t n = data.songs.size();
  // An index at or past the song count is treated as no choice; the focus then falls on frame 0
  // and the leader becomes the wide frame.
  row.has_current = data.playing_index && *data.playing_index < n;
  row.current = row.has_current ? static_cast<size_t>(*data.playing_index) : 0;
  const float p = bands.pitch;
  // Frame j: 0 the leader, 1..n the songs, n + 1 the end. Every frame is 8
  // pitches wide but the focused one, 12.
  const size_t focus = row.has_current ? row.current + 1 : 0;
  // Frames after the focused one move 4 pitches further right, because it is 12 wide instead of 8.
  // With focus 3, frame 3 starts at 24p and frame 4 at 36p. Keep this in step with width below.
  const auto start = [&](size_t j) {
    return 8 * p * static_cast<float>(j) + (j > focus ? 4 * p : 0.0f);
  };
  const auto width = [&](size_t j) { return j == focus ? 12 * p : 8 * p; };
  // Places the focused frame at x + 7p whatever its number: for song 2, focus is 3 and the origin
  // is x + 7p - 24p = x - 17p.
  row.origin = row.has_current ? x + 7 * p - start(focus) : x + 10;

  // The first frame that can reach the card; those before it cannot.
  size_t j = 0;
  if (p > 0 && std::isfinite(p)) {
    // Estimates the frame at the left edge as if all were 8 pitches wide, then steps back two to
    // cover the 4-pitch shift and rounding. With song 100 chosen the origin is x - 801p, so at a
    // pitch of 11 the loop starts at frame 98 instead of 0, and the right-edge test drops 98 and
    // 99.
    const int64_t first = saturate(std::floor((static_cast<double>(x) - 2 - row.origin) / (8.0 * p))) - 2;
    j = static_cast<size_t>(std::clamp<int64_t>(first, 0, static_cast<int64_t>(std::min<size_t>(n + 1, INT64_MAX))));
  }
  for (; j <= n + 1 && row.frames.size() < kMaxFrames; ++j) {
    const float left = row.origin + start(j);
    // Left edges grow with j, so the first frame past the right side ends the search. The negated
    // form also stops on NaN.
    if (!(left < x + w + 2)) break;
    const float right = left + width(j);
    if (!(right > x - 2)) continue;
    FilmFrame f;
    f.kind = j == 0 ? FilmFrameKind::Leader : j == n + 1 ? FilmFrameKind::End : FilmFrameKind::Song;
    // The leader has index 0 just like song 0, and the end frame has n, so check kind before using
    // index.
    f.index = j == 0 ? 0 : j - 1;
    f.rect = {left, bands.frame_band.y, width(j), bands.frame_band.h};
    row.frames.push_back(f);
    if (row.has_current && !row.current_visible && f.kind == FilmFrameKind::Song && f.index == row.current) {
      row.current_visible = true;
      row.highlight = {f.rect.x + 3, f.rect.y, f.rect.w - 6, f.rect.h};
    }
  }
  return row;
}

// A failure outranks the play state, and is_playing counts only when there is a playing index.
char32_t film_status_glyph(const CardData& d) {
  if (d.failed) return 0xE7BA;
  if (!d.playing_index) return 0xEC4F;
  return d.is_playing ? 0xF5B0 : 0xF8AE;
}

FilmRating film_rating(std::optional<uint8_t> energy) {
  if (!energy) return {"NR", "NOT YET RATED"};
  // A stored 0 reads as level 1 and anything from 5 up takes the default. film_lit_dots clamps the
  // same way, so the plate and the dots agree.
  switch (std::max<int>(*energy, 1)) {
    case 1: return {"G", "RATED G FOR GENTLE CALM"};
    case 2: return {"PG", "RATED PG FOR SOFT FOCUS"};
    case 3: return {"PG-13", "RATED PG-13 FOR STEADY GROOVES"};
    case 4: return {"R", "RATED R FOR LOUD NIGHTS"};
    default: return {"NC-17", "RATED NC-17 FOR RELENTLESS HYPE"};
  }
}

int film_lit_dots(std::optional<uint8_t> energy) { return energy ? std::clamp<int>(*energy, 1, 5) : 0; }

std::optional<std::string> film_credits_line(Typesetter& t, std::string_view label, size_t song_count,
                                             std::string_view tagline, float room) {
  const std::string_view trimmed = ucd::trim_white_space(label);
  // The separator belongs to the label, so a blank label leaves no stray dot in the line.
  const std::string label_part = trimmed.empty() ? std::string() : "  ·  " + card_upper(trimmed);
  const std::string counts = "  ·  " + std::to_string(song_count) + " SCENES" + label_part;
  const auto fits = [&](std::string_view s) { return fitted_width(t, s, kCreditStyle, 1.2f) <= room; };
  std::string full = counts + "  ·  " + std::string(tagline);
  if (fits(full)) return full;
  if (fits(counts)) return counts;
  // Cut the counts character by character: every character takes at least
  // its 1.2 of spacing, so longer cuts than the room holds are not tried,
  // and the longest that fits is found by halving.
  const auto cut = [&](size_t j) {
    return std::string(trim_trailing_white_space(first_chars(counts, j))) + "…";
  };
  const size_t chars = char_count(counts);
  // The uncut counts have already failed to fit, so at least one character must go.
  size_t hi = chars - 1;
  // Must come before the cast below, which is undefined for a negative or non-finite quotient.
  if (room < 0 || !std::isfinite(room)) return std::nullopt;
  // A room of 31 gives 25 + 1 = 26 characters at most, however narrow the glyphs.
  hi = std::min<size_t>(hi, static_cast<size_t>(room / 1.2f) + 1);
  // cut(0) is the ellipsis alone. If even that is too wide there is no line; otherwise it
  // establishes that cut(lo) fits, which the search keeps true.
  if (!fits(cut(0))) return std::nullopt;
  size_t lo = 0;  // cut(lo) fits
  while (lo < hi) {
    // Rounds up so that the search ends: with lo 4 and hi 5, mid is 5, whereas rounding down would
    // give 4 and lo would never move.
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(cut(mid))) lo = mid;
    else hi = mid - 1;
  }
  return cut(lo);
}

std::optional<std::string> film_starring_line(std::span<const std::string_view> artists, size_t m, Typesetter& t,
                                              float limit) {
  std::string names;
  for (size_t i = 0; i < m && i < artists.size(); ++i) {
    if (i) names += " · ";
    names += artists[i];
  }
  std::string text = "STARRING " + card_upper(names);
  if (m < artists.size()) text += " & " + std::to_string(artists.size() - m) + " MORE";
  // Written with the limit on the left of >=, so a NaN limit yields no line.
  if (limit >= fitted_width(t, text, kCreditStyle, 0.8f)) return text;
  return std::nullopt;
}

std::optional<std::string> film_starring_text(std::span<const std::string_view> artists, Typesetter& t,
                                              float limit) {
  const size_t n = artists.size();
  // m is unsigned and the loop ends at 0 without wrapping. An empty list skips the loop and goes
  // straight to the count.
  for (size_t m = std::min<size_t>(n, 3); m >= 1; --m)
    if (auto line = film_starring_line(artists, m, t, limit)) return line;
  std::string stars = std::to_string(n) + " STARS";
  if (limit >= fitted_width(t, stars, kCreditStyle, 0.8f)) return stars;
  return std::nullopt;
}

// 17 is also the answer when no size fits, so the title can still be wider than width.
float film_title_size(Typesetter& t, std::string_view title, float width) {
  for (float s = 24; s >= 17; s -= 1)
    if (t.measure_text(title, text_style(s, FontFamily::Bahnschrift, 3)) <= width) return s;
  return 17;
}

// Level 1 gives 0.84 and level 5 gives 1.0; a stored 0 counts as 1.
float film_level_factor(std::optional<uint8_t> energy) {
  if (!energy) return 0.92f;
  return 0.8f + 0.04f * static_cast<float>(std::clamp<int>(*energy, 1, 5));
}

int film_countdown_number(uint32_t seed) { return 3 + static_cast<int>(seed % 6); }

std::string film_scene_label(size_t index) {
  // Room enough for the prefix, the 20 digits of the largest 64-bit number and the terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "SCENE %02zu", index + 1);
  return buf;
}

// A chosen song whose frame is off the card gets no title card. Without a choice, song 0's frame
// must be among the visible ones for COMING SOON.
FilmTitleCard film_title_card(const FilmRow& row, bool failed, bool playing) {
  if (row.current_visible) {
    if (failed) return FilmTitleCard::StandBy;
    return playing ? FilmTitleCard::NowShowing : FilmTitleCard::Intermission;
  }
  if (!row.has_current)
    for (const FilmFrame& f : row.frames)
      if (f.kind == FilmFrameKind::Song && f.index == 0) return FilmTitleCard::ComingSoon;
  return FilmTitleCard::None;
}

std::string_view film_title_card_text(FilmTitleCard kind) {
  switch (kind) {
    case FilmTitleCard::NowShowing: return "NOW SHOWING";
    case FilmTitleCard::Intermission: return "INTERMISSION";
    case FilmTitleCard::StandBy: return "PLEASE STAND BY";
    case FilmTitleCard::ComingSoon: return "COMING SOON";
    case FilmTitleCard::None: break;
  }
  return {};
}

std::vector<std::string> film_edge_texts(const CardData& d) {
  std::vector<std::string> out;
  out.emplace_back("VELKA 400  SAFETY FILM");
  char code[16];
  // Padding keeps the code at four digits: seed 12007 gives "5007".
  std::snprintf(code, sizeof code, "5%03u", static_cast<unsigned>(d.seed % 1000));
  out.push_back(std::string(code) + " ◆ " + name_initials(d.title));
  out.push_back("▸ " + format_time("%d·%m·%y", card_local_time(d.made_at)));
  if (d.songs.size() > 15) {
    // Index 15, the sixteenth song, opens the second reel; no index, or one outside the list,
    // shows the first.
    const bool second = d.playing_index && *d.playing_index < d.songs.size() && *d.playing_index >= 15;
    out.emplace_back(second ? "REEL 2 OF 2" : "REEL 1 OF 2");
  }
  return out;
}

// Repeats the texts in turn, 26 units apart, from start to the card's right edge. Each result
// names a text by its position in widths, so the widths must be in the order of the texts.
std::vector<FilmEdgePrint> film_edge_print(std::span<const float> widths, float start, float card_left,
                                           float card_right, std::optional<std::pair<float, float>> gap,
                                           float title_card_right) {
  std::vector<FilmEdgePrint> out;
  const size_t n = widths.size();
  if (n == 0) return out;
  float period = 0;
  // Adds at least 26 per text, so the division by period below cannot be by zero.
  for (float w : widths) period += std::max(w, 0.0f) + 26;
  float x = start;
  size_t i = 0;
  // A row scrolled far to the left starts its print far off the card: whole
  // rounds of the texts that end left of the card are passed over at once.
  float clear_until = card_left;
  // Skipping must stop short of the gap as well, since the jump there changes where all later
  // texts fall.
  if (gap) clear_until = std::min(clear_until, gap->first);
  if (std::isfinite(x) && std::isfinite(clear_until) && x < clear_until) {
    // One round fewer than fits is skipped, as a margin. With x -2300, clear_until 16 and a period
    // of 500, floor(4.63) - 1 = 3 rounds bring x to -800. Whole rounds leave i % n, and so the
    // next text, unchanged.
    const double rounds = std::floor((static_cast<double>(clear_until) - x) / period) - 1;
    if (rounds > 0 && rounds < 1e12) {
      x += static_cast<float>(rounds * period);
      i += static_cast<size_t>(rounds) * n;
    }
  }
  // Each step is at least 26 long; the jump over the title is one more.
  for (uint32_t step = 0, most = card_step_bound(x, card_right, 26) + 1; step < most && x < card_right; ++step) {
    const float tw = std::max(widths[i % n], 0.0f);
    // A text is clear of the gap when it starts at or after its right end or finishes by its left
    // end. Otherwise this same text, not the next one, is moved to 14 units past the title card.
    if (gap && !(x >= gap->second || x + tw <= gap->first)) {
      if (card_right > title_card_right + 14) {
        x = title_card_right + 14;
      } else {
        break;
      }
    }
    // Texts wholly left of the card still advance x and i but are not returned.
    if (x + tw > card_left) out.push_back({i % n, x});
    x += tw + 26;
    ++i;
  }
  return out;
}

// With song 4 chosen, seed 7 gives 6 + 2 % 2 = 6 and seed 10 gives 6 + 3 % 2 = 7. The song count
// is not consulted, so the second index may lie past the list.
std::pair<size_t, size_t> film_splice_songs(const FilmRow& row, uint32_t seed) {
  return {0, (row.has_current ? row.current + 2 : 2) + (seed / 3) % 2};
}

std::vector<RectF> film_sprocket_hole_rects(float x, float w, float top_y, float bottom_y, float pitch, float phase) {
  std::vector<RectF> out;
  if (!(pitch > 0) || !std::isfinite(pitch)) return out;
  const int64_t first = saturate(std::floor((static_cast<double>(x) - phase) / pitch)) - 1;
  const int64_t last = saturate(std::ceil((static_cast<double>(x) + w - phase) / pitch)) + 1;
  // Bounds the work when the pitch is tiny compared with w; such a strip gets no holes.
  if (last < first || last - first > 4096) return out;
  const float hw = 0.56f * pitch, hh = 0.5f * pitch;
  for (int64_t n = first; n <= last; ++n) {
    // Centres a hole 0.56 pitches wide in its pitch: with phase 0 and pitch 10, hole 0 runs from
    // 2.2 to 7.8. Using the row's origin as phase makes the holes move with the frames.
    const float left = phase + (static_cast<float>(n) + 0.5f) * pitch - 0.28f * pitch;
    out.push_back({left, top_y - hh / 2, hw, hh});
    out.push_back({left, bottom_y - hh / 2, hw, hh});
  }
  return out;
}

FilmGeometryCache& film_geometry_cache() {
  thread_local FilmGeometryCache cache;
  return cache;
}

std::vector<Geometry> build_sprocket_hole_rects(float x, float w, float top_y, float bottom_y, float pitch,
                                                float phase) {
  // Every input that shapes the result must be in the key, or a hit would return geometry built
  // for other values.
  FilmGeometryCache::Key key{1, bits(x), bits(w), bits(top_y), bits(bottom_y), bits(pitch), bits(phase)};
  FilmGeometryCache& cache = film_geometry_cache();
  if (const auto* hit = cache.find(key)) return *hit;
  const std::vector<RectF> holes = film_sprocket_hole_rects(x, w, top_y, bottom_y, pitch, phase);
  std::vector<Geometry> rects;
  rects.reserve(holes.size());
  for (const RectF& r : holes) rects.push_back(Geometry::rounded_rect(r, 1.4f, 1.4f));
  std::vector<Geometry> value;
  value.push_back(Geometry::group(FillMode::Winding, std::move(rects)));
  // The sign of dy picks the side as well as the offset: a hole from y 10 to 15 gets its shadow
  // line at 9.6 and its light line at 15.5. The result order is holes, shadows, lights.
  for (const auto& [dy, inset] : {std::pair{-0.4f, 1.2f}, std::pair{0.5f, 1.0f}}) {
    Path path;
    for (const RectF& r : holes) {
      const float y = dy < 0 ? r.y + dy : r.y + r.h + dy;
      path.begin({r.x + inset, y}, false).line_to({r.x + r.w - inset, y}).end(false);
    }
    value.push_back(Geometry::from_path(std::move(path)));
  }
  return cache.insert(std::move(key), std::move(value));
}

std::vector<Geometry> build_soundtrack_paths(const FilmRow& row, const CardData& d, float level, const RectF& card,
                                             float half_height, float centre) {
  std::vector<Geometry> out;
  // Pass 0 collects the other songs and pass 1 the current one. Both push a geometry even when
  // their path is empty, so the result has two entries in that order.
  for (int pass = 0; pass < 2; ++pass) {
    Path path;
    for (const FilmFrame& f : row.frames) {
      if (f.kind != FilmFrameKind::Song) continue;
      const bool current = row.has_current && f.index == row.current;
      if (pass == 0 ? current : !current) continue;
      // The energy level swings only the current song's track; the others stay at 0.72.
      const float o = pass == 1 ? level : 0.72f;
      // Seeds the pattern from the song and the playlist, so a song keeps its shape between
      // paints.
      const uint32_t m = (static_cast<uint32_t>(f.index) * 0x9E3779B1u) ^ d.seed;
      const float wx = f.rect.x + 3, ww = f.rect.w - 6;
      uint32_t s = 0;
      float v = wx + 1;
      for (const uint32_t most = card_step_bound(v, wx + ww - 1, 1); s < most && v < wx + ww - 1; v += 1, ++s) {
        // Slots off the card are skipped but still counted in s, so the pattern stays fixed to the
        // frame when the row moves.
        if (!(card.x - 1 < v && v < card.x + card.w + 1)) continue;
        // Blends smoothly between hash values set every 7 slots. At s = 10, t is 3/7 and q about
        // 0.39, so g is 61 % of value 1 and 39 % of value 2.
        const float t = static_cast<float>(s % 7) / 7, q = t * t * (3 - 2 * t);
        const float g = (1 - q) * card_hash_mix(m, s / 7) + q * card_hash_mix(m, s / 7 + 1);
        const float j = card_hash_mix(m ^ 0x51u, s);
        // With g and j at 1 this is half_height * o; with both at 0 it is about 0.13 of that. The
        // floor of 0.4 keeps the quietest slots visible.
        const float half = std::max(0.4f, (0.18f + 0.82f * g) * (half_height * o) * (0.72f + 0.28f * j));
        path.begin({v, centre - half}, true)
            .line_to({v + 0.7f, centre - half})
            .line_to({v + 0.7f, centre + half})
            .line_to({v, centre + half})
            .end(true);
      }
    }
    out.push_back(Geometry::from_path(std::move(path)));
  }
  return out;
}

}  // namespace velka
