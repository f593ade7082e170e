/*
 * Does calendar arithmetic on day counts and turns instants into text and back. An instant is
 * split into a day number and a second of the day, civil_from_days finds the date, and the
 * resulting CivilTime feeds the formatters. Parsing runs the other way through days_from_civil and
 * then takes off the written offset. Divisions are corrected to round down, so dates before 1970
 * follow the same path. The local zone enters only through local_time, which the platform files
 * supply.
 */
#include "base/time.h"

#include <chrono>
#include <cstdio>

namespace velka {

namespace {

constexpr const char* kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// The width counts digits, not the sign, and padding goes between them: -5 at width 3 with '0'
// gives "-005". Longer numbers are never cut.
void append_number(std::string& out, long long value, int width, char pad) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%lld", value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int i = n; i < width; ++i) out.push_back(pad);
  out.append(buf, static_cast<size_t>(n));
}

// Needs exactly count digits, with no sign or space. On failure value may be untouched or half
// built, so callers must not use it.
bool parse_digits(std::string_view s, size_t pos, size_t count, int& value) {
  if (pos + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

int64_t now_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t now_unix_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Howard Hinnant's civil-date algorithms.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January 2000 therefore
  // belongs to 1999.
  y -= m <= 2;
  // An era is 400 years, always 146097 days. The shift by 399 rounds down for negative years: -1
  // falls in era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so the latter comes out as 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the era's leap days out before dividing by 365. The last day, 146096, becomes 145999 and
  // gives year 399 rather than 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  year = y + (month <= 2);
}

bool is_leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  // A month outside 1..12 has 0 days, so no day number can pass a check against it.
  return month >= 1 && month <= 12 ? kDays[month - 1] : 0;
}

CivilTime utc_time(int64_t unix_seconds) {
  int64_t days = unix_seconds / 86400;
  int64_t secs = unix_seconds % 86400;
  // Division truncates toward zero, so second -1 first gives day 0 and -1 seconds; this turns it
  // into day -1 at 86399, which is 23:59:59 on 31 December 1969.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  CivilTime t;
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  t.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
  t.yearday = static_cast<int>(days - days_from_civil(y, 1, 1));
  t.utc_offset_seconds = 0;
  return t;
}

std::string format_time(std::string_view pattern, const CivilTime& t) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A lone '%' at the end of the pattern is copied as text.
    if (c != '%' || i + 1 >= pattern.size()) {
      out.push_back(c);
      continue;
    }
    // Remembers where the '%' stood, so that an unknown directive can be copied whole, "-" flag
    // included.
    size_t start = i;
    char next = pattern[++i];
    bool no_pad = false;
    if (next == '-' && i + 1 < pattern.size()) {
      no_pad = true;
      next = pattern[++i];
    }
    auto num = [&](long long v, int width) { append_number(out, v, no_pad ? 1 : width, '0'); };
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (next) {
      case 'Y': append_number(out, t.year, 1, '0'); break;
      case 'y': num(((t.year % 100) + 100) % 100, 2); break;
      case 'm': num(t.month, 2); break;
      case 'd': num(t.day, 2); break;
      case 'e': append_number(out, t.day, no_pad ? 1 : 2, ' '); break;
      case 'H': num(t.hour, 2); break;
      case 'I': num(hour12, 2); break;
      case 'M': num(t.minute, 2); break;
      case 'S': num(t.second, 2); break;
      case 'j': num(t.yearday + 1, 3); break;
      case 'p': out += t.hour < 12 ? "AM" : "PM"; break;
      case 'a': out += kDayShort[t.weekday % 7]; break;
      case 'A': out += kDayLong[t.weekday % 7]; break;
      case 'b':
      // Maps months 1..12 to 0..11, and keeps month 0 inside the table as well.
      case 'h': out += kMonthShort[(t.month + 11) % 12]; break;
      case 'B': out += kMonthLong[(t.month + 11) % 12]; break;
      case 'z': {
        int off = t.utc_offset_seconds;
        // The sign is written apart from the hours, which would lose it for offsets under an hour:
        // -1800 gives "-0030".
        out.push_back(off < 0 ? '-' : '+');
        if (off < 0) off = -off;
        append_number(out, off / 3600, 2, '0');
        append_number(out, off / 60 % 60, 2, '0');
        break;
      }
      case '%': out.push_back('%'); break;
      default: out.append(pattern.substr(start, i - start + 1)); break;
    }
  }
  return out;
}

std::optional<Rfc3339> parse_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // Nineteen characters of date and time plus at least one for the zone; this also makes the
  // fixed-position reads below stay in bounds.
  if (s.size() < 20) return std::nullopt;
  if (!parse_digits(s, 0, 4, year) || s[4] != '-' || !parse_digits(s, 5, 2, month) || s[7] != '-' ||
      !parse_digits(s, 8, 2, day))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!parse_digits(s, 11, 2, hour) || s[13] != ':' || !parse_digits(s, 14, 2, minute) || s[16] != ':' ||
      !parse_digits(s, 17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > static_cast<int>(days_in_month(year, month))) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  size_t pos = 19;
  uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are read but dropped, not rounded.
      if (digits < 9) nanos = nanos * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".5" becomes 500000000.
    for (size_t k = digits; k < 9; ++k) nanos *= 10;
  }
  if (pos >= s.size()) return std::nullopt;
  int offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // parse_digits checks its own bounds, but the colon is read directly and needs the length test
    // before it.
    if (!parse_digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !parse_digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  Rfc3339 r;
  // Unix time has no number for a leap second, so :60 gives the same instant as :59.
  int64_t secs = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
                 minute * 60 + (second == 60 ? 59 : second);
  // The offset is what local time is ahead of UTC, so 09:05:09+01:00 becomes 08:05:09 UTC.
  r.unix_seconds = secs - offset;
  r.nanos = nanos;
  r.offset_seconds = offset;
  return r;
}

namespace {

// The year always has four digits: "%Y" writes year 999 as "999", which no
// RFC 3339 reader takes back.
std::string rfc3339_date_time(const CivilTime& t) {
  std::string out;
  append_number(out, t.year, 4, '0');
  out += format_time("-%m-%dT%H:%M:%S", t);
  return out;
}

}  // namespace

std::string format_rfc3339_utc(int64_t unix_seconds, std::optional<int> millis) {
  std::string out = rfc3339_date_time(utc_time(unix_seconds));
  if (millis) {
    out.push_back('.');
    // Wraps at 1000 without carrying into the seconds; 7 is written as ".007".
    append_number(out, *millis % 1000, 3, '0');
  }
  out.push_back('Z');
  return out;
}

std::string format_rfc3339_local(int64_t unix_seconds) {
  CivilTime t = local_time(unix_seconds);
  std::string out = rfc3339_date_time(t);
  int off = t.utc_offset_seconds;
  // As with "%z", the sign is written first so that offsets under an hour keep it.
  out.push_back(off < 0 ? '-' : '+');
  if (off < 0) off = -off;
  append_number(out, off / 3600, 2, '0');
  out.push_back(':');
  append_number(out, off / 60 % 60, 2, '0');
  return out;
}

}  // namespace velka
