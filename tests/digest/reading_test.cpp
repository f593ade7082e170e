// The reading rules every digest record shares, and the edge cases of each
// record that those rules alone do not settle.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "digest/record_io.h"

namespace velka::digest {
namespace {

// Reads one value with fn and then requires the end of the text, as every
// reply body is read.
template <typename F>
auto read_whole(std::string_view text, F fn) -> decltype(fn(std::declval<json::Reader&>())) {
  // The reader stays local to one call, so each text starts from a fresh position and no state
  // passes from one case to the next.
  json::Reader reader(text);
  auto value = fn(reader);
  // A failure inside fn returns before the end of the text is looked at, so the message a test
  // sees is that of the first failure. For a report followed by a stray x, fn succeeds and the
  // error comes from expect_end instead.
  if (!value) return value;
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return value;
}

// A record with every field empty but those fill sets.
template <typename R, typename F>
R make(F fill) {
  // The braces value-initialise the record. Without them, a plain number that fill leaves alone
  // could be indeterminate, and the tests compare whole records.
  R r{};
  fill(r);
  return r;
}

// Goes through read_whole, so the tests built on it also reject text left over after the report.
json::Result<Report> report(std::string_view text) { return read_whole(text, read_digest_report); }

// A table case: the text, and the error it must fail with ("" when it reads).
struct Case {
  // Built from a plain literal, this ends at the first NUL byte; a case that needs one inside must
  // give the length explicitly.
  std::string text;
  std::string error;  // a part of the message; empty: must read
};

// Runs each case through read_whole, so a case fails either on fn's own error or on what follows
// the value. fn is called once per case and must take a json::Reader by reference.
template <typename F>
void check_cases(const std::vector<Case>& cases, F fn) {
  for (const Case& c : cases) {
    auto result = read_whole(c.text, fn);
    if (c.error.empty()) {
      // The streamed message is evaluated only when the check fails, so error() is not called on a
      // result that holds a value.
      EXPECT_TRUE(result.has_value()) << c.text << ": " << result.error().text();
    } else {
      // This has to be ASSERT, since the next check calls error(), which needs a failed result. It
      // returns from check_cases only: the rest of this table is skipped, but the calling test
      // goes on to its later tables.
      ASSERT_FALSE(result.has_value()) << c.text << " read, expected " << c.error;
      // Only a part of the message is matched, so the wording around it can change without
      // touching the tables.
      EXPECT_NE(result.error().message.find(c.error), std::string::npos)
          << c.text << ": " << result.error().text() << ", expected " << c.error;
    }
  }
}

// ---- The shared rules, on the report ----

TEST(DigestReading, EmptyObjectAndArrayGiveTheEmptyReport) {
  // The third text also puts each of JSON's four white space characters (space, tab, carriage
  // return, line feed) in front of the braces, and a space between them.
  for (const char* text : {"{}", "[]", " \t\r\n{ }\n"}) {
    auto r = report(text);
    ASSERT_TRUE(r) << text << ": " << r.error().text();
    EXPECT_EQ(*r, Report{}) << text;
    // The comparison with Report{} would still pass if the type's own defaults changed. This check
    // pins the default itself: no view, rather than an empty one.
    EXPECT_FALSE(r->view);
    EXPECT_EQ(r->counts, Counts{});
  }
}

TEST(DigestReading, UnknownKeysAreSkippedWithWhateverTheyHold) {
  // Keys match by exact case. "ID" and "Id" are therefore unknown keys: they do not count as
  // repeats of "id", and the number under "Id" raises no "expected a string".
  auto r = report(R"({"extra":[1,{"a":[{"b":null}]},2.5e3,"x"],"ID":"caps","Id":1,"id":"X","more":{}})");
  ASSERT_TRUE(r) << r.error().text();
  Report want;
  want.id = "X";
  EXPECT_EQ(*r, want);
}

TEST(DigestReading, KeyGivenTwiceFailsNamingTheKey) {
  // The view pair shows that a null counts as given, so a repeat cannot be detected by asking
  // whether the field already holds a value. The last text shows that the two keys need not be
  // neighbours.
  for (const char* text :
       {R"({"id":"a","id":"a"})", R"({"view":null,"view":null})", R"({"id":"a","headline":"h","id":"b"})"}) {
    auto r = report(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message.find("duplicate field `"), std::string::npos) << r.error().text();
  }
  // The loop above matches only up to the opening backquote, because its texts repeat different
  // keys; here the name itself is checked.
  EXPECT_NE(report(R"({"id":"a","id":"a"})").error().message.find("duplicate field `id`"), std::string::npos);
}

TEST(DigestReading, ReportKindsAreStrict) {
  // A null reads only where the field is optional: view takes it, while id, counts, sections and
  // sources do not. Numbers are judged by their spelling as well as their value, so 3e0 fails
  // although it equals 3. 4294967295 is 2^32 - 1 and the last u32; one more fails. The later rows
  // are about the text itself: white space after the value is fine, but a byte order mark, a
  // trailing comma in either form, or a lead byte with no continuation is not.
  check_cases(
      {
          {R"({"view":null})", ""},
          {R"({"view":{}})", ""},
          {R"({"view":[]})", ""},
          {R"({"sections":null})", "expected struct Sections"},
          {R"({"counts":null})", "expected struct Counts"},
          {R"({"sources":null})", "expected struct Sources"},
          {R"({"sources":"x"})", "expected struct Sources"},
          {R"({"view":5})", "expected struct View"},
          {R"({"id":null})", "expected a string"},
          {R"({"id":5})", "expected a string"},
          {R"({"id":true})", "expected a string"},
          {R"({"counts":{"dueToday":"3"}})", "expected u32"},
          {R"({"counts":{"dueToday":-1}})", "expected u32"},
          {R"({"counts":{"dueToday":4294967296}})", "expected u32"},
          {R"({"counts":{"dueToday":1.5}})", "expected u32"},
          {R"({"counts":{"dueToday":3e0}})", "expected u32"},
          {R"({"counts":{"dueToday":null}})", "expected u32"},
          {R"({"counts":{"dueToday":4294967295}})", ""},
          {R"({"sections":{"dueToday":[{"estMinutes":"30"}]}})", "expected u32"},
          {R"({"sections":{"dueToday":[{"title":null}]}})", "expected a string"},
          {R"({"sections":{"dueToday":null}})", "expected a sequence"},
          {R"({"sections":{"dueToday":{}}})", "expected a sequence"},
          {R"({"sections":{"chats":null}})", "expected a sequence"},
          {R"({"sections":{"chats":[5]}})", "expected struct ChatLine"},
          {R"({"id":"a",})", "trailing comma"},
          {R"(["a",])", "trailing comma"},
          {R"({"id":"a"}x)", "trailing characters"},
          {R"({"id":"a"}  )"
           "\r\n\t",
           ""},
          {"\xEF\xBB\xBF{}", "expected a value"},
          {R"({"markdown":"\u12"})", "invalid \\u escape"},
          {R"({"markdown":"\q"})", "invalid escape"},
          {R"({"markdown":"\ud800"})", "lone surrogate"},
          {"{\"markdown\":\"a\x01\"}", "control character"},
          {"{\"markdown\":\"\xC3\"}", "invalid UTF-8"},
          {"", "unexpected end of text"},
          {"  ", "unexpected end of text"},
          {R"({"id":"a")", "unexpected end of text"},
          {"null", "expected struct Report"},
          {"\"r\"", "expected struct Report"},
      },
      read_digest_report);
}

TEST(DigestReading, CounterValuesThatFit) {
  // "seventh" is not a counter, so its -1 is skipped as an unknown value and not held to the u32
  // range.
  auto r = report(R"({"counts":{"dueToday":3,"importantChats":4294967295,"seventh":-1}})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->counts.due_today, 3u);
  EXPECT_EQ(r->counts.important_chats, 4294967295u);
  auto arr = report(R"({"counts":[3,1]})");
  ASSERT_TRUE(arr);
  // The two values fill the first two counters by position, and the four without a value stay
  // zero.
  EXPECT_EQ(arr->counts, (Counts{3, 1, 0, 0, 0, 0}));
  // There are six counters, so a seventh value fails. An unknown key is skipped, but a surplus
  // array value is an error.
  EXPECT_FALSE(report(R"({"counts":[1,2,3,4,5,6,7]})"));
  EXPECT_NE(report(R"({"counts":{"overdue":1,"overdue":1}})").error().message.find("duplicate field `overdue`"),
            std::string::npos);
}

TEST(DigestReading, ArrayFormFollowsDeclarationOrder) {
  // Position alone decides the field. The three {} stand for sections, counts and sources, which
  // refuse null; the null in eighth place is the optional view, and markdown comes ninth and last.
  // Reordering the declared fields would change what such an array means.
  auto r = report(R"(["a","b","c","d",{},{},{},null,"m"])");
  ASSERT_TRUE(r) << r.error().text();
  Report want;
  want.id = "a";
  want.date = "b";
  want.at = "c";
  want.headline = "d";
  want.markdown = "m";
  EXPECT_EQ(*r, want);

  // One value more than the nine fields. It must be refused, not dropped.
  auto ten = report(R"(["a","b","c","d",{},{},{},null,"m","x"])");
  ASSERT_FALSE(ten);
  EXPECT_NE(ten.error().message.find("trailing characters"), std::string::npos) << ten.error().text();

  // An array may stop early; the fields it does not reach keep their defaults, as absent keys do
  // in the object form.
  auto one = report(R"(["a"])");
  ASSERT_TRUE(one);
  Report only_id;
  only_id.id = "a";
  EXPECT_EQ(*one, only_id);
}

TEST(DigestReading, TextsDecodeEscapes) {
  auto r = report(R"({"markdown":"line\nnext \u00e9 \ud83d\ude00 \/ \u0000end"})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->markdown, std::string("line\nnext \xC3\xA9 \xF0\x9F\x98\x80 / \0end", 24));
}

TEST(DigestReading, ErrorsCarryLineAndColumn) {
  auto r = report("{\n  \"id\": \"a\",\n  \"counts\": {\"overdue\": -2}\n}");
  ASSERT_FALSE(r);
  // Lines and columns count from 1. On the third line, two spaces, the quoted "counts", a colon, a
  // space, the brace, the quoted "overdue", a colon and a space take 24 columns, which puts the
  // minus sign at 25.
  EXPECT_EQ(r.error().line, 3u);
  EXPECT_EQ(r.error().column, 25u);  // at the -2
  EXPECT_NE(r.error().text().find("line 3 column 25"), std::string::npos) << r.error().text();
}

TEST(DigestReading, NestingIsBoundedAt127Levels) {
  // The report is level 1, its view 2, ... an unknown key's arrays fill the rest.
  auto nested = [](int levels) {
    // The outer object is one level and the arrays are the other levels - 1, so nested(127) has
    // 126 brackets on each side. levels must be at least 1, or the count passed to std::string
    // wraps to a huge size.
    return "{\"x\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  // The arrays sit under an unknown key, so this also shows that skipped values count towards the
  // depth limit, just as values that are kept do.
  EXPECT_TRUE(report(nested(127)));
  auto deep = report(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message.find("nesting"), std::string::npos) << deep.error().text();
}

// ---- Work, announcements, test prep ----

TEST(DigestReading, ListsOfReportEntries) {
  // The entries of one list may mix forms: an empty object, an empty array and a short array each
  // give one entry, and empty ones are kept, not dropped.
  auto work = read_whole(R"([{},[],["a"]])", deserialize_digest_work);
  ASSERT_TRUE(work) << work.error().text();
  ASSERT_EQ(work->size(), 3u);
  EXPECT_EQ((*work)[0], Work{});
  EXPECT_EQ((*work)[1], Work{});
  EXPECT_EQ((*work)[2].source_id, "a");

  // The two entries differ only in the seventh value, points, where null means none. The same 7
  // reads as a float there and as a whole number in eighth place.
  auto full = read_whole(R"([["s0","s1","s2","s3","s4","s5",7,7],["s0","s1","s2","s3","s4","s5",null,7]])",
                         deserialize_digest_work);
  ASSERT_TRUE(full) << full.error().text();
  Work w{"s0", "s1", "s2", "s3", "s4", "s5", 7.0f, 7u};
  EXPECT_EQ((*full)[0], w);
  // Reuses the expected record with only points cleared, so the second comparison fails if the
  // null disturbed a neighbouring field.
  w.points.reset();
  EXPECT_EQ((*full)[1], w);

  // The second entry stops after three values: its fourth field stays an empty string, while the
  // last two, being optional, stay none. The third entry reaches the same empty record through
  // explicit nulls.
  auto prep = read_whole(R"([["s0","s1","s2","s3","s4","s5"],["s0","s1","s2"],)"
                         R"({"testDate":null,"searchId":null,"kind":null}])",
                         deserialize_test_prep);
  ASSERT_TRUE(prep) << prep.error().text();
  EXPECT_EQ((*prep)[0], (TestPrep{"s0", "s1", "s2", "s3", "s4", "s5"}));
  EXPECT_EQ((*prep)[1], (TestPrep{"s0", "s1", "s2", "", std::nullopt, std::nullopt}));
  EXPECT_EQ((*prep)[2], TestPrep{});

  auto notes = read_whole(R"([["t","c","l","i","a"]])", read_report_announcements);
  ASSERT_TRUE(notes);
  EXPECT_EQ((*notes)[0], (Announcement{"t", "c", "l", "i", "a"}));

  // An empty list is written [] only. Neither null nor {} stands for it, although {} is a valid
  // empty record.
  check_cases({{"[]", ""},
               {"null", "expected a sequence"},
               {"{}", "expected a sequence"},
               {R"([["t","c","l","i","a","x"]])", "trailing characters"},
               {R"([{"team":null}])", "expected a string"}},
              read_report_announcements);
  // A first searchId of null still makes the second one a repeat, as the check is on the key and
  // not on the value.
  check_cases({{R"([{"kind":"q","kind":"q"}])", "duplicate field `kind`"},
               {R"([{"searchId":null,"searchId":"s"}])", "duplicate field `searchId`"},
               {R"([{"kind":3}])", "expected a string"},
               {R"([{"subject":null}])", "expected a string"}},
              deserialize_test_prep);
  // For a whole number field the spelling matters: -0 and 30.0 fail although their values would
  // fit. Both ends of the range, 0 and 4294967295, read.
  check_cases({{R"([{"kind":"x","title":"t"}])", ""},
               {R"([{"title":"t","title":"t"}])", "duplicate field `title`"},
               {R"([{"points":"1"}])", "expected f32"},
               {R"([{"estMinutes":-0}])", "expected u32"},
               {R"([{"estMinutes":30.0}])", "expected u32"},
               {R"([{"estMinutes":4294967296}])", "expected u32"},
               {R"([{"estMinutes":0}])", ""},
               {R"([{"estMinutes":4294967295}])", ""}},
              deserialize_digest_work);
}

TEST(DigestReading, PointsRoundToSinglePrecision) {
  // A magnitude too large for a float reads as the largest finite float of that sign, neither as
  // infinity nor as an error, and one too small reads as zero.
  struct {
    const char* text;
    float want;
  } cases[] = {
      {"-1.5", -1.5f},
      {"0.1", 0.1f},
      {"7", 7.0f},
      {"2.5", 2.5f},
      {"1e40", std::numeric_limits<float>::max()},
      {"-1e40", -std::numeric_limits<float>::max()},
      {"1e-50", 0.0f},
      // Halfway between two floats in the decimal text: rounded once, from
      // the text, not through a double first.
      {"1.00000005960464477550", 1.00000011920928955078125f},
  };
  for (const auto& c : cases) {
    std::string text = std::string(R"([{"points":)") + c.text + "}]";
    auto work = read_whole(text, deserialize_digest_work);
    ASSERT_TRUE(work) << text << ": " << work.error().text();
    // The check must stop the test before the next line dereferences the optional.
    ASSERT_TRUE((*work)[0].points) << text;
    // Exact equality is meant. The last text lies just above 1 + 2^-24, the midpoint between 1 and
    // the next float, 1 + 2^-23, so it must round up. Read as a double first, it would land
    // exactly on the midpoint, and the tie would then go to 1.0f.
    EXPECT_EQ(*(*work)[0].points, c.want) << text;
  }
}

// ---- Feed entries ----

TEST(DigestReading, FeedEntries) {
  // The eleven values give seven strings, the items list, two counts and the alert, null here. The
  // three shorter entries leave everything they do not reach at its default.
  auto entries = read_whole(R"([["I","A","F","T","S","P","C",[],7,3,null],["I","A"],{},[]])", read_digest_entries);
  ASSERT_TRUE(entries) << entries.error().text();
  ASSERT_EQ(entries->size(), 4u);
  Digest want{"I", "A", "F", "T", "S", "P", "C", {}, 7, 3, std::nullopt};
  EXPECT_EQ((*entries)[0], want);
  EXPECT_EQ((*entries)[1], make<Digest>([](auto& d) {
              d.id = "I";
              d.at = "A";
            }));
  EXPECT_EQ((*entries)[2], Digest{});
  EXPECT_EQ((*entries)[3], Digest{});

  // The first field is optional and takes null; the other four are plain strings.
  auto items = read_whole(R"([[null,"T","L","I","C"]])", read_digest_chat_items);
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0], (DigestChatItem{std::nullopt, "T", "L", "I", "C"}));

  // Only the second, seventh and ninth values are optional. The expected record puts none in
  // exactly those places, so a shift by one position would show.
  auto alert = read_whole(R"(["K",null,"I","T","C","U",null,"M",null])", read_assignment_alert);
  ASSERT_TRUE(alert);
  EXPECT_EQ(*alert, (AssignmentAlert{"K", std::nullopt, "I", "T", "C", "U", std::nullopt, "M", std::nullopt}));

  // An empty alert is an alert, not the absence of one.
  for (const char* text : {R"([{"alert":{}}])", R"([{"alert":[]}])"}) {
    auto e = read_whole(text, read_digest_entries);
    ASSERT_TRUE(e);
    // An optional that is none compares unequal to any value, so this checks both that the alert
    // is present and that it is empty.
    EXPECT_EQ((*e)[0].alert, AssignmentAlert{}) << text;
  }
  // The duplicate rule is about keys within one object. Two entries sharing an id are both kept.
  auto same_id = read_whole(R"([{"id":"x"},{"id":"x"}])", read_digest_entries);
  ASSERT_TRUE(same_id);
  EXPECT_EQ(same_id->size(), 2u);

  // The two twelve-value rows show which error comes first: numbers in string places fail at the
  // first value, before the surplus is reached, while a row whose first eleven values fit fails on
  // the twelfth.
  check_cases(
      {
          {"null", "expected a sequence"},
          {"{}", "expected a sequence"},
          {"\"x\"", "expected a sequence"},
          {R"([[1,2,3,4,5,6,7,[],8,9,null,12]])", "expected a string"},
          {R"([["","","","","","","",[],8,9,null,12]])", "trailing characters"},
          {R"([{"messages":4294967295}])", ""},
          {R"([{"messages":4294967296}])", "expected u32"},
          {R"([{"messages":-1}])", "expected u32"},
          {R"([{"messages":"3"}])", "expected u32"},
          {R"([{"messages":null}])", "expected u32"},
          {R"([{"summary":null}])", "expected a string"},
          {R"([{"summary":true}])", "expected a string"},
          {R"([{"alert":null}])", ""},
          {R"([{"alert":null,"alert":null}])", "duplicate field `alert`"},
          {R"([{"items":[null]}])", "expected struct Item"},
          {R"([{"items":null}])", "expected a sequence"},
          {R"([{"items":[{"line":"a","line":"b"}]}])", "duplicate field `line`"},
          {R"([{"alert":"x"}])", "expected struct Alert"},
          {R"([{"ID":"x","x":[{"a":{"b":[]}}]}])", ""},
          {R"([5])", "expected struct Digest"},
      },
      read_digest_entries);
  // The row with "ID" in the table only proves that such text reads; this shows that the value did
  // not end up in id.
  auto caps = read_whole(R"([{"ID":"x"}])", read_digest_entries);
  ASSERT_TRUE(caps);
  EXPECT_EQ((*caps)[0].id, "");
}

// ---- Urgent alerts ----

TEST(DigestReading, UrgentAlerts) {
  // Twelve different texts, so that two fields swapped in the declared order would fail the
  // comparison.
  auto twelve =
      read_whole(R"([["1","2","3","4","5","6","7","8","9","10","11","12"],["only"],{},[]])", read_urgent_alerts);
  ASSERT_TRUE(twelve) << twelve.error().text();
  EXPECT_EQ((*twelve)[0], (Alert{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  EXPECT_EQ((*twelve)[1], make<Alert>([](auto& a) { a.id = "only"; }));
  EXPECT_EQ((*twelve)[2], Alert{});
  EXPECT_EQ((*twelve)[3], Alert{});

  // The outer array is the list, so ["1"] is a list whose one entry is a string, not an alert in
  // array form, and it fails on the entry's kind.
  check_cases(
      {
          {"[]", ""},
          {"null", "expected a sequence"},
          {"{}", "expected a sequence"},
          {R"(["1"])", "expected struct Alert"},
          {R"([7])", "expected struct Alert"},
          {R"([["1","2","3","4","5","6","7","8","9","10","11","12","13"]])", "trailing characters"},
          {R"([{"expiresAt":null}])", "expected a string"},
          {R"([{"id":"a","id":"b"}])", "duplicate field `id`"},
          {R"([{"x":[{"y":{}}],"id":"a"}])", ""},
      },
      read_urgent_alerts);
}

// ---- Materials searches and file fetches ----

TEST(DigestReading, MaterialsSearchBodies) {
  // This function takes the text and not a reader, so it is called directly, without read_whole.
  for (const char* text : {"{}", "[]"}) {
    auto s = deserialize_materials_search(text);
    ASSERT_TRUE(s) << text;
    EXPECT_EQ(*s, Search{});
    EXPECT_FALSE(s->shown);
  }

  // Array forms nest: the third value is a request given as an array, and [3,4] is the scanned
  // pair. The two nulls are the optional summary and error, and 5 is shown.
  auto nine = deserialize_materials_search(R"(["i","done",["S","T","D","K"],["t1","t2"],[3,4],null,[],5,null])");
  ASSERT_TRUE(nine) << nine.error().text();
  Search want{"i", "done", {"S", "T", "D", "K"}, {"t1", "t2"}, {3, 4}, std::nullopt, {}, 5u, std::nullopt};
  EXPECT_EQ(*nine, want);

  auto two = deserialize_materials_search(R"(["a","b"])");
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, make<Search>([](auto& x) {
    x.id = "a";
    x.status = "b";
  }));

  // The keys come in the opposite order to the fields. Scanned declares folders before files, so
  // files 1 and folders 2 give {2, 1}; in the array form, [3,4] means 3 folders and 4 files.
  auto scanned = deserialize_materials_search(R"({"scanned":{"files":1,"folders":2},"request":{"kind":"quiz"}})");
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->scanned, (Scanned{2, 1}));
  EXPECT_EQ(scanned->request, (Request{"", "", std::nullopt, "quiz"}));

  // A shown of 0 is a value and must not turn into none. The last text is 2^64 - 1, which has to
  // keep all its digits and so cannot pass through a double.
  struct {
    const char* shown;
    std::optional<uint64_t> want;
  } shown_cases[] = {{"null", std::nullopt}, {"0", 0u}, {"18446744073709551615", UINT64_MAX}};
  for (const auto& c : shown_cases) {
    auto s = deserialize_materials_search(std::string(R"({"shown":)") + c.shown + "}");
    ASSERT_TRUE(s) << c.shown;
    EXPECT_EQ(s->shown, c.want) << c.shown;
  }

  // check_cases hands its function a reader, so the table reads Search through read_record, not
  // through the function that takes text.
  check_cases(
      {
          {R"({"shown":-1})", "expected u64"},
          {R"({"shown":1.5})", "expected u64"},
          {R"({"shown":"5"})", "expected u64"},
          {R"({"shown":18446744073709551616})", "expected u64"},
          {R"({"scanned":null})", "expected struct Scanned"},
          {R"({"request":null})", "expected struct Request"},
          {R"({"teams":null})", "expected a sequence"},
          {R"({"materials":null})", "expected a sequence"},
          {R"({"summary":null,"error":null})", ""},
          {R"({"teams":[null]})", "expected a string"},
          {R"({"teams":[1]})", "expected a string"},
          {R"({"scanned":{"folders":-1}})", "expected u32"},
          {R"({"scanned":[4294967296]})", "expected u32"},
          {R"({"materials":[{"name":"a"},5]})", "expected struct Material"},
          {R"(["i","done",["S","T","D","K"],[],[3,4],null,[],5,null,"x"])", "trailing characters"},
          {R"({"id":"a"}x)", "trailing characters"},
          {R"({"id":"a"} )"
           "\n",
           ""},
          {R"({"ID":"a","Id":"b"})", ""},
          {R"({"id":"a","id":"a"})", "duplicate field `id`"},
          {"", "unexpected end of text"},
          {" \n", "unexpected end of text"},
          {"\xEF\xBB\xBF{}", "expected a value"},
          {"null", "expected struct Search"},
      },
      [](json::Reader& r) { return read_record<Search>(r); });
}

TEST(DigestReading, FetchStatusBodies) {
  auto s = deserialize_fetch_status(R"(["A","B","C","D"])");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Status{"A", "B", "C", "D"}));
  // The null error gives none, and the keys left out do not make the read fail.
  auto no_error = deserialize_fetch_status(R"({"error":null,"name":"n.pdf"})");
  ASSERT_TRUE(no_error);
  EXPECT_FALSE(no_error->error);
  // Of the four fields, error takes null but name does not. These checks ask only that the read
  // fails, not with which message.
  EXPECT_FALSE(deserialize_fetch_status(R"({"name":null})"));
  EXPECT_FALSE(deserialize_fetch_status("null"));
  EXPECT_FALSE(deserialize_fetch_status(R"(["A","B","C","D","E"])"));
  EXPECT_FALSE(deserialize_fetch_status(R"({"id":"a"})"
                                        " z"));
  // A service-given file name is kept as it came, path parts and all; the
  // code that saves the file makes it safe.
  auto name = deserialize_fetch_status(R"({"name":"..\\..\\evil/x.pdf"})");
  ASSERT_TRUE(name);
  // In the raw text above, each pair of backslashes is a JSON escape for one backslash; in this
  // ordinary literal the pair is a C++ escape for one. Both sides therefore hold single
  // backslashes.
  EXPECT_EQ(name->name, "..\\..\\evil/x.pdf");
}

// ---- View records ----

TEST(DigestReading, ViewStatsAndGroups) {
  // The last two values are the ends of the i64 range. One past the top, 9223372036854775808, is
  // refused in the table below.
  auto stats = read_whole(R"([{},[],["K","L",5,"T"],{"value":-7},{"value":9223372036854775807},)"
                          R"({"value":-9223372036854775808}])",
                          read_report_stats);
  ASSERT_TRUE(stats) << stats.error().text();
  EXPECT_EQ((*stats)[0], Stat{});
  EXPECT_EQ((*stats)[1], Stat{});
  EXPECT_EQ((*stats)[2], (Stat{"K", "L", 5, "T"}));
  EXPECT_EQ((*stats)[3].value, -7);
  EXPECT_EQ((*stats)[4].value, INT64_MAX);
  EXPECT_EQ((*stats)[5].value, INT64_MIN);
  // In ["K",5,"L","T"] the 5 stands where a string belongs. Values are matched by position, not
  // moved to a field whose kind would fit.
  check_cases({{"null", "expected a sequence"},
               {"{}", "expected a sequence"},
               {R"([["K","L",5,"T","x"]])", "trailing characters"},
               {R"([["K",5,"L","T"]])", "expected a string"},
               {R"([{"value":9223372036854775808}])", "expected i64"},
               {R"([{"value":1.5}])", "expected i64"},
               {R"([{"value":null}])", "expected i64"},
               {R"([{"value":"5"}])", "expected i64"}},
              read_report_stats);

  auto groups = read_whole(R"([["I","T","O",[],null,"N","D","C"],{},{"more":{}}])", read_view_groups);
  ASSERT_TRUE(groups) << groups.error().text();
  EXPECT_EQ((*groups)[0], (Group{"I", "T", "O", {}, std::nullopt, "N", "D", "C"}));
  EXPECT_EQ((*groups)[1], Group{});
  // More given as {} is present and empty, unlike the null in the first group, which gives none.
  EXPECT_EQ((*groups)[2].more, More{});
  // A date is kept as text and not parsed, so "not a day" reads. The code that uses it has to cope
  // with such values.
  check_cases({{R"([["I","T","O",[],null,"N","D","C","x"]])", "trailing characters"},
               {R"([{"items":null}])", "expected a sequence"},
               {R"([{"more":{"items":null}}])", "expected a sequence"},
               {R"([{"items":[null]}])", "expected struct ViewItem"},
               {R"([{"title":null}])", "expected a string"},
               {R"([{"note":null,"date":null,"code":null}])", ""},
               {R"([{"date":"not a day"}])", ""},
               {R"([{"id":"a","id":"a"}])", "duplicate field `id`"},
               {R"([{"note":null,"note":"n"}])", "duplicate field `note`"},
               {R"([{"more":5}])", "expected struct More"}},
              read_view_groups);

  auto view = read_whole(R"({"stats":[],"groups":[]})", read_report_view);
  ASSERT_TRUE(view);
  EXPECT_EQ(*view, View{});
  // The star takes the value out of the result, so what is checked is the optional inside: null
  // reads successfully and gives no view.
  EXPECT_FALSE(*read_whole("null", read_report_view));
  check_cases({{R"({"stats":null})", "expected a sequence"},
               {R"({"groups":null})", "expected a sequence"},
               {R"({"groups":{}})", "expected a sequence"},
               {"nul", "invalid literal"},
               {"\"v\"", "expected struct View"}},
              read_report_view);
}

TEST(DigestReading, ViewItems) {
  auto empty = read_whole("{}", read_view_item);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ViewItem{});

