// The digest poller on a test clock against a scripted service: the feed
// merge, the cap, the wait table, the report step and its show rule, and
// when digest.json is written.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/time.h"
#include "digest/digest_test_support.h"
#include "digest/poller.h"
#include "digest/record_io.h"
#include "digest/report_merge.h"

namespace velka::digest {
namespace {

using test::reply;

// Takes absolute Unix seconds; callers add or subtract the offset from now() themselves.
std::string at_offset(int64_t unix_seconds) { return format_rfc3339_utc(unix_seconds); }

std::string entry_json(const std::string& id, const std::string& at, const std::string& importance = "normal") {
  return "{\"id\":\"" + id + "\",\"at\":\"" + at + "\",\"importance\":\"" + importance + "\"}";
}

// Entries are joined as raw JSON in the order given, which matters because the cursor follows the
// last new one. An absent tick leaves its key out altogether instead of writing null.
std::string page_json(const std::vector<std::string>& entries, std::optional<std::string> last = std::nullopt,
                      std::optional<std::string> next = std::nullopt) {
  std::string out = "{\"digests\":[";
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  out += "]";
  if (last) out += ",\"lastTick\":\"" + *last + "\"";
  if (next) out += ",\"nextTick\":\"" + *next + "\"";
  return out + "}";
}

Digest digest(std::string id, std::string importance = "normal") {
  Digest d;
  d.id = std::move(id);
  d.importance = std::move(importance);
  return d;
}

// One call of the feed sink, cut down to the ids and the flag, so that tests can compare whole
// posts and their order.
struct Posted {
  std::vector<std::string> ids;
  bool fresh;
};

class PollerTest : public ::testing::Test {
 protected:
  test::ScriptedWorld w;
  std::vector<Posted> feeds;
  std::vector<std::pair<Report, bool>> reports;
  std::vector<Saved> saves;

