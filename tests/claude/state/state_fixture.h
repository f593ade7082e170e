/*
 * Gives tests a ClaudeState whose two clocks read plain fields, so time moves only when a test
 * moves it.
 */
#pragma once
// A Claude state on a hand-driven clock.

#include <chrono>

#include "claude/bridge/bridge_event.h"
#include "claude/state/claude_state.h"

namespace velka::test {

struct StateOnClock {
  ClaudeState state;
  MonoInstant now{std::chrono::hours(1)};
  int64_t unix_now = 1'800'000'000;

  StateOnClock() {
    state.clocks.mono = [this] { return now; };
    state.clocks.unix_seconds = [this] { return unix_now; };
  }
  // The clock lambdas hold this object's address, so a copy would read the original's time.
  StateOnClock(const StateOnClock&) = delete;

  // Moves only the monotonic clock; tests change unix_now directly.
  void advance(std::chrono::milliseconds d) { now += d; }
};

inline BridgeEvent ev(BridgeEvent::Variant v) { return BridgeEvent{std::move(v)}; }

}  // namespace velka::test