  auto two = read_whole(R"(["material","Notes"])", read_view_item);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, make<ViewItem>([](auto& i) {
    i.kind = "material";
    i.title = "Notes";
  }));

  // Due {}, priority 0 and who "" are values that look empty but were given, so each must come
  // back present and not as none.
  auto due =
      read_whole(R"({"due":{},"points":3,"priority":0,"who":"","file":["T","C",["a","b"],"n.pdf"]})", read_view_item);
  ASSERT_TRUE(due) << due.error().text();
  EXPECT_EQ(due->due, Due{});
  EXPECT_EQ(due->points, 3.0f);
  EXPECT_EQ(due->priority, uint8_t{0});
  EXPECT_EQ(due->who, std::string());
  EXPECT_EQ(due->file, (FileKey{"T", "C", {"a", "b"}, "n.pdf"}));

  // The row ending in "x" has eighteen values for seventeen fields, with null only in places that
  // accept it, so the surplus is the one thing that can fail. A boolean has to be true or false: 1
  // and "true" are both refused.
  check_cases(
      {
          {R"({"due":null,"file":null,"note":null})", ""},
          {R"({"title":null})", "expected a string"},
          {R"({"minutes":30})", ""},
          {R"({"minutes":30.5})", "expected u32"},
          {R"({"minutes":30.0})", "expected u32"},
          {R"({"minutes":-1})", "expected u32"},
          {R"({"minutes":4294967296})", "expected u32"},
          {R"({"priority":255})", ""},
          {R"({"priority":256})", "expected u8"},
          {R"({"kind":"a","kind":"b"})", "duplicate field `kind`"},
          {R"({"x":[{"a":null},[null,{}]]})", ""},
          {R"(["","","","",null,null,null,"",null,null,"",null,"",null,null,null,null,"x"])", "trailing characters"},
          {R"({"due":{"overdue":1}})", "expected a boolean"},
          {R"({"due":{"overdue":"true"}})", "expected a boolean"},
          {R"({"due":{"overdue":null}})", "expected a boolean"},
          {R"({"due":{"overdue":true}})", ""},
          {R"({"due":"today"})", "expected struct Due"},
          {R"({"file":"x"})", "expected struct FileKey"},
          {R"({"file":{"folders":null}})", "expected a sequence"},
          {"5", "expected struct ViewItem"},
      },
      read_view_item);

