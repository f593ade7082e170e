// The radio card's values that are not drawing: stations, fitting rules,
// labels, presets, knobs and the speaker's holes.
#include "cards/radio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Shared by the sticker's height and the caption's layout, so both judge the text with the same
// font and width.
constexpr TextStyle kCaptionStyle = text_style(9.5f, FontFamily::InkFree);
constexpr float kCaptionWidth = 66.5f;

// Reads whole code points, with next_code_point moving pos forward, so letters and digits outside
// ASCII count too. An empty word gives false.
bool has_alphanumeric(std::string_view word) {
  for (size_t pos = 0; pos < word.size();) {
    const char32_t c = next_code_point(word, pos);
    if (ucd::is_alphabetic(c) || ucd::is_numeric(c)) return true;
  }
  return false;
}

}  // namespace

// Splits the dial into n equal slots and shifts each station from its slot's middle by up to a
// quarter slot for hash values from 0 to 1. Ten songs give slots of 1.94; a hash of 0.5 puts the
// first at 89.27, rounded to 89.3.
std::vector<float> radio_stations(uint32_t seed, size_t n) {
  std::vector<float> out;
  if (n == 0) return out;
  const float step = 19.4f / static_cast<float>(n);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const float u = card_hash_mix(seed ^ 0xF00Du, static_cast<uint32_t>(i));
    const float f = (static_cast<float>(i) + 0.5f) * step + 88.3f + (u - 0.5f) * step * 0.5f;
    out.push_back(std::round(f * 10) / 10);
  }
  return out;
}

// Thirteen neighbouring seeds share a finish: 0 to 12 give 0, 13 to 25 give 1, 26 to 38 give 2,
// and then it repeats.
int radio_finish(uint32_t seed) { return static_cast<int>((seed / 13u) % 3u); }

RadioTuning radio_tuning(const CardData& d) {
  RadioTuning t;
  t.stations = radio_stations(d.seed, d.songs.size());
  // An index outside the song list leaves playing unset. Later functions rely on this when they
  // index stations with it unchecked.
  if (d.playing_index && *d.playing_index < d.songs.size()) t.playing = static_cast<size_t>(*d.playing_index);
  t.lit = t.playing && d.is_playing;
  const Rgba amber = rgb8(255, 181, 71);
  const Rgba& p0 = d.palette[0];
  // Moves amber 45 percent of the way towards the first palette colour.
  t.tint = {amber.r + (p0.r - amber.r) * 0.45f, amber.g + (p0.g - amber.g) * 0.45f,
            amber.b + (p0.b - amber.b) * 0.45f, 1};
  t.light = lighten(p0, 0.25f);
  return t;
}

// Drops one character at a time until the text plus c times the spacing fits. Texts of up to one
// character, and the last resort of one, are returned without a width check, so callers must still
// check the result.
std::string fit_radio_label(Typesetter& ts, std::string_view text, TextStyle style, float spacing, float max_width) {
  const size_t n = char_count(text);
  if (n <= 1) return std::string(text);
  for (size_t c = n; c >= 2; --c) {
    std::string u = truncate_with_ellipsis(text, c);
    if (ts.measure_text(u, style) + static_cast<float>(c) * spacing <= max_width) return u;
  }
  return truncate_with_ellipsis(text, 1);
}

float radio_sticker_height(Typesetter& ts, std::string_view caption) {
  // Two lines at the caption's 10.5 spacing need 21, which fits in 24 but not in 18.
  return ts.measure_text(caption, kCaptionStyle) > kCaptionWidth ? 24.0f : 18.0f;
}

// Tries the whole caption, then cuts at word ends, then cuts inside words, and returns the first
// that fits. The result carries its finished layout, so nothing has to be laid out again.
std::optional<RadioCaption> fit_radio_caption(Typesetter& ts, std::string_view caption, float sh) {
  auto attempt = [&](std::string text) -> std::optional<RadioCaption> {
    auto layout = ts.make_text_layout(text, kCaptionStyle, TextAlign::Centre, kCaptionWidth, sh - 2, true);
    if (!layout) return std::nullopt;
    (*layout)->set_uniform_line_spacing(10.5f, 8.6f);
    const auto m = (*layout)->metrics();
    // Missing metrics count as not fitting, just like a third line or too much height.
    if (!m || m->line_count > 2 || m->height > sh) return std::nullopt;
    return RadioCaption{std::move(text), std::move(*layout), m->height};
  };
  if (auto whole = attempt(std::string(caption))) return whole;
  const auto words = ucd::split_white_space(caption);
  // Lowering k first means the first try already drops the last word: five words are tried as 4,
  // 3, 2 and 1. Cuts ending in a word without a letter or digit are skipped, so the ellipsis
  // doesn't follow a lone dash.
  for (size_t k = words.size(); k >= 2;) {
    --k;
    if (!has_alphanumeric(words[k - 1])) continue;
    std::string text;
    for (size_t i = 0; i < k; ++i) {
      if (i) text += ' ';
      text += words[i];
    }
    text += "…";
    if (auto cut = attempt(std::move(text))) return cut;
  }
  const size_t chars = char_count(caption);
  // Steps down by two characters to save layouts: eight characters try 7, 5, 3 and 1. The inner
  // test keeps the unsigned count from wrapping below zero.
  for (size_t m = chars >= 1 ? chars - 1 : 0; m >= 1; m = m >= 2 ? m - 2 : 0)
    if (auto cut = attempt(truncate_with_ellipsis(caption, m))) return cut;
  return std::nullopt;
}

