// The panel order with Home in the middle, the dial's geometry and turning,
// and the chips along each dock, against figures worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "app/panel_order.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::Island;

// Writes an order as one line, so a failed comparison can be read at a glance. Sessions share one
// kind and get their index appended, as in "Session2"; without it two of them swapped would go
// unnoticed.
std::string names(const std::vector<PanelItem>& items) {
  std::string out;
  for (auto item : items) {
    if (!out.empty()) out += ' ';
    out += test::panel_name(item.kind);
    if (item.kind == PanelKind::Session) out += std::to_string(item.index);
  }
  return out;
}

void add_sessions(App& app, int n) {
  for (int i = 0; i < n; ++i) app.claude.sessions.push_back(test::live_session("s" + std::to_string(i)));
}

TEST(PanelOrder, HomeSitsOnAGroupBoundaryNearTheMiddle) {
  struct Case {
    std::string what;
    int sessions;
    bool focus, media, expanded;
    PanelItem current;
    std::string order;
  };
  const PanelItem none{PanelKind::None, 0};
  // With nothing running, Home is fourth of seven, three on each side. Sessions get items of their
  // own when there are at least two and the list is expanded or a session is the current panel;
  // otherwise one Claude item stands for them. Nine sessions give Session0 to Session7 and no
  // more.
  const std::vector<Case> cases = {
      {"no peek items", 0, false, false, false, none, "Usage Mood Today Home Clipboard Chat Settings"},
      {"all three peek items", 1, true, true, false, none,
       "Claude Usage Focus Home Media Mood Today Clipboard Chat Settings"},
      {"media only: Media and Mood stay together", 0, false, true, false, none,
       "Usage Media Mood Home Today Clipboard Chat Settings"},
      {"one live session stays one item even when expanded", 1, false, false, true, none,
       "Claude Usage Mood Home Today Clipboard Chat Settings"},
      {"two sessions, the list expanded", 2, false, false, true, none,
       "Session0 Session1 Usage Mood Home Today Clipboard Chat Settings"},
      {"nine sessions, a session shown: eight items", 9, false, false, false, {PanelKind::Session, 2},
       "Session0 Session1 Session2 Session3 Session4 Session5 Session6 Session7 Usage Home Mood Today Clipboard Chat "
       "Settings"},
  };
  for (const auto& c : cases) {
    Island island;
    App& app = island.app;
    add_sessions(app, c.sessions);
    if (c.focus) app.focus = FocusTimer{"f", island.host->now(), 10min};
    app.media.has_session = c.media;
    app.media.playing = c.media;
    app.sessions_expanded = c.expanded;
    EXPECT_EQ(names(build_panel_order(app, c.current).items), c.order) << c.what;
  }
}

TEST(PanelOrder, SelectionSplitsBeforeAndAfter) {
  Island island;
  auto order = build_panel_order(island.app, {PanelKind::Today, 0});
  // The selected item is in neither list: Today at index 2 leaves two before it and four after.
  EXPECT_EQ(order.selected, 2u);
  EXPECT_EQ(names(order.before), "Usage Mood");
  EXPECT_EQ(names(order.after), "Home Clipboard Chat Settings");
  // No focus session runs, so Focus is not in the order. An index of 0 alone would look like the
  // first item being selected; the two empty lists tell the cases apart.
  auto missing = build_panel_order(island.app, {PanelKind::Focus, 0});
  EXPECT_EQ(missing.selected, 0u);
  EXPECT_TRUE(missing.before.empty() && missing.after.empty());
}

TEST(PanelOrder, KeysByHand) {
  // A session's key is 11 plus its index, so all eight fit between Claude at 10 and Usage at 30.
  // Home is not listed: its place shifts with the other items, as the first test shows.
  const std::vector<std::pair<PanelItem, uint32_t>> keys = {
      {{PanelKind::Claude, 0}, 10},  {{PanelKind::Session, 0}, 11}, {{PanelKind::Session, 7}, 18},
      {{PanelKind::Usage, 0}, 30},   {{PanelKind::Focus, 0}, 40},   {{PanelKind::Media, 0}, 50},
      {{PanelKind::Mood, 0}, 55},    {{PanelKind::Today, 0}, 70},   {{PanelKind::Clipboard, 0}, 80},
      {{PanelKind::Chat, 0}, 90},    {{PanelKind::Settings, 0}, 95},
  };
  for (auto [item, key] : keys) EXPECT_EQ(panel_order_key(item), key) << test::panel_name(item.kind);
}

