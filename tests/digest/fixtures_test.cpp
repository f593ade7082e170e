// Realistic replies of the school-digest service read as the digest client
// reads them, replies the reading rules refuse, and the JSONTestSuite corpus
// through the record readers.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "digest/record_io.h"
#include "digest/record_tables.h"
#include "digest/rules.h"
#include "support/support.h"

namespace velka::digest {

// The reply wrappers of the feed, urgent and agent-ask endpoints belong to
// the digest client; here each is just one more record with a table, read by
// the same reader.
struct FeedPage {
  std::vector<Digest> digests;
  std::optional<std::string> last_tick;
  std::optional<std::string> next_tick;
};
struct UrgentReply {
  std::vector<Alert> alerts;
  // Plain ids such as "urg-309", not whole alerts.
  std::vector<std::string> withdrawn;
};
struct AskReply {
  std::vector<Ask> asks;
  std::vector<Ask> active;
  std::string panel_url;
};

}  // namespace velka::digest

namespace velka::json::engine {
// Tells the shared reader how to fill this record. The specialisation has to stand in the engine's
// namespace and ahead of the first read_body call for the type, or the compiler would already have
// settled on the general template.
template <>
struct Table<digest::FeedPage> {
  static constexpr std::string_view name = "Page";
  // Pairs each JSON key with the member that receives it. The two spellings differ, as with
  // "lastTick" and last_tick, so renaming a member does not change the format, but a changed key
  // here does.
  static constexpr auto fields =
      std::tuple{field("digests", &digest::FeedPage::digests), field("lastTick", &digest::FeedPage::last_tick),
                 field("nextTick", &digest::FeedPage::next_tick)};
};
template <>
struct Table<digest::UrgentReply> {
  static constexpr std::string_view name = "UrgentFeed";
  static constexpr auto fields =
      std::tuple{field("alerts", &digest::UrgentReply::alerts), field("withdrawn", &digest::UrgentReply::withdrawn)};
};
template <>
struct Table<digest::AskReply> {
  static constexpr std::string_view name = "Feed";
  static constexpr auto fields = std::tuple{field("asks", &digest::AskReply::asks), field("active", &digest::AskReply::active),
                                            field("panelUrl", &digest::AskReply::panel_url)};
};
}  // namespace velka::json::engine

