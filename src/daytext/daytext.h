#pragma once
// Small pure text helpers shared by the panels: ages, local clock times, day
// labels, the report's upcoming tests, and display forms of school texts.
// Times are shown in the local time zone; names are English.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "digest/records.h"

namespace velka {

using digest::Digest;
using digest::Report;
using digest::TestPrep;

// "now" under a minute, then "{}m", "{}h" or "{}d" (whole units, rounded
// down); a time in the future is "now".
std::string format_age_short(uint64_t unix_seconds);
std::string format_age_short(uint64_t unix_seconds, int64_t now_unix_seconds);

// The instant's local time as "%H:%M".
std::string format_local_hm(const Rfc3339& at);

// "{from}–{to}" as local "%H:%M" (en dash, no spaces), or "" when either end
// is not an RFC 3339 time.
std::string format_time_range(const Digest& entry);

// Whether the text is today's local date as "%Y-%m-%d", byte for byte.
bool is_local_today(std::string_view date);
bool is_local_today(std::string_view date, int64_t now_unix_seconds);

// "Today", "Yesterday", "7 Mar" (same year as the reference) or "7 Mar 2025"
// for the local date of an RFC 3339 time against the reference's local date;
// nothing when the text does not parse.
std::optional<std::string> relative_day_label(std::string_view rfc3339, const CivilTime& reference);

// The date part of a test date: its first 10 bytes, or the whole text when
// it is shorter or byte 10 falls inside a character.
std::string_view test_date_day(std::string_view test_date);

struct SubjectDayKey {
  std::string subject;             // lower-cased in full
  std::optional<std::string> day;  // test_date_day of the test date, if any
  bool operator==(const SubjectDayKey&) const = default;
};

// Adds the entry's (subject, day) key to seen; true when it was not there yet.
bool insert_unique_subject_day(std::vector<SubjectDayKey>& seen, const TestPrep& entry);

// The report's tests due on the reference's local day or later, sorted by
// test date (undated ones last, and only when the report is that day's),
// without repeats of a subject on one day. Pointers into the report.
std::vector<const TestPrep*> school_items_due_from(const Report& report, const CivilTime& reference);

// "Quiz" or "Test": from the kind when one is given, else from the title.
std::string test_kind_label(const std::optional<std::string>& kind, std::string_view title);

// The title without a form-tool prefix ("MS Forms – ", "Forms: " ...) and
// without a trailing school-year tag ("(24-25)", "2024-25").
std::string clean_assignment_title(std::string_view title);

// A two-letter upper-case code for a subject ("MA" for Mathematics).
std::string subject_code(std::string_view subject);

}  // namespace velka
