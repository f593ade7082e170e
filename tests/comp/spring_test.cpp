/*
 * Checks the spring curve code against an independent numeric solution and against fixed
 * expectations. The first test samples a step response from 0 to 1 by integration and compares it
 * with the generated keys at the same times, so an algebra slip in the closed forms can't hide in
 * the expected values. The remaining tests cover curve shape, settle time, degenerate inputs, and
 * the conversion of values to text and seconds to ticks. No state is shared between tests.
 */
#include "comp/spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velka {
namespace {

// The damped oscillator x'' + 2 z w x' + w^2 (x - 1) = 0 from rest at 0,
// integrated with RK4 in double precision: an answer that shares nothing
// with the closed forms under test.
double oscillator_at(double period, double damping, double t) {
  // The period is that of the undamped spring: 0.3 s gives w of about 20.9 rad/s whatever the
  // damping.
  const double w = 2 * M_PI / period;
  double x = 0, v = 0;
  // Steps are about 10 microseconds long, so t = 0.5 takes roughly 50,000 of them. The floor of
  // one step keeps h from dividing by zero when t is shorter than a step.
  const int steps = std::max(1, static_cast<int>(t / 1e-5));
  const double h = t / steps;
  auto acc = [&](double px, double pv) { return -2 * damping * w * pv - w * w * (px - 1); };
  for (int i = 0; i < steps; ++i) {
    double k1x = v, k1v = acc(x, v);
    double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return x;
}

TEST(SpringKeyframes, AgreeWithTheIntegratedOscillator) {
  struct Case {
    float period, damping;
    int n;
  };
  // Critically damped (and the over-damped values that take its form),
  // under-damped with overshoot, each key count the builders use.
  for (Case c : {Case{0.3f, 1.0f, 40}, Case{0.28f, 1.0f, 32}, Case{0.4f, 0.65f, 40}, Case{0.5f, 0.78f, 40},
                 Case{0.34f, 0.82f, 32}, Case{0.46f, 0.52f, 40}}) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.damping << " " << c.n);
    SpringCurve curve = spring_keyframes(c.period, c.damping, c.n);
    // Must be fatal, because back() and the indexing below need a full vector.
    ASSERT_EQ(curve.keys.size(), static_cast<size_t>(c.n));
    EXPECT_EQ(curve.keys.back().progress, 1.0f);
    EXPECT_EQ(curve.keys.back().value, 1.0f);
    // The last key is left out: it is pinned to exactly 1, while the real response may still be
    // almost 0.001 away, well beyond the 1e-4 tolerance used here.
    for (int k = 1; k < c.n; ++k) {
      const SpringKey& key = curve.keys[k - 1];
      // Keys start at 1/n, not at 0; with n = 40 the first sits at 0.025.
      EXPECT_FLOAT_EQ(key.progress, static_cast<float>(k) / c.n);
      double t = static_cast<double>(curve.settle_secs) * key.progress;
      double want = c.damping >= 1 ? oscillator_at(c.period, 1.0, t) : oscillator_at(c.period, c.damping, t);
      EXPECT_NEAR(key.value, want, 1e-4) << "key " << k;
    }
    // The settle time is where the integrated response last leaves 0.001.
    double settle = curve.settle_secs;
    // Looking 4 ms earlier must find the response still outside the band, which catches a settle
    // time that is too late. The 1e-5 absorbs numeric error.
    EXPECT_GT(std::fabs(oscillator_at(c.period, std::min(c.damping, 1.0f), settle - 0.004) - 1), 0.001 - 1e-5);
  }
}