namespace velka::digest {

namespace {

// Reads one record and then insists that the text ends there; without the second step a valid
// record followed by rubbish would pass. Callers hand in a temporary string that dies with the
// calling statement, so the result must not keep views into body.
template <typename R>
json::Result<R> read_body(std::string_view body) {
  json::Reader reader(body);
  // Value-initialised, so that a member the reader does not reach has a defined value.
  R out{};
  if (auto r = engine::read_into(reader, out); !r) return std::unexpected(r.error());
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return out;
}

// The counterpart of read_body for reports, which have a reader function of their own. It makes
// the same check for text after the record, the rule that report_trailing_text.json tests.
json::Result<Report> report_body(std::string_view body) {
  json::Reader reader(body);
  auto r = read_digest_report(reader);
  if (!r) return r;
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return r;
}

// Reads a fixture with the reader its name asks for; the error text, or ""
// when it reads.
std::string read_fixture(const std::filesystem::path& path) {
  const std::string body = test::read_file(path);
  const std::string name = path.filename().string();
  // Generic, because the readers return results of different types; here they all come down to an
  // error text.
  auto error_of = [](const auto& result) { return result ? std::string() : result.error().text(); };
  // The start of the file name picks the reader, so a new fixture must use one of these prefixes.
  // With any other name it gets the text at the end, which fails the good test because that
  // expects "".
  if (name.starts_with("report_")) return error_of(report_body(body));
  if (name.starts_with("feed_")) return error_of(read_body<FeedPage>(body));
  if (name.starts_with("urgent_")) return error_of(read_body<UrgentReply>(body));
  if (name.starts_with("asks_")) return error_of(read_body<AskReply>(body));
  if (name.starts_with("search_")) return error_of(deserialize_materials_search(body));
  if (name.starts_with("status_")) return error_of(deserialize_fetch_status(body));
  if (name.starts_with("saved_")) return error_of(read_saved_digest(body));
  return "no reader for " + name;
}

std::vector<std::filesystem::path> fixtures(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  // Takes in whatever lies in the folder, so a stray file there is tested as a fixture too.
  for (const auto& entry : std::filesystem::directory_iterator(test::data_path("digest/" + folder)))
    out.push_back(entry.path());
  // Directory order is unspecified; sorting keeps runs and their messages in the same order.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DigestFixtures, ServiceRepliesRead) {
  auto files = fixtures("good");
  // Guards against a missing or nearly empty set, with which the loop below would pass having
  // checked little or nothing.
  ASSERT_GE(files.size(), 10u);
  for (const auto& path : files) EXPECT_EQ(read_fixture(path), "") << path.filename();
}

TEST(DigestFixtures, RefusedRepliesFailForTheirReason) {
  // Maps a file name to a piece of the error it must cause. Checking the reason and not just the
  // failure catches a fixture that is refused for some other mistake, such as a typing error in
  // the file. Values sit just past a limit where there is one: 256 is one more than a u8 holds.
  const std::map<std::string, std::string> reasons = {
      {"asks_chat_null.json", "expected struct Chat"},
      {"feed_items_null.json", "expected a sequence"},
      {"feed_messages_negative.json", "integer `-1`, expected u32"},
      {"report_bom.json", "expected a value at line 1 column 1"},
      {"report_est_minutes_text.json", "a string, expected u32"},
      {"report_group_title_null.json", "null, expected a string"},
      {"report_id_twice.json", "duplicate field `id`"},
      {"report_stat_value_text.json", "a string, expected i64"},
      {"report_trailing_text.json", "trailing characters at line 2 column 1"},
      {"search_empty_body.json", "unexpected end of text"},
      {"search_material_priority.json", "integer `256`, expected u8"},
      {"search_scanned_null.json", "expected struct Scanned"},
      {"status_html.json", "expected a value"},
      {"status_name_null.json", "null, expected a string"},
      {"urgent_alerts_object.json", "an object, expected a sequence"},
      {"urgent_expires_null.json", "null, expected a string"},
  };
  auto files = fixtures("bad");
  // Together with the lookup in the loop this ties both sides: a file without a reason fails
  // there, and a reason without a file makes the counts differ.
  EXPECT_EQ(files.size(), reasons.size());
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    auto reason = reasons.find(name);
    // Stops the test here, since the next use of reason would dereference the end of the map.
    ASSERT_NE(reason, reasons.end()) << name << " has no expected reason";
    std::string error = read_fixture(path);
    EXPECT_NE(error.find(reason->second), std::string::npos) << name << ": \"" << error << "\"";
  }
}

TEST(DigestFixtures, FullReportHoldsWhatTheServiceSent) {
  auto r = report_body(test::read_file(test::data_path("digest/good/report_full.json")));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->counts, (Counts{2, 1, 1, 3, 2, 1}));
  ASSERT_EQ(r->sections.due_today.size(), 2u);
  EXPECT_EQ(r->sections.due_today[0].points, 10.0f);
  EXPECT_EQ(r->sections.due_today[1].est_minutes, std::nullopt);
  EXPECT_EQ(r->sections.due_tomorrow[0].est_minutes, 60u);
  EXPECT_EQ(r->sections.overdue[0].title, "Source analysis \xE2\x80\x94 the 1911 revolution");
  EXPECT_EQ(r->sections.announcements[1].author,
            "Mr \xC3\x85"
            "berg");
  // Asserts the size because elements up to index 2 are read below; a shorter list must end the
  // test instead of being read past its end.
  ASSERT_EQ(r->sections.test_prep.size(), 3u);
  EXPECT_TRUE(test_prep_is_quiz(r->sections.test_prep[0]));
  EXPECT_FALSE(test_prep_is_quiz(r->sections.test_prep[1]));
  EXPECT_TRUE(test_prep_is_quiz(r->sections.test_prep[2]));  // no kind: the topic says quiz
  // The day asked about and the report's own date are separate arguments. Moving just the former
  // from 16 to 17 December turns the third test's answer to false.
  EXPECT_TRUE(test_prep_is_ahead(r->sections.test_prep[1], "2026-12-16", r->date));
  EXPECT_TRUE(test_prep_is_ahead(r->sections.test_prep[2], "2026-12-16", r->date));
  EXPECT_FALSE(test_prep_is_ahead(r->sections.test_prep[2], "2026-12-17", r->date));
  EXPECT_EQ(r->sources.channels_at, std::nullopt);

