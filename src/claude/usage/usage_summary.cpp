/*
 * Turns the index's days, a map keyed by date text, into the single summary value the usage tab
 * draws. A date takes three forms here: civil fields, a padded text that serves as the map key,
 * and a day serial that makes streaks and calendar windows plain arithmetic. The builder reads the
 * index without changing it: today's figures first, then the current run, the calendar window, the
 * longest run and the biggest day. The last two walk the map itself and rely on its ascending
 * keys.
 */
#include "claude/usage/usage_summary.h"

#include "base/time.h"

namespace velka::usage {

int64_t UsageDate::serial() const { return days_from_civil(year, month, day); }

UsageDate UsageDate::from_serial(int64_t days) {
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  return UsageDate{static_cast<int32_t>(y), m, d};
}

std::string UsageDate::text() const {
  char buf[32];
  // The zero padding keeps text order equal to date order, which the walks over the map need:
  // without it "2025-10-01" would sort before "2025-9-01".
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(year), month, day);
  return buf;
}

std::optional<UsageDate> UsageDate::parse(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t n, uint32_t& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + static_cast<uint32_t>(s[i] - '0');
    }
    return true;
  };
  uint32_t y, m, d;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
  return UsageDate{static_cast<int32_t>(y), m, d};
}

const Day* find_usage_day(const std::map<std::string, Day>& days, UsageDate date) {
  auto it = days.find(date.text());
  return it == days.end() ? nullptr : &it->second;
}

UsageDate local_today() {
  CivilTime t = local_time(now_unix_seconds());
  return UsageDate{t.year, static_cast<uint32_t>(t.month), static_cast<uint32_t>(t.day)};
}

UsageSummary build_usage_summary(const Index& index) { return build_usage_summary(index, local_today()); }

UsageSummary build_usage_summary(const Index& index, UsageDate today) {
  UsageSummary s;
  const auto& days = index.days;
  auto has_messages = [&](int64_t serial) {
    const Day* d = find_usage_day(days, UsageDate::from_serial(serial));
    return d && d->messages > 0;
  };

  if (const Day* d = find_usage_day(days, today)) {
    s.today_cost = d->cost;
    s.today_tokens = d->tokens.total();
    s.today_messages = d->messages;
    // An hour list of another length is passed over, so today_hours keeps its 24 zeros.
    if (d->hours_cost.size() == 24) s.today_hours = d->hours_cost;
  }

  // The current run may end yesterday: a day without a message yet does not
  // break it.
  int64_t t = today.serial();
  int64_t run_end = has_messages(t) ? t : t - 1;
  int64_t run_start = run_end + 1;
  while (has_messages(run_start - 1)) --run_start;
  // With no message today or yesterday, run_start stays at run_end + 1 and the streak is 0.
  s.streak = static_cast<uint32_t>(run_end - run_start + 1);
  if (s.streak > 0 && !days.empty()) {
    auto first = UsageDate::parse(days.begin()->first);
    s.streak_reaches_first_day = first && first->serial() == run_start;
  }

  // Weeks begin on Monday; the window starts on the Monday thirteen weeks back.
  int64_t weekday_from_monday = ((t % 7) + 7 + 3) % 7;  // 1970-01-01 was a Thursday
  // For a Wednesday, weekday_from_monday is 2, so the window opens 93 days back and holds 94 days
  // including today; over the week it holds 92 to 98.
  int64_t window_start = t - weekday_from_monday - 91;
  s.recent_days.reserve(static_cast<size_t>(t - window_start + 1));
  for (int64_t day = window_start; day <= t; ++day) {
    UsageDay u;
    u.date = UsageDate::from_serial(day);
    if (const Day* d = find_usage_day(days, u.date)) {
      u.tokens = d->tokens.total();
      u.cost = d->cost;
      u.messages = d->messages;
    }
    s.recent_days.push_back(u);
  }

  uint32_t run = 0;
  int64_t previous = 0;
  for (const auto& [key, day] : days) {
    if (day.messages == 0) continue;
    auto date = UsageDate::parse(key);
    if (!date) continue;
    int64_t serial = date->serial();
    // A day without messages was skipped above, so it leaves a gap in the serials and the run
    // starts over at 1.
    run = (run > 0 && serial == previous + 1) ? run + 1 : 1;
    previous = serial;
    s.longest_streak = std::max(s.longest_streak, run);
  }

  for (const auto& [key, day] : days) {
    uint64_t total = day.tokens.total();
    if (total == 0) continue;
    auto date = UsageDate::parse(key);
    if (!date) continue;
    // Keys ascend, so ">=" lets the later of two equal days win.
    if (!s.biggest_day || total >= s.biggest_day->tokens) s.biggest_day = BiggestDay{*date, total, day.cost};
  }
  return s;
}

}  // namespace velka::usage
