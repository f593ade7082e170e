// The school views filled from the fake Brimcott's replies: the digest
// client's own requests (WinHTTP) fetch the report, the feed, the urgent
// alerts and the asks, run a materials search and fetch a class file; the
// App is filled with what came back and every view is drawn through
// Direct2D. The pictures go to VELKA_SCHOOL_PICTURES when it names a folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/apply_events.h"
#include "base/time.h"
#include "base/utf.h"
#include "digest/fetch.h"
#include "digest/materials.h"
#include "digest/poller.h"
#include "digest/service.h"
#include "digest/watchers.h"
#include "gfx/d2d_canvas_win.h"
#include "gfx/gfx_win.h"
#include "net/http.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"
#include "support/fake_service_win.h"

namespace velka {
namespace {

using digest::DigestWorld;
using test::FakeService;
using K = PanelAction::Kind;

// Reads the real clock, not a fixed one, since the replies have to look current to the client. A
// negative argument gives a time ahead.
std::string ago(int64_t seconds) { return format_rfc3339_utc(now_unix_seconds() - seconds); }
// The day is taken in local time, while ago writes UTC; near midnight the two can name different
// dates.
std::string today() { return format_time("%Y-%m-%d", local_time(now_unix_seconds())); }
// Like ago, but drawn closer to now when less of today has gone by, so the
// digests meant for "Earlier today" fall on today at any hour the tests run
// (their order is kept).
std::string earlier_today(int64_t seconds) {
  // Works by squeezing the span. At 01:00, 3600 seconds of the day have passed, so three hours
  // become 10800 * 3570 / 10800 = 3570 seconds, which is 00:00:30, and twenty minutes become 396
  // seconds.
  const int64_t now = now_unix_seconds();
  const CivilTime t = local_time(now);
  const int64_t into_today = int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  constexpr int64_t kFarthest = 3 * 3600;  // the earliest of them
  // Later than 03:01 the farthest entry is on today anyway, with at least a minute to spare, and
  // the times are used unchanged.
  if (into_today > kFarthest + 60) return ago(seconds);
  // Multiplies before dividing, since the quotient alone would be cut to zero by integer division.
  // In the first thirty seconds of a day the factor is zero and all these entries fall on the
  // present moment.
  return ago(seconds * std::max<int64_t>(into_today - 30, 0) / kFarthest);
}

// The day the tests show: a long report with every kind of row, a digest
// entry with three chats and earlier entries, an assignment not handed in,
// three urgent alerts and an ask with four minutes left.
std::string scenario() {
  // A template for one file row. The title and the extension each appear twice, once for display
  // and once in the file's name, so both places are filled from the same argument.
  const std::string material = R"({"kind":"material","title":"@TITLE@","from":"10B Physics · Files","text":"@WHY@",
      "ext":"@EXT@","priority":@P@,"modified":"2 days ago","file":{"team":"10B Physics","channel":"Files",
      "folders":["Unit 4"],"name":"@TITLE@.@EXT@"}})";
  // Replaces each placeholder until none is left. A value must not contain its own placeholder, or
  // the loop would never end. The priority goes in without quotes and arrives as a JSON number.
  auto file = [&](std::string title, std::string ext, std::string why, int priority) {
    std::string m = material;
    for (auto [from, to] : {std::pair<std::string, std::string>{"@TITLE@", title}, {"@EXT@", ext}, {"@WHY@", why},
                            {"@P@", std::to_string(priority)}})
      for (size_t at; (at = m.find(from)) != std::string::npos;) m.replace(at, from.size(), to);
    return m;
  };
  // Five files, so that the group is longer than the three rows shown while it is folded; the
  // first test counts three targets closed and five open.
  std::string files = file("Waves revision sheet", "pdf", "Written for this quiz: every question type is here", 1) +
                      "," + file("Sound worksheet", "docx", "Practice questions with answers at the back", 2) + "," +
                      file("Unit 4 slides", "pptx", "The lesson slides, with the diagrams", 2) + "," +
                      file("Results table", "xlsx", "Last year's marks by question", 3) + "," +
                      file("Glossary", "csv", "Key words", 3);
  // The due group carries a "more" part and the quiz group more files than fit, which gives the
  // two fold lines the first test counts. The groups' ids, "due" and "quiz", are the names it
  // later puts into open_sections. Due times are relative to the clock: one item is three hours
  // ahead, the other two days late.
  std::string report = R"({"id":"rep-long","date":")" + today() + R"(","at":")" + ago(2 * 3600) +
                       R"(","headline":"Two things due today, a physics quiz on Friday",
    "counts":{"dueToday":2,"dueTomorrow":1,"overdue":1,"newAssignments":1,"announcements":1,"importantChats":1},
    "sources":{"assignmentsAt":")" + ago(1800) + R"(","channelsAt":")" + ago(900) + R"("},
    "view":{"title":"Wednesday","headline":"A busy day: two things due","subhead":"Physics quiz on Friday",
      "tone":"busy","stats":[{"key":"due","label":"Due today","value":2,"tone":"warn"},
        {"key":"overdue","label":"Overdue","value":1,"tone":"urgent"},{"key":"new","label":"New","value":1,"tone":"calm"},
        {"key":"chats","label":"Chats","value":0,"tone":"calm"},{"key":"x","label":"Hidden","value":9,"tone":"calm"}],
      "groups":[
        {"id":"due","title":"Due today","tone":"warn","date":")" + today() + R"(","items":[
          {"kind":"assignment","title":"Quadratics check","subject":"Mathematics","code":"MA","due":{"at":")" +
                       ago(-3 * 3600) + R"(","label":"3:00 pm","relative":"today","overdue":false},
           "minutes":25,"points":10,"note":"Show your working"},
          {"kind":"assignment","title":"Source analysis: the 1911 revolution","subject":"History","code":"HI",
           "due":{"at":")" + ago(2 * 86400) + R"(","label":"Mon","relative":"Monday","overdue":true},"points":7.5}],
         "more":{"count":1,"line":"1 more due next week","items":[
          {"kind":"assignment","title":"Poetry annotation","subject":"English","code":"EN"}]}},
        {"id":"quiz","title":"For Friday's quiz","tone":"calm","note":"Start with the revision sheet, then the worksheet.",
         "items":[)" + files + R"(]},
        {"id":"chats","title":"From your chats","tone":"urgent","items":[
          {"kind":"message","from":"10B class chat","who":"Lin Wei","text":"Bring the workbook tomorrow, the test moved to period 2!","priority":1},
          {"kind":"message","from":"Parents","who":"","text":"Pick-up at 4 today"}]}]}})";
  // Two lines share the chat c1 but differ in category, and two background chats have no id, so
  // grouping, category prefixes and the quiet count all have something to work on. The end of the
  // range is the entry's own time.
  std::string entry = R"({"id":"d-main","at":")" + earlier_today(20 * 60) + R"(","importance":"important","category":"admin",
    "summary":"Trip forms and the chemistry room change","from":")" + ago(5 * 3600) + R"(","to":")" +
                      earlier_today(20 * 60) + R"(","messages":14,"conversations":4,"items":[
      {"conversationId":"c1","conversationTitle":"Form tutor","category":"admin","importance":"important","line":"Trip forms are due on Friday; bring the signed slip"},
      {"conversationId":"c1","conversationTitle":"Form tutor","category":"admin","importance":"normal","line":"Payments go through the school app"},
      {"conversationId":"c2","conversationTitle":"10B Chemistry","category":"schedule","importance":"important","line":"Tomorrow's lab is in room 204"},
      {"conversationTitle":"Band","category":"social","importance":"background","line":"Rehearsal snacks?"},
      {"conversationTitle":"Chess club","category":"social","importance":"background","line":"Who has the clock"}]})";
  // The array runs from oldest to newest, and the tests address it by position: 0 and 1 are plain
  // earlier entries, 2 is the assignment alert and 3 is d-main.
  std::string digests = "[" ;
  digests += R"({"id":"d-e1","at":")" + earlier_today(3 * 3600) + R"(","importance":"background","category":"social","summary":"Band rehearsal moved to Thursday"},)";
  digests += R"({"id":"d-e2","at":")" + earlier_today(2 * 3600) + R"(","importance":"normal","category":"homework","summary":"Maths homework posted: exercise 4B"},)";
  // This literal needs the delimiter J because the title ends in a bracket followed by a quote,
  // which would close a plain raw string in the middle of the JSON.
  digests += R"J({"id":"d-alert","at":")J" + earlier_today(45 * 60) + R"J(","importance":"important","category":"homework","summary":"Essay not handed in",
    "alert":{"kind":"not-turned-in","sourceId":"essay-4","title":"MS Forms – Persuasive essay draft (25-26)","class":"10B English",
      "subject":"English","teamsStatus":"overdue","dueAt":")J" + ago(26 * 3600) + R"J("}},)J";
  digests += entry + "]";
  std::string alerts = "[";
  const char* kinds[] = {"school-now", "deadline", "safety"};
  const char* heads[] = {"Lockdown drill at 10:30: stay in your classroom",
                         "The science fair entry closes at 17:00 today",
                         "Fire alarm test this afternoon, no evacuation"};
  // The alerts are 4500, 3000 and 1500 seconds old, so u1 is the oldest and u2 sits in the middle
  // with a neighbour on either side. All of them expire six hours from now.
  for (int i = 0; i < 3; ++i) {
    // Wrapping the comma in std::string makes the whole chain a string concatenation; two plain
    // literals can't be joined with a plus.
    alerts += std::string(i ? "," : "") + R"({"id":"u)" + std::to_string(i + 1) + R"(","at":")" + ago((3 - i) * 1500) +
              R"(","conversationId":"c9","conversationTitle":"Year 10 notices","author":"Ms Okafor","kind":")" +
              kinds[i] + R"(","headline":")" + heads[i] +
              R"(","why":"The office asked every form tutor to read this out before first period.",
      "action":"Tell your parents if you will be late","excerpt":"Please make sure every student knows where to go",
      "expiresAt":")" + ago(-6 * 3600) + R"(","teamsUrl":"https://teams.microsoft.com/l/message/1"})";
  }
  alerts += "]";
  // Expires 242 seconds ahead; the two extra seconds leave room for the time between building this
  // text and stopping the App's clock. The uneven spaces in the reply give the view something to
  // tidy.
  std::string asks = R"({"asks":[{"id":"ask-1","line":"May I send the reply to the group chat now that the trip details are confirmed?",
    "agent":"Chat helper","session":"s1","chat":{"id":"wechat:family","title":"Family"},"text":"  reply to mum   about the trip ",
    "expiresAt":")" + ago(-4 * 60 - 2) + R"("}],"active":[],"panelUrl":""})";
  return R"({"report":)" + report + R"(,"digests":)" + digests + R"(,"alerts":)" + alerts + R"(,"asks":)" + asks +
         R"(,"withdrawn":[],"file":{"name":"Waves revision sheet.pdf"},"materials_polls":1})";
}

