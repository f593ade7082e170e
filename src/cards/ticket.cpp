// The ticket card's values that are not drawing: play state, split, seat
// texts, seat map, title size and the artists line.
#include "cards/ticket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/utf.h"
#include "cards/card_helpers.h"

namespace velka {

namespace {

// Works out the values printed on the ticket without drawing anything: texts come back as strings
// and the seat map as points in card units. Seat, gate and serial depend only on the card data or
// its seed, so body and stub can each ask and get the same answer. The title and artist functions
// also measure text, and their fit holds only while the painter draws with matching styles.
float colour_distance(const Rgba& a, const Rgba& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

constexpr TextStyle kArtistStyle = text_style(10.5f, FontFamily::Bahnschrift, 2);

}  // namespace

TicketState ticket_play_state(const CardData& d) {
  if (d.failed) return TicketState::Failed;
  if (!d.playing_index) return TicketState::NoSong;
  // The order decides: failure wins over a missing song, and starting is recognised by its status
  // colour alone, so it must be tested before is_playing.
  if (colour_distance(d.status_colour, kCardStartingColour) < 0.05f) return TicketState::Starting;
  return d.is_playing ? TicketState::Playing : TicketState::Paused;
}

float ticket_split(const RectF& r) { return std::round(r.x + 0.69f * r.w); }

TicketSeat ticket_row_and_seat(const CardData& d) {
  TicketSeat s;
  s.section = name_initials(d.title);
  if (d.energy) {
    const int level = std::clamp<int>(*d.energy, 1, 5);
    // Clamping first keeps the index within 0 to 4; energy 4 gives index 3, row B.
    s.row = std::string(1, "EDCBA"[level - 1]);
  } else {
    s.row = std::string(1, "FGHJK"[d.seed % 5]);
  }
  if (d.playing_index) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02llu", static_cast<unsigned long long>(*d.playing_index + 1));
    s.seat = buf;
  } else {
    s.seat = "GA";
  }
  return s;
}

std::string ticket_gate(uint32_t seed) {
  char buf[16];
  // Seed 40 gives 40 >> 3 = 5, & 3 = 1, letter B, and 40 >> 5 = 1, plus 1, so "GATE B2".
  std::snprintf(buf, sizeof buf, "GATE %c%u", "ABCD"[(seed >> 3) & 3u], (seed >> 5) % 9u + 1u);
  return buf;
}

std::string ticket_serial(uint32_t seed) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "NO. %06u", seed % 1000000u);
  return buf;
}

TicketSeatMap ticket_seat_map(float split, float top, float text_width, size_t song_count) {
  TicketSeatMap m;
  const size_t n = std::max<size_t>(song_count, 1);
  // For 25 songs, rows = min(34 / 10, 3) = 3 and per = 27 / 3 = 9, so the rows hold 9, 9 and 7.
  // Past 30 songs the rows grow longer instead.
  m.rows = std::min<size_t>((n + 9) / 10, 3);
  m.per = (n + m.rows - 1) / m.rows;
  struct Row {
    float pitch, dot, ring;
  };
  constexpr Row kRows[] = {{11, 2.8f, 4.8f}, {9.5f, 2.4f, 4.4f}, {9, 2, 4}};
  const Row& r = kRows[m.rows - 1];
  m.pitch = r.pitch;
  m.dot = r.dot;
  m.ring = r.ring;
  for (size_t i = 0; i < m.rows; ++i)
    m.row_sizes.push_back(i + 1 < m.rows ? m.per : n - (m.rows - 1) * m.per);
  const float dx =
      std::min(m.pitch, (text_width - 2 * m.ring) / static_cast<float>(std::max<size_t>(m.per, 2) - 1));
  const float y0 =
      top + 102 + m.ring + std::max(0.0f, 27 - static_cast<float>(m.rows - 1) * m.pitch - 2 * m.ring) / 2;
  const float cx0 = split + 15 + text_width / 2;
  for (size_t e = 0; e < n; ++e) {
    const size_t row = e / m.per, column = e % m.per;
    const float count = static_cast<float>(m.row_sizes[row]);
    const float half = (count - 1) * dx / 2;
    const float off = static_cast<float>(column) * dx - half;
    // q runs from -1 to 1 along a row, so the end seats rise 3 units; a single seat has half = 0
    // and stays level.
    const float q = half > 0 ? off / half : 0;
    m.seats.push_back({cx0 + off, y0 + static_cast<float>(row) * m.pitch - 3 * q * q});
  }
  return m;
}

float ticket_title_size(Typesetter& ts, std::string_view upper, float width) {
  float start = 28;
  for (size_t pos = 0; pos < upper.size();)
    if (next_code_point(upper, pos) >= 0x2E80) {
      start = 24;
      break;
    }
  const float w = ts.measure_text(upper, text_style(start, FontFamily::Bahnschrift, 3));
  // With width 200 and 280 measured at 28, this gives 200 * 28 / 280 * 0.98 = 19.6, floored to 19
  // below.
  const float fitted = width * start / std::max(w, 1.0f) * 0.98f;
  const float size = std::isnan(fitted) ? start : std::min(start, fitted);
  return size >= 19 ? std::floor(size) : size;
}

TicketArtists ticket_artists_line(Typesetter& ts, const CardData& d, float room) {
  TicketArtists out;
  std::vector<std::string> names;
  for (std::string_view a : distinct_artists(d.songs)) names.push_back(card_upper(a));
  const size_t n = names.size();
  if (n == 0) return out;
  auto suffix_for = [&](size_t left) { return "+" + std::to_string(left) + " MORE"; };
  std::string line;
  size_t taken = 0;
  for (size_t k = 1; k <= n; ++k) {
    std::string candidate = k == 1 ? names[0] : line + " · " + names[k - 1];
    const float reserve = k < n ? ts.measure_text(suffix_for(n - k), kArtistStyle) + 8 : 0;
    if (ts.measure_text(candidate, kArtistStyle) + reserve > room) break;
    line = std::move(candidate);
    taken = k;
  }
  // Not even the first name fits: it is returned anyway, and the suffix joins it only if at least
  // 30 units stay free for the name.
  if (taken == 0) {
    out.line = names[0];
    if (n > 1) {
      const std::string suffix = suffix_for(n - 1);
      const float reserve = ts.measure_text(suffix, kArtistStyle) + 8;
      if (room - reserve >= 30) {
        out.suffix = suffix;
        out.suffix_room = reserve;
      }
    }
    return out;
  }
  out.line = std::move(line);
  if (taken < n) {
    out.suffix = suffix_for(n - taken);
    out.suffix_room = ts.measure_text(out.suffix, kArtistStyle) + 8;
  }
  return out;
}

}  // namespace velka
