#pragma once
// The small rules that belong to the digest records: which test-prep entries
// are still ahead, quiz or test, the words of a view's tones, of a material's
// priority and of the status of a search or a file fetch. Every comparison
// is exact and case-sensitive unless a rule says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "digest/records.h"

namespace velka::digest {

// A test-prep entry is still ahead on `day` ("%Y-%m-%d") when the first 10
// characters of its testDate (all of it when shorter) are, as text, equal to
// or after the day; an undated entry only on the report's own date.
bool test_prep_is_ahead(const TestPrep& item, std::string_view day, std::string_view report_date);

// A quiz when the kind is present, not empty and "quiz" in any ASCII case;
// with no kind (or an empty one), when the lower-cased title holds "quiz".
bool kind_is_quiz(const std::optional<std::string>& kind, std::string_view title);
// The same for a test-prep entry, its topic standing in for the title.
bool test_prep_is_quiz(const TestPrep& item);

// The emphasis word of a view, group or figure.
enum class Tone : uint8_t {
  Urgent,  // "urgent"
  Warn,    // "warn" or "busy"
  Calm,    // "calm"
  Other,   // any other word, in any other case
};
Tone tone_of(std::string_view word);
// A report without a view counts as calm.
Tone report_tone(const Report& report);

// A view row's kind: "assignment", "material", anything else a message.
enum class ItemKind : uint8_t { Assignment, Material, Message };
ItemKind item_kind(const ViewItem& item);

// How a due label is drawn: overdue wins over the relative word "today".
enum class DueMark : uint8_t { Overdue, Today, Later };
DueMark due_mark(const Due& due);

// "Must read" for 1, "Practice" for 2, "Background" for every other value.
std::string_view material_priority_label(uint8_t priority);

// The FileKey of a material: its location fields, copied unchanged.
FileKey material_file_key(const Material& material);

// A search's status word: "running", "done", anything else has failed.
enum class SearchState : uint8_t { Running, Done, Failed };
SearchState search_state(const Search& search);
// How many materials are listed before the rest are folded: `shown`, with
// none and anything above 3 counting as 3.
uint64_t search_shown_count(const Search& search);

// A file fetch's status word: "running", "downloaded" (hand over first),
// "done", anything else has failed.
enum class FetchState : uint8_t { Running, Downloaded, Done, Failed };
FetchState fetch_state(const Status& status);

}  // namespace velka::digest
