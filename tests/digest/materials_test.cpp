// Class-materials searches against a scripted service: the typed request,
// the row action, the search request and its polling on a test clock.

#include <gtest/gtest.h>

#include "digest/digest_test_support.h"
#include "digest/materials.h"

namespace velka::digest {
namespace {

using test::reply;

// A colon, plain or full-width (bytes EF BC 9A), outranks a dash wherever each stands: "Bio —
// history: x" splits at the colon although the dash comes first. "Maths-algebra", with no spaces
// around its hyphen, gives nothing, and neither does a blank subject or topic. The kind is read
// from the topic in either case: "Acids QUIZ" gives quiz, while the subject "Quiz prep" leaves it
// at test.
TEST(MaterialsRequest, SplitsAtTheFirstSeparatorOfTheBestKind) {
  struct Case {
    const char* text;
    std::optional<MaterialsRequest> parsed;
  } cases[] = {
      {"Biology: cells \xE2\x80\x94 mitosis", MaterialsRequest{"Biology", "cells \xE2\x80\x94 mitosis", "test"}},
      {"Biology\xEF\xBC\x9A cells", MaterialsRequest{"Biology", "cells", "test"}},
      {"Bio \xE2\x80\x94 history: x", MaterialsRequest{"Bio \xE2\x80\x94 history", "x", "test"}},
      {"Chemistry \xE2\x80\x94 Acids QUIZ", MaterialsRequest{"Chemistry", "Acids QUIZ", "quiz"}},
      {"Quiz prep - acids", MaterialsRequest{"Quiz prep", "acids", "test"}},
      {"Maths-algebra", std::nullopt},
      {": algebra", std::nullopt},
      {"Maths:   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_materials_request(c.text), c.parsed) << c.text;
}

TEST(MaterialsRequest, BodyIsCompactAndSorted) {
  EXPECT_EQ(materials_request_body("Bio \"1\"", "cells", "quiz"),
            "{\"kind\":\"quiz\",\"subject\":\"Bio \\\"1\\\"\",\"topic\":\"cells\"}");
}

TEST(MaterialsAction, RowClicksStartResumeOrOnlyOpen) {
  TestPrep item;
  item.subject = "Bio";
  item.topic = "Cells quiz";
  MaterialsJob idle;
  // No kind is set on the item yet, so the word comes from its topic, "Cells quiz"; once kind is
  // set to test below, it wins over the topic.
  auto a = materials_action_for(idle, item);
  EXPECT_EQ(a.kind, MaterialsAction::Kind::Start);
  EXPECT_EQ(a.kind_word, "quiz");
  item.kind = "test";
  EXPECT_EQ(materials_action_for(idle, item).kind_word, "test");

  MaterialsJob searching{MaterialsJob::Searching{"Bio", "Cells quiz", {}}, 1};
  EXPECT_EQ(materials_action_for(searching, item).kind, MaterialsAction::Kind::OpenOnly);

  item.search_id = "s1";
  // The row's stored search s1 is compared with the one the job holds: the same id only opens,
  // whereas a job holding s2 makes the click resume s1, the row's own id.
  Search found;
  found.id = "s1";
  EXPECT_EQ(materials_action_for(MaterialsJob{MaterialsJob::Found{found}, 2}, item).kind,
            MaterialsAction::Kind::OpenOnly);
  found.id = "s2";
  auto resume = materials_action_for(MaterialsJob{MaterialsJob::Found{found}, 2}, item);
  EXPECT_EQ(resume.kind, MaterialsAction::Kind::Resume);
  EXPECT_EQ(resume.search_id, "s1");
}

// An answer counts only if it carries the request number the waiting job holds: 7 matches 7, while
// 6 belongs to an earlier request. This relies on next_materials_request giving a larger number
// the next time.
TEST(MaterialsAnswer, StaleAnswersAreDropped) {
  MaterialsJob waiting{MaterialsJob::Searching{"a", "b", {}}, 7};
  EXPECT_TRUE(materials_answer_is_current(waiting, MaterialsJob{MaterialsJob::Notice{"x"}, 7}));
  EXPECT_FALSE(materials_answer_is_current(waiting, MaterialsJob{MaterialsJob::Notice{"x"}, 6}));
  uint64_t first = next_materials_request();
  EXPECT_LT(first, next_materials_request());
}

// extra is pasted in as it stands, so it must begin with a comma; nothing is escaped.
std::string search_json(const std::string& id, const std::string& status, const std::string& extra = "") {
  return "{\"id\":\"" + id + "\",\"status\":\"" + status + "\"" + extra + "}";
}

std::string notice_text(const MaterialsJob& job) {
  auto* n = std::get_if<MaterialsJob::Notice>(&job.state);
  // The fallback text lets a wrong state show up as a failed comparison instead of an exception
  // from std::get.
  return n ? n->text : "(not a notice)";
}

class MaterialsTest : public ::testing::Test {
 protected:
  test::ScriptedWorld w;
  const std::string url = "https://b.example/api/materials";
  MaterialsJob run() { return run_materials_search(w.world(), url, "Bio", "cells", "test", 3); }
};

TEST_F(MaterialsTest, NewSearchPollsEveryFiveSecondsUntilDone) {
  // Six replies for six requests: the POST, then five polls. The 304, the missing reply and the
  // junk body each leave the search waiting rather than ending it, and the space in the id shows
  // how the poll address is encoded.
  w.replies = {reply(202, search_json("s 1", "running", ",\"request\":{\"subject\":\"Bio\"}")),
               reply(200, search_json("s 1", "running", ",\"request\":{\"subject\":\"Bio\"}"), "\"e1\""),
               reply(304),
               std::nullopt,
               reply(200, "junk", "\"e2\""),
               reply(200, search_json("s 1", "done", ",\"materials\":[{\"name\":\"Cells.pdf\"}]"))};
  auto job = run();
  ASSERT_TRUE(std::holds_alternative<MaterialsJob::Found>(job.state)) << notice_text(job);
  EXPECT_EQ(job.request, 3u);
  EXPECT_EQ(std::get<MaterialsJob::Found>(job.state).search.materials.at(0).name, "Cells.pdf");
  ASSERT_EQ(w.sent.size(), 6u);
  EXPECT_EQ(w.sent[0].method, "POST");
  EXPECT_EQ(w.sent[0].body, "{\"kind\":\"test\",\"subject\":\"Bio\",\"topic\":\"cells\"}");
  EXPECT_EQ(w.sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(w.sent[1].url, url + "?id=s+1");
  EXPECT_FALSE(w.sent[1].header("If-None-Match"));
  EXPECT_EQ(w.sent[2].header("If-None-Match"), "\"e1\"");
  EXPECT_EQ(w.sent[5].header("If-None-Match"), "\"e2\"");  // an unreadable 200 still gives its ETag
  EXPECT_EQ(w.sleeps, (std::vector<double>(5, 5.0)));
}

TEST_F(MaterialsTest, FailuresBecomeOneSentence) {
  // Each reply answers the starting request itself. The service's own error text wins when it is a
  // string, even an empty one in a failed search; the number 5 falls back to the status sentence.
  // A 200 or 202 without a readable id counts as not started.
  struct Case {
    std::optional<HttpResponse> reply;
    std::string text;
  } cases[] = {
      {std::nullopt, "Brimcott isn't reachable."},
      {reply(200, "{\"status\":\"running\"}"), "Brimcott didn't start the search."},
      {reply(202, "nope"), "Brimcott didn't start the search."},
      {reply(401), "Brimcott turned the token away."},
      {reply(409), "Brimcott is busy reading Teams; try again in a minute."},
      {reply(403, "{\"error\":\"Not your class\"}"), "Not your class"},
      {reply(403), "Brimcott answered 403."},
      {reply(201, "{\"error\":5}"), "Brimcott answered 201."},
      {reply(200, search_json("s", "failed", ",\"error\":\"\"")), ""},
      {reply(200, search_json("s", "failed")), "The search failed."},
  };
  for (const auto& c : cases) {
    w.replies = {c.reply};
    EXPECT_EQ(notice_text(run()), c.text);
  }
  w.token = std::nullopt;
  EXPECT_EQ(notice_text(run()), "No Brimcott token: see the README.");
}

TEST_F(MaterialsTest, ResumedSearchAsksAtOnceThenWaitsAndGivesUp) {
  w.replies = {reply(200, search_json("s1", "done"))};
  auto done = resume_materials_search(w.world(), url, "s1", 4);
  EXPECT_TRUE(std::holds_alternative<MaterialsJob::Found>(done.state));
  EXPECT_TRUE(w.sleeps.empty());

  // The service has forgotten the search: every request fails.
  w.sent.clear();
  w.replies.clear();
  // More replies than the 50 requests made, so the time limit ends the search and not an empty
  // script.
  for (int i = 0; i < 100; ++i) w.replies.push_back(reply(404));
  auto gone = resume_materials_search(w.world(), url, "s2", 5);
  EXPECT_EQ(notice_text(gone), "The search is taking too long; it may still finish on the Mac.");
  ASSERT_FALSE(w.sleeps.empty());
  for (double s : w.sleeps) EXPECT_EQ(s, 5.0);  // the first retry waits too
  // 49 waits of 5 s make 245 s, the first total above 240; the extra request is the one sent
  // before any wait.
  EXPECT_EQ(w.sent.size(), w.sleeps.size() + 1);
  EXPECT_EQ(w.sent.size(), 50u);  // at once, then every 5 s until more than 240 s have passed
}

}  // namespace
}  // namespace velka::digest
