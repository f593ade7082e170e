/*
 * Turns the text and optional fields of the digest records into enums, labels and yes-or-no
 * answers. The functions keep no state, so they can be called in any order. The word tests run top
 * to bottom and end in a catch-all, so an unknown or empty word gives a result rather than an
 * error.
 */
#include "digest/rules.h"

#include <algorithm>

namespace velka::digest {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test must come first, because std::equal reads as many characters of b as a has.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

bool test_prep_is_ahead(const TestPrep& item, std::string_view day, std::string_view report_date) {
  if (!item.test_date) return day == report_date;
  std::string_view date = *item.test_date;
  // Text order matches date order because the parts are zero-padded and run from year to day. For
  // the day "2024-11-02", "2024-11-02T08:00" is cut to an equal text and counts, while "2024-11"
  // sorts before it and does not.
  return date.substr(0, 10) >= day;
}

bool kind_is_quiz(const std::optional<std::string>& kind, std::string_view title) {
  // A filled kind settles the matter: "test" with the title "Quiz 3" is not a quiz.
  if (kind && !kind->empty()) return ascii_iequals(*kind, "quiz");
  std::string lower(title);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  return lower.find("quiz") != std::string::npos;
}

bool test_prep_is_quiz(const TestPrep& item) { return kind_is_quiz(item.kind, item.topic); }

Tone tone_of(std::string_view word) {
  if (word == "urgent") return Tone::Urgent;
  if (word == "warn" || word == "busy") return Tone::Warn;
  if (word == "calm") return Tone::Calm;
  return Tone::Other;
}

Tone report_tone(const Report& report) { return report.view ? tone_of(report.view->tone) : Tone::Calm; }

ItemKind item_kind(const ViewItem& item) {
  if (item.kind == "assignment") return ItemKind::Assignment;
  if (item.kind == "material") return ItemKind::Material;
  return ItemKind::Message;
}

DueMark due_mark(const Due& due) {
  if (due.overdue) return DueMark::Overdue;
  if (due.relative == "today") return DueMark::Today;
  return DueMark::Later;
}

std::string_view material_priority_label(uint8_t priority) {
  switch (priority) {
    case 1: return "Must read";
    case 2: return "Practice";
    default: return "Background";
  }
}

FileKey material_file_key(const Material& material) {
  return FileKey{material.team, material.channel, material.folders, material.name};
}

SearchState search_state(const Search& search) {
  if (search.status == "running") return SearchState::Running;
  if (search.status == "done") return SearchState::Done;
  return SearchState::Failed;
}

// A shown of 0 stays 0, and 5 becomes 3.
uint64_t search_shown_count(const Search& search) { return std::min<uint64_t>(search.shown.value_or(3), 3); }

FetchState fetch_state(const Status& status) {
  if (status.status == "running") return FetchState::Running;
  if (status.status == "downloaded") return FetchState::Downloaded;
  if (status.status == "done") return FetchState::Done;
  return FetchState::Failed;
}

}  // namespace velka::digest