TEST(SpringKeyframes, CriticalRisesMonotonicallyAndUnderDampedOvershoots) {
  SpringCurve critical = spring_keyframes(0.3f, 1.0f, 40);
  for (size_t i = 1; i < critical.keys.size(); ++i) {
    EXPECT_GE(critical.keys[i].value, critical.keys[i - 1].value);
    EXPECT_LE(critical.keys[i].value, 1.0f);
  }
  SpringCurve bouncy = spring_keyframes(0.4f, 0.65f, 40);
  bool over = false;
  // Skips the final key, whose value is fixed at 1. Writing i + 1 avoids unsigned wraparound if
  // the vector is empty.
  for (size_t i = 0; i + 1 < bouncy.keys.size(); ++i) {
    if (bouncy.keys[i].value > 1) over = true;
    std::string text = spring_key_text(bouncy.keys[i].value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  }
  EXPECT_TRUE(over);
}

TEST(SpringKeyframes, SettleTimeFollowsThePeriodUpToTheSearchLimit) {
  float one = spring_keyframes(0.3f, 1.0f, 40).settle_secs;
  float two = spring_keyframes(0.6f, 1.0f, 40).settle_secs;
  // Doubling also doubles any error in the first time, so 4 ms there becomes 8 ms here.
  EXPECT_NEAR(two, 2 * one, 0.008f);
  // A very slow spring stops at the 3-second search end.
  float slow = spring_keyframes(10.0f, 0.2f, 40).settle_secs;
  EXPECT_NEAR(slow, 3.0f, 0.01f);
  EXPECT_EQ(default_spring_settle_secs(), spring_keyframes(0.5f, 0.78f, 40).settle_secs);
  // Key count must not affect settle time: 7 and 40 keys give exactly the same result.
  EXPECT_EQ(default_spring_settle_secs(), spring_keyframes(0.5f, 0.78f, 7).settle_secs);
  EXPECT_GE(spring_keyframes(0.3f, 1.0f, 40).settle_secs, 0.004f);
}

TEST(SpringKeyframes, UnusableSpringsJumpToTheEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The last case is a positive, finite subnormal period, but 2 * pi divided by it exceeds the
  // float range.
  struct Case {
    float period, damping;
  } cases[] = {{0, 0.8f}, {-0.3f, 0.8f}, {nan, 0.8f}, {inf, 0.8f}, {0.3f, 0},
               {0.3f, -1}, {0.3f, nan}, {0.3f, inf}, {1e-45f, 1}};
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.damping);
    SpringCurve curve = spring_keyframes(c.period, c.damping, 40);
    EXPECT_EQ(curve.settle_secs, 0.0f);
    ASSERT_EQ(curve.keys.size(), 40u);
    for (const SpringKey& k : curve.keys) EXPECT_EQ(k.value, 1.0f);
    EXPECT_EQ(secs_to_ticks(curve.settle_secs), 0);
  }
}

TEST(SpringKeyText, ShortestRoundTripWithoutExponent) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{1.0f, "1"}, {0.5f, "0.5"}, {0.0000001f, "0.0000001"}, {1.25f, "1.25"}, {0.1f, "0.1"}};
  for (Case c : cases) EXPECT_EQ(spring_key_text(c.value), c.text);
  // The factor blends from the starting value (0) to F (1); a factor above 1 carries the result
  // past F.
  EXPECT_EQ(spring_key_expression(1.0f), "this.StartingValue + (F - this.StartingValue) * 1");
  for (float v : {0.123456789f, 1.0431f, 3.0e-7f}) EXPECT_EQ(std::stof(spring_key_text(v)), v);
}

TEST(SecsToTicks, RoundsToNanosecondsThenTruncates) {
  // One tick is 100 ns, so half a second is 5,000,000 ticks.
  EXPECT_EQ(secs_to_ticks(0.5f), 5'000'000);
  EXPECT_EQ(secs_to_ticks(0.004f), 40'000);
  EXPECT_EQ(secs_to_ticks(-1), 0);
  // 0.1f is 0.100000001490116...: 100000001 ns, 1000000 ticks.
  EXPECT_EQ(secs_to_ticks(0.1f), 1'000'000);
}

}  // namespace
}  // namespace velka
