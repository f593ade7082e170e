// The cassette card's values that are not drawing: the invented tape, the
// reels, counter readings, the J-card's rows and its fitted texts.
#include "cards/cassette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// A float to a whole number of units, 0 for negatives and not-a-number,
// held at the top of the range.
uint64_t saturate(double v) {
  // Written as a negated test so that not-a-number, which fails every comparison, leaves here;
  // casting it to an integer would be undefined.
  if (!(v > 0)) return 0;
  // As a double the limit rounds to 2^64, so whatever passes this line is below 2^64 and the cast
  // is defined.
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

// Sums songs from `from` up to but not including `to`, stopping at the end of the list; an empty
// range gives 0.
float side_seconds(const CassetteTape& t, size_t from, size_t to) {
  float sum = 0;
  for (size_t i = from; i < to && i < t.song_seconds.size(); ++i) sum += t.song_seconds[i];
  return sum;
}

size_t side_start(const CassetteTape& t, size_t song) { return song >= t.side_a_count ? t.side_a_count : 0; }

}  // namespace

// Lengths run from 165 to just under 305 seconds and depend only on the card's seed and the song's
// index, so the same card gets the same tape each time.
CassetteTape cassette_tape(const CardData& d) {
  CassetteTape t;
  const size_t n = d.songs.size();
  t.song_seconds.reserve(n);
  for (size_t i = 0; i < n; ++i)
    t.song_seconds.push_back(165 + 140 * card_hash_mix(d.seed ^ 0x7A9Eu, static_cast<uint32_t>(i)));
  // Side A takes the odd song: five songs split into three and two.
  t.side_a_count = n - n / 2;
  const float minutes = std::max(side_seconds(t, 0, t.side_a_count), side_seconds(t, t.side_a_count, n)) / 60;
  // The longer side picks the tape, and each side holds half its minutes. 120 is also the answer
  // for a side over 60 minutes, so later positions on the side have to be clamped.
  t.cassette_minutes = minutes <= 30 ? 60 : minutes <= 45 ? 90 : 120;
  return t;
}

CassettePlacement cassette_placement(const RectF& r) {
  const float sx = r.w / 408, sy = r.h / 184;
  return {r.x, r.y, sx, sy, std::min(sx, sy)};
}

std::optional<size_t> cassette_chosen(const CardData& d) {
  if (d.playing_index && *d.playing_index < d.songs.size()) return static_cast<size_t>(*d.playing_index);
  return std::nullopt;
}

// Counts the songs before the chosen one on its own side plus half of that song. Minutes times 30
// is one side in seconds: on a 60-minute tape, 400 s before a 200 s song gives 500 / 1800, about
// 0.28.
float cassette_side_progress(const CassetteTape& t, std::optional<size_t> chosen) {
  if (!chosen || *chosen >= t.song_seconds.size()) return 0;
  const float passed = side_seconds(t, side_start(t, *chosen), *chosen) + t.song_seconds[*chosen] / 2;
  return std::clamp(passed / (static_cast<float>(t.cassette_minutes) * 30), 0.0f, 1.0f);
}

// Radii go from 12 for an empty reel to 36 for a full one. For p from 0 to 1 their squares always
// add up to 1440, so the wound tape keeps its area as it moves across; at p = 0.5 both are about
// 26.8.
std::array<float, 2> cassette_reel_radii(float p) {
  return {std::sqrt(144 + 1152 * std::clamp(1 - p, 0.0f, 1.0f)), std::sqrt(144 + 1152 * p)};
}

float cassette_hub_turns(uint32_t seed, int reel, float p) {
  // The hash gives each hub its resting angle; reel 0 then turns by -3p and reel 1 by +3p.
  return card_hash_mix(seed, static_cast<uint32_t>(reel)) + static_cast<float>(2 * reel - 1) * 3 * p;
}

std::string cassette_counter_reading(const CassetteTape& t, size_t song) {
  const float before = side_seconds(t, side_start(t, song), song);
  // A full side reads 999, so 900 s into an 1800 s side shows "499". The cap keeps the reading to
  // three digits.
  const float reading = std::min(999.0f, before * 999 / (static_cast<float>(t.cassette_minutes) * 30));
  char text[8];
  std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(std::min<uint64_t>(saturate(reading), 999)));
  return text;
}

std::string cassette_side_total(const CassetteTape& t, bool side_b) {
  const size_t n = t.song_seconds.size();
  const float sum = side_b ? side_seconds(t, t.side_a_count, n) : side_seconds(t, 0, t.side_a_count);
  const uint64_t s = saturate(sum);
  return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

std::vector<CassetteRow> cassette_rows(const CassetteTape& t) {
  const size_t n = t.song_seconds.size();
  std::vector<CassetteRow> rows;
  rows.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    // An empty row marks the change of side. A lone song is all side A, so no divider is added.
    if (i == t.side_a_count) rows.emplace_back(std::nullopt);
    rows.emplace_back(i);
  }
  return rows;
}