// Prefers one line at the largest size that fits, then two lines, and only then shortens the
// title.
RadioTitleFit fit_radio_title(Typesetter& ts, std::string_view title, float bw) {
  RadioTitleFit fit;
  for (float size : {22.0f, 20.0f, 18.0f, 16.5f}) {
    const float w = ts.measure_text(title, bahn(size, 2));
    if (w <= bw) {
      fit = {RadioTitleFit::Form::OneLine, size, std::string(title), w, 0};
      return fit;
    }
  }
  for (float size : {16.5f, 15.5f, 14.5f}) {
    const float w1 = ts.measure_text(title, bahn(size, 2));
    // The narrower width comes first to balance the two lines: with bw = 100 and a title 150 wide
    // it is 84, so the first line can't take nearly everything. The full width is the fallback.
    for (float width : {std::min(bw, std::max(0.6f * bw, 0.56f * w1)), bw}) {
      auto layout = ts.make_text_layout(title, bahn(size, 2), TextAlign::Leading, width, 34, true);
      if (!layout) continue;
      (*layout)->set_uniform_line_spacing(1.07f * size, 0.86f * size);
      const auto m = (*layout)->metrics();
      if (m && m->line_count < 3) {
        fit = {RadioTitleFit::Form::TwoLines, size, std::string(title), 0, width};
        return fit;
      }
    }
  }
  const size_t n = char_count(title);
  // Starts from the shortest cut so there is a result even if no longer one fits.
  std::string cut = truncate_with_ellipsis(title, 1);
  for (size_t c = n; c >= 2; --c) {
    std::string u = truncate_with_ellipsis(title, c);
    if (ts.measure_text(u, bahn(16.5f, 2)) <= bw) {
      cut = std::move(u);
      break;
    }
  }
  const float w = ts.measure_text(cut, bahn(16.5f, 2));
  return {RadioTitleFit::Form::Cut, 16.5f, std::move(cut), w, 0};
}

// Maps 88 to 108 MHz linearly onto 48 to W - 58; with W = 300, 98 MHz lands at 145.
float radio_dial_x(float W, float mhz) {
  const float left = 48, right = W - 58;
  return left + (mhz - 88) / 20 * (right - left);
}

// With nothing playing, the needle rests 12 to the left of the scale's start.
float radio_needle_x(float W, const RadioTuning& t) {
  return t.playing ? radio_dial_x(W, t.stations[*t.playing]) : 48 - 12;
}

std::vector<RadioStationLabel> radio_station_labels(Typesetter& ts, float W, const CardData& d,
                                                    const RadioTuning& t) {
  // The playing song is placed first and so gets its space; the others follow in song order and
  // are dropped where they would crowd a label already placed. Stations must match the songs one
  // to one.
  std::vector<RadioStationLabel> out;
  struct Span {
    float a, b;
  };
  std::vector<Span> taken;
  if (t.playing) {
    const float xn = radio_needle_x(W, t);
    // A span without width reserves the needle's position, so other labels keep 8 away from it.
    taken.push_back({xn, xn});
    const std::string text = truncate_with_ellipsis(card_upper(d.songs[*t.playing].name), 24);
    const float w = ts.measure_text(text, bahn(9, 2));
    const float room_left = (xn - 5) - 30, room_right = (W - 30) - (xn + 5);
    // The right side wins if it has at least as much room or the text fits there uncut. With W =
    // 300 and the needle at 200 it has 65: a text 50 wide goes right, one 80 wide goes left.
    const bool right = room_left <= room_right || w <= room_right - 8;
    const float room = right ? room_right : room_left;
    std::string fitted = fit_radio_label(ts, text, bahn(9, 2), 0, room - 8);
    const float w2 = ts.measure_text(fitted, bahn(9, 2));
    const float lx = right ? xn + 5 : xn - 5 - w2;
    if (!fitted.empty() && room >= w2) {
      taken.push_back({lx, lx + w2});
      out.push_back({*t.playing, std::move(fitted), lx, w2, true});
    }
  }
  for (size_t j = 0; j < d.songs.size(); ++j) {
    if (t.playing && j == *t.playing) continue;
    std::string text = truncate_with_ellipsis(card_upper(d.songs[j].name), 14);
    if (text.empty()) continue;
    const float w = ts.measure_text(text, bahn(9, 1));
    // Centres the label on its station, then keeps it 30 away from both ends of the dial.
    const float lx = std::max(30.0f, std::min(radio_dial_x(W, t.stations[j]) - w / 2, W - 30 - w));
    const bool crowded =
        std::any_of(taken.begin(), taken.end(), [&](const Span& s) { return s.b + 8 > lx && lx + w > s.a - 8; });
    if (crowded) continue;
    taken.push_back({lx, lx + w});
    out.push_back({j, std::move(text), lx, w, false});
  }
  return out;
}

