#pragma once
// The damped spring behind every eased movement: the step response of a
// damped harmonic oscillator sampled into key frames, all in 32-bit floats.

#include <string>
#include <vector>

namespace velka {

struct SpringKey {
  float progress = 0;
  float value = 0;
};

struct SpringCurve {
  float settle_secs = 0;       // 0: no usable spring, the value is set at once
  std::vector<SpringKey> keys;  // exactly n; the last is (1, 1)
};

inline constexpr int kSpringKeysScalar = 40;
inline constexpr int kSpringKeysVector2 = 40;
inline constexpr int kSpringKeysVector3 = 32;

// The unit step response at t for the angular frequency and damping ratio
// (the critically damped form for every damping of 1 or more).
float spring_response(float omega, float damping, float t);

// `period` in seconds (already times the motion scale). A period or damping
// that is 0, negative or not finite gives settle time 0 and every key at 1:
// the movement jumps to its end.
SpringCurve spring_keyframes(float period, float damping, int n);

// Settle time of the spring (0.5 s, 0.78) without motion scaling.
float default_spring_settle_secs();

// The shortest decimal that reads back as the same 32-bit float, never in
// exponent form ("1", "0.5", "0.0000001", "1.0431").
std::string spring_key_text(float value);

// The key frame expression of a spring key.
std::string spring_key_expression(float value);

// Seconds to 100-ns ticks: whole nanoseconds (rounded), then truncated.
int64_t secs_to_ticks(float secs);

}  // namespace velka
