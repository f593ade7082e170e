/*
 * Turns the service's time texts and alert fields into short display strings, keeping no state
 * between calls. An instant is parsed first, then either converted to local calendar fields for a
 * pattern or compared with the current time that the caller passes in. Text that fails to parse
 * gives an empty result instead of an error, so a caller tests the result, not the input.
 */
#include "panels/school_text.h"

#include <algorithm>

#include "base/time.h"
#include "daytext/daytext.h"
#include "ucd/ucd.h"
#include "today/today_note.h"

namespace velka {

std::string format_local_instant(std::string_view rfc3339, std::string_view pattern) {
  const auto t = parse_rfc3339(rfc3339);
  return t ? format_time(pattern, local_time(t->unix_seconds)) : std::string();
}

std::string digest_unread_label(const digest::DigestUnread& unread, const CivilTime& today) {
  if (!unread.since_unix) return "Not refreshed";
  const CivilTime since = local_time(*unread.since_unix);
  // Year and month count too, so the same day number in another month still gets its date printed.
  const bool same_day = since.year == today.year && since.month == today.month && since.day == today.day;
  return "Not refreshed since " + format_time(same_day ? "%H:%M" : "%-d %b %H:%M", since);
}

std::string digest_unread_text(const digest::DigestUnread& unread, const CivilTime& today) {
  return digest_unread_label(unread, today) + ": " + unread.reason + ".";
}

std::optional<std::string> format_day(std::string_view day, std::string_view pattern) {
  const auto date = parse_note_date(day);
  if (!date) return std::nullopt;
  // A bare day skips local_time, so no time zone can move it to a neighbouring date.
  const int64_t days = days_from_civil(date->year, static_cast<unsigned>(date->month), static_cast<unsigned>(date->day));
  CivilTime t;
  t.year = date->year;
  t.month = date->month;
  t.day = date->day;
  // Sunday is 0. The 11 is Thursday's 4 plus 7, which keeps the sum positive before 1970: day -1
  // gives 10, and 10 % 7 = 3, a Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return format_time(pattern, t);
}

std::string capitalise_category(std::string_view category) {
  std::string out(category);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string entry_age_text(std::string_view at, int64_t now_unix_seconds) {
  const auto t = parse_rfc3339(at);
  if (!t) return {};
  // Clamped before the cast, because a time before 1970 would wrap to a huge unsigned value.
  return format_age_short(static_cast<uint64_t>(std::max<int64_t>(t->unix_seconds, 0)), now_unix_seconds);
}

std::string urgent_age_text(std::string_view at, int64_t now_unix_seconds) {
  const auto t = parse_rfc3339(at);
  if (!t) return {};
  const int64_t seconds = now_unix_seconds - t->unix_seconds;
  // A time ahead of the clock gives a negative difference and also ends here.
  if (seconds < 60) return "just now";
  const int64_t m = seconds / 60;
  if (m < 60) return std::to_string(m) + " min ago";
  // Whole minutes, rounded down: 3930 seconds is 65 minutes and reads "1 h 5 min ago".
  const int64_t h = m / 60, r = m % 60;
  return r == 0 ? std::to_string(h) + " h ago" : std::to_string(h) + " h " + std::to_string(r) + " min ago";
}

std::string_view urgent_kind_label(std::string_view kind) {
  if (kind == "school-now") return "School, now";
  if (kind == "deadline") return "Deadline";
  if (kind == "safety") return "Safety";
  if (kind == "health") return "Health";
  if (kind == "family") return "Family";
  return "Teams";
}

std::string urgent_source_line(std::string_view author, std::string_view conversation_title) {
  const std::string a(ucd::trim_white_space(author)), t(ucd::trim_white_space(conversation_title));
  // Compared after trimming, so stray spaces cannot make one name appear twice.
  if (!a.empty() && !t.empty()) return a == t ? a : a + " in " + t;
  if (!a.empty()) return a;
  if (!t.empty()) return "in " + t;
  return "Teams";
}

Countdown ask_countdown(std::string_view expires_at, int64_t now_unix_millis) {
  const auto t = parse_rfc3339(expires_at);
  if (!t) return {};
  const int64_t left_ms = t->unix_seconds * 1000 + t->nanos / 1000000 - now_unix_millis;
  // Less than a full second counts as lapsed, so "0:00 left" never shows. With 299999 ms left the
  // text is "4:59 left" in red; with 300000 it is "5:00 left" and not red.
  if (left_ms < 1000) return {"lapsing", true};
  const int64_t s = left_ms / 1000;
  std::string secs = std::to_string(s % 60);
  if (secs.size() < 2) secs.insert(0, "0");
  return {std::to_string(s / 60) + ":" + secs + " left", s < 300};
}

std::string alert_due_text(const std::optional<std::string>& due_at, int64_t now_unix_seconds) {
  if (!due_at) return {};
  const auto t = parse_rfc3339(*due_at);
  if (!t) return {};
  const CivilTime due = local_time(t->unix_seconds);
  // Tested before the same-day check, so something due earlier today reads "was due", not "due
  // today".
  if (t->unix_seconds < now_unix_seconds) return "was due " + format_time("%a", due);
  const CivilTime now = local_time(now_unix_seconds);
  if (due.year == now.year && due.month == now.month && due.day == now.day) return "due today " + format_time("%H:%M", due);
  return "due " + format_time("%a %H:%M", due);
}

}  // namespace velka
