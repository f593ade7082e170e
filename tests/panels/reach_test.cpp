// Every click target the painters draw is reachable: a click at its centre
// runs it, and a click on its right or bottom edge does not.
#include <gtest/gtest.h>

#include <set>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
using Kind = IslandView::Kind;

// Fills the App with enough state for the actions the test later demands. The ask a1 expires two
// minutes after the fixed now, since at_ago(-120) lies in the future, and the report carries
// today's local date. Times come from the same still clock the painters are given, so nothing
// expires during a run.
App rich_app() {
  App app;
  test::use_still_clock(app);
  app.claude.five_hour = {true, 42, std::nullopt};
  app.asks = {test::make_ask("a1", "Can I merge?", test::at_ago(-120))};
  app.active_asks = {test::make_ask("c1", "")};
  app.digests = {test::make_entry("d1", 3600, "Essay not handed in", "not-turned-in", "s1"),
                 test::make_entry("d2", 60, "Room change")};
  app.claude.sessions.emplace_back().id = "s";
  app.claude.sessions.back().working = true;
  app.media.has_session = app.media.playing = true;
  app.focus = FocusTimer{"Essay", test::fixed_now().mono, std::chrono::minutes(25)};
  app.report.emplace().date = format_time("%Y-%m-%d", test::fixed_now().local);
  // Even numbers are text and odd ones links, each a second older than the one before.
  for (int i = 0; i < 8; ++i)
    app.clipboard.items.push_back(test::clip(i % 2 ? ClipKind::Link : ClipKind::Text, "clip " + std::to_string(i), test::kNow - i));
  return app;
}

TEST(Reach, EveryRegionAtItsCentreAndNotOnItsFarEdges) {
  App app = rich_app();
  RecordingCanvas text;
  std::set<K> reached;
  const IslandView views[] = {test::view_of(Kind::Home), test::view_of(Kind::Shelf, ShelfTab::Clipboard)};
  for (const IslandView& view : views) {
    // The size is measured on a separate canvas with the same App, view and time as the paint, so
    // the regions are tested in the panel size the island would take.
    const ViewSize size = island_view_size(text, app, view, test::fixed_now());
    RecordingCanvas c;
    const auto regions = paint_island_panel(c, app, view, size.width, size.height, test::fixed_now()).hits;
    ASSERT_FALSE(regions.empty());
    for (const HitRegion& r : regions) {
      const Point centre{r.rect.x + r.rect.w / 2, r.rect.y + r.rect.h / 2};
      const HitRegion* hit = hit_test(regions, centre);
      ASSERT_NE(hit, nullptr);
      // Compares addresses, not values: hit_test points into regions, so another address means
      // that another target overlaps this one's centre.
      EXPECT_EQ(hit, &r) << panel_action_name(r.action.kind) << " is covered by "
                         << panel_action_name(hit->action.kind);
      // A rectangle holds its left and top edges but not its right and bottom ones. A neighbour
      // may own the shared edge, so the check is just that this region does not.
      EXPECT_NE(hit_test(regions, {r.rect.right(), centre.y}), &r) << panel_action_name(r.action.kind);
      EXPECT_NE(hit_test(regions, {centre.x, r.rect.bottom()}), &r) << panel_action_name(r.action.kind);
      // Every target lies inside the panel.
      EXPECT_GE(r.rect.x, 0);
      EXPECT_LE(r.rect.right(), size.width);
      EXPECT_LE(r.rect.bottom(), size.height) << panel_action_name(r.action.kind);
      reached.insert(hit->action.kind);
    }
  }
  // Guards against a pass by absence: had a painter stopped drawing one of these targets, the loop
  // above would have had nothing to test for it.
  for (K k : {K::ShowMode, K::ShowAsk, K::OpenAsksPanel, K::OpenPanel, K::PlayPause, K::OpenReport,
              K::OpenDigestEntry, K::TogglePin, K::PasteClip})
    EXPECT_TRUE(reached.count(k)) << panel_action_name(k);
}

}  // namespace
}  // namespace velka
