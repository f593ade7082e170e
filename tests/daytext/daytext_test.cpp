// The zone-free helpers (the zone-dependent ones are in daytext_zone_posix_test).

#include "daytext/daytext.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// Pins down the text helpers that need no time zone by running tables of inputs against expected
// strings, and checks the due list built from a Report for a given CivilTime. Small builders make
// the tests and days, and topics() turns the returned pointers into labels, so order and dropped
// repeats show in one comparison. The cases share no state and can run in any order.
TEST(AgeShort, Boundaries) {
  const int64_t now = 1'800'000'000;
  struct Case {
    // Age in seconds, subtracted from now to get the timestamp; a negative age is a timestamp in
    // the future.
    int64_t age;
    const char* text;
  } cases[] = {
      {0, "now"},    {59, "now"},    {60, "1m"},    {3599, "59m"},    {3600, "1h"},
      {86399, "23h"}, {86400, "1d"}, {-3600, "now"}, {10 * 86400 + 5, "10d"},
  };
  // Units round down: 3599 s is 59 whole minutes, so "59m", and one second more makes "1h". The
  // age -3600 puts the timestamp an hour ahead of now, which reads as "now".
  for (const auto& c : cases)
    EXPECT_EQ(format_age_short(static_cast<uint64_t>(now - c.age), now), c.text) << c.age;
  // This value does not fit in int64_t. Converted to signed it would become -1 and read as
  // thousands of days old, so it has to be treated as a future time.
  EXPECT_EQ(format_age_short(UINT64_MAX, now), "now");
  // Zero is an ordinary timestamp, not a mark for "unknown": 1'800'000'000 / 86400 gives 20833
  // whole days.
  EXPECT_EQ(format_age_short(0, now), std::to_string(now / 86400) + "d");
}

// Text of ten bytes or fewer comes back whole, and nothing requires it to be a date, so "soon"
// passes through.
TEST(TestDateDay, FirstTenBytesOnACharacterBoundary) {
  EXPECT_EQ(test_date_day("2026-03-07T09:00"), "2026-03-07");
  EXPECT_EQ(test_date_day("2026-03-07"), "2026-03-07");
  EXPECT_EQ(test_date_day("soon"), "soon");
  // Byte 10 inside a character: the whole text.
  EXPECT_EQ(test_date_day("2026-03-0\xC3\xA9x"), "2026-03-0\xC3\xA9x");
}

TestPrep prep(std::string subject, std::optional<std::string> date, std::string topic = "") {
  TestPrep t;
  t.subject = std::move(subject);
  t.test_date = std::move(date);
  t.topic = std::move(topic);
  return t;
}

CivilTime day(int y, int m, int d) {
  CivilTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  t.hour = 12;
  return t;
}

// Compares by topic because subjects repeat on purpose in these tests, while the topics are
// distinct.
std::vector<std::string> topics(const std::vector<const TestPrep*>& items) {
  std::vector<std::string> out;
  for (const TestPrep* t : items) out.push_back(t->topic);
  return out;
}

