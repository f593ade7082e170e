/*
 * Finds the synced lyrics of a track and tells which line is due. A lookup asks its sources one
 * after another and stops at the first that gives enough lines; a failed request, bad JSON or a
 * missing field counts as no answer and moves it on. Lyric text from any source goes through the
 * same LRC parser, whose sorted result the two timing functions depend on. Nothing is kept between
 * calls.
 */
#include "media/lyrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/utf.h"
#include "json/json.h"
#include "net/http.h"
#include "net/url.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Compares bytes directly, since std::isdigit is undefined for the negative char values that UTF-8
// bytes can have.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits with an optional fraction (or a
// fraction alone), an optional exponent. Nothing else, not even spaces.
std::optional<double> parse_decimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t int_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and a lone
  // sign fail.
  size_t digits = i - int_start;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t frac_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    digits += i - frac_start;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t exp_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    // An exponent needs at least one digit: "1e" and "1e+" are refused.
    if (i == exp_start) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view body = s;
  // std::from_chars takes a leading minus but no plus. The checks above have already refused a
  // second sign.
  if (body.front() == '+') body.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: what the value rounds to.
    const bool negative = body.front() == '-';
    const bool tiny = body.find_first_of("eE") != std::string_view::npos &&
                      body[body.find_first_of("eE") + 1] == '-';
    // from_chars leaves v untouched when out of range, so the value is rebuilt from the text:
    // "1e-400" gives 0 and "-1e400" gives minus infinity.
    v = tiny ? 0.0 : HUGE_VAL;
    if (negative) v = -v;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return v;
}

// IEEE 754 total order for the starts (-0 before +0; the parser gives no NaN).
bool start_before(const LyricLine& a, const LyricLine& b) {
  if (a.start_seconds != b.start_seconds) return a.start_seconds < b.start_seconds;
  return std::signbit(a.start_seconds) && !std::signbit(b.start_seconds);
}

// Gives none for a missing or non-string value as well as for too few lines, so a caller can pass
// the result of find() straight in.
std::optional<std::vector<LyricLine>> lines_from(const json::Value* text, size_t at_least) {
  if (!text || !text->is_string()) return std::nullopt;
  auto lines = parse_lrc_lines(text->as_string());
  if (lines.size() < at_least) return std::nullopt;
  return lines;
}

// A failed request and a body that is not JSON look the same to the caller: none.
std::optional<json::Value> get_json(const LyricsServices& services, const std::string& url) {
  auto body = services.get(url);
  if (!body) return std::nullopt;
  auto value = json::parse(*body);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// A JSON integer that fits an unsigned 64-bit number.
std::optional<uint64_t> song_id(const json::Value* id) {
  if (!id || !id->is_number()) return std::nullopt;
  const json::NumberValue& n = id->as_number();
  if (n.type == json::NumberValue::Type::Uint) return n.u;
  // Any other kind of number, or a negative one, gives none.
  if (n.type == json::NumberValue::Type::Int && n.i >= 0) return static_cast<uint64_t>(n.i);
  return std::nullopt;
}

// The order of the steps is the order of preference. Each step runs only when those before it
// returned nothing, which keeps a track found at once to a single request.
std::optional<std::vector<LyricLine>> lookup(const LyricsServices& services, const std::string& artist,
                                             const std::string& title, std::optional<double> duration) {
  // 1. The synced-lyrics service, asked directly.
  std::string get = services.synced_base + "/api/get?artist_name=" + form_urlencode(artist) +
                    "&track_name=" + form_urlencode(title);
  // A length past a day is no song's (nor one that converts to a number).
  if (duration && std::isfinite(*duration) && *duration <= 86400)
    get += "&duration=" + std::to_string(static_cast<uint64_t>(std::max(std::round(*duration), 0.0)));
  // The lines own copies of their text, so they outlive the JSON value they were read from.
  if (auto v = get_json(services, get); v && v->is_object())
    if (auto lines = lines_from(v->find("syncedLyrics"), 1)) return lines;

  // 2. Its search: the first entry with usable lyrics.
  const std::string search = services.synced_base + "/api/search?track_name=" + form_urlencode(title) +
                             "&artist_name=" + form_urlencode(artist);
  if (auto v = get_json(services, search); v && v->is_array())
    for (const json::Value& entry : v->as_array())
      if (entry.is_object())
        if (auto lines = lines_from(entry.find("syncedLyrics"), 1)) return lines;

  // 3. The second service: its first song whose name matches the title.
  const std::string words = services.music_base + "/api/search/get?s=" + form_urlencode(title + " " + artist) +
                            "&type=1&limit=5";
  std::optional<uint64_t> candidate;
  if (auto v = get_json(services, words); v && v->is_object()) {
    const json::Value* result = v->find("result");
    const json::Value* songs = result && result->is_object() ? result->find("songs") : nullptr;
    if (songs && songs->is_array())
      for (const json::Value& song : songs->as_array()) {
        if (!song.is_object()) continue;
        const json::Value* name = song.find("name");
        if (!name || !name->is_string() || !lyrics_title_matches(title, name->as_string())) continue;
        // A song that matches but has no usable id is passed over and the search goes on; the
        // first song with both ends it.
        if (auto id = song_id(song.find("id"))) {
          candidate = id;
          break;
        }
      }
  }
  // Without a candidate the fourth request is not made.
  if (!candidate) return std::nullopt;

  // 4. Its lyric, only for that first candidate, from three lines on.
  auto v = get_json(services, services.music_base + "/api/song/lyric?id=" + std::to_string(*candidate) + "&lv=1");
  if (!v || !v->is_object()) return std::nullopt;
  const json::Value* lrc = v->find("lrc");
  if (!lrc || !lrc->is_object()) return std::nullopt;
  return lines_from(lrc->find("lyric"), 3);
}

}  // namespace

