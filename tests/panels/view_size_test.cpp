// Click targets, the view-size table, the sliver's slots, the repaint rule
// and the card caption slots.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/app.h"
#include "gfx/recording_canvas.h"
#include "island/panel_action.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"
#include "settings/config.h"
#include "panel_fixture.h"

namespace velka {
namespace {

using Kind = IslandView::Kind;

IslandView view(Kind kind, ShelfTab tab = ShelfTab::Claude) {
  IslandView v;
  v.kind = kind;
  v.tab = tab;
  return v;
}
// The tab keeps view()'s default here; the target kind is what picks the settings page.
IslandView settings_view(SettingsTarget::Kind target) {
  IslandView v = view(Kind::SettingsItem);
  v.target.kind = target;
  return v;
}

using test::fixed_now;

// A region holds its left and top edges but not its right and bottom ones, so two regions that
// touch never both claim a point. Where regions overlap, the one earlier in the list wins.
TEST(HitTest, HalfOpenAndFirstRegionWins) {
  // The small region lies wholly inside the large one and comes first. With the order swapped, the
  // large one would take every press meant for it.
  const std::vector<HitRegion> regions = {
      {{10, 10, 20, 20}, PanelAction::of(PanelAction::Kind::PlayPause)},
      {{0, 0, 100, 40}, PanelAction::at(PanelAction::Kind::OpenDigestEntry, 3)},
  };
  struct Case {
    Point p;
    // Empty when the point lies outside both regions.
    std::optional<PanelAction::Kind> hit;
  };
  const Case cases[] = {
      {{20, 20}, PanelAction::Kind::PlayPause},        // inside both: the first appended wins
      {{10, 10}, PanelAction::Kind::PlayPause},        // top-left corner is inside
      {{30, 20}, PanelAction::Kind::OpenDigestEntry},  // right edge of the small one is outside it
      {{20, 30}, PanelAction::Kind::OpenDigestEntry},  // bottom edge likewise
      {{99.99f, 39.99f}, PanelAction::Kind::OpenDigestEntry},
      {{100, 20}, std::nullopt},
      {{50, 40}, std::nullopt},
      {{-0.01f, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    const HitRegion* r = hit_test(regions, c.p);
    // Stops the test when a hit is present on one side only, so that the dereferences below have
    // both values.
    ASSERT_EQ(r != nullptr, c.hit.has_value()) << c.p.x << "," << c.p.y;
    if (r) {
      EXPECT_EQ(r->action.kind, *c.hit) << c.p.x << "," << c.p.y;
    }
  }
  EXPECT_EQ(hit_test({}, {0, 0}), nullptr);
}

// Pins the numbers of a few kinds spread along the enum. Inserting or removing a kind in the
// middle shifts the ones after it and fails here, even though the names still compile.
TEST(PanelActionKinds, NumberedInTableOrder) {
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::FocusSessionTerminal), 0);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::ShowMode), 1);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::OpenTeams), 18);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::FetchFile), 34);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::PasteClip), 46);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::OpenLink), 56);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::OpenPanel), 59);
  EXPECT_EQ(static_cast<int>(PanelAction::Kind::ResetSetting), 72);
  EXPECT_EQ(panel_action_name(PanelAction::Kind::SelectUsageDay), "SelectUsageDay");
  EXPECT_EQ(panel_action_name(PanelAction::Kind::ResetSetting), "ResetSetting");
}

// The length along the edge is 96 + 28 per dot, with no dots counted as one: 124 for one, 180 for
// three, 236 for five. Side docks swap width and height, a floating bar is 12 thick instead of 8,
// and the corner is a 46 square. The radius is half the thickness throughout.
TEST(SliverSize, ByDockAndDotCount) {
  struct Case {
    Dock dock;
    size_t dots;
    ViewSize size;
  };
  const Case cases[] = {
      {Dock::edge(Dock::Kind::Top, 0.5f), 0, {124, 8, 4}},  // sized for one dot
      {Dock::edge(Dock::Kind::Top, 0.5f), 3, {180, 8, 4}},
      {Dock::edge(Dock::Kind::Bottom, 0.2f), 1, {124, 8, 4}},
      {Dock::edge(Dock::Kind::Left, 0.5f), 3, {8, 180, 4}},
      {Dock::edge(Dock::Kind::Right, 0.5f), 5, {8, 236, 4}},
      {Dock::floating(0.3f, 0.3f), 3, {180, 12, 6}},
      {Dock::at_corner(2), 4, {46, 46, 23}},
  };
  for (const Case& c : cases) EXPECT_EQ(sliver_size(c.dock, c.dots), c.size) << static_cast<int>(c.dock.kind);
}

