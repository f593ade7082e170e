/*
 * Passes card tones straight to the sound player and queues the dial preview through the host.
 */
#include "app/sound_calls.h"

#include "sound/player.h"

namespace velka {

void play_card_sound(App&, uint8_t sound) { play_ui_sound(sound); }

void preview_dial_clicks(App& app) {
  using std::chrono::milliseconds;
  // One clock reading serves all three clicks, which keeps them exactly 380 ms apart.
  const SoundInstant now = app.host->now();
  app.host->schedule_clicks(now, {{now + milliseconds(60), 0, true},
                              {now + milliseconds(440), 1, true},
                              {now + milliseconds(820), 2, true}});
}

void preview_card_open(App&) { play_ui_sound(2); }

}  // namespace velka
