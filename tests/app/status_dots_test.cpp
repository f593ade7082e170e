// The collapsed island's dots, their packing and hit test, the dial items'
// colours and slots; the ring centre's facts and the ring record.
#include <gtest/gtest.h>

#include "app/centre_snapshot.h"
#include "app/ring_record.h"
#include "app/status_dots.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::Island;

// Turns the dots into one comparable line of text, in their order. The name is picked by the
// enum's number, so this array must keep the order of DotKind; a value past the last name would
// read beyond the array.
std::string kinds(const App& app) {
  static const char* names[] = {"Urgent", "Ask", "Session", "Done", "Focus", "Digest", "Chat", "Media", "Idle"};
  std::string out;
  for (const auto& dot : build_status_dots(app)) {
    if (!out.empty()) out += ' ';
    out += names[static_cast<size_t>(dot.kind)];
    if (dot.kind == DotKind::Session) out += std::to_string(dot.payload);
  }
  return out;
}

// Compares the whole row in each case, so an extra, missing or misplaced dot fails alike. Idle
// stands alone when nothing else gives a dot.
TEST(StatusDots, WhichDotsInWhichOrder) {
  struct Case {
    std::string what;
    std::function<void(Island&)> set;
    std::string dots;
  };
  const std::vector<Case> cases = {
      {"nothing going on", [](Island&) {}, "Idle"},
      {"everything", [](Island& i) {
         i.app.urgent_alerts = {test::urgent_alert("u")};
         i.app.asks = {test::agent_ask("q")};
         i.app.claude.sessions = {test::live_session("a")};
         i.app.focus = FocusTimer{"f", i.host->now(), 1min};
         i.app.unseen_digest = "d";
         i.app.chat_streaming = true;
         i.app.media = {true, "t", "a", "p", true, {}};
       }, "Urgent Ask Session0 Focus Digest Chat Media"},
      {"eight sessions: six dots, no Done beside them", [](Island& i) {
         // The payloads run from 0, so the first six sessions in list order get the dots and the
         // last two get none.
         for (int n = 0; n < 8; ++n) i.app.claude.sessions.push_back(test::live_session(std::to_string(n)));
         i.app.shown_notice = TurnNotice{};
       }, "Session0 Session1 Session2 Session3 Session4 Session5"},
      {"a notice and no session", [](Island& i) { i.app.shown_notice = TurnNotice{}; }, "Done"},
      {"a focus session just ended", [](Island& i) { i.app.focus_just_ended = true; }, "Done"},
      {"an expired or dismissed alert gives none", [](Island& i) {
         // "old" carries a time long past and "x" has an entry in urgent_dismissed; with both left
         // out the row falls back to Idle.
         i.app.urgent_alerts = {test::urgent_alert("old", "2020-01-01T00:00:00Z"), test::urgent_alert("x")};
         i.app.urgent_dismissed["x"] = "2099-01-01T00:00:00Z";
       }, "Idle"},
      {"no chat dot inside quick chat", [](Island& i) {
         i.app.chat_reply_waiting = true;
         i.app.mode = IslandMode::Chat;
       }, "Idle"},
      {"paused media: no dot", [](Island& i) { i.app.media = {true, "t", "a", "p", false, {}}; }, "Idle"},
  };
  for (const auto& c : cases) {
    Island island;
    c.set(island);
    EXPECT_EQ(kinds(island.app), c.dots) << c.what;
  }
}