  // The callbacks write into this fixture, so the poller must not outlive the test. The vectors
  // are not cleared here: a test that makes several pollers sees their posts added up. The unread
  // callback stays unset, and tests that need it build their own sink.
  DigestPoller make(std::string url = "https://b.example/api/digests") {
    DigestSink sink;
    sink.feed = [this](std::vector<Digest> entries, bool fresh) {
      Posted p{{}, fresh};
      for (auto& e : entries) p.ids.push_back(e.id);
      feeds.push_back(p);
    };
    sink.report = [this](Report r, bool show) { reports.emplace_back(std::move(r), show); };
    return DigestPoller(std::move(url), w.world(), sink, [this](const Saved& s) { saves.push_back(s); });
  }
  int64_t now() const { return w.utc_seconds(); }
};

TEST_F(PollerTest, FirstStartPostsEmptyKeptListAndAsksWithoutSince) {
  auto p = make();
  p.start({});
  ASSERT_EQ(feeds.size(), 1u);
  EXPECT_TRUE(feeds[0].ids.empty());
  EXPECT_FALSE(feeds[0].fresh);
  EXPECT_TRUE(reports.empty());
  // Replies are used up in request order, and a cycle asks for the report before the feed. A test
  // that scripts them the other way round would hand the feed's page to the report step.
  w.replies = {reply(404), reply(200, page_json({}))};
  p.cycle();
  ASSERT_EQ(w.sent.size(), 2u);
  // The report's address is derived from the feed's: the last path part, digests, gives way to
  // report/latest.
  EXPECT_EQ(w.sent[0].url, "https://b.example/api/report/latest");
  EXPECT_FALSE(w.sent[0].header("If-None-Match"));
  EXPECT_EQ(w.sent[1].url, "https://b.example/api/digests?limit=50");
  EXPECT_EQ(w.sent[1].header("Authorization"), "Bearer tok");
  EXPECT_TRUE(w.logs.empty());  // a 404 report is silent
}

TEST_F(PollerTest, FeedMergeTakesNewEntriesMovesTheCursorAndPostsFreshOnes) {
  auto p = make();
  p.start({});
  // One second apart on either side of the one-hour limit for fresh entries.
  std::string old_at = at_offset(now() - 3600), young_at = at_offset(now() - 3599);
  // The missing first reply is the report's. The page holds b twice with different times; the
  // second is dropped as a duplicate, so four entries leave three kept.
  w.replies = {std::nullopt, reply(200, page_json({entry_json("a", old_at), entry_json("b", young_at),
                                                   entry_json("b", at_offset(now())), entry_json("c", "not a time")}))};
  p.cycle();
  ASSERT_EQ(p.saved().recent.size(), 3u);
  EXPECT_EQ(p.saved().cursor, "not a time");  // the last new entry's at, whatever it holds
  ASSERT_EQ(saves.size(), 1u);
  // One post comes from start and two from the cycle: the kept entries first, then the fresh ones.
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_EQ(feeds[1].ids, (std::vector<std::string>{"a", "c"}));  // kept, fresh ones left out
  EXPECT_FALSE(feeds[1].fresh);
  EXPECT_EQ(feeds[2].ids, (std::vector<std::string>{"b"}));  // 3599 s old is fresh, 3600 s is not
  EXPECT_TRUE(feeds[2].fresh);

  // The same page again: nothing new, nothing written or posted; the cursor
  // goes out form-encoded.
  w.replies = {reply(200, page_json({entry_json("a", old_at)}))};
  // The clock has not moved since the last cycle, so the report is not due and the single reply
  // goes to the feed.
  p.cycle();
  EXPECT_EQ(w.sent.back().url, "https://b.example/api/digests?limit=50&since=not+a+time");
  EXPECT_EQ(saves.size(), 1u);
  EXPECT_EQ(feeds.size(), 3u);
}

// The address already has a query, so the poller's own parameters are joined with an ampersand.
// The plus of the offset must go out as %2B, since a bare plus in a form-encoded query reads as a
// space.
TEST_F(PollerTest, CursorWithOffsetIsFormEncoded) {
  auto p = make("https://b.example/api/digests?team=4");
  Saved s;
  s.cursor = "2026-05-28T09:00:00+01:00";
  p.start(s);
  w.replies = {std::nullopt, reply(200, "{}")};
  p.cycle();
  EXPECT_EQ(w.sent.back().url, "https://b.example/api/digests?team=4&limit=50&since=2026-05-28T09%3A00%3A00%2B01%3A00");
}

// The two kinds have separate limits, 20 important and 10 others. Of 25 important entries i0 to i4
// go, and of 15 others o0 to o4 go, with the order of the rest unchanged. The match is
// case-sensitive: "Important" counts among the others.
TEST(CapRecent, KeepsTheLastOfEachKind) {
  std::vector<Digest> list;
  for (int i = 0; i < 25; ++i) list.push_back(digest("i" + std::to_string(i), "important"));
  for (int i = 0; i < 15; ++i) list.push_back(digest("o" + std::to_string(i), "Important"));
  cap_recent_digests(list);
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front().id, "i5");
  EXPECT_EQ(list[19].id, "i24");
  EXPECT_EQ(list[20].id, "o5");
  EXPECT_EQ(list.back().id, "o14");
}

TEST(FeedWait, FollowsTheTicks) {
  TimeInstant now{1'780'000'000, 0};
  // Writes the time offset seconds from now. The cast drops the fraction, and ".5" is put back
  // after the 19 characters of date and time, ahead of the zone; so a fractional offset has to be
  // a positive half, such as 500.5.
  auto t = [&](double offset) {
    int64_t s = now.seconds + static_cast<int64_t>(offset);
    std::string text = format_rfc3339_utc(s);
    if (offset != static_cast<int64_t>(offset)) text.insert(19, ".5");
    return text;
  };
  // The wait is 30 s when the last run is recent and the cursor is missing or older than it: a run
  // 100 s ago qualifies, one 200 s ago does not. Otherwise it is the time to nextTick plus 20 s,
  // held between 60 and 900: 500.5 gives 520.5, 30 gives 50 and so 60, 880.5 gives 900.5 and so
  // 900. Without a readable nextTick it is 600.
  struct Case {
    std::optional<std::string> last, next, cursor;
    double wait;
  } cases[] = {
      {t(-100), t(600), t(-200), 30},       // the service just ran, the cursor is behind
      {t(-100), t(600), std::nullopt, 30},  // no cursor yet
      {t(100), t(600), t(-200), 30},        // a lastTick in the future counts
      {t(-100), t(100), t(-100), 120},      // cursor caught up: the nextTick rows decide
      {t(-200), t(100), t(-300), 120},      // the run is 200 s old
      {std::nullopt, std::nullopt, std::nullopt, 600},
      {std::nullopt, "soon", std::nullopt, 600},
      {std::nullopt, t(30), std::nullopt, 60},
      {std::nullopt, t(-60), std::nullopt, 60},
      {std::nullopt, t(880.5), std::nullopt, 900},
      {std::nullopt, t(500.5), std::nullopt, 520.5},
  };
  for (const auto& c : cases) {
    Page page;
    page.last_tick = c.last;
    page.next_tick = c.next;
    EXPECT_DOUBLE_EQ(feed_wait_seconds(page, c.cursor, now), c.wait) << c.next.value_or("-");
  }
}

TEST_F(PollerTest, FailureWaitsAndLogsOncePerChangeOfStatus) {
  auto p = make();
  p.start({});
  // logs is the running total, not the lines of one step. A repeated status adds nothing, a
  // changed one adds a line, and a good reply ends the streak: the 500 after the 200 is logged
  // again, taking the total from 3 to 4.
  struct Step {
    std::optional<HttpResponse> feed;
    double wait;
    size_t logs;
  } steps[] = {
      {reply(500, "  boom \n  again "), 600, 1},
      {reply(500), 600, 1},
      {std::nullopt, 120, 2},
      {std::nullopt, 120, 2},
      {reply(500), 600, 3},
      {reply(200, "{}"), 600, 3},
      {reply(500), 600, 4},
      {reply(401), 1800, 5},
      {reply(403), 1800, 6},
      {reply(429), 600, 7},
  };
  bool first = true;
  for (auto& s : steps) {
    w.replies.clear();
    // This unanswered report request adds no log line: after the first step the only line is the
    // feed's 500.
    if (first) w.replies.push_back(std::nullopt);  // the report, asked once in 300 s
    first = false;
    w.replies.push_back(s.feed);
    EXPECT_DOUBLE_EQ(p.cycle(), s.wait);
    EXPECT_EQ(w.logs.size(), s.logs);
  }
  // Runs of white space in the quoted body, line breaks included, shrink to one space and the ends
  // are trimmed, so a reply cannot spread over several log lines.
  EXPECT_EQ(w.logs[0], "digest: HTTP 500 from FakeBrimcott: boom again");
  // The address alone: what follows the host may carry a token.
  EXPECT_EQ(w.logs[1], "digest: no reply from https://b.example/…");
  EXPECT_EQ(w.sent.size(), 11u);  // one report attempt, ten feed requests: no time has passed
}

TEST_F(PollerTest, NoTokenLogsOnceAndRequestsNothing) {
  auto p = make();
  p.start({});
  w.token = std::nullopt;
  // The same long wait as after a 401 or 403, because a missing token is not cured by asking again
  // soon.
  EXPECT_EQ(p.cycle(), 1800);
  EXPECT_EQ(p.cycle(), 1800);
  EXPECT_TRUE(w.sent.empty());
  ASSERT_EQ(w.logs.size(), 1u);
  EXPECT_EQ(w.logs[0], "digest: no token; store it as the generic credential Velka/brimcott-digest");
  w.token = "t";
  // The cycles without a token did not use up the report's turn, so this one asks for both and
  // needs two replies. Having had a token, it also ends the silence: the next cycle without one
  // logs again.
  w.replies = {std::nullopt, reply(200, "{}")};
  p.cycle();
  w.token = std::nullopt;
  p.cycle();
  EXPECT_EQ(w.logs.size(), 2u);
}

// Both groups carry the same code in different case and the same day, once as a plain date and
// once as a timestamp, so they must fold into one. The priorities 3 and 1 put y ahead of x after
// the fold, although x comes first in the reply.
std::string report_json(const std::string& id, const std::string& date) {
  return "{\"id\":\"" + id + "\",\"date\":\"" + date +
         "\",\"view\":{\"groups\":[{\"id\":\"g1\",\"code\":\"BI\",\"date\":\"2026-05-28\",\"items\":[{\"title\":\"x\","
         "\"priority\":3}]},"
         "{\"id\":\"g2\",\"code\":\"bi\",\"date\":\"2026-05-28T08:00:00Z\",\"items\":[{\"title\":\"y\",\"priority\":1}]"
         "}]}}";
}

TEST_F(PollerTest, ReportStepShowsTodaysReportOnceAndKeepsItsEtag) {
  auto p = make();
  p.start({});
  w.replies = {reply(200, report_json("r1", "2026-05-28"), "\"e1\""), reply(200, "{}")};
  p.cycle();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].second);
  ASSERT_EQ(reports[0].first.view->groups.size(), 1u);  // folded
  EXPECT_EQ(reports[0].first.view->groups[0].items[0].title, "y");
  EXPECT_EQ(p.saved().report_etag, "\"e1\"");
  EXPECT_EQ(p.saved().report_shown, "r1");
  // The feed's empty page adds nothing to write, so this one save is due to the report.
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_TRUE(saves[0].report);

