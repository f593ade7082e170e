#include <ctime>

#include "base/time.h"

namespace velka {

// tzset looks at the zone file again (with TZ unset, a status call on
// /etc/localtime every time); localtime_r converts with the rules it found.
LocalZone::LocalZone() { tzset(); }

CivilTime local_time(int64_t unix_seconds) { return LocalZone().local_time(unix_seconds); }

CivilTime LocalZone::local_time(int64_t unix_seconds) const {
  time_t tt = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  if (!localtime_r(&tt, &tm)) return utc_time(unix_seconds);
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.weekday = tm.tm_wday;
  t.yearday = tm.tm_yday;
  t.utc_offset_seconds = static_cast<int>(tm.tm_gmtoff);
  return t;
}

std::optional<int64_t> local_to_unix(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  tzset();
  time_t tt = mktime(&tm);
  if (tt == static_cast<time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) return std::nullopt;
  return static_cast<int64_t>(tt);
}

}  // namespace velka
