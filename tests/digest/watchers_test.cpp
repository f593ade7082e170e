// The urgent-alert and agent-ask watchers against a scripted service: their
// wait tables, cursor and ETag rules and what they post.

#include <gtest/gtest.h>

#include "digest/digest_test_support.h"
#include "digest/watchers.h"

namespace velka::digest {
namespace {

using test::reply;

// Steps the urgent and asks watchers one poll at a time against a scripted world. A test sets
// w.replies, calls poll, then compares the wait in seconds, the requests recorded in w.sent, the
// lines in w.logs and the feeds collected in posted. A watcher carries its ETag and the last
// logged status from poll to poll, and the urgent one also a time cursor, so the order of steps
// within a test matters. The cursor rule is also tested directly as a function.
std::string alert(const std::string& id, const std::string& at) {
  return "{\"id\":\"" + id + "\",\"at\":\"" + at + "\"}";
}

class UrgentTest : public ::testing::Test {
 protected:
  test::ScriptedWorld w;
  std::vector<UrgentFeed> posted;
  // The watcher reads w at each poll, so a test can change w.replies or w.token after this call.
  // The callback holds the fixture's address and fills posted.
  UrgentWatcher make() {
    return UrgentWatcher("https://b.example/api/digests", w.world(), [this](UrgentFeed f) { posted.push_back(f); });
  }
};

TEST_F(UrgentTest, WaitTableAndLoggingOncePerChangeOfStatus) {
  auto u = make();
  struct Step {
    std::optional<HttpResponse> reply;
    double wait;
    size_t logs;
  } steps[] = {
      {reply(500), 60, 1},   {reply(500), 60, 1},  {reply(502), 60, 2},       {reply(500), 60, 3},
      {std::nullopt, 30, 3}, {reply(401), 300, 4}, {reply(402), 60, 5},       {reply(403), 300, 6},
      {reply(404), 300, 7},  {reply(429), 60, 8},  {reply(200, "{}"), 15, 8}, {reply(200, "null"), 15, 8},
      {reply(429), 60, 9},
  };
  for (const auto& s : steps) {
    w.replies = {s.reply};
    EXPECT_DOUBLE_EQ(u.poll(), s.wait);
    EXPECT_EQ(w.logs.size(), s.logs);
  }
  EXPECT_EQ(w.logs[0], "urgent: HTTP 500 from FakeBrimcott");
  EXPECT_TRUE(posted.empty());
  w.token = std::nullopt;
  size_t sent = w.sent.size();
  // Without a token the watcher waits half an hour and sends nothing, as the unchanged count of
  // requests shows.
  EXPECT_EQ(u.poll(), 1800);
  EXPECT_EQ(w.sent.size(), sent);
}

TEST_F(UrgentTest, CursorMovesByInstantAndDropsTheEtag) {
  auto u = make();
  // First request: neither since nor If-None-Match.
  w.replies = {
      reply(200, "{\"alerts\":[" + alert("a", "2026-05-28T08:30:00Z") + "," + alert("b", "junk") + "]}", "\"e1\"")};
  EXPECT_EQ(u.poll(), 15);
  EXPECT_EQ(w.sent[0].url, "https://b.example/api/urgent");
  EXPECT_FALSE(w.sent[0].header("If-None-Match"));
  // The unreadable time "junk" is passed over for the cursor, but its alert is still posted with
  // the other.
  EXPECT_EQ(u.since(), "2026-05-28T08:30:00Z");
  // An ETag belongs to one address. The next request carries a new since, so "e1" would describe a
  // different answer.
  EXPECT_FALSE(u.etag());  // the cursor moved
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].alerts.size(), 2u);

  // 09:00+01:00 is 08:00 UTC: earlier, the cursor stays, the ETag is taken.
  w.replies = {reply(200, "{\"alerts\":[" + alert("c", "2026-05-28T09:00:00+01:00") + "]}", "\"e2\"")};
  u.poll();
  EXPECT_EQ(w.sent[1].url, "https://b.example/api/urgent?since=2026-05-28T08:30:00Z");
  EXPECT_EQ(u.since(), "2026-05-28T08:30:00Z");
  EXPECT_EQ(u.etag(), "\"e2\"");

  // Conditional now; 304 and errors keep both.
  w.replies = {reply(304)};
  EXPECT_EQ(u.poll(), 15);
  EXPECT_EQ(w.sent[2].header("If-None-Match"), "\"e2\"");
  w.replies = {reply(503)};
  u.poll();
  EXPECT_EQ(u.etag(), "\"e2\"");

  // A later alert at +01:00: the plus sign goes out as %2B, colons as they are.
  w.replies = {reply(200, "{\"alerts\":[" + alert("d", "2026-05-28T10:00:00+01:00") + "],\"withdrawn\":[\"a\"]}")};
  u.poll();
  // 10:00+01:00 is 09:00 UTC, later than 08:30. The cursor keeps the text as received, offset
  // included, without turning it into UTC.
  EXPECT_EQ(u.since(), "2026-05-28T10:00:00+01:00");
  w.replies = {reply(200, "{}")};
  u.poll();
  // A bare plus sign in a query is commonly read as a space, which would spoil the offset.
  EXPECT_EQ(w.sent.back().url, "https://b.example/api/urgent?since=2026-05-28T10:00:00%2B01:00");
  EXPECT_EQ(posted.size(), 3u);  // the empty answer posted nothing
}

