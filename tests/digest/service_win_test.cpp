// The digest client's requests through the real WinHTTP client against the
// fake Brimcott on 127.0.0.1: the bearer token, conditional GETs and 304,
// statuses, cut replies and slow ones.

#include <gtest/gtest.h>

#include "digest/poller.h"
#include "digest/service.h"
#include "digest/watchers.h"
#include "support/fake_service_win.h"

namespace velka::digest {
namespace {

using ::velka::test::FakeService;

// Runs the watchers and the poller over real HTTP against a fake service on this machine. The
// fixture starts the service, builds a real DigestWorld for its address, and swaps in a fixed
// token and a log that fills logs_. A test may queue replies for an endpoint with script, then
// calls poll or cycle by hand and checks the returned wait in seconds, the log lines and what
// reached the callbacks.
class BrimcottWin : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = FakeService::start("brimcott");
    ASSERT_TRUE(fake_) << "the fake Brimcott did not start";
    // digest_url() reads fake_, so this must come after the check that the service started.
    world_ = DigestWorld::real(digest_url());
    world_.token = [] { return std::optional<std::string>("test-token"); };
    world_.log = [this](std::string_view line) { logs_.emplace_back(line); };
  }
  void script(std::string_view endpoint, std::string_view replies) {
    // The replies are pasted in unquoted, so the caller must pass a complete JSON array, with
    // quotes inside a body escaped for JSON as well as for C++.
    std::string body = "{\"endpoint\":\"" + std::string(endpoint) + "\",\"replies\":" + std::string(replies) + "}";
    auto r = http_request("POST", fake_->url("/_script"), {}, body, 4000);
    ASSERT_TRUE(r && r->status == 200);
  }
  std::string digest_url() const { return fake_->url("/api/digests"); }

  std::unique_ptr<FakeService> fake_;
  DigestWorld world_;
  std::vector<std::string> logs_;
};

TEST_F(BrimcottWin, UrgentWatcherSpeaksConditionalGetsAndBacksOff) {
  std::vector<UrgentFeed> posted;
  UrgentWatcher u(digest_url(), world_, [&](UrgentFeed f) { posted.push_back(std::move(f)); });
  // An empty answer: nothing posted, the ETag kept, the next GET answered 304.
  EXPECT_EQ(u.poll(), 15);
  ASSERT_TRUE(u.etag());
  auto etag = u.etag();
  EXPECT_EQ(u.poll(), 15);
  EXPECT_EQ(u.etag(), etag);
  EXPECT_TRUE(posted.empty());

  // One reply is used per poll, in this order, so the four polls below must match the list.
  script("urgent", "[429, 500, 500, {\"status\": 200, \"body\": \"{\\\"alerts\\\": []}\", \"cut\": true}]");
  EXPECT_EQ(u.poll(), 60);
  EXPECT_EQ(u.poll(), 60);
  EXPECT_EQ(u.poll(), 60);
  // Three failures make two lines: the second 500 repeats the status before it and is not logged
  // again.
  EXPECT_EQ(logs_.size(), 2u);
  EXPECT_EQ(logs_[0], "urgent: HTTP 429 from FakeBrimcott/1");
  EXPECT_EQ(u.poll(), 15);  // a cut answer is not read, the ETag stays
  EXPECT_EQ(u.etag(), etag);
  for (const auto& line : logs_) EXPECT_EQ(line.find("test-token"), std::string::npos);
}

TEST_F(BrimcottWin, RefusedTokenAndSlowReplies) {
  std::string token = "wrong";
  // Captured by reference, so changing token further down reaches the watcher that was built while
  // it was still "wrong".
  world_.token = [&] { return std::optional<std::string>(token); };
  std::vector<Feed> posted;
  AsksWatcher a(digest_url(), world_, [&](Feed f) { posted.push_back(std::move(f)); });
  EXPECT_EQ(a.poll(), 1800);
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_NE(logs_[0].find("HTTP 401"), std::string::npos);
  EXPECT_EQ(logs_[0].find("wrong"), std::string::npos);

  token = "test-token";
  script("asks", "[{\"status\": 200, \"body\": \"{}\", \"delay_ms\": 6000}]");
  EXPECT_EQ(a.poll(), 30);  // past the 4 s receive time-out: no reply
  EXPECT_EQ(a.poll(), 10);
  // The refused and the late poll posted nothing; the single feed comes from the last poll, after
  // the scripted reply was used up.
  ASSERT_EQ(posted.size(), 1u);
}

TEST_F(BrimcottWin, PollerFetchesReportAndFeed) {
  std::vector<Report> reports;
  std::vector<std::vector<Digest>> feeds;
  std::vector<Saved> saves;
  DigestSink sink;
  sink.feed = [&](std::vector<Digest> e, bool) { feeds.push_back(std::move(e)); };
  sink.report = [&](Report r, bool) { reports.push_back(std::move(r)); };
  DigestPoller p(digest_url(), world_, sink, [&](const Saved& s) { saves.push_back(s); });
  // Starting from an empty state means the cursor and report ETag checked below must come from
  // this one cycle.
  p.start({});
  double wait = p.cycle();
  EXPECT_GT(wait, 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(p.saved().report_etag);
  ASSERT_TRUE(p.saved().cursor);
  EXPECT_EQ(p.saved().recent.size(), 1u);
  EXPECT_EQ(saves.size(), 2u);  // the report, then the cursor
}

}  // namespace
}  // namespace velka::digest