  // Within 300 s the report is not asked again.
  w.advance(299);
  w.replies = {reply(200, "{}")};
  p.cycle();
  EXPECT_EQ(w.sent.back().url, "https://b.example/api/digests?limit=50");
  EXPECT_EQ(w.sent.size(), 3u);

  // The same id again after an ETag change: no show; the conditional header
  // carries the stored ETag.
  w.advance(1);
  w.replies = {reply(200, report_json("r1", "2026-05-28"), "\"e2\""), reply(200, "{}")};
  p.cycle();
  // Counting from 0, the requests so far are report, feed, feed, report: index 3 is the third
  // cycle's report request.
  EXPECT_EQ(w.sent[3].header("If-None-Match"), "\"e1\"");
  EXPECT_FALSE(reports.back().second);

  // 304 keeps everything; another date is stored without show.
  w.advance(300);
  w.replies = {reply(304), reply(200, "{}")};
  p.cycle();
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(p.saved().report_etag, "\"e2\"");
  w.advance(300);
  w.replies = {reply(200, report_json("r0", "2026-05-27")), reply(200, "{}")};
  p.cycle();
  EXPECT_FALSE(reports.back().second);
  // r0 was stored but not shown, so the id of the last shown report must stay r1; it is what keeps
  // r1 from being shown a second time.
  EXPECT_EQ(p.saved().report_shown, "r1");
  EXPECT_EQ(p.saved().report->id, "r0");
  EXPECT_FALSE(p.saved().report_etag);  // a reply without ETag drops it
}