std::string radio_summary(std::span<const CardSong> songs) {
  const size_t artists = distinct_artists(songs).size();
  return std::to_string(songs.size()) + " STATIONS · " + std::to_string(artists) + " ARTIST" +
         (artists == 1 ? "" : "S");
}

// A missing energy stays missing, while 0 is raised to 1 and values above 5 are lowered to 5.
std::optional<int> radio_energy_level(std::optional<uint8_t> energy) {
  if (!energy) return std::nullopt;
  return std::clamp<int>(*energy, 1, 5);
}

float radio_eye_shadow_turns(int level) { return (1 - static_cast<float>(level) / 5) / 4; }

std::string_view radio_programme_word(std::optional<uint8_t> energy) {
  if (!energy) return "MIX";
  switch (*energy) {
    case 1:
      return "CALM";
    case 2:
      return "CHILL";
    case 3:
      return "MOOD";
    case 4:
      return "DRIVE";
    default:
      return "HYPE";
  }
}

std::optional<int> radio_preset(const RadioTuning& t, size_t n) {
  if (!t.playing || n == 0) return std::nullopt;
  // Divides the songs among presets 0 to 5; multiplying first keeps the precision, so song index 7
  // of 12 gives 42 / 12 = 3.
  return static_cast<int>(*t.playing * 6 / n);
}

float radio_volume_turns(std::optional<uint8_t> energy) {
  const auto level = radio_energy_level(energy);
  if (!level) return -0.0375f;
  // Each level adds 0.15 of a turn: level 1 gives -0.225 and level 5 gives 0.375.
  return static_cast<float>(*level) / 5 * 0.75f - 0.375f;
}

float radio_tuning_turns(const RadioTuning& t) {
  if (!t.playing) return -0.3f;
  // The dial's 20 MHz take 2.6 turns, from -0.3 at 88 to 2.3 at 108, so an idle knob stands where
  // 88 would be.
  return (t.stations[*t.playing] - 88) / 20 * 2.6f - 0.3f;
}

std::string radio_serial(uint32_t seed) {
  char text[24];
  std::snprintf(text, sizeof text, "SER. %06u", static_cast<unsigned>(seed % 1000000u));
  return text;
}

std::vector<Point> radio_speaker_holes(float W, float H, float sh) {
  std::vector<Point> holes;
  const float pitch = 3.132f;
  const int rows = std::max(0, static_cast<int>((H - 126) / pitch));
  // Centres the rows between 106 and H - 16. With H = 200, 23 rows fit and the first lies at about
  // 110.5.
  const float top = 106 + ((H - 122) - static_cast<float>(rows - 1) * pitch) / 2;
  for (int r = 0; r < rows; ++r) {
    const float y = top + pitch * static_cast<float>(r);
    for (int c = 0; c < 17; ++c) {
      // Odd rows shift by half the 3.6 spacing, which with the row pitch puts neighbouring holes
      // at nearly equal distances.
      const float x = W - 177.7f + 3.6f * static_cast<float>(c) + (r % 2 ? 1.8f : 0.0f);
      // Holes behind the sticker or the plate are left out; the sticker's area grows with sh, so a
      // taller sticker hides more rows.
      const bool under_sticker = W - 188 <= x && x < W - 111.5f && 111 <= y && y < 113 + sh;
      const bool under_plate = W - 179 <= x && x < W - 117 && H - 32 <= y && y < H - 19;
      if (!under_sticker && !under_plate) holes.push_back({x, y});
    }
  }
  return holes;
}

}  // namespace velka
