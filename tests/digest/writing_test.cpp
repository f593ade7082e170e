// The written form of digest.json, byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "digest/record_io.h"
#include "support/read_write_read.h"

namespace velka::digest {
namespace {

using namespace std::string_literals;

// Gives the JSON for one state on its own. The writer appends to its argument, so starting from an
// empty string is what lets the tests compare the result with a whole document.
std::string written(const Saved& saved) {
  std::string out;
  write_saved_digest_json(saved, out);
  return out;
}

// A default state still writes its five top-level keys: unset optionals become null and the empty
// list becomes []. A writer that left out absent values would fail here.
TEST(DigestWriting, EmptyStateWritesEveryKey) {
  EXPECT_EQ(written(Saved{}), R"({"cursor":null,"recent":[],"report":null,"report_etag":null,"report_shown":null})");
}

// The buffer starts with "x", so a writer that cleared or replaced its argument would lose the
// first character. Only the two ends are checked, as the text in between is covered by the other
// tests.
TEST(DigestWriting, AppendsToTheBuffer) {
  std::string out = "x";
  write_saved_digest_json(Saved{}, out);
  EXPECT_EQ(out.substr(0, 2), "x{");
  EXPECT_EQ(out.back(), '}');
}

// One state holding every record with both present and absent values, and
// its written form spelled out by hand from the key tables.
Saved full_state() {
  // Three tests build on this state. Changing a value here means changing the literal in
  // EveryRecordInDeclarationOrder too, while the two read-back tests follow by themselves.
  Saved s;
  s.cursor = "2026-12-16T08:00:00Z";
  Digest d;
  d.id = "d1";
  d.at = "2026-12-16T07:59:00Z";
  d.from = "2026-12-16T07:00:00Z";
  d.to = "2026-12-16T07:30:00Z";
  d.summary = "Maths test moved";
  d.importance = "important";
  d.category = "homework";
  // The two items differ in their optional conversation id: nullopt must come out as null and "c2"
  // as a string.
  d.items.push_back(DigestChatItem{std::nullopt, "Maths 10B", "Test is Friday", "important", "schedule"});
  d.items.push_back(DigestChatItem{"c2", "Art", "Bring paint", "background", "admin"});
  d.messages = 12;
  d.conversations = 2;
  // The values are matched by position: kind, since, sourceId, title, class, subject, dueAt,
  // teamsStatus, markedDoneAt. Two neighbouring strings swapped would still compile and only show
  // up as a mismatch in the expected text.
  d.alert = AssignmentAlert{"not-turned-in", std::nullopt,           "w1",      "Essay",     "10B",
                            "English",       "2026-12-15T23:59:00Z", "overdue", std::nullopt};
  s.recent.push_back(d);
  // Only the id is set, so this digest shows the defaults: plain strings are written as "",
  // numbers as 0, the item list as [] and the missing alert as null.
  Digest bare;
  bare.id = "d2";
  s.recent.push_back(bare);

  Report r;
  r.id = "r1";
  r.date = "2026-12-16";
  r.at = "2026-12-16T06:00:00+08:00";
  r.headline = "Two things due";
  // The last count is the largest unsigned 32-bit value. Passed through a signed 32-bit integer it
  // would come out as -1.
  r.counts = Counts{1, 2, 3, 4, 5, 4294967295u};
  // This work has points and minutes, the overdue one below has neither, so both forms of each
  // optional are written. The lists for tomorrow and for new assignments stay empty and must
  // appear as [].
  r.sections.due_today.push_back(
      Work{"w1", "Maths", "10B", "Worksheet", "2026-12-16T15:00:00Z", "assigned", 2.5f, 30u});
  r.sections.overdue.push_back(
      Work{"w2", "English", "10B", "Essay", "2026-12-15T23:59:00Z", "missing", std::nullopt, std::nullopt});
  r.sections.announcements.push_back(Announcement{"10B", "General", "Trip form", "normal", "Ms Rowe"});
  r.sections.chats.push_back(ChatLine{"Class chat", "Bring a calculator", "important"});
  r.sections.test_prep.push_back(TestPrep{"Physics", "Waves quiz", std::nullopt, "upcoming", std::nullopt, "quiz"});
  r.sources = Sources{"2026-12-16T05:00:00Z", std::nullopt};

  View v;
  v.title = "Today";
  v.headline = "Busy day";
  v.tone = "busy";
  // A negative value shows that stats are written as signed numbers, unlike the counts above.
  v.stats.push_back(Stat{"due", "Due", -4, "warn"});
  Group g;
  g.id = "g1";
  g.title = "Due today";
  g.tone = "warn";
  ViewItem item;
  item.kind = "assignment";
  item.title = "Worksheet";
  item.subject = "Maths";
  item.code = "MA10";
  item.due = Due{"2026-12-16T15:00:00Z", "3 pm", "today", false};
  // Zero minutes is a present value and must be written as 0. A writer testing the number instead
  // of the optional would turn it into null. The priority of 0 below checks the same.
  item.minutes = 0u;
  item.points = 3.0f;
  item.status = "assigned";
  // uint8_t is normally a character type, so a careless overload could print a character here. The
  // two items use 0 and 255, both ends of the range, and expect plain digits.
  item.priority = uint8_t{0};
  item.from = "Teams";
  // An empty string that is present is written as "", while the message item below leaves this
  // field unset and gets null.
  item.who = "";
  item.text = "Page 4";
  item.file = FileKey{"10B", "Files", {"Unit 2", "Week 3"}, "sheet.pdf"};
  g.items.push_back(item);
  ViewItem message;
  message.kind = "message";
  message.priority = uint8_t{255};
  g.items.push_back(message);
  // The nested item list is empty, yet its key must still be written inside "more".
  g.more = More{2, "2 more", {}};
  g.date = "2026-12-17";
  v.groups.push_back(g);
  Group plain;
  plain.id = "g2";
  v.groups.push_back(plain);
  r.view = v;
  // The line break must be escaped: it appears in the expected text as a backslash and an n.
  r.markdown = "# Day\n";
  s.report = r;
  // The quotes belong to the value itself, so each is written with a backslash before it. The
  // remaining top-level field, report_shown, stays unset and is expected as null.
  s.report_etag = "\"e1\"";
  return s;
}

// Compares the whole text, so a changed key name, a changed key order, an added space or an
// omitted null fails. The pieces are raw strings: a backslash in them is one that stands in the
// JSON.
TEST(DigestWriting, EveryRecordInDeclarationOrder) {
  const std::string want =
      R"({"cursor":"2026-12-16T08:00:00Z","recent":[)"
      R"({"id":"d1","at":"2026-12-16T07:59:00Z","from":"2026-12-16T07:00:00Z","to":"2026-12-16T07:30:00Z",)"
      R"("summary":"Maths test moved","importance":"important","category":"homework","items":[)"
      R"({"conversationId":null,"conversationTitle":"Maths 10B","line":"Test is Friday","importance":"important","category":"schedule"},)"
      R"({"conversationId":"c2","conversationTitle":"Art","line":"Bring paint","importance":"background","category":"admin"}],)"
      R"("messages":12,"conversations":2,)"
      R"("alert":{"kind":"not-turned-in","since":null,"sourceId":"w1","title":"Essay","class":"10B","subject":"English",)"
      R"("dueAt":"2026-12-15T23:59:00Z","teamsStatus":"overdue","markedDoneAt":null}},)"
      R"({"id":"d2","at":"","from":"","to":"","summary":"","importance":"","category":"","items":[],"messages":0,)"
      R"("conversations":0,"alert":null}],)"
      R"("report":{"id":"r1","date":"2026-12-16","at":"2026-12-16T06:00:00+08:00","headline":"Two things due",)"
      R"("counts":{"dueToday":1,"dueTomorrow":2,"overdue":3,"newAssignments":4,"announcements":5,"importantChats":4294967295},)"
      R"("sections":{"dueToday":[{"sourceId":"w1","subject":"Maths","class":"10B","title":"Worksheet",)"
      R"("dueAt":"2026-12-16T15:00:00Z","status":"assigned","points":2.5,"estMinutes":30}],"dueTomorrow":[],)"
      R"("overdue":[{"sourceId":"w2","subject":"English","class":"10B","title":"Essay","dueAt":"2026-12-15T23:59:00Z",)"
      R"("status":"missing","points":null,"estMinutes":null}],"newAssignments":[],)"
      R"("announcements":[{"team":"10B","channel":"General","line":"Trip form","importance":"normal","author":"Ms Rowe"}],)"
      R"("chats":[{"conversationTitle":"Class chat","line":"Bring a calculator","importance":"important"}],)"
      R"("testPrep":[{"subject":"Physics","topic":"Waves quiz","testDate":null,"status":"upcoming","searchId":null,"kind":"quiz"}]},)"
      R"("sources":{"assignmentsAt":"2026-12-16T05:00:00Z","channelsAt":null},)"
      R"("view":{"title":"Today","headline":"Busy day","subhead":null,"tone":"busy",)"
      R"("stats":[{"key":"due","label":"Due","value":-4,"tone":"warn"}],)"
      R"("groups":[{"id":"g1","title":"Due today","tone":"warn","items":[)"
      R"({"kind":"assignment","title":"Worksheet","subject":"Maths","code":"MA10",)"
      R"("due":{"at":"2026-12-16T15:00:00Z","label":"3 pm","relative":"today","overdue":false},)"
      R"("minutes":0,"points":3.0,"status":"assigned","note":null,"priority":0,"from":"Teams","who":"","text":"Page 4",)"
      R"("ext":null,"modified":null,"file":{"team":"10B","channel":"Files","folders":["Unit 2","Week 3"],"name":"sheet.pdf"},)"
      R"("modifiedAt":null},)"
      R"({"kind":"message","title":"","subject":"","code":"","due":null,"minutes":null,"points":null,"status":"",)"
      R"("note":null,"priority":255,"from":"","who":null,"text":"","ext":null,"modified":null,"file":null,"modifiedAt":null}],)"
      R"("more":{"count":2,"line":"2 more","items":[]},"note":null,"date":"2026-12-17","code":null},)"
      R"({"id":"g2","title":"","tone":"","items":[],"more":null,"note":null,"date":null,"code":null}],)"
      R"("empty":null},"markdown":"# Day\n"},)"
      R"("report_etag":"\"e1\"","report_shown":null})";
  EXPECT_EQ(written(full_state()), want);
}

