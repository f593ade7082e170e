// The corner dial as a user turns it: wheel notches over the open island
// docked in a corner, with the scene, the timers and the sound schedule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/island_modes.h"
#include "frame/island_timers.h"
#include "app/island_wheel.h"
#include "app/placement.h"
#include "frame/island_frame.h"
#include "app/refresh.h"
#include "scene/island_scene.h"
#include "scene/dial_spring.h"
#include "gfx/fixed_text.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
constexpr int32_t kToward = -120;  // one notch toward the user

// The island open in the top-left corner of a 1920 x 1079 work area, its
// scene on a clock the test moves along with the host's.
struct Corner : test::Island {
  Corner() {
    auto made = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock([this] { return clock; });
    app.dock = Dock::at_corner(0);
    take_work_area(app, {0, 0, 1920, 1079, 1.0f});
    refresh_island(app);
    expand_island(app);
    pass(1s);  // the dial has unfolded
  }
  void pass(std::chrono::milliseconds ms) {
    host->advance(ms);
    clock += std::chrono::duration<double>(ms).count();
    app.scene->compositor->tick();
  }
  void wheel(int32_t delta) { on_island_wheel(app, delta, {app.frame.dial_geometry.cx, app.frame.dial_geometry.cy}); }
  float angle() const { return app.scene->dial->w->get("Angle")->scalar(); }
  // The clicks still to come, in the order they sound.
  std::vector<ScheduledClick> clicks_after_now() const {
    std::vector<ScheduledClick> out;
    for (const auto& c : host->sound.clicks)
      if (c.due > host->now()) out.push_back(c);
    return out;
  }
  double clock = 100;
};

TEST(DialSpin, OneNotchFromRestClicksOnceTurnsAlongTheSpringAndOpensThePanelUnderIt) {
  Corner s;
  ASSERT_TRUE(s.app.scene->dial && s.app.scene->dial->shown);
  const int32_t before = *s.app.dial_rotation;
  const float step = s.app.frame.dial_geometry.step;
  EXPECT_NEAR(s.angle(), static_cast<float>(before) * step, 1e-4f);

  s.wheel(kToward);
  ASSERT_TRUE(s.app.dial_spin);
  const DialSpin spin = *s.app.dial_spin;
  EXPECT_EQ(s.app.dial_rotation, before + 1) << "the frame after the notch keeps the spin's target";
  ASSERT_TRUE(s.host->armed.contains(kDialSpinTimer)) << "the spin's end stays armed";

  ASSERT_EQ(s.host->sound.clicks.size(), 1u);
  const ScheduledClick click = s.host->sound.clicks[0];
  EXPECT_EQ(click.variant, static_cast<uint32_t>(before + 1));
  EXPECT_TRUE(click.accent) << "the dial turns upwards";
  ASSERT_EQ(spin.crossings.size(), 1u);
  EXPECT_NEAR(std::chrono::duration<double>(click.due - s.host->now()).count(), spin.crossings[0].first, 1e-6);

  // "Angle" follows the spring's own path (it overshoots the stop and
  // comes back), not a spring the frame starts.
  double t = 0;
  bool overshot = false;
  for (int i = 0; i < 8; ++i) {
    s.pass(std::chrono::milliseconds(static_cast<int>(spin.settle * 1000 / 8)));
    t += std::floor(spin.settle * 1000 / 8) / 1000;
    const float want = dial_spin_position(spin, t) * step;
    EXPECT_NEAR(s.angle(), want, 0.01f * step) << "at " << t << " s";
    overshot |= s.angle() > static_cast<float>(before + 1) * step;
  }
  EXPECT_TRUE(overshot);
  s.pass(100ms);
  EXPECT_FLOAT_EQ(s.angle(), static_cast<float>(before + 1) * step);

  // The spring has settled: 160 ms later the panel under the dial opens.
  const size_t n = s.app.dial_items.size();
  const PanelItem under = s.app.dial_items[static_cast<size_t>(((-(before + 1)) % static_cast<int64_t>(n) + n) % n)];
  on_island_timer(s.app, kDialSpinTimer);
  EXPECT_FALSE(s.app.dial_spin);
  ASSERT_TRUE(s.host->armed.contains(kDialOpenTimer));
  EXPECT_EQ(s.host->armed[kDialOpenTimer], 160u);
  on_island_timer(s.app, kDialOpenTimer);
  EXPECT_EQ(choose_island_view(s.app).kind.kind, under.kind);
  EXPECT_EQ(s.app.dial_rotation, before + 1) << "opening the panel under the dial does not turn it back";
}

