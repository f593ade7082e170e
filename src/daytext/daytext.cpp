/*
 * Turns report times, dates and school titles into short display text, and picks the tests still
 * ahead. Times go through local_time before being formatted or compared, and overloads without a
 * current time read the clock and hand it to the overload that does the work. Test dates stay
 * text: they are cut to their day part and compared as strings with the reference day, then the
 * same day part keys the removal of repeats. Titles are narrowed as views, one step feeding the
 * next, and copied into a string only at the end.
 */
#include "daytext/daytext.h"

#include <algorithm>

#include "base/utf.h"
#include "digest/rules.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

std::string local_date_text(int64_t unix_seconds) { return format_time("%Y-%m-%d", local_time(unix_seconds)); }

std::string date_text(const CivilTime& t) { return format_time("%Y-%m-%d", t); }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The trimmed view only shows where the text starts; the result is cut from s itself, so white
// space at the end stays. For blank text the empty view is returned before its pointer is used.
std::string_view trim_start(std::string_view s) {
  std::string_view t = ucd::trim_white_space(s);
  return t.empty() ? t : s.substr(static_cast<size_t>(t.data() - s.data()));
}

// An unsigned decimal with at most one leading "+", as a checked 32-bit value.
std::optional<uint32_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// Drops one form-tool prefix followed by a dash or colon.
std::string_view drop_form_prefix(std::string_view title) {
  // A prefix counts only when a mark follows, so "Forms: Essay" gives "Essay" while "Formsheet"
  // stays whole.
  for (std::string_view prefix : {"MS Forms", "Microsoft Forms", "Forms"}) {
    if (!starts_with(title, prefix)) continue;
    std::string_view after = trim_start(title.substr(prefix.size()));
    for (std::string_view mark : {"-", ":", "\xE2\x80\x93", "\xE2\x80\x94"})
      if (starts_with(after, mark)) return trim_start(after.substr(mark.size()));
  }
  return title;
}

// Only the word after the last space can be a tag. In "Essay (2024-25)" the brackets go, 2024
// becomes 24, 25 is its successor, and "Essay" remains. "Unit 10-12" stays, since 10 is below 20.
std::string_view drop_year_tag(std::string_view title) {
  size_t space = title.rfind(' ');
  if (space == std::string_view::npos) return title;
  std::string_view head = title.substr(0, space), word = title.substr(space + 1);
  while (!word.empty() && (word.front() == '(' || word.front() == ')')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '(' || word.back() == ')')) word.remove_suffix(1);
  size_t dash = word.find('-');
  if (dash == std::string_view::npos) return title;
  auto n = parse_unsigned(word.substr(0, dash)), m = parse_unsigned(word.substr(dash + 1));
  if (!n || !m) return title;
  if (word.size() == 7 && *n >= 2000)
    *n -= 2000;
  else if (word.size() != 5)
    return title;
  if (*n < 20 || *n > 40 || *m != *n + 1 || ucd::trim_white_space(head).empty()) return title;
  // Separators may be mixed, so passes repeat until one removes nothing: "Essay - " loses the
  // space, the dash, then the space before it.
  for (bool trimmed = true; trimmed && !head.empty();) {
    trimmed = false;
    for (std::string_view tail : {" ", "-", "\xC2\xB7", "\xE2\x80\x93"}) {
      if (head.ends_with(tail)) {
        head.remove_suffix(tail.size());
        trimmed = true;
      }
    }
  }
  return head;
}

}  // namespace

std::string format_age_short(uint64_t unix_seconds) {
  return format_age_short(unix_seconds, now_unix_seconds());
}

std::string format_age_short(uint64_t t, int64_t now) {
  // Comparing before subtracting keeps the unsigned difference from wrapping; a future time or a
  // clock at or below zero gives age 0.
  uint64_t age = now > 0 && static_cast<uint64_t>(now) > t ? static_cast<uint64_t>(now) - t : 0;
  if (age < 60) return "now";
  if (age < 3600) return std::to_string(age / 60) + "m";
  if (age < 86400) return std::to_string(age / 3600) + "h";
  return std::to_string(age / 86400) + "d";
}

std::string format_local_hm(const Rfc3339& at) { return format_time("%H:%M", local_time(at.unix_seconds)); }

std::string format_time_range(const Digest& entry) {
  auto from = parse_rfc3339(entry.from), to = parse_rfc3339(entry.to);
  if (!from || !to) return {};
  return format_local_hm(*from) + "\xE2\x80\x93" + format_local_hm(*to);
}

