/*
 * Supplies a host with real clocks but no timers or sounds, the step from UTC milliseconds to
 * local time, and the wording for a target that would not open.
 */
#include "app/island_host.h"

#include <algorithm>

#include "app/link_program.h"
#include "ucd/ucd.h"

namespace velka {

CivilTime local_civil_time(int64_t unix_millis) {
  CivilTime t = local_time(unix_millis / 1000);
  // 1234 ms become second 1 and 234000000 ns. The instant must not be negative, or the remainder
  // would wrap when made unsigned; unix_millis() keeps to that with its floor of 0.
  t.nanos = static_cast<uint32_t>(unix_millis % 1000) * 1000000u;
  return t;
}

namespace {

class QuietHost final : public IslandHost {
 public:
  // Nothing is armed, so a step that waits for a timer does not come from this host.
  void arm_timer(unsigned, uint32_t) override {}
  void kill_timer(unsigned) override {}
  bool play_sound(std::string_view) override { return false; }
  Instant now() const override { return std::chrono::steady_clock::now(); }
  int64_t unix_millis() const override { return std::max<int64_t>(now_unix_millis(), 0); }
  CivilTime local_now() const override { return local_civil_time(unix_millis()); }
  bool animations_enabled() const override { return true; }
  bool battery_saver() const override { return false; }
};

}  // namespace

std::optional<std::string_view> program_of_link(std::string_view target) {
  // Only the first 8 characters are compared; a shorter target simply doesn't match.
  constexpr std::string_view kTeams = "msteams:";
  // A scheme is read in any case.
  if (ucd::to_lower(target.substr(0, kTeams.size())) == kTeams) return "Teams";
  return std::nullopt;
}

// A link that starts a program is said by the program's name.
std::string open_failure_sentence(std::string_view target, std::string_view why) {
  return "Couldn't open " + std::string(program_of_link(target).value_or(target)) + " \u2014 " + std::string(why) + ".";
}

std::shared_ptr<IslandHost> make_quiet_host() { return std::make_shared<QuietHost>(); }

}  // namespace velka
