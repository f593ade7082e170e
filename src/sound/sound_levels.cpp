/*
 * Holds the one set of levels, built on first use.
 */
#include "sound/sound_levels.h"

namespace velka {

SoundLevels& sound_levels() {
  static SoundLevels levels;
  return levels;
}

}  // namespace velka