// Each line is stripped of its leading stamps, then its words are stored once per stamp:
// "[00:10.5][01:02]la" gives "la" at 10.5 and again at 62.
std::vector<LyricLine> parse_lrc_lines(std::string_view text) {
  std::vector<LyricLine> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    std::string_view rest = ucd::trim_white_space(line);
    std::vector<double> starts;
    while (rest.starts_with('[')) {
      const size_t close = rest.find(']');
      // A bracket that is not closed ends the stamps and stays in the words.
      if (close == std::string_view::npos) break;
      const std::string_view stamp = rest.substr(1, close - 1);
      rest.remove_prefix(close + 1);
      const size_t colon = stamp.find(':');
      // The bracket is already cut off here, so a tag that is no time is dropped and the next one
      // is still tried: "[ar:X][00:05]la" gives "la" at 5.
      if (colon == std::string_view::npos) continue;
      auto minutes = parse_decimal(ucd::trim_white_space(stamp.substr(0, colon)));
      auto seconds = parse_decimal(ucd::trim_white_space(stamp.substr(colon + 1)));
      if (!minutes || !seconds) continue;
      // Seconds are not held below 60: "[00:75]" starts at 75.
      starts.push_back(*minutes * 60 + *seconds);
    }
    const std::string words(ucd::trim_white_space(rest));
    for (double start : starts) out.push_back({start, words});
  }
  // Stamps may stand in any order in the text, but lyric_lines_begun searches by halving and needs
  // ascending starts. Lines with equal starts keep their order in the text.
  std::stable_sort(out.begin(), out.end(), start_before);
  return out;
}

// Lower-casing comes first and works on the whole text, as one letter may become several; the
// filter then walks code points, not bytes, so letters beyond ASCII survive.
std::string lyrics_match_key(std::string_view text) {
  const std::string lower = ucd::to_lower(text);
  std::string key;
  size_t pos = 0;
  while (pos < lower.size()) {
    const char32_t c = next_code_point(lower, pos);
    if (ucd::is_alphabetic(c) || ucd::is_numeric(c)) append_utf8(key, c);
  }
  return key;
}

// Holding counts in both directions, so "Hello" matches "Hello (Live)" through the keys "hello"
// and "hellolive", and the other way round.
bool lyrics_title_matches(std::string_view title, std::string_view name) {
  const std::string t = lyrics_match_key(title);
  if (t.empty()) return false;
  const std::string n = lyrics_match_key(name);
  return n == t || n.find(t) != std::string::npos || t.find(n) != std::string::npos;
}

LyricsServices public_lyrics_services() {
  return {[](const std::string& url) { return http_get_ok_body(url); }, "https://lrclib.net",
          "https://music.163.com"};
}

LyricsResult fetch_synced_lyrics(const LyricsServices& services, const std::string& artist, const std::string& title,
                                 std::optional<double> duration, const std::string& key) {
  // The key is passed through unread, so the receiver can tell which track an answer belongs to.
  // It is set even when the empty title skips the lookup and the lines stay none.
  LyricsResult result;
  result.track_key = key;
  if (!title.empty()) result.lines = lookup(services, artist, title, duration);
  return result;
}

// Needs lines sorted by start. At position 9.9 the limit is 10.05, so a line starting at 10
// already counts.
size_t lyric_lines_begun(std::span<const LyricLine> lines, double position) {
  const double t = position + 0.15;
  return static_cast<size_t>(
      std::partition_point(lines.begin(), lines.end(), [&](const LyricLine& l) { return l.start_seconds <= t; }) -
      lines.begin());
}

std::optional<uint32_t> next_lyric_line_delay(std::span<const LyricLine> lines, const MediaTimeline& timeline,
                                              bool playing, double now) {
  if (!playing) return std::nullopt;
  const double position = media_position_at(timeline, true, now);
  // The count of begun lines is also the index of the first line still to come.
  const size_t i = lyric_lines_begun(lines, position);
  if (i >= lines.size()) return std::nullopt;
  double delay = (lines[i].start_seconds - position) * 1000.0;
  // A start can be infinite after parsing, and converting infinity to an integer is undefined, so
  // the delay is bounded before the cast. For a line at 12 and position 10 the result is 2000 + 20
  // = 2020 ms.
  delay = std::clamp(std::max(delay, 50.0), 0.0, 4294967295.0);
  const uint64_t ms = static_cast<uint64_t>(delay) + 20;
  // The added 20 can pass the 32-bit limit again, so the sum is capped once more.
  return static_cast<uint32_t>(std::min<uint64_t>(ms, 4294967295u));
}

}  // namespace velka