// The sections switch off one source before the next, because the checks look at index 0 or at a
// row of exactly one dot.
TEST(StatusDots, ColoursAndPacking) {
  Island island;
  App& app = island.app;
  EXPECT_EQ(pack_status_dot_colours(app), std::vector<uint32_t>{0xFFFFFF});
  EXPECT_FLOAT_EQ(get_status_dots(app)[0].a, 0.32f);
  app.claude.sessions = {test::live_session("a")};
  struct Limit {
    bool known;
    float percent;
    uint32_t packed;
  };
  // Both bounds count as reached: 80 already gives 0xFF9F0A and 95 gives 0xFF453A, while 79.9
  // keeps 0xD97757. A limit that is not known is ignored, so 99 with known false keeps the plain
  // colour too.
  for (auto [known, percent, packed] : {Limit{true, 80, 0xFF9F0A}, Limit{true, 95, 0xFF453A},
                                        Limit{true, 79.9f, 0xD97757}, Limit{false, 99, 0xD97757}}) {
    app.claude.five_hour = PlanLimit{known, percent, {}};
    EXPECT_EQ(pack_status_dot_colours(app)[0], packed) << percent;
  }
  app.claude.sessions.clear();
  // The streaming and the waiting chat dot differ only in alpha: one packing.
  app.chat_streaming = true;
  auto streaming = build_status_dots(app);
  EXPECT_FLOAT_EQ(streaming[0].colour.a, 0.5f);
  auto packed = pack_status_dot_colours(app);
  app.chat_reply_waiting = true;
  // With both flags set the waiting reply wins: alpha is 1 although chat_streaming is still on.
  EXPECT_FLOAT_EQ(build_status_dots(app)[0].colour.a, 1.0f);
  EXPECT_EQ(pack_status_dot_colours(app), packed);
  app.chat_streaming = app.chat_reply_waiting = false;
  app.media = {true, "t", "a", "p", true, {}};
  EXPECT_EQ(pack_status_dot_colours(app), std::vector<uint32_t>{0xBF5AF2});  // purple without artwork
  app.artwork = CoverImage{};
  // With artwork present the media dot takes the accent instead of its own purple; rgb8(1, 2, 3)
  // packs to 0x010203, red in the high byte.
  app.accent = rgb8(1, 2, 3);
  EXPECT_EQ(pack_status_dot_colours(app), std::vector<uint32_t>{0x010203});
}

// The nearest slot along the bar's longer side wins and the other coordinate is ignored, so a
// point in a gap or beyond an end still finds a dot.
TEST(StatusDots, HitTestAlongTheLongAxis) {
  Island island;
  App& app = island.app;
  app.asks = {test::agent_ask("q")};
  app.focus = FocusTimer{"f", island.host->now(), 1min};
  app.unseen_digest = "d";  // Ask, Focus, Digest
  // Without a drawn frame there is no bar to measure, so the answer is 8, the number of Idle, even
  // though three other dots exist.
  EXPECT_EQ(hit_test_status_dots(app, 50, 5).first, 8);  // no frame yet
  // 124 wide: slots of (124 - 4 - 8) / 3 = 37.33 at 2, 43.33 and 84.67.
  app.frame.last_frame = LastFrame{0, 0, {100, 0, 124, 8}, {}};
  struct Case {
    float x;
    DotKind kind;
  };
  // The bar starts at x 100, so the first slot covers 102 to 139.33 and the second starts at
  // 143.33. 141 is 1.67 from the first and 2.33 from the second and gives Ask; 141.5 is 2.17 and
  // 1.83 away and gives Focus. 0 and 300 lie outside and go to the end dots.
  for (auto [x, kind] : {Case{0, DotKind::Ask}, Case{120, DotKind::Ask}, Case{141, DotKind::Ask},
                         Case{141.5f, DotKind::Focus}, Case{142.0f, DotKind::Focus}, Case{300, DotKind::Digest}}) {
    EXPECT_EQ(hit_test_status_dots(app, x, 900).first, static_cast<uint8_t>(kind)) << x;
  }
  // Between the first and second slot (139.33 .. 143.33) equally far: the lower.
  EXPECT_EQ(hit_test_status_dots(app, 141.33333f, 0).first, static_cast<uint8_t>(DotKind::Ask));
  // A vertical bar tests y.
  app.frame.last_frame = LastFrame{0, 0, {0, 100, 8, 124}, {}};
  EXPECT_EQ(hit_test_status_dots(app, 500, 300).first, static_cast<uint8_t>(DotKind::Digest));
  // One dot: always that one.
  app.asks.clear();
  app.focus.reset();
  app.unseen_digest.reset();
  EXPECT_EQ(hit_test_status_dots(app, -50, -50).first, static_cast<uint8_t>(DotKind::Idle));
}