// No dock is passed, so the direction comes from the longer side of the bar.
TEST(SlotRect, HorizontalAndVerticalBars) {
  for (size_t i = 0; i < 3; ++i) {
    // Of 180, the 2 at each end and two gaps of 4 leave 168, or 56 for each of three slots. Slots
    // therefore start 60 apart: 2, 62 and 122.
    const float at = 2 + 60 * static_cast<float>(i);
    EXPECT_EQ(layout_slot_rect(3, i, 180, 8), (RectF{at, 2, 56, 4}));
    EXPECT_EQ(layout_slot_rect(3, i, 8, 180), (RectF{2, at, 4, 56}));
  }
  // A count of zero is laid out as one slot, 124 less 2 at each end, so nothing is divided by
  // zero.
  EXPECT_EQ(layout_slot_rect(0, 0, 124, 8), (RectF{2, 2, 120, 4}));
}

// The rectangle comes back in the coordinates of the bar passed in: a bar at x 100 puts its slot
// at 102. Media is the only thing showing here, so its dot takes the whole length of 120. A corner
// dock has no such slot even while media plays.
TEST(SliverLastDot, OnlyWhileMediaPlays) {
  App app;
  app.dock = Dock::edge(Dock::Kind::Top, 0.5f);
  EXPECT_FALSE(sliver_last_dot_rect(app, {100, 0, 124, 8}));
  app.media.has_session = true;
  app.media.playing = true;
  EXPECT_EQ(sliver_last_dot_rect(app, {100, 0, 124, 8}), (RectF{102, 2, 120, 4}));
  app.dock = Dock::at_corner(1);
  EXPECT_FALSE(sliver_last_dot_rect(app, {0, 0, 46, 46}));
}

TEST(ViewSizeTable, FixedViewsAndCaps) {
  App app;
  test::use_still_clock(app);
  app.work_height = 700;
  RecordingCanvas text;
  const PanelNow now = fixed_now();
  // Captures the app by reference, so every call measures the state as the lines before it left
  // it.
  auto size = [&](IslandView v) { return island_view_size(text, app, v, now); };

  EXPECT_EQ(size(view(Kind::Home)), (ViewSize{380, 104, 44}));  // the plan row alone
  EXPECT_EQ(size(view(Kind::ChatReady)), (ViewSize{360, 56, 28}));
  EXPECT_EQ(size(view(Kind::ReportReady)), (ViewSize{360, 56, 28}));
  EXPECT_EQ(size(view(Kind::MaterialsReady)), (ViewSize{360, 56, 28}));
  EXPECT_EQ(size(view(Kind::FocusExpanded)), (ViewSize{360, 136, 44}));
  EXPECT_EQ(size(view(Kind::Report)), (ViewSize{480, 44, 44}));  // no report held
  EXPECT_EQ(size(view(Kind::Alert)), (ViewSize{380, 84, 44}));   // no entry shown
  EXPECT_EQ(size(view(Kind::Ask)), (ViewSize{380, 84, 44}));     // no ask shown
  EXPECT_EQ(size(settings_view(SettingsTarget::Kind::Rule)), (ViewSize{420, 326, 44}));
  EXPECT_EQ(size(settings_view(SettingsTarget::Kind::Tuning)), (ViewSize{620, 598, 44}));
  app.work_height = 500;  // the tuning page is capped at the work area less 20
  // The page wants 598, which fits in 700 - 20 = 680, but a work height of 500 leaves only 480.
  EXPECT_EQ(size(settings_view(SettingsTarget::Kind::Tuning)), (ViewSize{620, 480, 44}));

  EXPECT_EQ(size(view(Kind::MediaExpanded)).height, 146);
  // Having lyrics adds 50 to the height.
  app.lyrics = std::vector<LyricLine>{{1.0, "la"}};
  EXPECT_EQ(size(view(Kind::MediaExpanded)).height, 196);

  // Shelf tabs: the body plus 80.
  EXPECT_EQ(size(view(Kind::Shelf, ShelfTab::Clipboard)), (ViewSize{540, 116, 44}));
  for (int i = 0; i < 10; ++i) app.clipboard.items.push_back({ClipKind::Text, "item " + std::to_string(i), 100u + i, false, {}});
  // Rows step by 40 with no gap of 4 after the last, and the list stops growing at six rows: ten
  // items give 236 + 80 = 316, as six would.
  EXPECT_EQ(size(view(Kind::Shelf, ShelfTab::Clipboard)).height, 40 * 6 - 4 + 80);
  app.clipboard.items.resize(2);
  // Below the cap the height follows the count: two rows take 76 + 80 = 156.
  EXPECT_EQ(size(view(Kind::Shelf, ShelfTab::Clipboard)).height, 40 * 2 - 4 + 80);
  EXPECT_EQ(size(view(Kind::Shelf, ShelfTab::Claude)).height, 355 + 80);
  // Three sessions add 44 in total, not 44 each, so the list of sessions does not grow with every
  // one.
  for (int i = 0; i < 3; ++i) app.claude.sessions.emplace_back().id = "s" + std::to_string(i);
  EXPECT_EQ(size(view(Kind::Shelf, ShelfTab::Claude)).height, 355 + 44 + 80);
}