TEST_F(PollerTest, UnreadableOrCutReportIsDroppedAndOtherStatusesLogged) {
  auto p = make();
  Saved s;
  s.report_etag = "\"old\"";
  p.start(s);
  auto cut = reply(200, report_json("r1", "2026-05-28"), "\"new\"");
  // The body is whole JSON here, so only this flag can make the poller drop it. The old ETag has
  // to survive: with the new one stored, the next request could be answered 304 and the dropped
  // report would never be fetched again.
  cut.incomplete = true;
  w.replies = {cut, reply(200, "{}")};
  p.cycle();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(p.saved().report_etag, "\"old\"");
  w.advance(300);
  // Complete this time, but the null counts makes the report unreadable, and the new ETag is
  // refused for the same reason.
  w.replies = {reply(200, "{\"id\":\"r\",\"counts\":null}", "\"new\""), reply(200, "{}")};
  p.cycle();
  EXPECT_EQ(p.saved().report_etag, "\"old\"");
  for (uint32_t status : {500, 500, 503, 304, 503}) {
    // The full 300 s each time, so that every status in the list really reaches the report step.
    w.advance(300);
    w.replies = {reply(status), reply(200, "{}")};
    p.cycle();
  }
  // Once a streak: the second 500 is not news, the 503 is, and so is the
  // 503 after a 304 ended its streak.
  ASSERT_EQ(w.logs.size(), 3u);
  // rfind with position 0 matches only at the start of the line, leaving the quoted body out of
  // the check.
  EXPECT_EQ(w.logs[0].rfind("report: HTTP 500", 0), 0u);
  EXPECT_EQ(w.logs[1].rfind("report: HTTP 503", 0), 0u);
  EXPECT_EQ(w.logs[2].rfind("report: HTTP 503", 0), 0u);
}