TEST(DialSpin, TenFastNotchesCoastFartherWithClicksThatThinOut) {
  Corner s;
  const int32_t before = *s.app.dial_rotation;
  for (int i = 0; i < 10; ++i) {
    s.wheel(kToward);
    s.pass(20ms);
  }
  const DialSpin spin = *s.app.dial_spin;
  EXPECT_GT(spin.start_vel, 20) << "the notches added up";
  EXPECT_GT(s.app.dial_rotation, before + 10) << "the dial coasts past the notches' count";

  // Every step is heard once, in order, each accented; what was due has
  // sounded and the rest follows the spring, further and further apart.
  const auto& all = s.host->sound.clicks;
  ASSERT_EQ(all.size(), static_cast<size_t>(*s.app.dial_rotation - before));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].variant, static_cast<uint32_t>(before + 1 + static_cast<int32_t>(i)));
    EXPECT_TRUE(all[i].accent);
  }
  const auto coming = s.clicks_after_now();
  ASSERT_GE(coming.size(), 4u);
  auto gap = [&](size_t i) { return coming[i + 1].due - coming[i].due; };
  for (size_t i = 0; i + 2 < coming.size(); ++i) EXPECT_GE(gap(i + 1), gap(i)) << "the clicks thin out as it slows";
  EXPECT_GT(gap(coming.size() - 2), gap(0) + 5ms);
  EXPECT_EQ(s.host->click_calls, 10);
}

TEST(DialSpin, InstantModeSetsTheStopAtOnce) {
  Corner s;
  s.host->animations = false;
  refresh_island(s.app);
  const int32_t before = *s.app.dial_rotation;
  s.wheel(kToward);
  EXPECT_FLOAT_EQ(s.angle(), static_cast<float>(before + 1) * s.app.frame.dial_geometry.step);
  EXPECT_FALSE(s.app.scene->dial->w->is_animating("Angle"));
  EXPECT_EQ(s.host->sound.clicks.size(), 1u) << "the click is heard all the same";
}

TEST(DialSpin, ANewSelectionUnderASpinDropsItAndItsClicks) {
  Corner s;
  for (int i = 0; i < 3; ++i) s.wheel(kToward);
  ASSERT_FALSE(s.clicks_after_now().empty());
  // Settings chosen some other way while the dial still coasts.
  open_panel_command(s.app, PanelKind::Settings, 0);
  EXPECT_FALSE(s.app.dial_spin);
  EXPECT_FALSE(s.host->armed.contains(kDialSpinTimer));
  EXPECT_TRUE(s.clicks_after_now().empty()) << "no click is heard for steps the dial no longer passes";

  // Without a spin a new selection turns the dial and leaves the panel
  // already due to open under it alone.
  s.host->armed[kDialOpenTimer] = 160;
  const int calls = s.host->click_calls;
  open_panel_command(s.app, PanelKind::Today, 0);
  EXPECT_EQ(s.host->click_calls, calls);
  EXPECT_TRUE(s.host->armed.contains(kDialOpenTimer));
}

TEST(DialSpin, TheSoundOutputOpensWhenTheDialAppearsAndTheIslandSitsOnWholeUnits) {
  Corner s;
  EXPECT_EQ(s.host->kept_open, 1) << "opened when the dial appeared";
  refresh_island(s.app);
  EXPECT_EQ(s.host->kept_open, 1) << "not again while it stays";
  collapse_island(s.app);
  expand_island(s.app);
  EXPECT_EQ(s.host->kept_open, 2);

  // Beside a dial of fractional radius the island still starts on a whole unit.
  const DialGeometry& dial = s.app.frame.dial_geometry;
  ASSERT_NE(dial.radius, std::round(dial.radius));
  const RectF r = s.app.frame.last_frame->rect;
  EXPECT_EQ(r.x, std::round(dial.cx + dial.radius + 18.5f + 12));
  EXPECT_EQ(r.y, 6);
}

}  // namespace
}  // namespace velka