// An order of n items with the selection at index `selected`.
PanelOrder order_of(size_t n, size_t selected) {
  // Builds the order directly, without an App, so the dial can be tested at any size. `selected`
  // must be below n, or the range for `after` would start past the end.
  PanelOrder o;
  for (size_t i = 0; i < n; ++i) o.items.push_back({PanelKind::Session, static_cast<uint8_t>(i)});
  o.selected = selected;
  o.before.assign(o.items.begin(), o.items.begin() + static_cast<ptrdiff_t>(selected));
  o.after.assign(o.items.begin() + static_cast<ptrdiff_t>(selected) + 1, o.items.end());
  return o;
}

TEST(Dial, GeometryByHand) {
  // R = max(52, 46 / (2 sin(pi / n))) from n = 3; the work area 1100 x 520.
  struct Case {
    size_t n;
    uint8_t corner;
    float radius, cx, cy, step, start;
    uint8_t top;
  };
  const float pi = 3.14159265f;
  // The centre lies the radius plus 28.5 from both edges of its corner: a 10 margin and half a
  // chip, 18.5. For n = 10 the radius is 46 / (2 sin 18 deg) = 74.4296, so cx = 1100 - 102.9296 =
  // 997.0704. Item 0 points into the screen: angle 0 in the left corners, pi in the right ones.
  // `top` is 1 for the upper corners and 0 for the lower.
  const std::vector<Case> cases = {
      {1, 0, 52, 80.5f, 80.5f, 2 * pi, 0, 1},
      {2, 1, 52, 1019.5f, 80.5f, pi, pi, 1},
      {6, 2, 52, 80.5f, 439.5f, pi / 3, 0, 0},        // 46 / (2 x 0.5) = 46 < 52
      {10, 3, 74.4296f, 997.0704f, 417.0704f, pi / 5, pi, 0},
      {12, 0, 88.8652f, 117.3652f, 117.3652f, pi / 6, 0, 1},  // 46 / (2 sin 15 deg)
  };
  for (const auto& c : cases) {
    Island island;
    auto order = order_of(c.n, 0);
    // A lone item has empty lists on both sides, for which no dial is laid out. The added entry is
    // not in `items`, so the count stays 1.
    if (c.n == 1) order.after = {{PanelKind::Home, 0}};  // something to switch to
    auto dial = layout_dial(island.app, order, c.corner);
    std::string what = "n=" + std::to_string(c.n);
    EXPECT_EQ(dial.count, c.n) << what;
    EXPECT_NEAR(dial.radius, c.radius, 1e-3) << what;
    EXPECT_NEAR(dial.cx, c.cx, 1e-3) << what;
    EXPECT_NEAR(dial.cy, c.cy, 1e-3) << what;
    EXPECT_NEAR(dial.step, c.step, 1e-5) << what;
    EXPECT_NEAR(dial.start, c.start, 1e-5) << what;
    EXPECT_EQ(dial.top, c.top) << what;
    // layout_dial also stores its items in the App, so it is not a pure calculation: the tests
    // below depend on what an earlier call left there.
    EXPECT_EQ(island.app.dial_items.size(), c.n) << what;
  }
}

