/*
 * Turns numbers and strings into the short texts that panels show; the functions keep no state and
 * do not depend on each other.
 */
#include "panels/panel_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

std::string format_working_time(uint64_t s) {
  // 3725 seconds gives "1h 2m"; the seconds left over are dropped.
  if (s >= 3600) return std::to_string(s / 3600) + "h " + std::to_string((s / 60) % 60) + "m";
  return std::to_string(std::max<uint64_t>(s / 60, 1)) + "m";
}

std::string cut_code_points(std::string_view text, size_t max_points) {
  size_t pos = 0, points = 0, keep_end = 0;
  while (pos < text.size()) {
    // Remembers where the last kept character ends, in case the text proves too long. With a limit
    // of 4, "abcdef" is noted at 3, and the fifth character triggers the cut to "abc…".
    if (points + 1 == max_points) keep_end = pos;
    next_code_point(text, pos);
    ++points;
    if (points > max_points) {
      if (max_points == 0) return {};
      std::string out(text.substr(0, keep_end));
      out += "…";
      return out;
    }
  }
  return std::string(text);
}

std::string format_step_value(float value, float step) {
  int decimals = 0;
  // Decimals the step needs: 0.05 needs 2, 0.5 needs 1, 5 or 50 none.
  for (double s = std::fabs(static_cast<double>(step)); decimals < 6; ++decimals, s *= 10) {
    // The tolerance absorbs the error of a float step: 0.05 goes through 0.5 to about 5 and stops
    // at two decimals.
    if (std::fabs(s - std::round(s)) < 1e-4) break;
  }
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(static_cast<double>(value) * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded == 0 ? 0.0 : rounded);  // never "-0"
  return buf;
}

std::string count_text(uint64_t n, std::string_view one, std::string_view many) {
  return n == 1 ? "1 " + std::string(one) : std::to_string(n) + " " + std::string(many);
}

std::string breakable_at_separators(std::string_view text) {
  std::string out;
  for (char ch : text) {
    out += ch;
    // Both separators are ASCII, so going byte by byte never splits a UTF-8 character.
    if (ch == '\\' || ch == '/') out += "\u200b";
  }
  return out;
}

}  // namespace velka
