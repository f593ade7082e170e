#pragma once
// The three levels the sound thread reads when it plays, each one 32-bit
// word written whole on the interface thread and read without a lock.

#include <atomic>
#include <limits>

namespace velka {

struct SoundLevels {
  std::atomic<float> dial_volume{1.0f};
  std::atomic<float> card_volume{1.0f};
  std::atomic<float> reference_db{std::numeric_limits<float>::quiet_NaN()};  // NaN: not known
};

SoundLevels& sound_levels();

}  // namespace velka