  // The view may be absent, and all the checks on groups and stats below go through it.
  ASSERT_TRUE(r->view);
  EXPECT_EQ(report_tone(*r), Tone::Warn);
  ASSERT_EQ(r->view->groups.size(), 3u);
  const Group& due = r->view->groups[0];
  ASSERT_TRUE(due.more);
  EXPECT_EQ(due.more->items[0].title, "Poetry annotation");
  EXPECT_EQ(due.more->items[0].points, 7.5f);
  EXPECT_EQ(due_mark(*due.items[0].due), DueMark::Today);
  const Group& materials = r->view->groups[1];
  EXPECT_EQ(item_kind(materials.items[0]), ItemKind::Material);
  // The four parts of a FileKey in order: team, channel, folders and name. The folder list keeps
  // its order, outermost first as the service sent it.
  EXPECT_EQ(materials.items[0].file, (FileKey{"10B Physics", "Files", {"Unit 4", "Revision"}, "Waves revision.pdf"}));
  EXPECT_EQ(materials.items[1].file->name, "Sound worksheet.docx");
  EXPECT_EQ(r->view->groups[2].items[1].who, std::string());
  EXPECT_EQ(r->view->stats[2].value, 0);

  // Kept in digest.json and read back at the next start, it is the same report.
  Saved saved;
  // Copies the report, so r is still there unchanged to compare with after the round trip.
  saved.report = *r;
  std::string text;
  write_saved_digest_json(saved, text);
  auto back = read_saved_digest(text);
  ASSERT_TRUE(back) << back.error().text();
  // Compares whole reports, so a value lost or altered in writing can show up even if none of the
  // checks above looks at it.
  EXPECT_EQ(back->report, *r);
}

TEST(DigestFixtures, FeedUrgentAndAsks) {
  auto page = read_body<FeedPage>(test::read_file(test::data_path("digest/good/feed_page.json")));
  ASSERT_TRUE(page) << page.error().text();
  // The checks below index up to 3, so the exact size has to hold first.
  ASSERT_EQ(page->digests.size(), 4u);
  // An item without a conversation id reads as nullopt, not as an empty text; the fourth digest's
  // item shows the case where one is given.
  EXPECT_EQ(page->digests[0].items[1].conversation_id, std::nullopt);
  EXPECT_EQ(page->digests[1].alert->kind, "not-turned-in");
  EXPECT_EQ(page->digests[2].alert->kind, "wechat-logged-out");
  EXPECT_EQ(page->digests[3].items[0].conversation_id, "wechat:team-parents");
  EXPECT_EQ(page->next_tick, "2026-12-16T08:45:00Z");

  auto urgent = read_body<UrgentReply>(test::read_file(test::data_path("digest/good/urgent_reply.json")));
  ASSERT_TRUE(urgent) << urgent.error().text();
  ASSERT_EQ(urgent->alerts.size(), 2u);
  EXPECT_EQ(urgent->alerts[1].teams_url, "msteams:/l/message/19:10b@thread.v2/1");
  // An empty expiry is valid and kept as it is, unlike null, which urgent_expires_null.json shows
  // being refused.
  EXPECT_EQ(urgent->alerts[1].expires_at, "");
  EXPECT_EQ(urgent->withdrawn, (std::vector<std::string>{"urg-309", "urg-310"}));

  auto asks = read_body<AskReply>(test::read_file(test::data_path("digest/good/asks_reply.json")));
  ASSERT_TRUE(asks) << asks.error().text();
  // The run of spaces and the line break inside the text must survive reading; nothing is trimmed
  // or joined.
  EXPECT_EQ(asks->asks[0].text, "Hi Ms Rowe,   the worksheet\nis finished.");
  EXPECT_EQ(asks->asks[1].chat, (Chat{"wechat:parents", "Parents"}));
  EXPECT_EQ(asks->active[0].agent, "agent-3");
}