// A report can exist without a view. The view key then holds null, and the unset markdown is an
// empty string and not null.
TEST(DigestWriting, ReportWithoutViewWritesNull) {
  Saved s;
  s.report = Report{};
  std::string text = written(s);
  EXPECT_NE(text.find(R"("view":null,"markdown":"")"), std::string::npos) << text;
}

// The table fixes both sides of each switch in notation: 0.000001 stays plain but 1e-7 takes an
// exponent, and 1e12 stays plain but 1e13 does not. Whole numbers in plain form keep ".0", the
// sign of negative zero survives, and infinities and NaN become null because JSON has no way to
// write them.
TEST(DigestWriting, PointsTakeTheirShortestSinglePrecisionDigits) {
  struct {
    std::optional<float> value;
    const char* want;
  } cases[] = {
      {2.5f, "2.5"},
      {3.0f, "3.0"},
      {std::nullopt, "null"},
      {1.1f, "1.1"},  // not the digits of the same value widened to 64 bits
      {0.1f, "0.1"},
      {12.25f, "12.25"},
      {-12.25f, "-12.25"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.000001f, "0.000001"},
      {0.0000015f, "0.0000015"},
      {0.0000001f, "1e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {2.5e13f, "2.5e+13"},
      {16777216.0f, "16777216.0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  // write_points_value writes the key as well as the value, so each case needs a fresh writer with
  // an object already open.
  for (const auto& c : cases) {
    json::Writer w;
    w.begin_object();
    write_points_value(w, c.value);
    w.end_object();
    EXPECT_EQ(w.text(), "{\"points\":"s + c.want + "}") << (c.value ? std::to_string(*c.value) : "none");
  }
}

TEST(DigestWriting, TextEscapes) {
  Saved s;
  s.cursor = "q\" b\\ n\n t\t b\b f\f r\r u\x01 \x1f del\x7f /slash \xC3\xA9 \xF0\x9F\x98\x80 nul"s + '\0';
  s.report_etag = "";
  std::string text = written(s);
  EXPECT_EQ(text.substr(0, text.find(",\"recent\"")),
            "{\"cursor\":\"q\\\" b\\\\ n\\n t\\t b\\b f\\f r\\r u\\u0001 \\u001f del\x7f /slash \xC3\xA9 "
            "\xF0\x9F\x98\x80 nul\\u0000\"");
  // Present but empty is a string, never null.
  EXPECT_NE(text.find(R"("report_etag":"")"), std::string::npos) << text;
}

// The pieces share one writer, which has to place the commas between keys written by hand and keys
// written by the helpers.
TEST(DigestWriting, PiecesWriteIntoTheOpenObject) {
  json::Writer w;
  w.begin_object();
  w.key("first");
  w.integer(1);
  write_report_work_list(w, "dueToday", {});
  write_view_items(w, {ViewItem{}});
  write_points_value(w, 7.0f);
  // write_file_key_json writes a value without a key, unlike the three helpers above it, so the
  // caller names the key first.
  w.key("file");
  write_file_key_json(w, FileKey{"T", "C", {"a", "b"}, "n.pdf"});
  w.end_object();
  EXPECT_EQ(w.text(),
            R"({"first":1,"dueToday":[],"items":[{"kind":"","title":"","subject":"","code":"","due":null,)"
            R"("minutes":null,"points":null,"status":"","note":null,"priority":null,"from":"","who":null,"text":"",)"
            R"("ext":null,"modified":null,"file":null,"modifiedAt":null}],"points":7.0,)"
            R"("file":{"team":"T","channel":"C","folders":["a","b"],"name":"n.pdf"}})");

  // The body of a class-file request is the key alone.
  json::Writer body;
  write_file_key_json(body, FileKey{"T", "C", {}, "n.pdf"});
  EXPECT_EQ(body.text(), R"({"team":"T","channel":"C","folders":[],"name":"n.pdf"})");
}

// Equality covers the difference between an empty string and no value, such as "who" in the two
// view items. The ASSERT must come first because the next line dereferences the result.
TEST(DigestWriting, WrittenStateReadsBackEqual) {
  Saved s = full_state();
  auto back = read_saved_digest(written(s));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, s);

}

// Whatever reads from digest.json is written so that it reads back the same:
// a points value beyond single precision reads as the largest float, which
// survives, where an infinity would be written null and read back as none.
TEST(DigestWriting, WhatReadsIsWrittenSoThatItReadsAgain) {
  test::expect_what_reads_writes_back(
      written(full_state()), [](const std::string& text) { return read_saved_digest(text); },
      [](const Saved& saved) { return written(saved); });
  // 1e40 lies beyond the largest float, about 3.4e38. The text also leaves out nearly every key,
  // which the reader accepts.
  auto huge = read_saved_digest(R"({"report":{"sections":{"dueToday":[{"points":1e40}]}}})");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->report->sections.due_today[0].points, std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace velka::digest
