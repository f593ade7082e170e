// Home: which rows exist and in which order, and what the painter shows and
// where its click targets lie.
#include <gtest/gtest.h>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/home_rows.h"
#include "panels/home_view.h"
#include "panels/view_size.h"

namespace velka {
namespace {

using test::fixed_now;
using test::kNow;
using K = PanelAction::Kind;

// Drops each row's index and widens its kind to a number, so a test can compare the order of rows
// with a plain list. In those lists 0 is OpenAsk, 2 is Warning and 8 is Plan, so renumbering
// HomeRow's kinds breaks the expectations.
std::vector<uint64_t> kinds(const std::vector<HomeRow>& rows) {
  std::vector<uint64_t> out;
  for (const HomeRow& r : rows) out.push_back(r.kind);
  return out;
}

// Everything Home can list except a running materials search.
App busy_app() {
  // Yields ten rows: two open asks, a warning, an active ask, then Claude, media, focus, report,
  // plan and digest. Other tests compute row positions from this, so an added or removed row
  // shifts their coordinates.
  App app;
  test::use_still_clock(app);
  app.asks = {test::make_ask("a1", "Can I merge?"), test::make_ask("a2", "Which file?")};
  app.active_asks = {test::make_ask("c1", "")};
  // d1 carries the tag and source that make a warning row; d2, the newer and untagged one,
  // supplies the digest row.
  app.digests = {test::make_entry("d1", 10 * 3600, "Essay not handed in", "not-turned-in", "s1"),
                 test::make_entry("d2", 600, "Maths moved to room 4")};
  app.claude.sessions.emplace_back().id = "s";
  app.claude.sessions.back().working = true;
  app.media.has_session = app.media.playing = true;
  app.media.title = "Song";
  app.focus = FocusTimer{"Essay", fixed_now().mono, std::chrono::minutes(25)};
  // The date must be the fixed clock's local day, since a report from another day gives no row.
  app.report.emplace().date = format_time("%Y-%m-%d", fixed_now().local);
  app.report->headline = "Two things due";
  return app;
}

TEST(HomeRows, EmptyAppHasThePlanRowAlone) {
  App app;
  test::use_still_clock(app);
  RecordingCanvas text;
  EXPECT_EQ(build_home_rows(app, fixed_now()), (std::vector<HomeRow>{{HomeRow::Plan, 0}}));
  // 104 is 54 above the first row, 34 for the plan row and 16 below it.
  EXPECT_EQ(island_view_size(text, app, test::view_of(IslandView::Kind::Home), fixed_now()).height, 104);
}

TEST(HomeRows, OrderWithEveryKind) {
  App app = busy_app();
  // Checks the setup first: without a live session the Claude row would be missing, and the list
  // below would fail with a less obvious cause.
  ASSERT_FALSE(list_live_sessions(app.claude.sessions).empty());
  const auto rows = build_home_rows(app, fixed_now());
  EXPECT_EQ(kinds(rows), (std::vector<uint64_t>{0, 0, 2, 1, 3, 4, 5, 6, 8, 9}));
  EXPECT_EQ(rows[1], (HomeRow{HomeRow::OpenAsk, 1}));
  EXPECT_EQ(rows[2], (HomeRow{HomeRow::Warning, 0}));
}

TEST(HomeRows, WarningsNewestPerAssignmentWithin36Hours) {
  App app;
  test::use_still_clock(app);
  app.digests = {
      test::make_entry("old", 30 * 3600, "", "not-turned-in", "s1"),
      test::make_entry("new", 10 * 3600, "", "not-turned-in", "s1"),
      test::make_entry("stale", 37 * 3600, "", "not-turned-in", "s2"),
      test::make_entry("other", 3600, "", "wechat-logged-out", "s3"),
      test::make_entry("off", 3600, "", "not-turned-in", "s4"),
      test::make_entry("future", -3600, "", "not-turned-in", "s5"),
      test::make_entry("case", 3600, "", "Not-Turned-In", "s6"),
  };
  app.digests[2].at = test::at_ago(37 * 3600);
  app.warnings_off = {"s4"};
  // The results are indices into app.digests, newest first. "future" lies an hour ahead, still
  // counts and leads; "new" hides "old" because both have source s1. "stale" is past 36 hours,
  // "other" has a different tag, "off" is muted through its source, and "case" shows that tags
  // match case-sensitively.
  EXPECT_EQ(unsubmitted_warnings(app, kNow), (std::vector<uint64_t>{5, 1}));
  // An entry whose time can't be parsed is dropped rather than treated as new or old.
  app.digests[5].at = "yesterday";
  EXPECT_EQ(unsubmitted_warnings(app, kNow), (std::vector<uint64_t>{1}));
}

TEST(HomeRows, ClaudeMediaReportAndDigestConditions) {
  App app;
  test::use_still_clock(app);
  const PanelNow now = fixed_now();
  app.last_notice = TurnNotice{"velka", std::chrono::seconds(90), std::nullopt};
  EXPECT_EQ(kinds(build_home_rows(app, now)), (std::vector<uint64_t>{3, 8}));  // a last turn alone
  // Cleared so that row 3 doesn't carry over into the checks that follow.
  app.last_notice.reset();

  app.media.has_session = true;  // paused
  // 179 and 181 seconds straddle the three minutes for which paused media stays listed, measured
  // on the monotonic clock.
  app.media_changed_at = now.mono - std::chrono::seconds(179);
  EXPECT_EQ(kinds(build_home_rows(app, now)), (std::vector<uint64_t>{4, 8}));
  app.media_changed_at = now.mono - std::chrono::seconds(181);
  EXPECT_EQ(kinds(build_home_rows(app, now)), (std::vector<uint64_t>{8}));

  app.report.emplace().date = format_time("%Y-%m-%d", local_time(kNow - 86400));
  EXPECT_EQ(kinds(build_home_rows(app, now)), (std::vector<uint64_t>{8}));  // yesterday's report

  // The unseen entry was trimmed from the feed: the newest shows only when from today.
  app.unseen_digest = "gone";
  app.digests = {test::make_entry("e1", 3 * 86400, "old news")};
  EXPECT_EQ(kinds(build_home_rows(app, now)), (std::vector<uint64_t>{8}));
  app.digests.push_back(test::make_entry("e2", 60, "fresh"));
  EXPECT_EQ(find_home_report_entry(app, now).first, 1u);
  EXPECT_EQ(kinds(build_home_rows(app, now)), (std::vector<uint64_t>{8, 9}));
  app.unseen_digest = "e1";  // an old entry not yet opened still shows
  // Compares addresses: the result points at the element inside app.digests, not at a copy, so
  // changing that vector can invalidate it.
  EXPECT_EQ(find_home_report_entry(app, now).second, &app.digests[0]);
}

// Returns the first match in list order, or nullptr. The pointer goes into the caller's vector, so
// that vector must outlive it.
const HitRegion* region_with(const std::vector<HitRegion>& regions, K kind) {
  for (const HitRegion& r : regions)
    if (r.action.kind == kind) return &r;
  return nullptr;
}

TEST(HomeView, HeaderLimitRings) {
  struct Case {
    bool known;
    float percent;
    std::string label;
    Rgba colour;
  };
  // 80 and 95 belong to the higher colour band. 79.9 and 80 share the label "80%", and 94.5 and 95
  // share "95%", yet each pair differs in colour.
  const Case cases[] = {
      {false, 0, "", {}},
      {true, 79.9f, "80%", rgb8(217, 119, 87)},
      {true, 80, "80%", rgb8(255, 159, 10)},
      {true, 94.5f, "95%", rgb8(255, 159, 10)},  // the colour reads the unrounded value
      {true, 95, "95%", rgb8(255, 69, 58)},
  };
  for (const Case& c : cases) {
    App app;
    test::use_still_clock(app);
    app.claude.five_hour.known = c.known;
    app.claude.five_hour.percent_used = c.percent;
    app.claude.seven_day.known = true;  // a weekly limit alone draws nothing
    RecordingCanvas canvas;
    const auto regions = paint_home_view(canvas, app, 380, fixed_now());
    // Null when the five-hour limit is unknown, so it is asserted only after that case has left
    // the loop.
    const HitRegion* header = region_with(regions, K::ShowMode);
    if (!c.known) {
      EXPECT_EQ(canvas.find_text("%"), nullptr);
      EXPECT_TRUE(canvas.ops_of(DrawOp::Kind::DrawGeometry).empty());
      EXPECT_EQ(regions.size(), 1u);  // the plan row
      continue;
    }
    const DrawOp* label = canvas.find_text("%");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, c.label);
    EXPECT_EQ(label->brush.colour, c.colour) << c.percent;
    const float tw = canvas.measure_text(c.label, text_style(12));
    ASSERT_NE(header, nullptr);
    // The right edge stays at 364, 16 in from the width, while the left edge follows the label.
    // "80%" at 6 units a character is 18 wide, giving x 302 and width 62.
    EXPECT_EQ(header->rect, (RectF{380 - 60 - tw, 16, tw + 44, 36}));
    EXPECT_EQ(header->action.byte0, static_cast<uint8_t>(IslandMode::ShelfClaude));
  }
}

TEST(HomeView, AskTimeLeft) {
  // ask_time_left takes the current time in milliseconds, while kNow is in seconds.
  const int64_t ms = kNow * 1000;
  // A negative age is a time ahead, so this ask expires in 65 seconds.
  EXPECT_EQ(ask_time_left(test::at_ago(-65), ms), "1:05 left");
  EXPECT_EQ(ask_time_left(test::at_ago(-3725), ms), "62:05 left");  // minutes are not limited to 59
  // With 400 ms left there is no whole second to show, so the text is already the one used after
  // expiry.
  EXPECT_EQ(ask_time_left(format_rfc3339_utc(kNow, 400), ms), "lapsing");
  EXPECT_EQ(ask_time_left(test::at_ago(5), ms), "lapsing");
  EXPECT_EQ(ask_time_left("soon", ms), "");
  // Unlike the ask countdown, this one splits off hours: 3725 is 3600 + 2 * 60 + 5, where the ask
  // shows 62:05.
  EXPECT_EQ(focus_time_left_text(3725), "1:02:05");
  EXPECT_EQ(focus_time_left_text(65), "1:05");
}

TEST(HomeView, RowsActionsAndTexts) {
  App app = busy_app();
  app.claude.sessions.emplace_back().id = "t";
  app.claude.sessions.back().name = "second";
  app.claude.sessions.back().working = true;
  app.selected_session = "t";
  RecordingCanvas canvas;
  const auto regions = paint_home_view(canvas, app, 380, fixed_now());
  // Two live sessions: the selected one's name, "2 working", and the click opens live session 0.
  EXPECT_NE(canvas.find_text("second"), nullptr);
  EXPECT_NE(canvas.find_text("2 working"), nullptr);
  // The media row uses OpenPanel too; this finds the Claude row because it stands higher and its
  // region comes first.
  const HitRegion* claude = region_with(regions, K::OpenPanel);
  ASSERT_NE(claude, nullptr);
  EXPECT_EQ(claude->action.byte0, static_cast<uint8_t>(PanelKind::Session));
  EXPECT_EQ(claude->action.byte1, 0);
  EXPECT_NE(canvas.find_text("a chat"), nullptr);  // "… is talking to a chat"
  EXPECT_NE(canvas.find_text("Not turned in"), nullptr);
  EXPECT_NE(canvas.find_text("Nothing planned today"), nullptr);

  // The play glyph's region comes before the media row's, so it wins inside it.
  const HitRegion* play = region_with(regions, K::PlayPause);
  ASSERT_NE(play, nullptr);
  // Five rows stand above media, so it starts at 224. The second session adds no row, as both
  // share the Claude row.
  const float media_y = 54 + 34 * 5;
  EXPECT_EQ(play->rect, (RectF{380 - 52, media_y, 36, 34}));
  // x 346 is the middle of the glyph's region, which runs from 328 to 364; the later check at x
  // 100 hits the same row outside it.
  const HitRegion* hit = hit_test(regions, {380 - 34, media_y + 17});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->action.kind, K::PlayPause);
  hit = hit_test(regions, {100, media_y + 17});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->action.kind, K::OpenPanel);
  EXPECT_EQ(hit->action.byte0, static_cast<uint8_t>(PanelKind::Media));

  // Every row region spans (16, y, W - 32, 34).
  EXPECT_EQ(regions.back().rect, (RectF{16, 54 + 34 * 9, 348, 34}));  // the tenth row
  // The 1 is d2's index in app.digests, not the row's position.
  EXPECT_EQ(regions.back().action, PanelAction::at(K::OpenDigestEntry, 1));
}

