#pragma once
// The island's sounds: the card tones of view changes and the previews of
// the two volume rows, played by the sound player (sound/player.h).

#include <cstdint>

#include "app/app.h"

namespace velka {

// A card sound of a view change (0 back, 1 forward, 2 open, 3 close).
void play_card_sound(App& app, uint8_t sound);
// The dial-volume preview: three accented clicks 60, 440 and 820 ms ahead.
void preview_dial_clicks(App& app);
// The card-volume preview: the open chime.
void preview_card_open(App& app);

}  // namespace velka
