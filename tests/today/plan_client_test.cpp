// The plan client: the addresses, the reading of a plan reply and the done
// mark's request and answers, over a scripted HTTP function.
#include "today/plan_client.h"

#include <gtest/gtest.h>

#include "support/secret_endpoints.h"

namespace velka {
namespace {

struct Sent {
  std::string method, url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  uint32_t timeout = 0;
};

// Answers every request with the reply given, recording what was sent.
struct Script {
  std::optional<HttpResponse> reply;
  std::vector<Sent> sent;
  PlannerHttp http() {
    return [this](std::string_view method, std::string_view url, const std::vector<HttpHeader>& headers,
                  const std::optional<std::string>& body, uint32_t timeout) {
      sent.push_back({std::string(method), std::string(url), headers, body, timeout});
      return reply;
    };
  }
};

HttpResponse status(uint32_t code, std::string body = "") {
  HttpResponse r;
  r.status = code;
  r.body = std::move(body);
  return r;
}

const char* kReply = R"({
  "today": "2026-12-14",
  "assignments": [
    {"id": "a1", "title": "Essay outline", "subjectMarker": "EN", "subjectName": "English", "dueDate": "2026-12-15"},
    {"id": "a2", "title": "Problem set", "subjectMarker": "MA", "subjectName": "Maths", "dueDate": "2026-12-16"},
    {"id": "a3", "title": "Lab notes", "dueDate": "2026-12-15T20:00"},
    {"id": "a4", "title": 7, "dueDate": "2026-12-01"},
    "not an object"
  ],
  "plan": {"days": [
    {"date": "2026-12-13", "blocks": [{"key": "old", "assignmentId": "a1", "minutes": 10}]},
    "skipped",
    {"date": "2026-12-14", "blocks": [
      {"key": "k1", "assignmentId": "a1", "start": "16:00", "end": "16:45", "minutes": 45, "status": "done"},
      {"key": "k2", "assignmentId": "a2", "minutes": 30.0, "status": "Done"},
      {"key": "k3", "assignmentId": "a3", "minutes": -5},
      {"key": "k4", "assignmentId": "nope", "minutes": 20},
      {"key": "k5", "minutes": 20},
      {"key": 9, "assignmentId": "a4", "minutes": 4294967296},
      "junk"
    ]}
  ]},
  "extra": true
})";

TEST(PlanClient, Addresses) {
  EXPECT_EQ(plan_request_url("http://127.0.0.1:8765///"), "http://127.0.0.1:8765/api/plan");
  EXPECT_EQ(plan_request_url("https://plan.example/base"), "https://plan.example/base/api/plan");
  EXPECT_EQ(plan_request_url(""), std::nullopt);
  EXPECT_EQ(plan_request_url("  \t"), std::nullopt);
  // One path segment whatever the key holds: a space is %20, a slash %2F.
  EXPECT_EQ(block_done_url("http://h", "a b/c+d~é"), "http://h/api/blocks/a%20b%2Fc%2Bd~%C3%A9/done");
  EXPECT_EQ(block_done_url("http://h", "../x"), "http://h/api/blocks/..%2Fx/done");
}

TEST(PlanClient, ReadsTodaysBlocks) {
  auto blocks = read_plan_reply(kReply);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 5u);  // k5 has no assignment id, "junk" is not an object
  const PlanBlock& k1 = (*blocks)[0];
  EXPECT_EQ(k1, (PlanBlock{"k1", "Essay outline", "EN", "English", "16:00", "16:45", 45, true, true}));
  const PlanBlock& k2 = (*blocks)[1];
  EXPECT_EQ(k2.minutes, 0u);   // 30.0 is not an integer
  EXPECT_FALSE(k2.done);       // "Done" is not "done"
  EXPECT_FALSE(k2.due_soon);   // due the day after tomorrow
  EXPECT_EQ(k2.start, std::nullopt);
  EXPECT_EQ((*blocks)[2].minutes, 0u);  // negative
  EXPECT_FALSE((*blocks)[2].due_soon);  // a due date with a time of day does not read
  EXPECT_EQ((*blocks)[2].subject_name, "");
  const PlanBlock& k4 = (*blocks)[3];
  EXPECT_EQ(k4.title, "Homework");  // no such assignment
  EXPECT_EQ(k4.subject_marker, "");
  EXPECT_FALSE(k4.due_soon);
  const PlanBlock& last = (*blocks)[4];
  EXPECT_EQ(last.key, "");            // a number is not a key
  EXPECT_EQ(last.title, "Homework");  // a number is not a title
  EXPECT_EQ(last.minutes, 0u);        // past 32 bits
  EXPECT_TRUE(last.due_soon);         // long overdue
}

