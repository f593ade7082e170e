// The sound player on the system's real output (under Wine: its sound
// server's default sink).
#include <gtest/gtest.h>

#include "sound/player.h"

namespace velka {
namespace {

TEST(CoreAudioWin, TheDefaultOutputOpensAndPlaysAChime) {
  auto output = open_default_sound_output();
  ASSERT_TRUE(output) << output.error();
  SoundWork work;
  queue_tone(work, 2);
  SoundLevels levels;
  auto played = play_until_quiet(work, **output, levels);
  EXPECT_TRUE(played) << (played ? "" : played.error());
}

}  // namespace
}  // namespace velka