size_t cassette_first_row(std::span<const CassetteRow> rows, std::optional<size_t> chosen) {
  if (!chosen) return 0;
  const auto it = std::find(rows.begin(), rows.end(), CassetteRow{*chosen});
  if (it == rows.end()) return 0;
  const size_t r = static_cast<size_t>(it - rows.begin());
  if (r <= 2) return 0;
  // Lines from s to the end grow by one or two as s moves up.
  auto lines_from = [&](size_t s) {
    size_t lines = 0;
    for (size_t i = s; i < rows.size(); ++i) lines += rows[i] == CassetteRow{*chosen} ? 2 : 1;
    return lines;
  };
  // Starts two rows above the chosen one, then moves up while the rows to the end leave one of
  // eight lines free. With ten songs and the last chosen, row 8 leaves 4 lines, and the start
  // moves up to row 4, which fills 8.
  size_t s = r - 2;
  size_t lines = lines_from(s);
  while (lines <= 7 && s > 0) {
    --s;
    lines += rows[s] == CassetteRow{*chosen} ? 2 : 1;
  }
  // A divider at the top would have no songs above it to separate.
  if (s < rows.size() && !rows[s]) ++s;
  return s;
}

std::vector<CassetteShownRow> cassette_shown_rows(std::span<const CassetteRow> rows, size_t first,
                                                  std::optional<size_t> chosen) {
  std::vector<CassetteShownRow> out;
  float y = 37;
  size_t lines = 0;
  for (size_t i = first; i < rows.size(); ++i) {
    if (rows[i]) {
      const bool current = chosen && *rows[i] == *chosen;
      lines += current ? 2 : 1;
      // The chosen row needs two lines, so it is left out whole if only the eighth remains.
      if (lines > 8) break;
      out.push_back({rows[i], y});
      y += current ? 25 : 12.5f;
    } else {
      if (lines > 7) break;
      out.push_back({std::nullopt, y});
      lines += 1;
      y += 12.5f;
    }
  }
  return out;
}

std::string cassette_totals_text(Typesetter& ts, std::span<const CardSong> songs, const CassetteTape& t, float k) {
  float sum = 0;
  for (float s : t.song_seconds) sum += s;
  const uint64_t minutes = saturate(std::round(sum / 60));
  const std::string n = std::to_string(songs.size());
  std::string text = n + " SONGS · " + std::to_string(distinct_artists(songs).size()) + " ARTISTS · " +
                     std::to_string(minutes) + "′";
  // Only the longer wording is measured; the shorter one is used as it is.
  if (ts.measure_text(text, text_style(9 * k, FontFamily::Bahnschrift, 2)) > 88 * k)
    text = n + " SONGS · " + std::to_string(minutes) + " MIN";
  return text;
}

std::vector<std::string> cassette_label_lines(Typesetter& ts, std::string_view label, float k) {
  if (ts.measure_text(label, text_style(10.5f * k, FontFamily::InkFree)) <= 88 * k) return {std::string(label)};
  const TextStyle small = text_style(10 * k, FontFamily::InkFree);
  const size_t count = char_count(label);
  // Stays 1 when no prefix of two or more characters fits, so the first line never comes out empty
  // for a label with text.
  size_t m = 1;
  for (size_t c = count; c >= 2; --c)
    if (ts.measure_text(first_chars(label, c), small) <= 88 * k) {
      m = c;
      break;
    }
  size_t brk = m;
  if (m < count) {
    size_t pos = 0, index = 0, last = 0;
    bool found = false;
    while (pos < label.size() && index < m) {
      if (ucd::is_white_space(next_code_point(label, pos))) {
        found = true;
        last = index;
      }
      ++index;
    }
    // Breaking at index 0 would leave the first line empty, so a label whose only white space
    // leads it is cut at m instead. "Late night drive" with m = 12 breaks at 10, into "Late night"
    // and "drive".
    if (found && last > 0) brk = last;
  }
  const std::string_view one = first_chars(label, brk);
  std::string_view two = label.substr(one.size());
  size_t trim = 0;
  while (trim < two.size()) {
    size_t next = trim;
    if (!ucd::is_white_space(next_code_point(two, next))) break;
    trim = next;
  }
  return {std::string(one), std::string(two.substr(trim))};
}

SpacedSentence cassette_ribbon_text(Typesetter& ts, std::string_view status, float k) {
  // Upper-cased before fitting, because the capitals are what gets measured. The floor is passed
  // explicitly since its default is not scaled by k.
  return fit_spaced_sentence(ts, card_upper(status), text_style(10 * k, FontFamily::Bahnschrift, 3), 0.8f * k, 186 * k,
                             kCardSentenceFloor * k);
}

}  // namespace velka