TEST(HomeView, RowTextFitting) {
  RecordingCanvas canvas;  // half an em a character: 6.5 a title character
  paint_home_row_text(canvas, 54, 380, std::string(80, 'x'), "detail", "Report", rgb8(1, 2, 3), 0);
  const DrawOp* title = canvas.find_text("xxxx");
  ASSERT_NE(title, nullptr);
  const float trailing_w = canvas.measure_text("Report", text_style(12));
  // "Report" is 36 wide, which leaves 258 for the title. Eighty characters need 520, so the title
  // must be cut.
  const float avail = 380 - 22 - trailing_w - 12 - 52;
  EXPECT_FLOAT_EQ(title->text_box.w, avail + 1);
  // text keeps the full string and shown_text holds what fits, so a difference between them proves
  // the cut.
  EXPECT_NE(title->shown_text, title->text);  // cut with an ellipsis
  EXPECT_EQ(canvas.find_text("detail"), nullptr);  // 40 units or fewer remain: dropped

  // Empties the recording so the next search can't match the first row's text; title must not be
  // read after this.
  canvas.reset();
  paint_home_row_text(canvas, 54, 380, "Short", "detail", "", {}, 0);
  EXPECT_NE(canvas.find_text("detail"), nullptr);
}

TEST(HomeView, UnseenDigestDotAndInset) {
  App app;
  test::use_still_clock(app);
  app.digests = {test::make_entry("e1", 60, "Room change")};
  // Both canvases paint the same app, and only unseen_digest changes between them, so a difference
  // in the drawing comes from the unseen state.
  RecordingCanvas seen_canvas, unseen_canvas;
  paint_home_view(seen_canvas, app, 380, fixed_now());
  app.unseen_digest = "e1";
  paint_home_view(unseen_canvas, app, 380, fixed_now());
  const DrawOp* seen_age = seen_canvas.find_text("1m");
  const DrawOp* unseen_age = unseen_canvas.find_text("1m");
  ASSERT_TRUE(seen_age && unseen_age);
  // The age label moves 12 units left when the entry is unseen, which leaves room for the dot.
  EXPECT_FLOAT_EQ(seen_age->text_box.x - unseen_age->text_box.x, 12);
  // Compares counts instead of expecting a fixed number, so ellipses drawn elsewhere in the view
  // don't matter.
  EXPECT_EQ(unseen_canvas.ops_of(DrawOp::Kind::FillEllipse).size(), seen_canvas.ops_of(DrawOp::Kind::FillEllipse).size() + 1);
}

}  // namespace
}  // namespace velka