// Gives each test a service, a client world, a graphics device and an App of its own. Data goes
// one way: a posted scenario is fetched by the client, applied to app_ as events, and read from
// there by draw. A test that wants other replies posts them before it calls fetch_everything.
class SchoolViewsWin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service has to be up first, since both the post and the client's address are built from
    // its URL. A failed assertion in here keeps the test body from running.
    fake_ = FakeService::start("brimcott");
    ASSERT_TRUE(fake_) << "the fake Brimcott did not start";
    auto posted = http_request("POST", fake_->url("/_data"), {}, scenario(), 4000);
    ASSERT_TRUE(posted && posted->status == 200);
    // Starts from the real world, so that the requests truly go over HTTP, and replaces the parts
    // that would tie a test to the machine or slow it down. The sleep returns at once with true,
    // so waits between polls cost no time.
    world_ = DigestWorld::real(digest_url());
    world_.token = [] { return std::optional<std::string>("test-token"); };
    world_.log = [](std::string_view) {};
    world_.sleep = [](std::chrono::duration<double>) { return true; };
    auto gfx = create_gfx();
    ASSERT_TRUE(gfx) << gfx.error().text();
    gfx_ = std::make_shared<Gfx>(std::move(*gfx));
    // Stops the App's clock at the present, close to the times in the scenario, so ages and
    // countdowns stay the same from one drawing to the next.
    app_.host = still_clock_host(now_unix_seconds(), std::chrono::steady_clock::now());
    // getenv gives null when the variable is unset; pictures_ then stays empty and draw writes no
    // files.
    if (const char* dir = std::getenv("VELKA_SCHOOL_PICTURES")) pictures_ = dir;
  }

  std::string digest_url() const { return fake_->url("/api/digests"); }

  // Fills the App from the client's own requests, through the events the
  // island applies.
  void fetch_everything() {
    // The callbacks refer to app_ and run while this function does, since the poller and both
    // watchers are local to it and are driven by hand here.
    digest::DigestSink sink;
    sink.feed = [&](std::vector<Digest> e, bool fresh) {
      apply_ui_event(app_, UiEvent::DigestFeed{std::move(e), fresh});
    };
    sink.report = [&](Report r, bool show) { apply_ui_event(app_, UiEvent::Report{std::move(r), show}); };
    // What the poller would save is dropped, and it starts from an empty state below, so nothing
    // carries over from another run.
    digest::DigestPoller poller(digest_url(), world_, sink, [](const digest::Saved&) {});
    poller.start({});
    // One cycle brings both the feed and the report; the alerts and the asks have watchers of
    // their own, each polled once.
    poller.cycle();
    digest::UrgentWatcher urgent(digest_url(), world_, [&](UrgentFeed f) { apply_ui_event(app_, UiEvent::Urgent{std::move(f)}); });
    urgent.poll();
    digest::AsksWatcher asks(digest_url(), world_, [&](Feed f) { apply_ui_event(app_, UiEvent::Asks{std::move(f)}); });
    asks.poll();
  }

  // Draws the view on the island's dark pill at its own size and keeps the
  // picture; returns the click targets.
  std::vector<HitRegion> draw(IslandView::Kind kind, const std::string& name) {
    const IslandView view = [&] {
      IslandView v;
      v.kind = kind;
      return v;
    }();
    // Taken once for both passes, so the size and the drawing agree on every text that depends on
    // the time.
    const PanelNow now = panel_now(app_);
    std::vector<HitRegion> hits;
    ViewSize size;
    // Text can be measured only on a canvas, so a throwaway picture of 10 by 10 provides one. It
    // has to come first, because the real picture's dimensions depend on the size it finds.
    auto pixels = render_pixels(*gfx_, 10, 10, [&](Canvas& c) { size = island_view_size(c, app_, view, now); });
    EXPECT_TRUE(pixels);
    // Leaves a margin of 10 around the island: a size of 380 by 84 gives a picture of 400 by 104.
    // The cast drops fractions, so the right and bottom margins can be slightly narrower.
    pixels = render_pixels(
        *gfx_, static_cast<uint32_t>(size.width + 20), static_cast<uint32_t>(size.height + 20),
        [&](Canvas& c) {
          c.clear({0.16f, 0.20f, 0.26f, 1});
          // Puts the canvas's old transform back when the callback ends, after the shift by the
          // margin.
          SavedTransform saved(c);
          c.set_transform(Matrix::translation(10, 10));
          c.fill_rounded_rect({0, 0, size.width, size.height}, size.radius, size.radius,
                              Rgba{0.04f, 0.04f, 0.05f, 0.97f});
          hits = paint_island_panel(c, app_, view, size.width, size.height, now).hits;
        },
        1);
    EXPECT_TRUE(pixels) << name;
    // Writing is optional, but once a folder is named a failed write fails the test.
    if (pixels && !pictures_.empty()) {
      auto written = write_png(*pixels, utf8_to_wide(pictures_ + "/school-" + name + ".png"));
      EXPECT_TRUE(written) << name;
    }
    return hits;
  }

  // Ignores order and position, which suits the checks here: they ask how many targets of a kind a
  // view offers. The cast is there because count_if returns a signed number.
  static size_t count(const std::vector<HitRegion>& hits, K kind) {
    return static_cast<size_t>(std::count_if(hits.begin(), hits.end(), [&](const HitRegion& h) {
      return h.action.kind == kind;
    }));
  }

  // Declared first and therefore destroyed last, so the service outlives the members that were set
  // up to talk to it.
  std::unique_ptr<FakeService> fake_;
  DigestWorld world_;
  std::shared_ptr<Gfx> gfx_;
  App app_;
  std::string pictures_;
};