// Checks how the service's status words become states, both for searches and for file fetches. A
// search that was not started has an empty id and an error text, and counts as Failed just like
// one that ran and failed.
TEST(DigestFixtures, MaterialsSearchInEachState) {
  struct {
    const char* file;
    SearchState state;
    size_t materials;
  } cases[] = {
      {"search_running.json", SearchState::Running, 0},
      {"search_done.json", SearchState::Done, 4},
      {"search_failed.json", SearchState::Failed, 0},
      {"search_not_started.json", SearchState::Failed, 0},
  };
  for (const auto& c : cases) {
    auto s = deserialize_materials_search(test::read_file(test::data_path(std::string("digest/good/") + c.file)));
    ASSERT_TRUE(s) << c.file << ": " << s.error().text();
    EXPECT_EQ(search_state(*s), c.state) << c.file;
    EXPECT_EQ(s->materials.size(), c.materials) << c.file;
  }
  auto done = deserialize_materials_search(test::read_file(test::data_path("digest/good/search_done.json")));
  // Four materials were read but two count as shown, so the length of the list must not be used as
  // the number on display.
  EXPECT_EQ(search_shown_count(*done), 2u);
  // A service-given name with path parts is kept as sent.
  EXPECT_EQ(done->materials[2].name, "..\\..\\Windows\\notes.pptx");
  EXPECT_EQ(material_priority_label(done->materials[1].priority), "Practice");
  // Zero is a valid priority, the lowest a u8 can hold.
  EXPECT_EQ(done->materials[3].priority, 0);

  // Dereferenced below without a check of its own, because the loop above has already asserted
  // that this same file reads.
  auto not_started =
      deserialize_materials_search(test::read_file(test::data_path("digest/good/search_not_started.json")));
  EXPECT_EQ(not_started->id, "");
  EXPECT_EQ(not_started->error, "The service is busy; try again later.");

  struct {
    const char* file;
    FetchState state;
  } fetches[] = {{"status_running.json", FetchState::Running},
                 {"status_downloaded.json", FetchState::Downloaded},
                 {"status_done.json", FetchState::Done},
                 {"status_refused.json", FetchState::Failed}};
  // A refused fetch ends as Failed, and "downloaded" and "done" stay two states, since the file
  // still has to be handed over after the former.
  for (const auto& c : fetches) {
    auto s = deserialize_fetch_status(test::read_file(test::data_path(std::string("digest/good/") + c.file)));
    ASSERT_TRUE(s) << c.file;
    EXPECT_EQ(fetch_state(*s), c.state) << c.file;
  }
}

// ---- JSONTestSuite ----

std::vector<std::filesystem::path> suite_files(const std::string& prefix) {
  std::vector<std::filesystem::path> out;
  // JSONTestSuite names its files by verdict: n_ must be refused and y_ accepted. Its i_ files
  // leave the choice to the parser, so neither test asks for them.
  for (const auto& entry : std::filesystem::directory_iterator(test::data_path("JSONTestSuite/test_parsing")))
    if (entry.path().filename().string().starts_with(prefix)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// A text that is not JSON is refused by the record readers wherever it
// stands: as a whole body, and as the value of a key no record knows, which
// the readers skip without building anything.
TEST(DigestFixtures, JsonTestSuiteRejectsAreRefused) {
  auto files = suite_files("n_");
  // Makes sure the corpus is really there; with an empty folder the loop would prove nothing.
  ASSERT_GT(files.size(), 100u);
  for (const auto& path : files) {
    const std::string text = test::read_file(path);
    // First the text stands as a whole body, for three readers, then inside otherwise valid JSON.
    // The second form matters because a skipped value could be passed over too loosely, with its
    // mistakes unnoticed.
    EXPECT_FALSE(report_body(text)) << path.filename();
    EXPECT_FALSE(read_saved_digest(text)) << path.filename();
    EXPECT_FALSE(deserialize_materials_search(text)) << path.filename();
    EXPECT_FALSE(report_body("{\"unknown\":" + text + "}")) << path.filename();
    // Here the report is written as an array, with the text under an unknown key inside the fifth
    // element.
    EXPECT_FALSE(report_body("[\"id\",\"date\",\"at\",\"headline\",{\"x\":" + text + "}]")) << path.filename();
    // Puts the text two levels down, in an element of "recent", so skipping is tested inside a
    // nested record too.
    EXPECT_FALSE(read_saved_digest("{\"recent\":[{\"extra\":" + text + "}]}")) << path.filename();
  }
}

// And every text that is JSON, whatever it holds, is skipped as an unknown
// key's value.
TEST(DigestFixtures, JsonTestSuiteAcceptsAreSkipped) {
  auto files = suite_files("y_");
  ASSERT_GT(files.size(), 90u);
  for (const auto& path : files) {
    const std::string text = test::read_file(path);
    // "id" comes after the unknown key on purpose. It reads as "kept" only if the skip stopped
    // exactly at the end of the value; stopping too early or too late would break the rest of the
    // object.
    auto r = report_body("{\"unknown\":" + text + ",\"id\":\"kept\"}");
    ASSERT_TRUE(r) << path.filename() << ": " << r.error().text();
    EXPECT_EQ(r->id, "kept") << path.filename();
  }
}

}  // namespace
}  // namespace velka::digest