  check_cases(
      {{"{}", ""}, {R"({"items":null})", "expected a sequence"}, {R"({"items":[null]})", "expected struct ViewItem"}},
      read_group_more);
  // As with the view, these three readers accept a bare null and return an empty optional inside a
  // successful result.
  EXPECT_FALSE(*read_whole("null", read_group_more));
  EXPECT_FALSE(*read_whole("null", read_item_due));
  EXPECT_FALSE(*read_whole("null", read_file_key));
}

// ---- Counts and chat lines ----

TEST(DigestReading, ChatLines) {
  // In the array form the line is the second value, after the one that "t" fills. The object form
  // sets the line alone and leaves both neighbours empty.
  auto lines = read_whole(R"([{"line":"l"},["t","l"]])", read_report_chat_line);
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0], (ChatLine{"", "l", ""}));
  EXPECT_EQ((*lines)[1], (ChatLine{"t", "l", ""}));
  check_cases({{"[]", ""},
               {"null", "expected a sequence"},
               {R"([["a","b","c","d"]])", "trailing characters"},
               {R"([{"line":"a","line":"a"}])", "duplicate field `line`"},
               {R"([{"line":null}])", "expected a string"}},
              read_report_chat_line);
}

// ---- Agent questions ----

TEST(DigestReading, AgentAsks) {
  auto asks = read_whole(R"([{"id":"a"},{"id":"a","text":null},["i","n","s"],{"chat":["A","B"],"x":{"y":{}}}])",
                         read_agent_asks);
  ASSERT_TRUE(asks) << asks.error().text();
  EXPECT_EQ((*asks)[0], make<Ask>([](auto& a) { a.id = "a"; }));
  // A null text is the same as one that was left out.
  EXPECT_EQ((*asks)[1], (*asks)[0]);
  EXPECT_EQ((*asks)[2], make<Ask>([](auto& a) {
              a.id = "i";
              a.intent = "n";
              a.status = "s";
            }));
  EXPECT_EQ((*asks)[3].chat, (Chat{"A", "B"}));

  // An ask has eleven fields, the seventh being the chat, so the last row fails on its twelfth
  // value. A chat may be {} but not null.
  check_cases({{"[]", ""},
               {"null", "expected a sequence"},
               {R"([{"chat":null}])", "expected struct Chat"},
               {R"([{"chat":"c"}])", "expected struct Chat"},
               {R"([{"chat":["A","B","C"]}])", "trailing characters"},
               {R"([{"line":null}])", "expected a string"},
               {R"([{"id":"a","id":"a"}])", "duplicate field `id`"},
               {R"([["","","","","","",{},"",null,"","","x"]])", "trailing characters"}},
              read_agent_asks);
  for (const char* text : {"{}", "[]"}) {
    auto chat = read_whole(text, deserialize_ask_chat);
    ASSERT_TRUE(chat);
    EXPECT_EQ(*chat, Chat{});
  }
  // Unlike the view and its parts, a chat is not optional, so null fails the read itself; there is
  // no star here.
  EXPECT_FALSE(read_whole("null", deserialize_ask_chat));
}

