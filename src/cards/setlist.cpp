// The setlist card's values: the list's rows and windowing, the margin
// marks, the running time and summary, and the cable's cached path.
#include "cards/setlist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/bounded_cache.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Works out what the setlist card shows before it is painted: the rows that fit two columns, the
// mark beside a song, and the time and summary texts. Rows and marks are computed separately, but
// both take the encore's start from `encore_start`, so the heading and the "big finish" note
// agree. Marks follow from the card's data and seed; the cable alone is kept between calls, in a
// per-thread cache.
constexpr std::string_view kMarginNotes[] = {"slow", "lights down", "crowd sings", "no click", "build", "talk"};

// The first song of the encore (the last two songs of six or more).
size_t encore_start(size_t n) { return n >= 6 ? n - 2 : n; }

}  // namespace

size_t setlist_rows_per_column(float list_height) {
  const float rows = std::floor(list_height / 13.6f);
  // The negated test also catches NaN, and the cap comes before the cast, which is undefined for a
  // float too large for size_t. A height of 150 gives 11.
  if (!(rows >= 2)) return 2;
  return rows >= 1000 ? 1000 : static_cast<size_t>(rows);
}

std::vector<SetlistRow> setlist_rows(size_t n, std::optional<uint64_t> chosen, size_t rc) {
  const size_t capacity = 2 * rc;
  const size_t E = encore_start(n);
  const size_t T = n >= 6 ? n + 1 : n;
  size_t P = 0, M = 0;
  if (T > capacity) {
    const size_t o = T - capacity;
    size_t f = 0;
    // Folding f songs into one line saves f - 1 rows, so f stops at o + 1, and the song just
    // before the chosen one stays visible. With 30 songs, index 10 chosen and rc 8, T is 31, o 15,
    // f 9, g 8 and M 8: 1 + 11 + 1 + 1 + 2 rows fill the 16.
    if (chosen) f = std::min<uint64_t>({*chosen == 0 ? 0 : *chosen - 1, E, o + 1});
    P = f >= 2 ? f : 0;
    const size_t g = f >= 1 ? f - 1 : 0;
    if (o != g) {
      if (chosen) {
        // The cut spares the chosen song and the one after it. Since b is at least P, E - M can't
        // fall below P in the loop further down.
        const size_t b = std::max<uint64_t>(*chosen >= n ? n : *chosen + 1, P);
        M = E > b ? E - b : 0;
      } else {
        M = E;
      }
      M = std::min(M, o + 1 - g);
      // A "+1 more" line would take the very row of the song it hides.
      if (M < 2) M = 0;
    }
  }
  // Only the rows that are drawn are made, so a long list costs no more
  // than a full sheet.
  std::vector<SetlistRow> rows;
  const auto add = [&](SetlistRow r) {
    if (rows.size() < capacity) rows.push_back(r);
  };
  if (P > 0) add({SetlistRow::Kind::PlayedRange, P});
  for (size_t i = P; i < E - M && rows.size() < capacity; ++i) add({SetlistRow::Kind::Song, i});
  if (M > 0) add({SetlistRow::Kind::More, M});
  if (n >= 6) add({SetlistRow::Kind::Encore, 0});
  for (size_t i = E; i < n && rows.size() < capacity; ++i) add({SetlistRow::Kind::Song, i});
  return rows;
}

