#include "app/island_host_win.h"

#include <mmsystem.h>

#include <string>

#include "base/utf.h"

namespace velka {

namespace {

class WindowHost final : public IslandHost {
 public:
  explicit WindowHost(HWND island) : island_(island) {}

  void arm_timer(unsigned id, uint32_t ms) override { SetTimer(island_, id, ms, nullptr); }
  void kill_timer(unsigned id) override { KillTimer(island_, id); }

  bool play_sound(std::string_view alias) override {
    std::wstring name = utf8_to_wide(alias);
    return PlaySoundW(name.c_str(), nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT) != FALSE;
  }

  Instant now() const override { return std::chrono::steady_clock::now(); }
  int64_t unix_millis() const override { return std::max<int64_t>(now_unix_millis(), 0); }
  CivilTime local_now() const override { return local_civil_time(unix_millis()); }

  bool animations_enabled() const override {
    BOOL on = TRUE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0);
    return on != FALSE;
  }

  bool battery_saver() const override {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return false;
    // The fourth byte is the system status flag (battery saver) in newer
    // headers; mingw-w64 still calls it Reserved1.
    return status.Reserved1 == 1;
  }

 private:
  HWND island_;
};

}  // namespace

std::shared_ptr<IslandHost> make_window_host(HWND island) { return std::make_shared<WindowHost>(island); }

}  // namespace velka
