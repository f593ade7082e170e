#include "scene/dial_spring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velka {
namespace {

using Clock = std::chrono::steady_clock;

// The damped oscillator the closed form solves, integrated step by step:
// x'' = -2 d x' - (d^2 + w^2) (x - target).
struct Rk4 {
  double x, v, target;
  void step(double dt) {
    const double k = kDialDecay * kDialDecay + kDialOmega * kDialOmega;
    auto acc = [&](double x_, double v_) { return -2 * kDialDecay * v_ - k * (x_ - target); };
    double k1x = v, k1v = acc(x, v);
    double k2x = v + dt / 2 * k1v, k2v = acc(x + dt / 2 * k1x, v + dt / 2 * k1v);
    double k3x = v + dt / 2 * k2v, k3v = acc(x + dt / 2 * k2x, v + dt / 2 * k2v);
    double k4x = v + dt * k3v, k4v = acc(x + dt * k3x, v + dt * k3v);
    x += dt / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
};

TEST(DialSpring, ClosedFormAgreesWithIntegration) {
  for (auto [pos, vel, target] : {std::tuple{0.0f, 4.5f, 1}, {2.3f, -40.0f, -4}, {-1.0f, 0.0f, 3}}) {
    DialSpin s;
    s.start_pos = pos;
    s.start_vel = vel;
    s.target = target;
    Rk4 num{pos, vel, static_cast<double>(target)};
    const double dt = 1e-5;
    int n = 0;
    for (double check : {0.01, 0.05, 0.1, 0.2, 0.4, 1.0}) {
      while (n * dt < check - dt / 2) num.step(dt), ++n;
      EXPECT_NEAR(dial_spin_position(s, check), num.x, 1e-4) << pos << " at " << check;
      EXPECT_NEAR(dial_spin_velocity(s, check), num.v, 1e-3) << pos << " at " << check;
    }
  }
}

TEST(DialSpring, OneNotchFromRestMovesOneStepWithOneClick) {
  DialMotion rest = dial_motion_at(std::nullopt, 7, 0);
  DialSpin s = start_dial_spin(rest, -1, Clock::time_point{});  // one notch toward the user
  EXPECT_FLOAT_EQ(s.start_vel, 4.5f);
  EXPECT_EQ(s.target, 8);
  ASSERT_EQ(s.crossings.size(), 1u);
  EXPECT_EQ(s.crossings[0].second, 8);
  EXPECT_GT(s.crossings[0].first, 0.0f);
  EXPECT_LT(s.crossings[0].first, s.settle);
  EXPECT_GT(s.settle, 0.05f);
  EXPECT_LT(s.settle, 3.0f);
  // Settled means close to the target and nearly still.
  EXPECT_NEAR(dial_spin_position(s, s.settle), 8, 0.002);
  EXPECT_LT(std::fabs(dial_spin_velocity(s, s.settle)), 0.05);
  // The crossing is where the dial is half a step before the new step.
  EXPECT_GE(dial_spin_position(s, s.crossings[0].first), 7.5f);
  EXPECT_LT(dial_spin_position(s, s.crossings[0].first - 0.001), 7.5f);

  DialSpin away = start_dial_spin(rest, 1, Clock::time_point{});
  EXPECT_EQ(away.target, 6);
  ASSERT_EQ(away.crossings.size(), 1u);
  EXPECT_EQ(away.crossings[0].second, 6);
}

TEST(DialSpring, FastNotchesAccumulateUpToTheCap) {
  std::optional<DialSpin> spin;
  int32_t rotation = 0;
  float last_vel = 0;
  for (int i = 0; i < 20; ++i) {
    // Each notch 5 ms after the previous spring began.
    DialMotion now = dial_motion_at(spin, rotation, spin ? 0.005 : 0);
    spin = start_dial_spin(now, -1, Clock::time_point{});
    rotation = spin->target;
    EXPECT_GE(spin->start_vel, last_vel) << i;
    EXPECT_LE(spin->start_vel, 40.0f);
    last_vel = spin->start_vel;
  }
  EXPECT_FLOAT_EQ(last_vel, 40.0f);
  // Clicks come in order, one per step, and thin out as the dial slows.
  const auto& c = spin->crossings;
  ASSERT_GE(c.size(), 3u);
  for (size_t i = 1; i < c.size(); ++i) {
    EXPECT_EQ(c[i].second, c[i - 1].second + 1);
    EXPECT_GE(c[i].first, c[i - 1].first);
  }
  EXPECT_GT(c.back().first - c[c.size() - 2].first, c[1].first - c[0].first);
}

TEST(DialSpring, MotionReportsTheLastPassedStep) {
  DialSpin s = start_dial_spin(dial_motion_at(std::nullopt, 0, 0), -3, Clock::time_point{});
  ASSERT_GE(s.crossings.size(), 2u);
  EXPECT_EQ(dial_motion_at(s, s.target, 0).passed, 0);
  EXPECT_EQ(dial_motion_at(s, s.target, s.crossings[1].first).passed, s.crossings[1].second);
  DialMotion late = dial_motion_at(s, s.target, 10.0);  // long after: held at the settle time
  EXPECT_FLOAT_EQ(late.position, dial_spin_position(s, s.settle));
  EXPECT_EQ(late.passed, s.target);
}

TEST(DialWheel, StepsAndRemainders) {
  struct Case {
    int32_t delta, rest;
    std::optional<double> since;
    WheelSteps want;
  } cases[] = {
      {120, 0, std::nullopt, {1, 0}},
      {-240, 77, 0.1, {-2, 0}},    // whole notches drop any remainder
      {30, 0, std::nullopt, {0, 30}},
      {30, 420, 0.1, {1, 0}},
      {30, 420, 0.6, {1, 0}},      // 0.6 s still counts
      {30, 420, 0.7, {0, 30}},     // a pause drops the partial amount
      {-30, 420, 0.1, {0, -30}},   // so does a reversal
      {-500, -100, 0.2, {-1, -150}},
      {1000, 0, 0.1, {2, 100}},
  };
  for (const auto& c : cases) {
    WheelSteps got = dial_wheel_steps(c.delta, c.rest, c.since);
    EXPECT_EQ(got.steps, c.want.steps) << c.delta << " " << c.rest;
    EXPECT_EQ(got.rest, c.want.rest) << c.delta << " " << c.rest;
  }
  // A touchpad sending 30 at a time needs fifteen events for one step.
  WheelSteps w;
  for (int i = 1; i <= 15; ++i) {
    w = dial_wheel_steps(30, w.rest, 0.02);
    EXPECT_EQ(w.steps, i == 15 ? 1 : 0) << i;
  }
}

TEST(DialSpring, KeyFramesEndExactlyOnTheTarget) {
  DialSpin s = start_dial_spin(dial_motion_at(std::nullopt, 2, 0), -1, Clock::time_point{});
  const float angle = 0.5236f;
  auto keys = dial_spin_key_values(s, angle);
  int n = static_cast<int>(keys.size()) - 1;
  EXPECT_EQ(n, std::clamp(static_cast<int>(std::ceil(s.settle / 0.016)), 8, 120));
  EXPECT_FLOAT_EQ(keys.front(), 2 * angle);
  EXPECT_EQ(keys.back(), 3 * angle);
  EXPECT_FLOAT_EQ(keys[n / 2], dial_spin_position(s, (n / 2) * s.settle / n) * angle);

  // A spring that never settles keeps the 3 s limit and at most 120 frames.
  DialSpin slow;
  slow.settle = 3.0f;
  EXPECT_EQ(dial_spin_key_values(slow, 1).size(), 121u);
}

}  // namespace
}  // namespace velka