TEST_F(SchoolViewsWin, EveryViewFromTheFakesReplies) {
  fetch_everything();
  ASSERT_TRUE(app_.report);
  // The indexes used further down rest on this count and on the feed keeping the order of the
  // scenario.
  ASSERT_EQ(app_.digests.size(), 4u);
  ASSERT_EQ(app_.urgent_alerts.size(), 3u);
  ASSERT_EQ(app_.asks.size(), 1u);

  auto hits = draw(IslandView::Kind::Report, "report");
  EXPECT_GE(count(hits, K::FetchFile), 1u);  // the rows wholly inside the capped panel
  // Raises the limit on the panel's height, so rows that were cut off before are drawn and can be
  // counted exactly.
  app_.work_height = 2000;
  hits = draw(IslandView::Kind::Report, "report-tall");
  EXPECT_EQ(count(hits, K::FetchFile), 3u);   // three files shown of five
  EXPECT_EQ(count(hits, K::ToggleFold), 2u);  // "2 more files" and the "more" line
  // Opening both sections by id brings out the two files that were folded away, three becoming
  // five.
  app_.open_sections = {"quiz", "due"};
  hits = draw(IslandView::Kind::Report, "report-open");
  EXPECT_EQ(count(hits, K::FetchFile), 5u);

  // Position 3 is d-main, the newest, with three earlier entries of the same day to offer as
  // targets.
  app_.shown_digest_index = 3;
  hits = draw(IslandView::Kind::Digest, "digest");
  EXPECT_EQ(count(hits, K::OpenDigestEntry), 3u);
  // The same view over two entries, the assignment and the ordinary important one, to get a
  // picture of each layout.
  for (uint64_t i : {2u, 3u}) {
    app_.shown_digest_index = i;
    draw(IslandView::Kind::Alert, "alert-" + std::to_string(i));
  }
  app_.shown_digest_index = 2;
  hits = draw(IslandView::Kind::Alert, "alert-assignment");
  EXPECT_EQ(count(hits, K::OpenTeams), 1u);

  app_.shown_urgent = "u2";
  hits = draw(IslandView::Kind::Urgent, "urgent");
  EXPECT_EQ(count(hits, K::ShowUrgent), 2u);  // the middle of three

  app_.shown_ask = "ask-1";
  // Copies d-main to get an entry with a valid recent time, at most twenty minutes old, then gives
  // it an id and a fresh alert of its own. As the last entry it is the newest word on the WeChat
  // login, which matters to the ask because its chat id begins "wechat:".
  app_.digests.push_back(app_.digests.back());
  app_.digests.back().id = "wechat-out";
  app_.digests.back().alert.emplace().kind = "wechat-logged-out";
  hits = draw(IslandView::Kind::Ask, "ask");
  EXPECT_EQ(count(hits, K::OpenAsksPanel), 1u);
}