TEST(Dial, ChipsAndIslandBesideIt) {
  Island island;
  auto dial = layout_dial(island.app, order_of(6, 0), 0);
  // Item 0 at angle 0: (80.5 + 52 - 18.5, 80.5 - 18.5); item 3 at pi.
  RectF c0 = dial_chip_rect(dial, 0, 0), c3 = dial_chip_rect(dial, 3, 0);
  EXPECT_NEAR(c0.x, 114, 1e-3);
  EXPECT_NEAR(c0.y, 62, 1e-3);
  EXPECT_EQ(c0.w, kChipSize);
  EXPECT_NEAR(c3.x, 10, 1e-3);
  EXPECT_NEAR(c3.y, 62, 1e-3);
  // Rotation -1: item 1 moves to the start.
  RectF turned = dial_chip_rect(dial, 1, -1);
  EXPECT_NEAR(turned.x, 114, 1e-3);
  EXPECT_NEAR(turned.y, 62, 1e-3);
  RectF left = place_island_by_dial(island.app, dial, 380, 200);
  // The island starts 12 past the outer edge of the chips, at 163, and 6 from the top like the
  // corner it belongs to.
  EXPECT_NEAR(left.x, 80.5f + 52 + 18.5f + 12, 1e-3);
  EXPECT_EQ(left.y, 6);
  auto right = layout_dial(island.app, order_of(6, 0), 3);
  RectF r = place_island_by_dial(island.app, right, 380, 200);
  // Mirrored for a right corner: the same 82.5, made of radius, half a chip and gap, is taken off
  // the centre, and then the island's width, giving 557.
  EXPECT_NEAR(r.x, 1019.5f - 82.5f - 380, 1e-3);
  EXPECT_EQ(r.y, 520 - 6 - 200);
  // Too wide to fit beside the dial: kept 6 inside.
  RectF wide = place_island_by_dial(island.app, right, 1050, 200);
  // Unclamped, x would be 1019.5 - 82.5 - 1050 = -113.
  EXPECT_EQ(wide.x, 6);
}

TEST(Dial, TurnsTheShorterWay) {
  Island island;
  App& app = island.app;
  struct Step {
    size_t selected;
    int32_t rotation;
    bool tick;
  };
  // Ten items: three forward is -3, three back +3, five either way +5.
  const std::vector<Step> steps = {{0, 0, true}, {3, -3, true}, {0, 0, true}, {5, 5, true},
                                   {0, 10, true}, {0, 10, false}, {9, 11, true}};
  int ticks = 0;
  for (const auto& s : steps) {
    app.dial_spin = DialSpin{};  // a spin running: a tick stops it
    // Armed again before each layout, so that a missing timer afterwards can only mean this layout
    // ticked.
    island.host->armed[kDialSpinTimer] = 1;
    layout_dial(app, order_of(10, s.selected), 1);
    EXPECT_EQ(app.dial_rotation, s.rotation) << s.selected;
    EXPECT_EQ(app.dial_selected, s.selected);
    bool ticked = !island.host->armed.contains(kDialSpinTimer);
    EXPECT_EQ(ticked, s.tick) << s.selected;
    ticks += ticked;
  }
  // The dial goes away: everything cleared, timer 11 stopped.
  island.host->armed[kDialOpenTimer] = 160;
  // No corner means no dial, and `top` is then 2. The remembered rotation and selection must go
  // with it, or the next dial would turn from a position nobody saw.
  auto gone = layout_dial(app, order_of(10, 0), std::nullopt);
  EXPECT_EQ(gone.top, 2);
  EXPECT_FALSE(app.dial_rotation);
  EXPECT_FALSE(app.dial_selected);
  EXPECT_TRUE(app.dial_items.empty());
  EXPECT_FALSE(island.host->armed.contains(kDialOpenTimer));
  // Back again: from rotation 0 plus the shortest turn.
  layout_dial(app, order_of(10, 7), 1);
  // With the selection forgotten, the turn is counted from item 0: seven forward or three back,
  // and three back is shorter.
  EXPECT_EQ(app.dial_rotation, 3);
}

TEST(Dial, NotWhileDraggingOrWithNothingToSwitchTo) {
  Island island;
  PanelOrder lonely;
  lonely.items = {{PanelKind::Home, 0}};
  EXPECT_EQ(layout_dial(island.app, lonely, 0).top, 2);
  island.app.drag = DragState{.island_dragging = true, .drag_point = {}};
  // Five items with neighbours would get a dial in this corner, so here the drag is what prevents
  // it.
  EXPECT_EQ(layout_dial(island.app, order_of(5, 1), 0).top, 2);
}