TEST(ViewSizeTable, AlertByEntry) {
  App app;
  RecordingCanvas text;  // half an em a character
  const PanelNow now = fixed_now();
  // Replaces the whole digest list on each call and shows its only entry, so no case sees what an
  // earlier one left. The optional alert is set only when a kind is given.
  auto alert = [&](std::string importance, std::string summary, std::optional<std::string> kind = {}) {
    Digest d;
    d.importance = std::move(importance);
    d.summary = std::move(summary);
    if (kind) d.alert.emplace().kind = *kind;
    app.digests = {d};
    app.shown_digest_index = 0;
    return island_view_size(text, app, view(Kind::Alert), now);
  };
  // A background entry is as wide as its text plus 40, held between 180 and 340: 200 characters
  // would need 1,240 and get 340, while a single one needs 46 and gets 180.
  EXPECT_EQ(alert("background", std::string(200, 'x')), (ViewSize{340, 28, 14}));
  EXPECT_EQ(alert("background", "x"), (ViewSize{180, 28, 14}));
  EXPECT_EQ(alert("background", std::string(30, 'x')), (ViewSize{220, 28, 14}));  // 30 x 6 + 40
  // An entry with this alert kind gets the tall card though its importance is only "normal".
  EXPECT_EQ(alert("normal", "hi", "not-turned-in"), (ViewSize{380, 134, 44}));
  EXPECT_EQ(alert("important", "short"), (ViewSize{380, 84, 44}));
  // An importance that matches neither known word falls back to the small card.
  EXPECT_EQ(alert("", "short"), (ViewSize{360, 56, 28}));
  EXPECT_EQ(alert("Background", "short"), (ViewSize{360, 56, 28}));  // exact comparison
  // The index points past the single digest. That counts as no entry and gives the same size as an
  // empty alert.
  app.shown_digest_index = 5;
  EXPECT_EQ(island_view_size(text, app, view(Kind::Alert), now), (ViewSize{380, 84, 44}));
}

// State builds up in one app, so the order of the steps matters: the focus timer set for Home is
// still running when the media and mood views are checked, which shows that they don't look at it.
TEST(ViewIsAnimating, ByView) {
  App app;
  EXPECT_TRUE(view_is_animating(app, view(Kind::Ask)));
  EXPECT_TRUE(view_is_animating(app, view(Kind::ClaudeExpanded)));
  EXPECT_TRUE(view_is_animating(app, view(Kind::FocusExpanded)));
  for (Kind k : {Kind::Chat, Kind::Report, Kind::SettingsItem, Kind::Sliver, Kind::Shelf, Kind::Home})
    EXPECT_FALSE(view_is_animating(app, view(k))) << static_cast<int>(k);
  // Home was still in the loop above; the running timer alone makes it move.
  app.focus = FocusTimer{"x", Instant{}, std::chrono::minutes(25)};
  EXPECT_TRUE(view_is_animating(app, view(Kind::Home)));
  app.media.has_session = app.media.playing = true;
  EXPECT_FALSE(view_is_animating(app, view(Kind::MediaExpanded))) << "no timeline: nothing moves";
  app.media.timeline = MediaTimeline{10, 200, 0, 1};
  EXPECT_TRUE(view_is_animating(app, view(Kind::MediaExpanded)));
  EXPECT_FALSE(view_is_animating(app, view(Kind::Mood)));
  app.mood.value = MoodState::Thinking{};
  EXPECT_TRUE(view_is_animating(app, view(Kind::Mood)));
}

TEST(CardCaptionSlot, DesignsAndScale) {
  // These designs have no caption, so an empty result is their normal answer.
  for (uint8_t none : {4, 5, 8, 9, 11, 12}) EXPECT_FALSE(card_caption_slot(none, {0, 0, 408, 300})) << int(none);
  // The designs are laid out for a width of 408, so 204 halves each measure, the font size
  // included (5.25 from 10.5). The card's own position, 10 and 20, is added unscaled.
  const auto vinyl = card_caption_slot(0, {10, 20, 204, 150});  // half scale
  ASSERT_TRUE(vinyl);
  EXPECT_EQ(vinyl->rect, (RectF{10 + 136.5f, 20 + 70.5f, 54.5f, 9}));
  EXPECT_EQ(vinyl->style, text_style(5.25f, FontFamily::Georgia, 0, true));
  // The fractional left edge shows that rounding happens after the card's position is added: the
  // width is 234.7, where rounding 281.52 on its own would give 235.
  const auto ticket = card_caption_slot(2, {10.3f, 0, 408, 200});
  ASSERT_TRUE(ticket);
  EXPECT_FLOAT_EQ(ticket->rect.w, 292.0f - 10.3f - 47);  // round(281.52 + 10.3) = 292
  // At full width the scale is 1 and the measures appear as they are.
  const auto console = card_caption_slot(10, {0, 0, 408, 200});
  ASSERT_TRUE(console);
  EXPECT_EQ(console->style.family(), FontFamily::CascadiaMono);
  EXPECT_EQ(console->rect, (RectF{280, 98, 108, 11}));
}