// ---- Class materials ----

TEST(DigestReading, ClassMaterials) {
  auto list = read_whole(R"([{"name":"n"},["t","c",["f1","f2"],"n"],{"Name":"N"},{"priority":255,"modifiedAt":null}])",
                         read_class_materials);
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ((*list)[0], make<Material>([](auto& m) { m.name = "n"; }));
  EXPECT_EQ((*list)[1], make<Material>([](auto& m) {
              m.team = "t";
              m.channel = "c";
              m.folders = {"f1", "f2"};
              m.name = "n";
            }));
  // "Name" differs from "name" only in case, so it is skipped and the material stays empty.
  EXPECT_EQ((*list)[2], Material{});
  EXPECT_EQ((*list)[3].priority, 255);
  // A material has ten fields, the tenth being the one that takes 0 in the last array row, so "x"
  // is one too many. Priority is a u8: 255 is its last value, and 256, -1 and 1.5 fail with the
  // same message.
  check_cases({{"[]", ""},
               {"null", "expected a sequence"},
               {"{}", "expected a sequence"},
               {R"([{"name":null}])", "expected a string"},
               {R"([{"priority":256}])", "expected u8"},
               {R"([{"priority":-1}])", "expected u8"},
               {R"([{"priority":1.5}])", "expected u8"},
               {R"([{"priority":"1"}])", "expected u8"},
               {R"([{"priority":null}])", "expected u8"},
               {R"([{"team":"a","team":"a"}])", "duplicate field `team`"},
               {R"([["","",[],"","","",null,"","",0,"x"]])", "trailing characters"},
               {R"(["m"])", "expected struct Material"}},
              read_class_materials);
}

// ---- The state file ----

TEST(DigestReading, SavedState) {
  // The cursor, the report and its two companions take null, but recent, second in the array form,
  // must be a list. An unknown key such as "later" does not stop the state from reading. The table
  // checks only whether each text reads, not the values it gives.
  check_cases(
      {
          {"{}", ""},
          {"[]", ""},
          {R"([null,[],null,null,null])", ""},
          {R"({"cursor":"c","recent":[],"report":null,"report_etag":null,"report_shown":null,"later":1})", ""},
          {R"({"cursor":"a","cursor":"a"})", "duplicate field `cursor`"},
          {R"({"recent":null})", "expected a sequence"},
          {R"({"report":"r"})", "expected struct Report"},
          {R"({"report_etag":5})", "expected a string"},
          {R"({"cursor":null} x)", "trailing characters"},
          {"\xEF\xBB\xBF{}", "expected a value"},
          {"{\"cursor\":\"\xFF\"}", "invalid UTF-8"},
      },
      [](json::Reader& r) { return read_record<Saved>(r); });
}

}  // namespace
}  // namespace velka::digest
