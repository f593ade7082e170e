#pragma once
// The corner dial spins like a physical wheel: each wheel notch pushes a
// damped spring that coasts to a whole step. Positions are in steps,
// velocities in steps per second, times in seconds after the spring began.

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velka {

// The spring of the last spin.
struct DialSpin {
  std::vector<std::pair<float, int32_t>> crossings;  // when each step is passed
  std::chrono::steady_clock::time_point start{};
  float start_pos = 0;
  float start_vel = 0;
  int32_t target = 0;
  float settle = 0;  // seconds until settled, at most 3
  int32_t passed = 0;
};

constexpr double kDialDecay = 10.821042;  // per second
constexpr double kDialOmega = 13.693885;  // damped angular frequency, rad/s

float dial_spin_position(const DialSpin& spin, double t);
float dial_spin_velocity(const DialSpin& spin, double t);

// Whole steps from one wheel event. Ordinary wheels send multiples of 120 per
// notch; finer wheels and touchpads accumulate 450 units a step, keeping the
// remainder only across events at most 0.6 s apart and in the same direction.
struct WheelSteps {
  int32_t steps = 0;
  int32_t rest = 0;
};
WheelSteps dial_wheel_steps(int32_t delta, int32_t rest, std::optional<double> since_last_wheel);

struct DialMotion {
  float position = 0;
  float velocity = 0;
  int32_t passed = 0;  // the last whole step the dial went past
};
// Where the dial is `elapsed` seconds after `spin` began (at rest on
// `rotation` when there is no spin).
DialMotion dial_motion_at(const std::optional<DialSpin>& spin, int32_t rotation, double elapsed);

// The spring for `steps` more notches from the current motion; `start` is the
// instant the new spring begins.
DialSpin start_dial_spin(const DialMotion& now, int32_t steps, std::chrono::steady_clock::time_point start);

// Key-frame values (step angle applied) for the rotation animation: n + 1
// values at times i / n of the settle time; the last is exactly the target.
std::vector<float> dial_spin_key_values(const DialSpin& spin, float step_angle);

}  // namespace velka