TEST(PlanClient, RepliesThatGiveNoPlan) {
  const char* cases[] = {
      "",
      "not json",
      "[]",
      R"({"today": 20261214, "assignments": [], "plan": {"days": []}})",
      R"({"today": "2026-12-14", "plan": {"days": [{"date": "2026-12-14", "blocks": []}]}})",
      R"({"today": "2026-12-14", "assignments": [], "plan": {"days": [{"date": "2026-12-13", "blocks": []}]}})",
      R"({"today": "2026-12-14", "assignments": [], "plan": {"days": [{"date": "2026-12-14", "blocks": {}}]}})",
      R"({"today": "2026-12-14", "assignments": [], "plan": []})",
      R"({"today": "2026-12-14", "assignments": []})",
  };
  for (const char* body : cases) EXPECT_EQ(read_plan_reply(body), std::nullopt) << body;
  // An empty day is a plan with no blocks.
  auto empty =
      read_plan_reply(R"({"today": "x", "assignments": [], "plan": {"days": [{"date": "x", "blocks": []}]}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(PlanClient, FetchTakesOnlyAWhole200) {
  Script s;
  s.reply = status(200, kReply);
  auto blocks = fetch_plan("http://127.0.0.1:8765/api/plan", s.http());
  ASSERT_TRUE(blocks);
  EXPECT_EQ(blocks->size(), 5u);
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0].method, "GET");
  EXPECT_TRUE(s.sent[0].headers.empty());  // no key with the plan
  EXPECT_EQ(s.sent[0].timeout, 4000u);
}

// Every way a read can fail says which it was, and the Today tab's
// sentence and the log's line for it.
TEST(PlanClient, AFailedReadSaysWhy) {
  using F = PlanFailure;
  HttpResponse cut = status(200, kReply);
  cut.incomplete = true;
  struct Case {
    std::optional<HttpResponse> reply;
    PlanFailure failure;
    std::string_view sentence, line;
    std::string_view brief = "unreadable reply";  // Home's, beside a kept block
  } cases[] = {
      {std::nullopt, {F::Unreachable}, "Couldn't reach the time manager.",
       "plan: no answer from the time manager at http://127.0.0.1:8765", "no answer"},
      {status(503, kReply), {F::Status, 503}, "The time manager answered 503.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 503", "answered 503"},
      {status(204, ""), {F::Status, 204}, "The time manager answered 204.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 204", "answered 204"},
      {cut, {F::Unreadable}, "Couldn't read the time manager's reply.",
       "plan: the time manager at http://127.0.0.1:8765 sent a reply that is not today's plan"},
      {status(200, "<html>"), {F::Unreadable}, "Couldn't read the time manager's reply.", ""},
      {status(200, R"({"today": "2026-12-14", "assignments": [], "plan": {"days": []}})"), {F::Unreadable},
       "Couldn't read the time manager's reply.", ""},
  };
  for (const Case& c : cases) {
    Script s;
    s.reply = c.reply;
    const PlanRead read = fetch_plan("http://127.0.0.1:8765/api/plan", s.http());
    ASSERT_FALSE(read) << c.sentence;
    EXPECT_EQ(read.error(), c.failure) << c.sentence;
    EXPECT_EQ(plan_failure_text(read.error()), c.sentence);
    EXPECT_EQ(plan_failure_brief(read.error()), c.brief);
    if (!c.line.empty()) {
      EXPECT_EQ(plan_failure_log_line(read.error(), "http://127.0.0.1:8765"), c.line);
    }
  }
  // An address that carries a token keeps it out of the log.
  EXPECT_EQ(plan_failure_log_line({PlanFailure::Status, 503}, "https://me:pw@planner.example/u/t0k?key=t0k"),
            "plan: the time manager at https://planner.example/… answered HTTP 503");
}

