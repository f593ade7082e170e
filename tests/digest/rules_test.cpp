// The small rules that come with the digest records.

#include <gtest/gtest.h>

#include "digest/rules.h"

namespace velka::digest {
namespace {

// Checks the rules that turn digest records into choices for display: whether a test is still
// ahead, quiz or test, tone, item kind, due mark, priority label and status. The larger rules run
// through tables with a fresh record per row, so no row leans on the one before. Two ways of
// matching appear: the quiz rule ignores case, while tones, item kinds, due words and status words
// must match exactly and otherwise fall to a default.
TEST(DigestRules, TestPrepIsAheadOnADay) {
  // Text order stands in for date order: "2026-12" is a prefix of the day and sorts before it,
  // while "2027" sorts after it at the fourth character. An empty date still counts as a date, so
  // it is not ahead even on the report's own day.
  struct {
    std::optional<std::string> test_date;
    const char* day;
    const char* report_date;
    bool ahead;
  } cases[] = {
      {"2026-12-16", "2026-12-16", "2026-12-01", true},
      {"2026-12-17", "2026-12-16", "2026-12-01", true},
      {"2026-12-15", "2026-12-16", "2026-12-16", false},
      {"2026-12-16T09:00:00+08:00", "2026-12-16", "", true},  // only the first 10 characters count
      {"2026-12-15T23:59:59Z", "2026-12-16", "", false},
      {"2026-12", "2026-12-16", "", false},  // shorter: all of it, compared as text
      {"2027", "2026-12-16", "", true},
      {"", "2026-12-16", "2026-12-16", false},
      {std::nullopt, "2026-12-16", "2026-12-16", true},  // undated: only on the report's own day
      {std::nullopt, "2026-12-17", "2026-12-16", false},
  };
  for (const auto& c : cases) {
    TestPrep item;
    item.test_date = c.test_date;
    EXPECT_EQ(test_prep_is_ahead(item, c.day, c.report_date), c.ahead)
        << c.test_date.value_or("(none)") << " on " << c.day;
  }
}

TEST(DigestRules, QuizOrTest) {
  // A non-empty kind settles the matter by whole-word comparison. A missing or empty kind falls
  // back to the topic, where "quiz" may stand anywhere, in either case.
  struct {
    std::optional<std::string> kind;
    const char* topic;
    bool quiz;
  } cases[] = {
      {"quiz", "Unit test", true},
      {"QUIZ", "", true},
      {"Quiz", "", true},
      {"test", "Weekly quiz", false},  // a kind decides over the topic
      {"pop quiz", "", false},         // equal to quiz, not containing it
      {" quiz", "", false},
      {std::nullopt, "Weekly Quiz 4", true},
      {"", "QUIZ on waves", true},
      {std::nullopt, "Final exam", false},
      {std::nullopt, "qu iz", false},
  };
  for (const auto& c : cases) {
    TestPrep item;
    item.kind = c.kind;
    item.topic = c.topic;
    EXPECT_EQ(test_prep_is_quiz(item), c.quiz) << c.kind.value_or("(none)") << " / " << c.topic;
    EXPECT_EQ(kind_is_quiz(c.kind, c.topic), c.quiz);
  }
}

TEST(DigestRules, TonesAndKindsAreExactWords) {
  EXPECT_EQ(tone_of("urgent"), Tone::Urgent);
  EXPECT_EQ(tone_of("Urgent"), Tone::Other);
  EXPECT_EQ(tone_of("warn"), Tone::Warn);
  EXPECT_EQ(tone_of("busy"), Tone::Warn);
  EXPECT_EQ(tone_of("Warn"), Tone::Other);
  EXPECT_EQ(tone_of("calm"), Tone::Calm);
  EXPECT_EQ(tone_of(""), Tone::Other);

  Report no_view;
  // A report without a view is Calm, not the Other that tone_of gives an empty word.
  EXPECT_EQ(report_tone(no_view), Tone::Calm);
  Report urgent;
  urgent.view = View{};
  urgent.view->tone = "urgent";
  EXPECT_EQ(report_tone(urgent), Tone::Urgent);

  ViewItem item;
  EXPECT_EQ(item_kind(item), ItemKind::Message);
  item.kind = "assignment";
  EXPECT_EQ(item_kind(item), ItemKind::Assignment);
  item.kind = "material";
  EXPECT_EQ(item_kind(item), ItemKind::Material);
  item.kind = "Material";
  EXPECT_EQ(item_kind(item), ItemKind::Message);

  // The overdue flag is looked at before the word, so "today" with the flag set is Overdue.
  EXPECT_EQ(due_mark(Due{"", "", "today", true}), DueMark::Overdue);
  EXPECT_EQ(due_mark(Due{"", "", "today", false}), DueMark::Today);
  EXPECT_EQ(due_mark(Due{"", "", "Today", false}), DueMark::Later);
}

TEST(DigestRules, MaterialPriorityLabels) {
  EXPECT_EQ(material_priority_label(1), "Must read");
  EXPECT_EQ(material_priority_label(2), "Practice");
  // The loop runs over int because a uint8_t would be streamed into the failure message as a
  // character.
  for (int p : {0, 3, 255}) EXPECT_EQ(material_priority_label(static_cast<uint8_t>(p)), "Background") << p;

  Material m;
  m.team = "10B";
  m.channel = "Files";
  m.folders = {"..", "Unit 2"};
  m.name = "a/b.pdf";
  m.priority = 1;
  // Names go into the key as they stand: ".." remains a folder and the slash in "a/b.pdf" does not
  // split the name.
  EXPECT_EQ(material_file_key(m), (FileKey{"10B", "Files", {"..", "Unit 2"}, "a/b.pdf"}));
}

TEST(DigestRules, StatusWords) {
  struct {
    // A search has no downloaded state, so that word reads as Failed there and as Downloaded for a
    // fetch.
    const char* word;
    SearchState search;
    FetchState fetch;
  } cases[] = {
      {"running", SearchState::Running, FetchState::Running},
      {"done", SearchState::Done, FetchState::Done},
      {"downloaded", SearchState::Failed, FetchState::Downloaded},
      {"Downloaded", SearchState::Failed, FetchState::Failed},
      {"DONE", SearchState::Failed, FetchState::Failed},
      {" running", SearchState::Failed, FetchState::Failed},
      {"failed", SearchState::Failed, FetchState::Failed},
      {"", SearchState::Failed, FetchState::Failed},
  };
  for (const auto& c : cases) {
    Search s;
    s.status = c.word;
    Status f;
    f.status = c.word;
    EXPECT_EQ(search_state(s), c.search) << c.word;
    EXPECT_EQ(fetch_state(f), c.fetch) << c.word;
  }

  // Unset means 3, and 3 is also the ceiling, so 4 and UINT64_MAX both give 3. A stored 0 is a
  // real count and stays 0.
  struct {
    std::optional<uint64_t> shown;
    uint64_t count;
  } shown[] = {{std::nullopt, 3}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {UINT64_MAX, 3}};
  for (const auto& c : shown) {
    Search s;
    s.shown = c.shown;
    EXPECT_EQ(search_shown_count(s), c.count);
  }
}

}  // namespace
}  // namespace velka::digest