TEST(SchoolItemsDue, TodayAndLaterSortedWithoutRepeats) {
  Report report;
  report.date = "2026-03-07";
  report.sections.test_prep = {
      prep("Physics", "2026-03-09", "physics later"),
      prep("Chemistry", "2026-03-06", "chemistry yesterday"),
      prep("Biology", "2026-03-07T09:00:00+01:00", "biology today 9"),
      prep("History", std::nullopt, "history undated"),
      prep("biology", "2026-03-07T14:00", "biology again today"),
      prep("Biology", "2026-03-08", "biology tomorrow"),
      prep("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "2026-03-10", "greek"),
      prep("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "2026-03-10", "greek repeat"),
      prep("History", std::nullopt, "history undated repeat"),
  };
  // Chemistry falls before 7 March and is dropped. The 14:00 "biology" repeats the 9:00 one, as
  // case and time of day do not count, but the Biology test on 8 March has another day and stays.
  // The two Greek subjects differ in case, and the second ends in a final sigma, so matching them
  // takes more than ASCII lower-casing. The undated test sorts last.
  auto due = school_items_due_from(report, day(2026, 3, 7));
  EXPECT_EQ(topics(due), (std::vector<std::string>{"biology today 9", "biology tomorrow", "physics later", "greek",
                                                   "history undated"}));
  // Pointers into the report itself.
  EXPECT_EQ(due.front(), &report.sections.test_prep[2]);

  // An undated test counts only on the report's own day.
  auto next_day = school_items_due_from(report, day(2026, 3, 8));
  EXPECT_EQ(topics(next_day), (std::vector<std::string>{"biology tomorrow", "physics later", "greek"}));
}

// The key is the subject without regard to case plus the day without its time. A missing date is a
// day value of its own: it differs from a dated "Math" but equals another undated one.
TEST(SchoolItemsDue, KeysCompareSubjectAndDay) {
  std::vector<SubjectDayKey> seen;
  EXPECT_TRUE(insert_unique_subject_day(seen, prep("Math", "2026-03-07")));
  EXPECT_FALSE(insert_unique_subject_day(seen, prep("MATH", "2026-03-07T10:00")));
  EXPECT_TRUE(insert_unique_subject_day(seen, prep("Math", "2026-03-08")));
  EXPECT_TRUE(insert_unique_subject_day(seen, prep("Math", std::nullopt)));
  EXPECT_FALSE(insert_unique_subject_day(seen, prep("math", std::nullopt)));
  EXPECT_EQ(seen.size(), 5u);  // appended either way
}

// A kind that is neither absent nor empty decides alone and must be exactly "quiz" in any case, so
// "pop quiz" gives "Test" even with a quiz title. Otherwise a title containing "quiz" decides.
TEST(TestKindLabel, KindFirstThenTitle) {
  struct Case {
    std::optional<std::string> kind;
    const char* title;
    const char* label;
  } cases[] = {
      {"QUIZ", "Chapter test", "Quiz"},   {"quiz", "", "Quiz"},
      {"pop quiz", "Pop quiz", "Test"},   {"test", "Weekly Quiz", "Test"},
      {std::nullopt, "Weekly Quiz 4", "Quiz"}, {"", "QUIZ 2", "Quiz"},
      {std::nullopt, "Unit test", "Test"}, {"quizz", "quiz", "Test"},
  };
  for (const auto& c : cases) EXPECT_EQ(test_kind_label(c.kind, c.title), c.label) << c.title;
}

// A forms prefix goes only when a dash or colon follows it directly, so "Forms x: y" stays. A year
// tag must end the title and name consecutive years, which is why "24-26" stays; among the
// two-digit pairs, 40-41 is removed but 19-20 and 41-42 are not.
TEST(CleanAssignmentTitle, PrefixesAndYearTags) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"MS Forms \xE2\x80\x93 Unit 3 quiz (24-25)", "Unit 3 quiz"},
      {"Forms: Lab report 2024-25", "Lab report"},
      {"Formsheet: notes", "Formsheet: notes"},
      {"Reading log 24-26", "Reading log 24-26"},
      {"24-25", "24-25"},
      {"Essay \xC2\xB7 2023-24", "Essay"},
      {"  Microsoft Forms\xE2\x80\x94  Survey  ", "Survey"},
      {"Microsoft Forms - Exit ticket", "Exit ticket"},
      {"MS Forms", "MS Forms"},
      {"Forms:", ""},
      {"Forms x: y", "Forms x: y"},
      {"Poster - (24-25)", "Poster"},
      {"Poster +24-25", "Poster +24-25"},  // six bytes: neither form of the tag
      {"Poster 19-20", "Poster 19-20"},
      {"Poster 40-41", "Poster"},
      {"Poster 41-42", "Poster 41-42"},
      {"Poster 1999-00", "Poster 1999-00"},
      {"Poster 2041-42", "Poster 2041-42"},
      {"Poster 24-25x", "Poster 24-25x"},
      {"Poster 024-25", "Poster 024-25"},  // six bytes
      {"  24-25", "24-25"},                // trimmed first, so no head
      {"- 24-25", ""},                     // a head that is not blank may still clean to nothing
  };
  // "Poster - (24-25)" first loses its tag and then the dash and spaces left hanging, giving
  // "Poster".
  for (const auto& c : cases) EXPECT_EQ(clean_assignment_title(c.in), c.out) << c.in;
}

// Known beginnings win over initials, so "History of Art" is "HI" and "Art History" is "AR".
// Otherwise the first two letters count and digits are skipped: "3D Design" gives "DD".
// Upper-casing comes after the choice, so a code can grow to three letters.
TEST(SubjectCode, PrefixesThenFirstLetters) {
  struct Case {
    const char* subject;
    const char* code;
  } cases[] = {
      {"Mathematics", "MA"},
      {"Precalculus", "PC"},
      {"World History", "WH"},
      {"History of Art", "HI"},
      {"Art History", "AR"},
      {"AP Computer Science", "AP"},
      {"Computer Science A", "CS"},
      {"Spanish", "SP"},
      {"3D Design", "DD"},
      {"BIOLOGY HL", "BI"},
      {"\xC3\x9F" "port", "SSP"},           // ß upper-cases to SS
      {"\xC3\xA9tude", "\xC3\x89T"},         // étude
      {"\xE7\x89\xA9\xE7\x90\x86", "\xE7\x89\xA9\xE7\x90\x86"},  // 物理: letters without case
      {"123", ""},
      {"", ""},
      {"x", "X"},
  };
  for (const auto& c : cases) EXPECT_EQ(subject_code(c.subject), c.code) << c.subject;
}

}  // namespace
}  // namespace velka