// The view a press opened nothing in grows by the room its sentence takes,
// below what it draws; every other view keeps its size.
TEST(ViewSize, OpenFailureTakesRoomBelowItsViewOnly) {
  App app;
  test::use_still_clock(app);
  app.work_height = 1000;
  app.today.emplace();
  RecordingCanvas c;
  const PanelNow now = panel_now(app);
  const IslandView today = test::view_of(Kind::Shelf, ShelfTab::Today);
  const IslandView clipboard = test::view_of(Kind::Shelf, ShelfTab::Clipboard);
  // Both sizes are taken before the failure is set, as the baseline for the comparisons below.
  const ViewSize plain = island_view_size(c, app, today, now), other = island_view_size(c, app, clipboard, now);
  // The notice carries the view it belongs to, and that is what keeps the clipboard tab at its old
  // size.
  app.open_failure = App::OpenFailureNotice{"Couldn't open C:\\n.md \u2014 it isn't there.", today};
  const ViewSize told = island_view_size(c, app, today, now);
  EXPECT_EQ(told.width, plain.width);
  EXPECT_EQ(told.height, plain.height + kViewNoticeRoom);
  EXPECT_EQ(island_view_size(c, app, clipboard, now), other);
}

// Above the Settings tab while config.json does not read: the tab and its
// targets move down by the band, which says why, and is as tall as its
// lines: the tab's title follows them at a line's gap, with no empty band
// between, whether the sentence takes one line or three.
TEST(ViewSize, UnreadSettingsFileTakesRoomAboveTheSettingsTab) {
  App app;
  test::use_still_clock(app);
  app.work_height = 1000;
  const PanelNow now = panel_now(app);
  const IslandView settings = test::view_of(Kind::Shelf, ShelfTab::Settings);
  // Sizes and paints the Settings tab, then returns the tuning card's target with the size. The
  // caller passes the canvas so that it can search the drawn text afterwards. If the target is
  // missing the rectangle is zero, and the check on its y below still fails because the room must
  // be above 0.
  auto tuning_card = [&](RecordingCanvas& c) {
    const ViewSize size = island_view_size(c, app, settings, now);
    for (const HitRegion& hit : paint_island_panel(c, app, settings, size.width, size.height, now).hits)
      if (hit.action.kind == PanelAction::Kind::OpenTuning) return std::pair{hit.rect, size};
    return std::pair{RectF{}, size};
  };
  RecordingCanvas plain_canvas;
  // Measured before any problem is set; both passes of the loop compare with this one.
  const auto [plain, plain_size] = tuning_card(plain_canvas);
  for (const char* problem : {"expected ',' or '}' at line 3, column 5",
                              "\"focus_minutes\" at line 11, column 20 must be a whole number from 0 to 4294967295"}) {
    app.config_problem = problem;
    // A new canvas for each problem, so the search can't find the sentence or title of the pass
    // before.
    RecordingCanvas told_canvas;
    const auto [told, told_size] = tuning_card(told_canvas);
    const float room = told_size.height - plain_size.height;
    EXPECT_GT(room, 0) << problem;
    // The room measured by island_view_size and the shift made while painting must be the same
    // number, or presses would land beside what is drawn.
    EXPECT_EQ(told.y, plain.y + room) << problem;
    const DrawOp* notice = told_canvas.find_text(config_unreadable_sentence(problem) + ".");
    const DrawOp* title = told_canvas.find_text("Settings");
    ASSERT_NE(notice, nullptr) << problem;
    ASSERT_NE(title, nullptr) << problem;
    EXPECT_EQ(notice->text_box.y, 14) << problem;
    // The end of the laid-out lines comes from the text metrics, not from the height of the box,
    // which may be taller than the text.
    const float lines_end = notice->text_box.y + notice->text_metrics.top + notice->text_metrics.height;
    // The title's box is in the coordinates it was drawn with. Its transform has to be applied
    // before it can be compared with the notice.
    const float title_top = title->transform.apply({title->text_box.x, title->text_box.y}).y;
    EXPECT_GE(title_top - lines_end, 8) << problem;
    EXPECT_LE(title_top - lines_end, 16) << problem;
  }
}

}  // namespace
}  // namespace velka