// A cycle that cannot refresh the report or the feed says why and since
// when the last one did; the next cycle that refreshes both takes it back.
// Told only when it changes.
TEST_F(PollerTest, ACycleThatCannotRefreshSaysWhyAndSinceWhen) {
  // An empty optional stands for a refresh that worked again; a filled one holds the reason and
  // the time of the last full refresh.
  std::vector<std::optional<DigestUnread>> told;
  DigestSink sink;
  sink.feed = [](std::vector<Digest>, bool) {};
  sink.report = [](Report, bool) {};
  sink.unread = [&](std::optional<DigestUnread> u) { told.push_back(std::move(u)); };
  DigestPoller p("https://b.example/api/digests", w.world(), sink, [](const Saved&) {});
  p.start({});
  const int64_t start = now();
  using U = std::optional<DigestUnread>;
  // told is the running total of calls and last the newest one. The feed's success at 60 s does
  // not clear the report's failure, as the report is not asked again before 300 s. The cycle at
  // 360 s is the last good one before the failures, hence start + 360 in each of them. A change of
  // reason is told even if the time stays the same, and a 404 for the report counts as refreshed.
  struct Step {
    int64_t advance;
    std::vector<std::optional<HttpResponse>> replies;  // the report (every 300 s), then the feed
    std::optional<std::string> token;
    size_t told;
    U last;
  } steps[] = {
      // Nothing read in this run yet: no time to give.
      {0, {reply(500), reply(500)}, "tok", 1, DigestUnread{"the digest service answered 500", std::nullopt}},
      {60, {reply(200, "{}")}, "tok", 1, DigestUnread{"the digest service answered 500", std::nullopt}},  // the report still stands
      {240, {reply(304), reply(200, "{}")}, "tok", 2, std::nullopt},
      {60, {reply(200, "{}")}, "tok", 2, std::nullopt},
      {60, {reply(502)}, "tok", 3, DigestUnread{"the digest service answered 502", start + 360}},
      {60, {reply(502)}, "tok", 3, DigestUnread{"the digest service answered 502", start + 360}},
      {60, {std::nullopt}, "tok", 4, DigestUnread{"couldn't reach the digest service", start + 360}},
      {60, {}, std::nullopt, 5, DigestUnread{"no digest token is set up", start + 360}},
      {60, {reply(404), reply(200, "{}")}, "tok", 6, std::nullopt},
  };
  for (const Step& step : steps) {
    w.advance(step.advance);
    w.replies.assign(step.replies.begin(), step.replies.end());
    w.token = step.token;
    p.cycle();
    ASSERT_EQ(told.size(), step.told) << "after " << now() - start << " s";
    EXPECT_EQ(told.back(), step.last) << "after " << now() - start << " s";
  }
}

// After a restart, before any cycle of this run read, a failing cycle says
// since when from what digest.json holds: the newest of the report's time
// and the newest entry's (the cursor), never later than now.
TEST_F(PollerTest, AfterARestartNotRefreshedSinceTheNewestTimeKept) {
  // The clock stands still throughout this test, so t is the now that a report dated an hour ahead
  // is cut back to.
  const int64_t t = now();
  struct Case {
    const char* what;
    std::optional<std::string> report_at, cursor;
    std::optional<int64_t> since;
  } cases[] = {
      {"the report alone", at_offset(t - 3 * 3600), std::nullopt, t - 3 * 3600},
      {"an entry newer than the report", at_offset(t - 3 * 3600), at_offset(t - 3600), t - 3600},
      {"a report newer than the entries", at_offset(t - 600), at_offset(t - 3600), t - 600},
      {"entries alone", std::nullopt, at_offset(t - 7200), t - 7200},
      {"a report dated ahead of this clock", at_offset(t + 3600), std::nullopt, t},
      {"a report time that does not read", std::string("soon"), std::nullopt, std::nullopt},
      {"nothing kept", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::optional<DigestUnread>> told;
    DigestSink sink;
    sink.feed = [](std::vector<Digest>, bool) {};
    sink.report = [](Report, bool) {};
    sink.unread = [&](std::optional<DigestUnread> u) { told.push_back(std::move(u)); };
    // A new poller for each case, because one that has already read or told something would no
    // longer behave as after a restart.
    DigestPoller p("https://b.example/api/digests", w.world(), sink, [](const Saved&) {});
    Saved saved;
    if (c.report_at) {
      saved.report.emplace();
      saved.report->id = "r1";
      saved.report->at = *c.report_at;
    }
    saved.cursor = c.cursor;
    p.start(saved);
    // Both requests fail, so the time told can come only from what start was given.
    w.replies = {reply(500), reply(500)};
    p.cycle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (DigestUnread{"the digest service answered 500", c.since}));
  }
}

TEST_F(PollerTest, TokenNeverGoesInTheClearAndTheLogSaysWhyOnce) {
  auto p = make("http://brimcott.example/api/digests");
  p.start({});
  // The refusal is treated like a missing reply, with its 120 s wait, and it covers the report as
  // well: nothing at all is sent. The second cycle adds no line.
  EXPECT_EQ(p.cycle(), 120);  // refused before it leaves: no reply
  EXPECT_EQ(p.cycle(), 120);
  EXPECT_TRUE(w.sent.empty());
  ASSERT_EQ(w.logs.size(), 1u);
  EXPECT_EQ(w.logs[0], "digest: digest_url is neither https nor this machine; the token is not sent there");
}

