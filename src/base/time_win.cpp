/*
 * Converts between Unix seconds and local time by asking Windows for the current zone's rules on
 * each call. An instant passes through FILETIME and SYSTEMTIME to a local wall clock, from which
 * the shared calendar code derives the remaining fields.
 */
#include <windows.h>

#include "base/time.h"

namespace velka {

namespace {

constexpr int64_t kEpochDifference = 11644473600LL;  // 1601-01-01 to 1970-01-01, seconds

FILETIME filetime_from_unix(int64_t unix_seconds) {
  ULARGE_INTEGER u;
  // FILETIME counts 100-nanosecond steps from 1601. An earlier instant would wrap round in the
  // unsigned cast, so the caller has to refuse it.
  u.QuadPart = static_cast<ULONGLONG>((unix_seconds + kEpochDifference) * 10000000LL);
  FILETIME ft;
  ft.dwLowDateTime = u.LowPart;
  ft.dwHighDateTime = u.HighPart;
  return ft;
}

int64_t unix_from_systemtime(const SYSTEMTIME& st) {
  return days_from_civil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
}

}  // namespace

LocalZone::LocalZone() = default;

CivilTime local_time(int64_t unix_seconds) { return LocalZone().local_time(unix_seconds); }

CivilTime LocalZone::local_time(int64_t unix_seconds) const {
  FILETIME ft = filetime_from_unix(unix_seconds);
  SYSTEMTIME utc, local;
  // The current zone's rules, applied for the date converted (the Ex forms
  // with dynamic zones are missing from Wine).
  if (unix_seconds < -kEpochDifference || !FileTimeToSystemTime(&ft, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return utc_time(unix_seconds);
  // Reading the local clock as if it were UTC lets utc_time fill in weekday and yearday.
  CivilTime t = utc_time(unix_from_systemtime(local));
  // The gap between the two readings is the offset: 09:05:09 local for 08:05:09 UTC gives 3600.
  t.utc_offset_seconds = static_cast<int>(unix_from_systemtime(local) - unix_seconds);
  return t;
}

std::optional<int64_t> local_to_unix(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  SYSTEMTIME utc;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) return std::nullopt;
  return unix_from_systemtime(utc);
}

}  // namespace velka