// The report without a view: its plain lists, each a section of its own.
std::string plain_report() {
  // The minutes are passed as text and inserted without quotes, so "25" becomes a number and
  // "null" a real JSON null, an assignment with no estimate. A negative due_ago is a due time
  // still ahead.
  auto work = [](std::string subject, std::string title, int64_t due_ago, std::string minutes) {
    return R"({"sourceId":"w","subject":")" + subject + R"(","class":"10B )" + subject + R"(","title":")" + title +
           R"(","dueAt":")" + ago(due_ago) + R"(","status":"assigned","estMinutes":)" + minutes + "}";
  };
  // There is no "view" key, which is what leaves the parsed report without one and makes the panel
  // fall back to the sections. The null channelsAt covers a source that has no time.
  return R"({"report":{"id":"rep-plain","date":")" + today() + R"(","at":")" + ago(3600) +
         R"(","headline":"Two due today, one overdue",
    "sections":{"dueToday":[)" + work("Mathematics", "MS Forms - Quadratics check 25-26", -3 * 3600, "25") + "," +
         work("English", "Poetry annotation", -8 * 3600, "null") + R"(],
      "dueTomorrow":[)" + work("Chemistry", "Lab write-up: titration", -27 * 3600, "60") + R"(],
      "overdue":[)" + work("History", "Source analysis", 2 * 86400, "null") + "," +
         work("Art", "Sketchbook", 9 * 86400, "null") + R"(],
      "newAssignments":[)" + work("Physics", "Waves worksheet", -5 * 86400, "40") + R"(],
      "announcements":[{"team":"10B Maths","channel":"General","line":"Calculators are allowed in Friday's test","importance":"normal","author":"Mr Okafor"}],
      "chats":[{"conversationTitle":"Lin Wei","line":"Can you send me the worksheet photos?","importance":"important"}]},
    "sources":{"assignmentsAt":")" + ago(1800) + R"(","channelsAt":null},"markdown":"unused"}})";
}

