/*
 * Gathers the host's clocks into one PanelNow, and supplies a host whose clocks never move, so
 * that the same paint can be repeated with the same times.
 */
#include "panels/panel_now.h"

#include "app/app.h"
#include "app/island_host.h"

namespace velka {

PanelNow panel_now(const App& app) {
  // Read once and used for both fields, so the seconds and the milliseconds cannot fall on
  // different sides of a tick.
  const int64_t ms = app.host->unix_millis();
  return PanelNow{ms / 1000, ms, app.host->now(), app.host->local_now()};
}

namespace {

class StillClockHost final : public IslandHost {
 public:
  StillClockHost(int64_t unix_seconds, Instant mono, bool saver) : unix_s_(unix_seconds), mono_(mono), saver_(saver) {}
  void arm_timer(unsigned, uint32_t) override {}
  void kill_timer(unsigned) override {}
  bool play_sound(std::string_view) override { return false; }
  Instant now() const override { return mono_; }
  // Built from whole seconds, so the millisecond part is 0.
  int64_t unix_millis() const override { return unix_s_ * 1000; }
  CivilTime local_now() const override { return local_time(unix_s_); }
  bool animations_enabled() const override { return true; }
  bool battery_saver() const override { return saver_; }

 private:
  int64_t unix_s_;
  Instant mono_;
  bool saver_;
};

}  // namespace

std::shared_ptr<IslandHost> still_clock_host(int64_t unix_seconds, Instant mono, bool battery_saver) {
  return std::make_shared<StillClockHost>(unix_seconds, mono, battery_saver);
}

}  // namespace velka