std::vector<SongMark> setlist_marks(const CardData& d) {
  const size_t n = d.songs.size();
  std::vector<SongMark> marks(n);
  if (n == 0) return marks;  // no last song to crown
  const auto mix_k = [&](uint32_t key, uint32_t i) { return card_hash_mix(d.seed ^ key, i); };
  std::array<int, 7> order{0, 1, 2, 3, 4, 5, 6};
  for (int k = 6; k >= 1; --k) {
    // A seeded shuffle of the seven entries; the modulo keeps j in 0..k should the product reach k
    // + 1.
    const int j = static_cast<int>(std::floor(static_cast<float>(k + 1) * mix_k(0x3D, static_cast<uint32_t>(k)))) %
                  (k + 1);
    std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(j)]);
  }
  const size_t E = encore_start(n);
  std::optional<size_t> bolt;
  if (d.energy && *d.energy >= 4)
    bolt = static_cast<size_t>(std::floor(static_cast<double>(E) * mix_k(0xB7, 7))) % std::max<size_t>(E, 1);
  marks[n - 1] = {SongMark::Kind::Finale, {}};
  if (n == 1) return marks;
  size_t first = 0;
  if (!d.playing_index) {
    marks[0] = {SongMark::Kind::Opener, "opener!"};
    first = 1;
  }
  size_t handed = 0;
  for (size_t i = first; i + 1 < n; ++i) {
    if (E < n && i == E - 1) {
      marks[i] = {SongMark::Kind::Note, "big finish"};
    } else if (bolt == i) {
      marks[i] = {SongMark::Kind::Bolt, {}};
    } else if (handed < 7 && mix_k(0x77, static_cast<uint32_t>(i)) < 0.26f) {
      const int entry = order[handed++];
      marks[i] = entry == 6 ? SongMark{SongMark::Kind::Segue, {}}
                            : SongMark{SongMark::Kind::Note, kMarginNotes[entry]};
    }
  }
  // A segue's arrow ends beside the next song's name, where that song's own mark would stand, so
  // it survives only before a plain song. The last song holds the finale, so the one before it
  // can't keep a segue.
  for (size_t i = 0; i + 1 < n; ++i)
    if (marks[i].kind == SongMark::Kind::Segue && marks[i + 1].kind != SongMark::Kind::Plain) marks[i] = {};
  return marks;
}

std::string setlist_running_time(size_t n) {
  // 20 songs are 78 minutes or 5.2 quarters, so q is 5 and the text "~1¼ hrs". The floor of 1
  // makes an empty list "~¼ hr".
  const uint64_t q = std::max<uint64_t>(1, static_cast<uint64_t>(std::round(static_cast<double>(n) * 3.9 / 15)));
  static constexpr std::string_view kFractions[] = {"", "¼", "½", "¾"};
  const uint64_t whole = q / 4;
  const std::string_view fraction = kFractions[q % 4];
  if (whole == 0) return "~" + std::string(fraction) + " hr";
  if (q == 4) return "~1 hr";
  return "~" + std::to_string(whole) + std::string(fraction) + " hrs";
}

std::string setlist_summary(const CardData& d) {
  const size_t a = distinct_artists(d.songs).size();
  return std::to_string(d.songs.size()) + " songs · " + setlist_running_time(d.songs.size()) + " · " +
         std::to_string(a) + " artist" + (a == 1 ? "" : "s");
}

float setlist_note_height(Typesetter& t, std::string_view label, float nw) {
  const std::string text = "“" + std::string(ucd::trim_white_space(label)) + "”";
  return t.measure_text(text, text_style(12, FontFamily::InkFree)) <= nw - 14 ? 28 : 40;
}

namespace {
// The cable of the last width drawn, by the width's bits.
using CableCache = BoundedCache<uint32_t, Geometry, 1>;
CableCache& cable_cache() {
  thread_local CableCache cache;
  return cache;
}
}  // namespace

const Geometry& setlist_cable(float w) {
  // The path ends at (w - 70, 126), the point where the painter sets the plug, so the two must
  // move together.
  return cable_cache().get(std::bit_cast<uint32_t>(w), [w] {
    Path p;
    p.begin({w + 4, 46}, false)
        .bezier_to({w - 60, 38}, {w - 124, 66}, {w - 100, 102})
        .bezier_to({w - 90, 117}, {w - 84, 128}, {w - 70, 126})
        .end(false);
    return Geometry::from_path(std::move(p));
  });
}

size_t setlist_cable_builds() { return cable_cache().misses(); }

}  // namespace velka