TEST_F(SchoolViewsWin, PlainReport) {
  // Posted after SetUp's scenario and before the fetch, so the App gets this report and not the
  // long one.
  auto posted = http_request("POST", fake_->url("/_data"), {}, plain_report(), 4000);
  ASSERT_TRUE(posted && posted->status == 200);
  fetch_everything();
  ASSERT_TRUE(app_.report);
  // Guards the point of the test: with a view present, the panel would be drawn from its groups
  // instead of the plain lists.
  ASSERT_FALSE(app_.report->view);
  app_.work_height = 2000;
  const auto hits = draw(IslandView::Kind::Report, "report-plain");
  EXPECT_TRUE(hits.empty());  // plain rows have no targets, the fold line is no link
}

TEST_F(SchoolViewsWin, MaterialsSearchAndAFetchedFile) {
  // The materials address is derived from the digests address, so both lead to the same fake
  // service.
  const std::string materials_url = digest::digest_api_url(digest_url(), "/api/materials");
  // A search made to look twelve seconds old, set directly in the App so that the waiting state
  // can be drawn without a request.
  app_.materials = MaterialsJob{MaterialsJob::Searching{"Biology", "cells", std::chrono::steady_clock::now() -
                                                                              std::chrono::seconds(12)},
                                1};
  // The clock is stopped anew, after the start time was computed. With the one from SetUp, the
  // time spent in between would be missing and the search would look younger than twelve seconds.
  app_.host = still_clock_host(now_unix_seconds(), std::chrono::steady_clock::now());
  draw(IslandView::Kind::Materials, "materials-searching");

  // Runs the whole search in this call and returns the finished job; since the world's sleep
  // returns at once, waiting for the result takes no real time between polls.
  app_.materials = digest::run_materials_search(world_, materials_url, "Biology", "cells", "test", 1);
  ASSERT_TRUE(std::holds_alternative<MaterialsJob::Found>(app_.materials.state));
  auto hits = draw(IslandView::Kind::Materials, "materials-found");
  ASSERT_EQ(count(hits, K::FetchFile), 1u);

  test::TempDir downloads;
  // The transfer stays real, but the file lands in a temporary folder and showing it does nothing,
  // so the test neither fills the user's downloads nor opens a window.
  digest::FetchPlatform platform = digest::FetchPlatform::real(digest_url());
  platform.downloads = [&] { return downloads.path(); };
  platform.show = [](const std::filesystem::path&) {};
  // Takes a copy of the key, because hits is assigned anew further down and a reference into it
  // would not survive that.
  const digest::FileKey key = *hits[1].action.file;
  const auto state = digest::fetch_material_file(world_, platform, digest::digest_api_url(digest_url(), "/api/materials/file"), key);
  ASSERT_TRUE(std::holds_alternative<digest::MaterialFetchState::Saved>(state.state));
  // The state is stored under the file's key and not in app_, so the next drawing finds it
  // although the App itself hasn't changed.
  digest::set_material_fetch_state(key, state);
  hits = draw(IslandView::Kind::Materials, "materials-fetched");
  EXPECT_EQ(count(hits, K::FetchFile), 1u);  // a saved file is shown again on a click
}

}  // namespace
}  // namespace velka
