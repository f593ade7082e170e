// The sound player on the system's real output (under Wine: its sound
// server's default sink).
#include <gtest/gtest.h>

#include <string>

#include "sound/player.h"

namespace velka {
namespace {

TEST(CoreAudioWin, TheDefaultOutputOpensAndPlaysAChime) {
  auto output = open_default_sound_output();
  // A machine with no sound device at all (Wine without a sound server)
  // has no default endpoint: ERROR_NOT_FOUND. Anything else is a fault.
  if (!output && output.error().find("0x80070490") != std::string::npos)
    GTEST_SKIP() << "no sound device here: " << output.error();
  ASSERT_TRUE(output) << output.error();
  SoundWork work;
  queue_tone(work, 2);
  SoundLevels levels;
  auto played = play_until_quiet(work, **output, levels);
  EXPECT_TRUE(played) << (played ? "" : played.error());
}

}  // namespace
}  // namespace velka