TEST_F(UrgentTest, UnreadableOrCutAnswersChangeNothing) {
  auto u = make();
  w.replies = {reply(200, "{}", "\"e1\"")};
  u.poll();
  EXPECT_EQ(u.etag(), "\"e1\"");  // no cursor yet: stays unset, the ETag is taken
  EXPECT_FALSE(u.since());
  auto cut = reply(200, "{\"alerts\":[" + alert("a", "2026-05-28T08:30:00Z") + "]}", "\"e2\"");
  // The body is complete, valid JSON, so the flag alone has to make the watcher reject it.
  cut.incomplete = true;
  // Each bad answer brings its own ETag, so the check below would show if one were taken. Keeping
  // a rejected answer's ETag could lead to a 304 for alerts that were never posted.
  for (auto r : {reply(200, "{\"withdrawn\":null}", "\"e3\""), reply(200, "", "\"e4\""), cut}) {
    w.replies = {r};
    u.poll();
  }
  EXPECT_EQ(u.etag(), "\"e1\"");
  EXPECT_FALSE(u.since());
  EXPECT_TRUE(posted.empty());
}

TEST(UrgentCursor, LatestInstantWithTies) {
  auto a = [](std::string id, std::string at) {
    Alert x;
    x.id = std::move(id);
    x.at = std::move(at);
    return x;
  };
  std::optional<std::string> since = "2026-05-28T08:00:00Z";
  EXPECT_EQ(next_urgent_cursor(since, {a("1", "2026-05-28T09:00:00+01:00")}), since);  // tie: the cursor wins
  EXPECT_EQ(next_urgent_cursor(std::nullopt, {a("1", "2026-05-28T08:00:00Z"), a("2", "2026-05-28T09:00:00+01:00")}),
            "2026-05-28T09:00:00+01:00");  // tie among alerts: the later one
  EXPECT_EQ(next_urgent_cursor(std::nullopt, {a("1", ""), a("2", "x")}), std::nullopt);
  // A cursor that cannot be read as a time is dropped, not sent on.
  EXPECT_EQ(next_urgent_cursor(std::string("junk"), {}), std::nullopt);
  // A space for the T, a lower-case z and fractions are all accepted; half a second is enough to
  // move the cursor.
  EXPECT_EQ(next_urgent_cursor(since, {a("1", "2026-05-28 08:00:00.5z")}), "2026-05-28 08:00:00.5z");
}

class AsksTest : public ::testing::Test {
 protected:
  test::ScriptedWorld w;
  std::vector<Feed> posted;
  AsksWatcher make() {
    // The "/x" before "/api/" checks that a path prefix in the setting is kept in the asks
    // address.
    return AsksWatcher("https://b.example/x/api/digests", w.world(), [this](Feed f) { posted.push_back(f); });
  }
};

TEST_F(AsksTest, WaitTableEtagAndPosting) {
  auto a = make();
  w.replies = {reply(200, "{\"asks\":[{\"id\":\"q1\"}],\"panelUrl\":\"https://p\"}", "\"e1\"")};
  EXPECT_EQ(a.poll(), 10);
  EXPECT_EQ(w.sent[0].url, "https://b.example/x/api/agent-asks");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].asks[0].id, "q1");
  EXPECT_EQ(posted[0].panel_url, "https://p");

  w.replies = {reply(304)};
  EXPECT_EQ(a.poll(), 10);
  EXPECT_EQ(w.sent[1].header("If-None-Match"), "\"e1\"");
  EXPECT_EQ(posted.size(), 1u);

  // An ask whose chat is null makes the whole answer unreadable.
  w.replies = {reply(200, "{\"asks\":[{\"id\":\"q2\",\"chat\":null}]}", "\"e9\"")};
  EXPECT_EQ(a.poll(), 10);
  // The wait stays at the usual 10 s, but "e9" is not taken, so the next request still names the
  // last answer that was read.
  EXPECT_EQ(a.etag(), "\"e1\"");
  EXPECT_EQ(posted.size(), 1u);

  // Empty lists are posted (they clear the island); no ETag drops the held one.
  w.replies = {reply(200, "[]")};
  // A bare array is accepted as the list of asks, as well as the object form used above.
  a.poll();
  EXPECT_EQ(posted.size(), 2u);
  EXPECT_TRUE(posted[1].asks.empty());
  EXPECT_FALSE(a.etag());

  // A refused token costs 1800 s here, against 300 s for urgent alerts. No reply waits 30 s and
  // adds no line.
  struct Step {
    std::optional<HttpResponse> reply;
    double wait;
    size_t logs;
  } steps[] = {
      {reply(401), 1800, 1}, {reply(403), 1800, 2}, {reply(500), 60, 3}, {reply(500), 60, 3}, {std::nullopt, 30, 3}};
  for (const auto& s : steps) {
    w.replies = {s.reply};
    EXPECT_EQ(a.poll(), s.wait);
    EXPECT_EQ(w.logs.size(), s.logs);
  }
}

TEST_F(AsksTest, NotFoundEndsTheWatcherWithOneLine) {
  auto a = make();
  w.replies = {reply(404)};
  // The result holds no wait at all, which is how the caller learns to stop polling.
  EXPECT_FALSE(a.poll());
  ASSERT_EQ(w.logs.size(), 1u);
  EXPECT_EQ(w.logs[0], "asks: this Brimcott has no agent API; not watching for asks");
  w.token = std::nullopt;
  // A missing token gives the half-hour wait even after the 404, not the ending result.
  EXPECT_EQ(a.poll(), 1800);
}

}  // namespace
}  // namespace velka::digest