// A service root in place of the feed's address gets no digest entry: one
// line says which setting and what it should hold.
TEST_F(PollerTest, AServiceRootAsTheFeedAddressIsToldOnce) {
  // logged is the address as the log may show it: everything from the path on gives way to an
  // ellipsis when there is a query or a fragment, so t0k stays out. A path of slashes alone still
  // counts as none, while /feed is accepted, since the rule does not ask for a certain name.
  struct Case {
    const char* url;
    bool told;
    const char* logged = "";
  } cases[] = {
      {"https://b.example", true, "https://b.example"},
      {"https://b.example/", true, "https://b.example/"},
      {"https://b.example//?limit=5", true, "https://b.example/…"},
      {"http://127.0.0.1:8080/#x", true, "http://127.0.0.1:8080/…"},
      {"https://b.example/?token=t0k", true, "https://b.example/…"},
      {"https://b.example/api/digests", false},
      {"https://b.example/feed", false},
      {"not an address", false},
  };
  for (const Case& c : cases) {
    w.logs.clear();
    auto p = make(c.url);
    p.start({});
    // The first cycle asks for the report and the feed, the second for the feed alone as no time
    // passes; the spare reply does no harm.
    w.replies = {reply(404), reply(404), reply(404), reply(404)};
    p.cycle();
    p.cycle();
    // The feed's 404 is logged too, so only the lines about the path are counted.
    const auto told = std::count_if(w.logs.begin(), w.logs.end(),
                                    [](const std::string& l) { return l.find("has no path") != std::string::npos; });
    EXPECT_EQ(told, c.told ? 1 : 0) << c.url;
    if (c.told) {
      EXPECT_EQ(w.logs[0], std::string("digest: digest_url \"") + c.logged +
                               "\" has no path; it should be the address of the digest feed itself, not the "
                               "service's root");
    }
  }
}

// A service or proxy that quotes the refused request back: the log lines of
// the feed and the report hold no token.
TEST_F(PollerTest, AnEchoedTokenNeverReachesTheLog) {
  w.token = "tok-5f2a9c";
  auto p = make();
  p.start({});
  // The token appears once behind its scheme word and once bare, since a filter for the header
  // form alone would let the second through.
  const std::string echo = "refused: Authorization: Bearer " + *w.token + " (token " + *w.token + ")";
  // The report gets the 401 and the feed the 403, which gives one log line from each of the two
  // steps.
  w.replies = {reply(401, echo), reply(403, echo)};
  p.cycle();
  ASSERT_EQ(w.logs.size(), 2u);
  for (const std::string& line : w.logs) {
    EXPECT_EQ(line.find(*w.token), std::string::npos) << line;
    // The word Bearer disappears together with the token behind it, and the rest of the quoted
    // text stays readable.
    EXPECT_NE(line.find("refused: Authorization: [hidden] (token [hidden])"), std::string::npos) << line;
  }
}

// What was kept goes out before any request is made. The report is dated today and report_shown is
// empty, yet it comes without show: start never raises a kept report.
TEST_F(PollerTest, StartPostsTheKeptReportWithoutShow) {
  auto p = make();
  Saved s;
  s.recent.push_back(digest("k"));
  s.report.emplace();
  s.report->id = "r";
  s.report->date = "2026-05-28";
  p.start(s);
  ASSERT_EQ(feeds.size(), 1u);
  EXPECT_EQ(feeds[0].ids, std::vector<std::string>{"k"});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].second);
}

// The limit itself counts as enough: 29,999 ms does not start a cycle and 30 s does.
TEST(DigestWakeRule, OnlyAfterThirtySeconds) {
  EXPECT_FALSE(wake_starts_cycle(std::chrono::seconds(10)));
  EXPECT_FALSE(wake_starts_cycle(std::chrono::milliseconds(29999)));
  EXPECT_TRUE(wake_starts_cycle(std::chrono::seconds(30)));
  EXPECT_TRUE(wake_starts_cycle(std::chrono::seconds(40)));
}