TEST(DialItems, ColoursSlotsAndPositions) {
  Island island;
  App& app = island.app;
  std::vector<PanelItem> items = {{PanelKind::Home, 0}, {PanelKind::Mood, 0}, {PanelKind::Session, 3}};
  DialGeometry dial;
  dial.step = 0.5f;
  dial.start = 1;
  auto colours = indicator_colour(items, 2, dial, app);
  ASSERT_EQ(colours.size(), 3u);
  // The expected positions fit start + (index + offset) * step, with 2 passed as the offset: 1 +
  // (0 + 2) * 0.5 = 2 for the first item and 1 + (2 + 2) * 0.5 = 3 for the third.
  EXPECT_FLOAT_EQ(colours[0].first, 2.0f);
  EXPECT_FLOAT_EQ(colours[2].first, 3.0f);
  EXPECT_EQ(colours[0].second, dot_colour::orange);
  EXPECT_EQ(colours[1].second, dot_colour::purple);
  Playlist list;
  list.palette = {rgb8(9, 9, 9)};
  app.mood.value = MoodState::Ready{list};
  EXPECT_EQ(indicator_colour(items, 0, dial, app)[1].second, rgb8(9, 9, 9));
  // Session slots fit 8 plus the payload, so session 3 has 11 and session 1 has 9; Chat at 7 lies
  // just below them and Settings at 16 above.
  EXPECT_EQ(panel_shape_slot({PanelKind::Session, 3}), 11);
  EXPECT_EQ(panel_shape_slot({PanelKind::Settings, 0}), 16);
  EXPECT_EQ(panel_shape_slot({PanelKind::Mood, 0}), 17);
  EXPECT_EQ(panel_shape_slot({PanelKind::Chat, 0}), 7);
  EXPECT_EQ(indicator_position(items, {PanelKind::Session, 3}), 2u);
  EXPECT_EQ(indicator_position(items, {PanelKind::Session, 2}), std::nullopt);
  EXPECT_EQ(indicator_position({}, {PanelKind::Home, 0}), std::nullopt);
  // The first list is the new one, the second the old. Home is in both and drops out; session 1 is
  // new because session 0 is a different item. The callback knows a rectangle for slot 9 alone,
  // which is session 1; Chat, slot 7, gets an empty RectF.
  auto fresh = new_indicator_slots({{PanelKind::Home, 0}, {PanelKind::Session, 1}, {PanelKind::Chat, 0}},
                                   {{PanelKind::Home, 0}, {PanelKind::Session, 0}},
                                   [](uint8_t slot) -> std::optional<RectF> {
                                     if (slot == 9) return RectF{1, 2, 3, 4};
                                     return std::nullopt;
                                   });
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].second, (RectF{1, 2, 3, 4}));
  EXPECT_EQ(fresh[1].second, RectF{});
}

