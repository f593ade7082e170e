// The boarding pass's printed values: codes, flight, seat, class, the
// square code's modules and the stamp's place.
#include "cards/boarding.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char to_upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view day_part_code(const CardTime& made_at) {
  constexpr int64_t kDay = 86400;
  // Local second of the day, kept in 0..86399 even when the offset reaches back into the day
  // before: 1800 with an offset of -3600 gives -1800, then 84600, which is "NGT".
  const int64_t t = (((made_at.unix_seconds % kDay) + made_at.utc_offset_seconds) % kDay + kDay) % kDay;
  struct Part {
    int64_t below;
    std::string_view code;
  };
  // Upper bounds are exclusive and must ascend, as the first match wins; 7200 exactly is already
  // "LAT".
  constexpr Part kParts[] = {{7200, "MDN"},  {18000, "LAT"}, {28800, "DWN"}, {43200, "MRN"}, {50400, "MDY"},
                             {61200, "AFT"}, {68400, "DSK"}, {79200, "EVE"}, {86400, "NGT"}};
  for (const Part& p : kParts)
    if (t < p.below) return p.code;
  return "NGT";
}

std::string title_code(std::string_view title, uint32_t seed) {
  std::vector<std::string_view> kept;
  for (std::string_view w : ucd::split_white_space(title)) {
    // Words without an ASCII letter could give nothing to the code and are left out.
    bool letter = false;
    for (char c : w) letter = letter || is_ascii_letter(c);
    if (letter) kept.push_back(w);
  }
  std::vector<std::string_view> significant;
  for (std::string_view w : skip_card_stop_words(kept)) significant.push_back(w);
  // Stop words come back in only when they help to reach three words; otherwise the shorter list
  // stays and its first word supplies more letters.
  const std::vector<std::string_view>& source =
      significant.size() >= 3 ? significant : (kept.size() >= 3 ? kept : significant);
  std::string code;
  for (std::string_view w : source) {
    if (code.size() == 3) break;
    // Takes the first letter, not the first character, so "(live" gives L.
    for (char c : w)
      if (is_ascii_letter(c)) {
        code += c;
        break;
      }
  }
  if (code.size() < 3 && !source.empty()) {
    for (char c : consonants_after_first(source.front())) {
      if (code.size() >= 3) break;
      // Goes in behind the first letter, so with two words the second one's initial stays last.
      code.insert(code.empty() ? 0 : 1, 1, c);
    }
  }
  // Fills what is still missing from the seed, so even a title without any ASCII letters gets
  // three.
  for (uint32_t j = 0; code.size() < 3; ++j)
    code += static_cast<char>('A' + static_cast<int>(std::floor(26 * card_hash_mix(seed, j))));
  for (char& c : code) c = to_upper_ascii(c);
  return code;
}

BoardingPass boarding_pass(const CardData& d) {
  BoardingPass p;
  if (d.playing_index) {
    // The playing position salts the hash, so the seat letter can change from song to song while
    // the seed stays the same.
    const uint32_t salt = static_cast<uint32_t>(*d.playing_index);
    p.seat_letter = static_cast<char>('A' + static_cast<int>(std::floor(6 * card_hash_mix(d.seed, salt))));
    p.row = *d.playing_index + 1;
    p.seat = std::to_string(p.row) + *p.seat_letter;
  } else {
    p.seat = "TBA";
  }
  p.from_code = day_part_code(d.made_at);
  p.to_code = title_code(d.title, d.seed);
  char flight[16];
  // Drops the seed's low three bits and keeps four digits: seeds 1000 to 1007 all give "VK 0125".
  std::snprintf(flight, sizeof flight, "VK %04u", (d.seed >> 3) % 10000u);
  p.flight = flight;
  p.artist_count = distinct_artists(d.songs).size();
  // A card without songs still counts as one.
  p.song_count = std::max<uint64_t>(d.songs.size(), 1);
  const Rgba base{246.0f / 255, 241.0f / 255, 230.0f / 255, 1};
  p.paper = mix(base, d.palette[0], 0.06f);
  // Mixing may carry over the palette colour's alpha; the paper has to be opaque.
  p.paper.a = 1;
  p.ink = mix(d.palette[0], Rgba{0, 0, 0, 1}, 0.55f);
  return p;
}

BoardingState boarding_state(const CardData& d) {
  // Without a playing position the is_playing flag is not looked at.
  if (!d.playing_index) return BoardingState::AtTheGate;
  return d.is_playing ? BoardingState::InFlight : BoardingState::Holding;
}

std::string boarding_class(std::optional<uint8_t> energy) {
  constexpr const char* kClasses[] = {"ECONOMY", "ECONOMY+", "PREMIUM", "BUSINESS", "FIRST"};
  // The range check keeps the index in 0..4: energy 3 is "PREMIUM", while 0, 6 or no value is
  // "STANDBY".
  if (energy && *energy >= 1 && *energy <= 5) return kClasses[*energy - 1];
  return "STANDBY";
}

std::string_view boarding_seat_position(std::optional<char> letter) {
  // No letter means boarding_pass had no playing position and set the seat to "TBA".
  if (!letter) return "STANDBY";
  switch (*letter) {
    case 'A':
    case 'F':
      return "WINDOW";
    case 'C':
    case 'D':
      return "AISLE";
    default:
      return "MIDDLE";
  }
}

bool boarding_module(uint32_t seed, int k, int l) {
  // A 7 by 7 corner mark: an outer ring and a 3 by 3 core with a blank ring between them.
  auto finder = [](int r, int c) { return r == 0 || r == 6 || c == 0 || c == 6 || (r >= 2 && r <= 4 && c >= 2 && c <= 4); };
  // Three corners of the 21 by 21 grid hold the mark; the fourth is filled like the rest.
  if (k < 7 && l < 7) return finder(k, l);
  if (k < 7 && l >= 14) return finder(k, l - 14);
  if (k >= 14 && l < 7) return finder(k - 14, l);
  // 21 * k + l numbers each cell once, so a seed gives the same pattern on every draw.
  return card_hash_mix(seed ^ 0xB0A7u, static_cast<uint32_t>(21 * k + l)) > 0.52f;
}

std::optional<Point> boarding_stamp_centre(float x, float y, float S, float dep_width, float arr_width,
                                           float title_room, float title_width, float sw) {
  const float gl = x + 22 + dep_width, gr = S - 14 - arr_width;
  // First choice is midway between the two codes, with 12 to spare. With gl 82 and gr 226 the gap
  // is 144, so an sw of 100 fits, centred at 154.
  if (gr - gl >= sw + 12) return Point{(gl + gr) / 2, y + 75};
  // Second choice is the right edge beside a short title; if that is too narrow as well, there is
  // no place for a stamp.
  if (title_room - title_width > sw + 18) return Point{S - 14 - sw / 2 - 4, y + 95};
  return std::nullopt;
}

}  // namespace velka