bool is_local_today(std::string_view date) { return is_local_today(date, now_unix_seconds()); }

bool is_local_today(std::string_view date, int64_t now) { return date == local_date_text(now); }

std::optional<std::string> relative_day_label(std::string_view text, const CivilTime& reference) {
  auto at = parse_rfc3339(text);
  if (!at) return std::nullopt;
  CivilTime local = local_time(at->unix_seconds);
  // Day numbers make "Yesterday" work across month and year ends, such as 31 December seen from 1
  // January. Later days get a plain date.
  int64_t day = days_from_civil(local.year, static_cast<unsigned>(local.month), static_cast<unsigned>(local.day));
  int64_t ref = days_from_civil(reference.year, static_cast<unsigned>(reference.month),
                                static_cast<unsigned>(reference.day));
  if (day == ref) return "Today";
  if (day == ref - 1) return "Yesterday";
  return format_time(local.year == reference.year ? "%-d %b" : "%-d %b %Y", local);
}

std::string_view test_date_day(std::string_view d) {
  if (d.size() <= 10 || (static_cast<unsigned char>(d[10]) & 0xC0) == 0x80) return d;
  return d.substr(0, 10);
}

// The key is added even when it is a repeat. Two undated entries of one subject also count as
// repeats, because empty days compare equal.
bool insert_unique_subject_day(std::vector<SubjectDayKey>& seen, const TestPrep& entry) {
  SubjectDayKey key{ucd::to_lower(entry.subject), std::nullopt};
  if (entry.test_date) key.day = std::string(test_date_day(*entry.test_date));
  bool fresh = std::find(seen.begin(), seen.end(), key) == seen.end();
  seen.push_back(std::move(key));
  return fresh;
}

std::vector<const TestPrep*> school_items_due_from(const Report& report, const CivilTime& reference) {
  std::string day = date_text(reference);
  std::vector<const TestPrep*> due;
  for (const TestPrep& t : report.sections.test_prep) {
    // String order matches date order for zero-padded year-month-day text. Cutting to the day
    // keeps "2025-03-07T08:00" when the reference day is 2025-03-07.
    bool keep = t.test_date ? test_date_day(*t.test_date) >= std::string_view(day) : report.date == day;
    if (keep) due.push_back(&t);
  }
  auto sort_key = [](const TestPrep* t) -> std::string_view {
    if (t->test_date) return *t->test_date;
    return "9999";  // after every dated entry of this millennium
  };
  // Must run before repeats are dropped, so the earliest entry of a subject and day is the one
  // kept; ties keep the report's order.
  std::stable_sort(due.begin(), due.end(),
                   [&](const TestPrep* a, const TestPrep* b) { return sort_key(a) < sort_key(b); });
  std::vector<SubjectDayKey> seen;
  std::vector<const TestPrep*> out;
  for (const TestPrep* t : due)
    if (insert_unique_subject_day(seen, *t)) out.push_back(t);
  return out;
}

std::string test_kind_label(const std::optional<std::string>& kind, std::string_view title) {
  return digest::kind_is_quiz(kind, title) ? "Quiz" : "Test";
}

// Trimming comes first because the prefix must sit at the very start and the tag after the last
// space. " Forms: Essay (24-25) " gives "Essay".
std::string clean_assignment_title(std::string_view title) {
  return std::string(drop_year_tag(drop_form_prefix(ucd::trim_white_space(title))));
}

std::string subject_code(std::string_view subject) {
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"biology", "BI"},         {"chemistry", "CH"},        {"physics", "PH"}, {"precalculus", "PC"},
      {"math", "MA"},            {"computer science", "CS"}, {"economics", "EC"}, {"english", "EN"},
      {"chinese", "ZH"},         {"world history", "WH"},    {"history", "HI"}, {"geography", "GE"},
      {"art", "AR"},
  };
  std::string lower = ucd::to_lower(subject);
  for (const auto& [prefix, code] : kCodes)
    if (starts_with(lower, prefix)) return std::string(code);
  // Subjects outside the table use their first two letters, skipping digits and signs: "3D Design"
  // gives "DD". With no letters the code is empty.
  std::string code;
  int letters = 0;
  for (size_t pos = 0; pos < subject.size() && letters < 2;) {
    char32_t c = next_code_point(subject, pos);
    if (!ucd::is_alphabetic(c)) continue;
    ucd::append_upper(code, c);
    ++letters;
  }
  return code;
}

}  // namespace velka