TEST(Chips, AlongEachDock) {
  Island island;
  App& app = island.app;  // 1100 x 520
  std::vector<PanelItem> before = {{PanelKind::Usage, 0}, {PanelKind::Mood, 0}};
  std::vector<PanelItem> after = {{PanelKind::Clipboard, 0}};
  struct Case {
    std::string what;
    Dock dock;
    RectF island;
    // Set where the chips sit in a row on both sides of the island and may push it sideways; empty
    // for side docks and for a corner, where the island stays put.
    std::optional<float> island_x;
    std::vector<std::pair<float, float>> at;  // x, y of each chip
  };
  // Chips are 37 wide with 6 between them and 8 to the island, so two before it start at 360 - 8 -
  // 80 = 272. At the left edge those 88 plus the margin of 6 push the island to 94. With no room,
  // the left limit is 94 and the right one 1094 - 45 - 1000 = 49, and the island goes halfway, to
  // 71.5. On a left dock three chips make a column 123 high, centred on the island's middle at
  // 250, so it starts at 188.5.
  const std::vector<Case> cases = {
      {"top, room on both sides", Dock::edge(Dock::Kind::Top, 0.5f), {360, 6, 380, 100}, 360.f,
       {{272, 6}, {315, 6}, {748, 6}}},
      {"top, near the left edge: pushed right", Dock::edge(Dock::Kind::Top, 0), {10, 6, 380, 100}, 94.f,
       {{6, 6}, {49, 6}, {482, 6}}},
      {"bottom: the row along the island's bottom", Dock::edge(Dock::Kind::Bottom, 0.5f), {360, 414, 380, 100}, 360.f,
       {{272, 477}, {315, 477}, {748, 477}}},
      {"floating below the middle", Dock::floating(0.5f, 0.7f), {360, 300, 380, 100}, 360.f,
       {{272, 363}, {315, 363}, {748, 363}}},
      {"no room: centred between the limits", Dock::edge(Dock::Kind::Top, 0.5f), {0, 6, 1000, 100}, 71.5f,
       {{-16.5f, 6}, {26.5f, 6}, {1079.5f, 6}}},
      {"left edge: one column", Dock::edge(Dock::Kind::Left, 0.5f), {6, 200, 380, 100}, std::nullopt,
       {{394, 188.5f}, {394, 231.5f}, {394, 274.5f}}},
      {"right edge, near the bottom", Dock::edge(Dock::Kind::Right, 1), {714, 414, 380, 100}, std::nullopt,
       {{669, 391}, {669, 434}, {669, 477}}},
      {"corner while dragging: a row away from the corner", Dock::at_corner(3), {714, 414, 380, 100}, std::nullopt,
       {{583, 477}, {626, 477}, {669, 477}}},
  };
  for (const auto& c : cases) {
    auto out = layout_chips(app, c.dock, c.island, before, after);
    EXPECT_EQ(out.island_x, c.island_x) << c.what;
    ASSERT_EQ(out.chips.size(), c.at.size()) << c.what;
    for (size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_NEAR(out.chips[i].rect.x, c.at[i].first, 1e-3) << c.what << " chip " << i;
      EXPECT_NEAR(out.chips[i].rect.y, c.at[i].second, 1e-3) << c.what << " chip " << i;
    }
    // Chips come out in panel order, those before the island first, which is what lets the
    // positions be compared by index.
    EXPECT_EQ(out.chips.front().item, before.front()) << c.what;
  }
  // A left dock with more chips than fit starts the column 6 from the top.
  std::vector<PanelItem> many(14, PanelItem{PanelKind::Chat, 0});
  auto tall = layout_chips(app, Dock::edge(Dock::Kind::Left, 0.5f), {6, 200, 380, 100}, many, {});
  EXPECT_EQ(tall.chips.front().rect.y, 6);
}

}  // namespace
}  // namespace velka
