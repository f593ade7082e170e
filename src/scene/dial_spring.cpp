/*
 * Solves the damped spring in closed form and plans a whole spin up front. A wheel delta becomes
 * steps, the running spin is sampled for position and velocity, and a new spring starts from that
 * motion, so a notch in mid-turn carries on without a jump. The resulting spin then answers later
 * samples and supplies the animation keys. Nothing is stored here: the caller keeps the spin and
 * the wheel remainder between calls.
 */
#include "scene/dial_spring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velka {

namespace {

struct Terms {
  double a, b;
};

// Here a is the starting offset from the target, and b is chosen so that the derivative at t = 0,
// b * omega - decay * a, gives back start_vel.
Terms terms(const DialSpin& s) {
  double a = static_cast<double>(s.start_pos) - s.target;
  return {a, (static_cast<double>(s.start_vel) + kDialDecay * a) / kDialOmega};
}

double position(const DialSpin& s, Terms k, double t) {
  return s.target + std::exp(-kDialDecay * t) * (k.a * std::cos(kDialOmega * t) + k.b * std::sin(kDialOmega * t));
}

double velocity(Terms k, double t) {
  return std::exp(-kDialDecay * t) * ((k.b * kDialOmega - kDialDecay * k.a) * std::cos(kDialOmega * t) -
                                      (k.a * kDialOmega + kDialDecay * k.b) * std::sin(kDialOmega * t));
}

// Casting a NaN or out-of-range double to int32_t is undefined, so both are handled before the
// cast.
int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

constexpr double kLimit = 3.0;

}  // namespace

float dial_spin_position(const DialSpin& s, double t) { return static_cast<float>(position(s, terms(s), t)); }
float dial_spin_velocity(const DialSpin& s, double t) { return static_cast<float>(velocity(terms(s), t)); }

WheelSteps dial_wheel_steps(int32_t delta, int32_t rest, std::optional<double> since_last_wheel) {
  if (delta % 120 == 0) return {delta / 120, 0};
  int64_t acc = delta;
  bool same_way = rest == 0 || (rest > 0) == (delta > 0);
  // With rest 420, a delta of 50 that arrives in time makes 470: one step and a rest of 20. With
  // no previous event the old rest is dropped.
  if (since_last_wheel && *since_last_wheel <= 0.6 && same_way) acc += rest;
  int64_t steps = acc / 450;  // truncates toward zero
  return {static_cast<int32_t>(steps), static_cast<int32_t>(acc - 450 * steps)};
}

DialMotion dial_motion_at(const std::optional<DialSpin>& spin, int32_t rotation, double elapsed) {
  if (!spin) return {static_cast<float>(rotation), 0, rotation};
  double t = std::min(elapsed, static_cast<double>(spin->settle));
  DialMotion m{dial_spin_position(*spin, t), dial_spin_velocity(*spin, t), spin->passed};
  // Crossings are stored in time order, so the last one already due wins.
  for (const auto& [when, step] : spin->crossings)
    if (when <= elapsed) m.passed = step;
  return m;
}

DialSpin start_dial_spin(const DialMotion& now, int32_t steps, std::chrono::steady_clock::time_point start) {
  double p = now.position;
  double v = std::clamp(static_cast<double>(now.velocity) - 4.5 * steps, -40.0, 40.0);
  int32_t target;
  if (std::fabs(v) < 0.05) {
    target = saturate(std::round(p));
  } else {
    int32_t q = saturate(std::round(p + 0.15 * v));
    // The stop lies at least 0.4 step ahead in the direction of travel. From rest at 0, steps = -3
    // gives v = 13.5, q = round(2.025) = 2 and a minimum of ceil(0.4) = 1, so the target is 2.
    target = v > 0 ? std::max(saturate(std::ceil(p + 0.4)), q) : std::min(saturate(std::floor(p - 0.4)), q);
  }

  DialSpin s;
  s.start = start;
  s.start_pos = static_cast<float>(p);
  s.start_vel = static_cast<float>(v);
  s.target = target;
  s.passed = now.passed;
  Terms k = terms(s);

  s.settle = static_cast<float>(kLimit);
  for (int i = 0; i * 0.004 < kLimit; ++i) {
    double t = i * 0.004;
    // Both tests are needed: the spring can swing through the target at speed, or pause away from
    // it.
    if (t > 0.05 && std::fabs(position(s, k, t) - target) < 0.002 && std::fabs(velocity(k, t)) < 0.05) {
      s.settle = static_cast<float>(t);
      break;
    }
  }

  double from = s.start_pos;
  int dir = target > from ? 1 : target < from ? -1 : 0;
  if (dir != 0) {
    int i = 0;  // crossings come in order, so each scan resumes where the last stopped
    for (int64_t step = static_cast<int64_t>(now.passed) + dir; dir > 0 ? step <= target : step >= target;
         step += dir) {
      double when = kLimit;
      for (; i * 0.001 < kLimit; ++i) {
        double t = i * 0.001;
        // A step counts as passed half a step early: going up, step 1 falls at position 0.5.
        if ((position(s, k, t) - step + 0.5 * dir) * dir >= 0) {
          when = t;
          break;
        }
      }
      s.crossings.emplace_back(static_cast<float>(when), static_cast<int32_t>(step));
    }
  }
  return s;
}

std::vector<float> dial_spin_key_values(const DialSpin& s, float step_angle) {
  // Aims at one key per 16 ms: a settle time of 0.5 s gives 32 intervals and 33 keys.
  int n = std::clamp(static_cast<int>(std::ceil(s.settle / 0.016)), 8, 120);
  std::vector<float> keys;
  keys.reserve(n + 1);
  for (int i = 0; i < n; ++i) keys.push_back(dial_spin_position(s, i * static_cast<double>(s.settle) / n) * step_angle);
  keys.push_back(static_cast<float>(s.target) * step_angle);
  return keys;
}

}  // namespace velka
