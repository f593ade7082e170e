#pragma once
// Clock, calendar and the local time zone. The zone comes from the platform
// (the Windows API on Windows, the TZ rules of the C library natively); the
// strftime-style formatter is our own so both builds format alike (mingw's
// strftime has no "%-d").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

struct CivilTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59 (60 only when parsed from a leap-second text)
  uint32_t nanos = 0;
  int weekday = 4;  // 0 = Sunday
  int yearday = 0;  // 0 = 1 January
  int utc_offset_seconds = 0;
};

int64_t now_unix_seconds();
int64_t now_unix_millis();

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);
void civil_from_days(int64_t days, int64_t& year, unsigned& month, unsigned& day);
bool is_leap_year(int64_t year);
unsigned days_in_month(int64_t year, unsigned month);

// The instant in UTC, or in the local time zone (with its offset then).
// local_time reads the zone each time, so a running program follows a change
// of zone; natively that read is a look at the zone file.
CivilTime utc_time(int64_t unix_seconds);
CivilTime local_time(int64_t unix_seconds);

// The local zone read once, for a pass that converts many instants: local
// times through it give what local_time gives, without reading the zone again
// (natively the C library keeps the rules its last read found; on Windows the
// system holds the zone, so each conversion asks it as local_time does).
class LocalZone {
 public:
  LocalZone();
  CivilTime local_time(int64_t unix_seconds) const;
};

// The instant of a local wall-clock time (for a time that does not exist or
// exists twice around a daylight-saving change the platform's choice holds).
std::optional<int64_t> local_to_unix(int year, int month, int day, int hour, int minute, int second);

// strftime-style: %Y %y %m %d %e %H %I %M %S %p %a %A %b %h %B %j %Z? no; %z %%
// and the "-" flag (%-d, %-m, %-H, %-I, %-M, %-S, %-j) that drops padding.
// Names are English. An unknown directive is copied as it stands.
std::string format_time(std::string_view pattern, const CivilTime& t);

// RFC 3339 date-time: YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM); "T" may
// be "t" or a space, "Z" may be "z".
struct Rfc3339 {
  int64_t unix_seconds = 0;
  uint32_t nanos = 0;
  int offset_seconds = 0;  // the offset the text was written with
};
std::optional<Rfc3339> parse_rfc3339(std::string_view text);

// "2026-03-07T08:05:09Z" (with ".mmm" when millis are given).
std::string format_rfc3339_utc(int64_t unix_seconds, std::optional<int> millis = std::nullopt);
// The local time with its offset, "2026-03-07T09:05:09+01:00".
std::string format_rfc3339_local(int64_t unix_seconds);

}  // namespace velka
