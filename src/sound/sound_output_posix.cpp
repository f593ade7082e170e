#include "sound/player.h"

namespace velka {

// No sound output outside Windows: the player is never started there, and
// its logic is tested against outputs of the tests' own.
bool sound_output_supported() { return false; }

Checked<std::unique_ptr<SoundOutput>, std::string> open_default_sound_output() {
  return std::unexpected(std::string("no sound output in this build"));
}

std::optional<float> read_master_volume_db() { return std::nullopt; }

}  // namespace velka
