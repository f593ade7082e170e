/*
 * Samples a spring's step response into key frames and writes them as expression text. The period
 * becomes an angular frequency, a scan finds how long the spring takes to settle, and the keys
 * divide that time evenly, so their progress values are fractions of it and not seconds.
 */
#include "comp/spring.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velka {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kStep = 0.004f;
constexpr float kSearchEnd = 3.0f;

// The last test catches periods so small that the division overflows a float, such as 1e-38.
bool usable(float period, float damping) {
  return std::isfinite(period) && period > 0 && std::isfinite(damping) && damping > 0 &&
         std::isfinite(kTwoPi / period);
}

// Scans to the end instead of stopping at the first close sample, because an underdamped spring
// passes 1 and leaves it again. A spring still moving at kSearchEnd is cut off about there.
float settle_time(float omega, float damping) {
  float last = 0;
  for (float t = 0; t < kSearchEnd; t += kStep)
    if (std::fabs(spring_response(omega, damping, t) - 1.0f) > 0.001f) last = t;
  return last + kStep;
}

}  // namespace

float spring_response(float omega, float damping, float t) {
  if (damping < 1.0f) {
    float wd = omega * std::sqrt(1.0f - damping * damping);
    return 1.0f - std::exp(-damping * omega * t) * (std::cos(wd * t) + (damping * omega / wd) * std::sin(wd * t));
  }
  return 1.0f - (1.0f + omega * t) * std::exp(-omega * t);
}

SpringCurve spring_keyframes(float period, float damping, int n) {
  SpringCurve curve;
  if (n < 1) n = 1;
  curve.keys.reserve(static_cast<size_t>(n));
  bool ok = usable(period, damping);
  float omega = ok ? kTwoPi / period : 0;
  curve.settle_secs = ok ? settle_time(omega, damping) : 0;
  for (int k = 1; k < n; ++k) {
    float progress = static_cast<float>(k) / static_cast<float>(n);
    float value = ok ? spring_response(omega, damping, curve.settle_secs * progress) : 1.0f;
    curve.keys.push_back({progress, value});
  }
  // Set to exactly 1, since the response itself is merely close to it when settled.
  curve.keys.push_back({1.0f, 1.0f});
  return curve;
}

float default_spring_settle_secs() { return spring_keyframes(0.5f, 0.78f, 1).settle_secs; }

std::string spring_key_text(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string spring_key_expression(float value) {
  return "this.StartingValue + (F - this.StartingValue) * " + spring_key_text(value);
}

// 0.1f is slightly over 0.1, giving 100000001 ns and so 1000000 ticks.
int64_t secs_to_ticks(float secs) {
  if (!(secs > 0) || !std::isfinite(secs)) return 0;
  auto nanos = static_cast<int64_t>(std::llround(static_cast<double>(secs) * 1e9));
  return nanos / 100;
}

}  // namespace velka