TEST(DigestWakeChannel, WakesQueueAndCloseEndsTheWait) {
  DigestWake wake;
  auto soon = [] { return MonoClock::now() + std::chrono::milliseconds(20); };
  EXPECT_EQ(wake.wait_until(soon()), DigestWake::Result::Deadline);
  // Two sends before any wait must end two waits. A plain flag would merge them, and the second
  // wait would run to its deadline.
  wake.send();
  wake.send();
  EXPECT_EQ(wake.wait_until(soon()), DigestWake::Result::Woken);
  EXPECT_EQ(wake.wait_until(soon()), DigestWake::Result::Woken);
  EXPECT_EQ(wake.wait_until(soon()), DigestWake::Result::Deadline);
  wake.close();
  // The deadline is an hour off, so only the close can end this wait promptly.
  EXPECT_EQ(wake.wait_until(MonoClock::now() + std::chrono::hours(1)), DigestWake::Result::Closed);
}

// ---- The report's group fold ----

Group group(std::string id, std::optional<std::string> code, std::optional<std::string> date,
            std::vector<std::pair<std::string, std::optional<uint8_t>>> rows, std::string from = "") {
  Group g;
  g.id = std::move(id);
  g.title = "T-" + g.id;
  g.code = std::move(code);
  g.date = std::move(date);
  // Every row gets the same sender, so a test about senders needs one group for each.
  for (auto& [title, priority] : rows) {
    ViewItem item;
    item.title = title;
    item.from = from;
    item.priority = priority;
    g.items.push_back(item);
  }
  return g;
}

std::vector<std::string> titles(const Group& g) {
  std::vector<std::string> out;
  for (const auto& i : g.items) out.push_back(i.title);
  return out;
}

// Groups fold when code, ignoring case, and day agree; an empty code or a missing date keeps a
// group apart, so x, y, z and w all remain. The repeated p3 is kept once. A row without priority
// sorts after 2 and before 3, which puts none between p2 and p3.
TEST(ReportMerge, FoldsByCodeAndDay) {
  auto out = merge_report_groups({group("a", "BI", "2026-05-28", {{"p3", 3}, {"none", std::nullopt}}),
                                  group("x", "", "2026-05-28", {{"e", 1}}),
                                  group("b", "bi", "2026-05-28T08:00:00Z", {{"p1", 1}, {"p2", 2}, {"p3", 3}}),
                                  group("y", "", "2026-05-28", {{"e", 1}}), group("z", "ch", std::nullopt, {}),
                                  group("w", "ch", std::nullopt, {})});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].id, "b");  // more rows: its heading, at the first one's place
  EXPECT_EQ(titles(out[0]), (std::vector<std::string>{"p1", "p2", "none", "p3"}));
  EXPECT_EQ(out[1].id, "x");
  EXPECT_EQ(out[2].id, "y");
}

// Each group has one row, so no later one has more than a and its heading stays. Rows are the same
// only if title and sender both match: Ann's second row is dropped and Bo's is kept, leaving two.
TEST(ReportMerge, TiesKeepTheEarlierHeadingAndSenderMatters) {
  auto a = group("a", "m", "2026-05-28", {{"same", std::nullopt}}, "Ann");
  auto b = group("b", "M", "2026-05-28", {{"same", std::nullopt}}, "Bo");
  auto c = group("c", "m", "2026-05-28", {{"same", std::nullopt}}, "Ann");
  auto out = merge_report_groups({a, b, c});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, "a");
  EXPECT_EQ(out[0].items.size(), 2u);
}

TEST(ReportMerge, DayPrefixOnlyOnACharacterBoundary) {
  EXPECT_EQ(group_key(group("a", "X", "2026-05-28", {}))->day, "2026-05-28");
  EXPECT_EQ(group_key(group("a", "X", "2026-05-28T9", {}))->day, "2026-05-28");
  // The two bytes of é fall at indices 9 and 10, so a cut after ten bytes would split the
  // character; the whole text serves as the day instead.
  EXPECT_EQ(group_key(group("a", "X", "2026-05-2\xC3\xA9x", {}))->day, "2026-05-2\xC3\xA9x");
  // Without a code or a date there is no key at all, which is what keeps such groups out of the
  // fold.
  EXPECT_FALSE(group_key(group("a", "", "2026-05-28", {})));
  EXPECT_FALSE(group_key(group("a", "X", std::nullopt, {})));
  EXPECT_TRUE(merge_report_groups({}).empty());
}

}  // namespace
}  // namespace velka::digest