// Each answer to a done mark, the sentence said below its block (the plan's
// own words where the answer means nothing more) and the log's line.
TEST(PlanClient, DoneMarkAnswers) {
  using F = BlockDoneFailure;
  struct Case {
    std::optional<uint32_t> status;  // none: no reply
    std::optional<BlockDoneFailure> failure;
    std::string_view sentence;
    std::string_view line;
  };
  const Case cases[] = {
      {200, std::nullopt, "", ""},
      {401, F{F::Status, 401}, "The time manager turned Halvoran's key away.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 401 to a block's done mark"},
      {409, F{F::Status, 409}, "That block is no longer in the plan.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 409 to a block's done mark"},
      {503, F{F::Status, 503}, "The time manager has no API key set.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 503 to a block's done mark"},
      {500, F{F::Status, 500}, "The time manager answered 500.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 500 to a block's done mark"},
      {404, F{F::Status, 404}, "The time manager answered 404.",
       "plan: the time manager at http://127.0.0.1:8765 answered HTTP 404 to a block's done mark"},
      {std::nullopt, F{F::Unreachable}, "Couldn't reach the time manager.",
       "plan: no answer from the time manager at http://127.0.0.1:8765 to a block's done mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.value_or(0));
    Script s;
    if (c.status) s.reply = status(*c.status);
    const auto failure = send_block_done("http://127.0.0.1:8765/api/blocks/k/done", std::string("secret"), s.http());
    EXPECT_EQ(failure, c.failure);
    if (failure) {
      EXPECT_EQ(block_done_failure_text(*failure), c.sentence);
      EXPECT_EQ(block_done_log_line(*failure, "http://127.0.0.1:8765"), c.line);
    }
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].method, "POST");
    EXPECT_EQ(s.sent[0].headers, (std::vector<HttpHeader>{{"Authorization", "Bearer secret"}}));
    EXPECT_EQ(s.sent[0].body, std::nullopt);
    EXPECT_EQ(s.sent[0].timeout, 4000u);
  }
  // An address that carries a token keeps it out of the log.
  EXPECT_EQ(block_done_log_line({F::Status, 503}, "https://me:pw@planner.example/u/t0k?key=t0k"),
            "plan: the time manager at https://planner.example/… answered HTTP 503 to a block's done mark");
  // A failure is the same words as the plan's wherever they mean the same.
  EXPECT_EQ(block_done_failure_text({F::Unreachable}), plan_failure_text({PlanFailure::Unreachable}));
  EXPECT_EQ(block_done_failure_text({F::Status, 502}), plan_failure_text({PlanFailure::Status, 502}));
}

TEST(PlanClient, TheKeyNeverTravelsInTheClearOrMissing) {
  using F = BlockDoneFailure;
  const std::optional<F> no_key = F{F::NoKey}, in_the_clear = F{F::InTheClear};
  Script s;
  s.reply = status(200);
  EXPECT_EQ(send_block_done("http://127.0.0.1:1/api/blocks/k/done", std::nullopt, s.http()), no_key);
  EXPECT_EQ(send_block_done("http://planner.example/api/blocks/k/done", std::string("k"), s.http()), in_the_clear);
  EXPECT_EQ(send_block_done("http://192.168.1.5:8765/api/blocks/k/done", std::string("k"), s.http()), in_the_clear);
  EXPECT_TRUE(s.sent.empty());
  EXPECT_EQ(send_block_done("https://planner.example/api/blocks/k/done", std::string("k"), s.http()), std::nullopt);
  EXPECT_EQ(send_block_done("http://localhost:8765/api/blocks/k/done", std::string("k"), s.http()), std::nullopt);
  EXPECT_EQ(s.sent.size(), 2u);
  // Over https or to this computer only; the private network is no exception.
  for (const auto& c : test::kSecretEndpoints) {
    Script each;
    each.reply = status(200);
    EXPECT_EQ(send_block_done(c.url, std::string("k"), each.http()), c.carries ? std::nullopt : in_the_clear)
        << c.url;
    EXPECT_EQ(each.sent.size(), c.carries ? 1u : 0u) << c.url;
  }
  // What is said and logged for a mark that never left.
  EXPECT_EQ(block_done_failure_text(*no_key), "No key for the time manager: see its README.");
  EXPECT_EQ(block_done_log_line(*no_key, "http://127.0.0.1:1"),
            "plan: a block's done mark was not sent: no key in VELKA_TIME_MANAGER_KEY or the credential "
            "Velka/time-manager");
  EXPECT_EQ(block_done_failure_text(*in_the_clear),
            "The time manager's address must be https, or http on this computer, to send its key.");
  EXPECT_EQ(block_done_log_line(*in_the_clear, "http://planner.example"),
            "plan: a block's done mark was not sent: planner_url is neither https nor this machine, and the key is "
            "not sent there");
}

}  // namespace
}  // namespace velka