TEST(CentreSnapshot, NextPlanBlockMinutes) {
  // Now 10:00:30.25.
  const uint32_t now = 10 * 3600 + 30;
  const uint32_t nanos = 250'000'000;
  struct Case {
    std::string what;
    std::vector<PlanBlock> plan;
    std::optional<uint64_t> minutes;
  };
  auto block = [](std::optional<std::string> start, bool done = false) {
    return test::plan_block("b", "t", 10, std::move(start), done);
  };
  // Malformed starts such as "1O:05", with a letter O, are skipped whole rather than read in part.
  // List order does not matter: 10:05 wins over the earlier entry 10:30, and its 4 min 29.75 s
  // round up to 5.
  const std::vector<Case> cases = {
      {"the current minute, seconds past: no", {block("10:00")}, std::nullopt},
      {"30 s ahead: 1", {block("10:01")}, 1},
      {"skips done, empty and bad starts, takes the nearest", {block("10:02", true), block(""), block("10:x1"),
                                                                block("1O:05"), block("10:30"), block("10:05")}, 5},
      {"a bad start text", {block("25:00"), block("10:60"), block("10:05 "), block(std::nullopt)}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(next_block_minutes(c.plan, now, nanos), c.minutes) << c.what;
  // 0 s gives 0, 1..60 s give 1, 61 s gives 2 (at a whole second).
  EXPECT_EQ(next_block_minutes({block("10:01")}, 10 * 3600 + 60, 0), 0u);
  EXPECT_EQ(next_block_minutes({block("10:01")}, 10 * 3600, 0), 1u);
  EXPECT_EQ(next_block_minutes({block("10:01")}, 10 * 3600 - 1, 0), 2u);
  EXPECT_EQ(next_block_minutes({block("10:01")}, 10 * 3600 + 59, 0), 1u);
  EXPECT_EQ(parse_block_start("9:05"), 9 * 3600 + 5 * 60);
}

TEST(CentreSnapshot, FactsOfTheApp) {
  Island island;
  App& app = island.app;
  island.host->local.day = 1;
  island.host->local.hour = 0;
  island.host->local.minute = 0;
  island.host->local.second = 5;
  auto a = test::live_session("a"), b = test::live_session("b");
  b.turn_started = island.host->now() - 95s;
  app.claude.sessions = {a, b};
  app.selected_session = "b";
  app.focus = FocusTimer{"f", island.host->now() - 26min, 25min};  // ran out, deadline not handled
  app.chat_streaming = app.chat_reply_waiting = true;
  app.claude.five_hour = PlanLimit{true, 81.5f, {}};
  app.media = {true, "t", "a", "p", true, {}};
  auto s = build_centre_snapshot(app);
  // The timer ended a minute ago, yet the time left stops at 0 instead of running below it.
  EXPECT_EQ(s.focus_left, 0u);
  // The selected session decides which turn is timed: b is second in the list but selected, and
  // its turn began 95 s ago.
  EXPECT_EQ(s.claude_working, 95u);
  EXPECT_EQ(s.live_sessions, 2u);
  EXPECT_EQ(s.limit_percent, 81.5f);
  EXPECT_EQ(s.day, 1u);  // just after local midnight
  EXPECT_TRUE(s.answering && s.unread_answer && s.music_playing);
  EXPECT_FALSE(s.done || s.teams || s.cover);
  app.mode = IslandMode::Chat;
  app.selected_session = "gone";  // falls back to the first, which has no turn
  // b is working and has a started turn, but the fallback lands on a, so no working time is
  // reported.
  app.claude.sessions[1].working = true;
  s = build_centre_snapshot(app);
  EXPECT_FALSE(s.answering || s.unread_answer);
  EXPECT_FALSE(s.claude_working);
  app.claude.sessions.clear();
  app.focus_just_ended = true;
  s = build_centre_snapshot(app);
  EXPECT_EQ(s.live_sessions, 0u);
  EXPECT_TRUE(s.done);
}

TEST(CentreSnapshot, KeyChangesWithWhatTheCentreShows) {
  CentreSnapshot s;
  s.focus_left = 125;
  std::string key = centre_snapshot_key(s);
  s.focus_left = 179;  // still two whole minutes
  EXPECT_EQ(centre_snapshot_key(s), key);
  s.focus_left = 119;
  EXPECT_NE(centre_snapshot_key(s), key);
  key = centre_snapshot_key(s);
  s.limit_percent = 42.2f;
  EXPECT_NE(centre_snapshot_key(s), key);
  key = centre_snapshot_key(s);
  // The percentage is cut, not rounded: 42.2 and 42.9 both count as 42, where rounding would give
  // 42 and 43.
  s.limit_percent = 42.9f;
  EXPECT_EQ(centre_snapshot_key(s), key);
  s.cover = true;
  EXPECT_NE(centre_snapshot_key(s), key);
}

TEST(RingRecord, KeysGlyphsPulseAndAnimations) {
  Island island;
  App& app = island.app;
  app.dock = Dock::at_corner(0);
  // The text stays "79" throughout, so the changing number at the end of the key comes from the
  // plan limit alone: 0 at 79, 1 at 80 and 2 when the limit is not known.
  Shown limit{CentreSource::Limit, {CentreContent::Kind::Number, "79"}};
  app.claude.five_hour = PlanLimit{true, 79, {}};
  std::string below = build_ring_record({}, app, false, limit).centre_key;
  app.claude.five_hour.percent_used = 80;
  std::string above = build_ring_record({}, app, false, limit).centre_key;
  EXPECT_EQ(below, "Shown { source: Some(Limit), what: Number(\"79\") } 0");
  EXPECT_EQ(above, "Shown { source: Some(Limit), what: Number(\"79\") } 1");
  app.claude.five_hour.known = false;
  EXPECT_EQ(build_ring_record({}, app, false, limit).centre_key.back(), '2');

  Shown music{CentreSource::Music, {CentreContent::Kind::Cover, ""}};
  app.artwork_serial = 4;
  auto r = build_ring_record({1, 2, 3, 4}, app, true, music);
  // For a cover the number at the end is artwork_serial, so new artwork changes the key even
  // though the source and kind stay the same.
  EXPECT_EQ(r.centre_key, "Shown { source: Some(Music), what: Cover } 4");
  EXPECT_EQ(r.centre_glyph, 2);
  EXPECT_EQ(r.island_rect, (RectF{1, 2, 3, 4}));
  EXPECT_TRUE(r.just_collapsed);
  EXPECT_EQ(build_ring_record({}, app, false, Shown{std::nullopt, {CentreContent::Kind::Cover, ""}}).centre_glyph, 2);
  EXPECT_EQ(build_ring_record({}, app, false, Shown{CentreSource::Claude, {CentreContent::Kind::Icon, ""}}).centre_glyph,
            1);
  EXPECT_EQ(build_ring_record({}, app, false, Shown{CentreSource::Focus, {CentreContent::Kind::Empty, ""}}).centre_key, "");
  // 150 s are left, and the key ends in the whole minutes: 150 / 60 gives 2.
  app.focus = FocusTimer{"f", island.host->now(), 150s};
  EXPECT_EQ(build_ring_record({}, app, false, Shown{CentreSource::Focus, {CentreContent::Kind::Icon, ""}}).centre_key,
            "Shown { source: Some(Focus), what: Icon } 2");
  EXPECT_EQ(build_ring_record({}, app, false, Shown{std::nullopt, {CentreContent::Kind::Number, "17"}}).centre_key,
            "Shown { source: None, what: Number(\"17\") }");

  // The pulse: music playing in a corner, the beat setting on, no battery
  // saver, not hidden, not dragged.
  app.media = {true, "t", "a", "p", true, {}};
  struct Case {
    std::string what;
    std::function<void(Island&)> set;
    bool pulse;
  };
  const std::vector<Case> cases = {
      {"all conditions", [](Island&) {}, true},
      {"battery saver", [](Island& i) { i.host->saver = true; }, false},
      {"beat off", [](Island& i) { i.app.config.beat = false; }, false},
      {"paused", [](Island& i) { i.app.media.playing = false; }, false},
      {"an edge dock", [](Island& i) { i.app.dock = Dock::edge(Dock::Kind::Top, 0.5f); }, false},
      {"dragged", [](Island& i) { i.app.drag = DragState{.island_dragging = true, .drag_point = {}}; }, false},
      {"pressed, not moved", [](Island& i) { i.app.drag = DragState{}; }, true},
  };
  for (const auto& c : cases) {
    Island other;
    other.app.dock = app.dock;
    other.app.media = app.media;
    // Focus comes before Media in the row, so the pulsing dot has index 1. While nothing pulses
    // pulse_dot is 0, which is also the index of a real dot, so a reader must look at pulse first.
    other.app.focus = FocusTimer{"f", other.host->now(), 1min};  // Focus and Media dots
    c.set(other);
    auto rec = build_ring_record({}, other.app, false, music);
    EXPECT_EQ(rec.pulse, c.pulse) << c.what;
    EXPECT_EQ(rec.pulse_dot, c.pulse ? 1u : 0u) << c.what;
  }
  EXPECT_TRUE(build_ring_record({}, app, false, music).animations_on);
  island.host->animations = false;
  EXPECT_FALSE(build_ring_record({}, app, false, music).animations_on);
  // Animations go back on, so that the next false values can come only from fullscreen_hidden.
  island.host->animations = true;
  app.fullscreen_hidden = true;
  auto hidden = build_ring_record({}, app, false, music);
  EXPECT_FALSE(hidden.animations_on);
  EXPECT_FALSE(hidden.pulse);
}

}  // namespace
}  // namespace velka
