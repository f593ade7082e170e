// The tone and click recipes, the mix and its filter.
#include "sound/synth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velka {
namespace {

using namespace std::chrono_literals;

// A fixed instant that click times are counted from, so the gaps between clicks come from each
// test and not from a running clock.
const SoundInstant t0{};

TEST(ToneRecipes, VoicesStartAndLastAsTheirKindSays) {
  struct Case {
    UiSoundKind kind;
    std::vector<uint64_t> starts;
    std::vector<float> ends;  // the `to` frequency of each voice
    std::vector<uint64_t> lengths;
  };
  // Starts and lengths are in samples at 48 kHz: the second note of kind 2 begins at 0.042 s ×
  // 48000 = 2016. The 1727 of kind 3 is one less than 0.036 × 48000 = 1728, so a change in how
  // offsets are rounded shows up here.
  const Case cases[] = {
      {2, {0, 2016}, {660, 880}, {15120, 20160}},
      {3, {0, 1727}, {523, 392}, {13440, 18480}},
      {0, {0}, {470}, {11760}},
      {1, {0}, {700}, {11760}},
      {4, {0}, {470}, {11760}},  // like 0
      {5, {0}, {700}, {11760}},  // like 1
  };
  for (const Case& c : cases) {
    SoundSynth synth;
    synth.add_tone(c.kind, 0);
    ASSERT_EQ(synth.voices().size(), c.starts.size()) << int(c.kind);
    for (size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(synth.voices()[i].start, c.starts[i]) << int(c.kind);
      EXPECT_EQ(synth.voices()[i].to, c.ends[i]) << int(c.kind);
      EXPECT_EQ(synth.voices()[i].length(), c.lengths[i]) << int(c.kind);
    }
  }
}

TEST(ToneRecipes, ANewToneCutsOnlyWhatHasNotBegun) {
  // Two tones taken in one chunk: only the last is heard.
  SoundSynth same_chunk;
  // Both tones come at sample 0, so a voice due on the very sample of the new tone counts as not
  // yet begun and is dropped.
  same_chunk.add_tone(3, 0);
  same_chunk.add_tone(2, 0);
  ASSERT_EQ(same_chunk.voices().size(), 2u);
  EXPECT_EQ(same_chunk.voices()[0].from, 440);
  EXPECT_EQ(same_chunk.voices()[1].from, 660);

  // 10 ms after a chime its first note rings on, its second is dropped.
  SoundSynth later;
  later.add_tone(2, 0);
  later.add_tone(1, 480);
  ASSERT_EQ(later.voices().size(), 2u);
  EXPECT_EQ(later.voices()[0].start, 0u);
  EXPECT_EQ(later.voices()[0].from, 440);
  EXPECT_EQ(later.voices()[1].start, 480u);
  EXPECT_EQ(later.voices()[1].to, 700);
}

TEST(ToneRecipes, VoiceIsSilentOutsideItsSpanAndStartsFromZero) {
  SoundSynth synth;
  synth.add_tone(2, 100);
  // This refers into the synth's own list, so it must not be read once remove_finished has changed
  // that list; the argument of that call is worked out before it runs.
  const ToneVoice& v = synth.voices()[0];
  EXPECT_EQ(v.value(99), 0.0f);
  EXPECT_EQ(v.value(100), 0.0f);  // the attack starts at nothing
  EXPECT_NE(v.value(400), 0.0f);
  EXPECT_EQ(v.value(100 + v.length()), 0.0f);
  // The end is exclusive: the first note covers 100 to 15219 and can go at 15220, while the second
  // runs on from 100 + 2016.
  synth.remove_finished(100 + v.length());
  ASSERT_EQ(synth.voices().size(), 1u);  // the chime's second note is still on
  EXPECT_EQ(synth.voices()[0].start, 2116u);
}

TEST(ClickRecipes, HitsAndLoudnessFollowTheGap) {
  struct Case {
    const char* what;
    std::optional<std::chrono::milliseconds> gap;  // none: first click
    size_t hits;
    float loudness;
  };
  // Loudness is (gap / 0.35 s) to the power 0.6, held between 0.2 and 1. A gap of 0.1 s gives
  // 0.4717; 0.02 s would give about 0.18 and is raised to 0.2, as is a negative gap.
  const Case cases[] = {
      {"first click", std::nullopt, 3, 1.0f},
      {"0.35 s later", 350ms, 3, 1.0f},
      {"0.2 s later", 200ms, 2, std::pow(0.2f / 0.35f, 0.6f)},
      {"0.1 s later", 100ms, 1, 0.4717f},
      {"0.02 s later", 20ms, 1, 0.2f},
      {"earlier than the one before", -50ms, 1, 0.2f},
  };
  for (const Case& c : cases) {
    SoundSynth synth;
    // The gap is taken from the instants, not from the sample positions. Placing the second click
    // at 100000 lets the earlier hits be told apart by their start alone.
    if (c.gap) synth.add_click({t0, 0, false}, 0);
    synth.add_click({t0 + c.gap.value_or(0ms), 0, false}, 100000);
    std::vector<ClickHit> mine;
    for (const ClickHit& h : synth.hits())
      if (h.start >= 100000) mine.push_back(h);
    ASSERT_EQ(mine.size(), c.hits) << c.what;
    EXPECT_NEAR(mine[0].brightness, 0.35f + 0.65f * c.loudness, 1e-3) << c.what;
    EXPECT_NEAR(mine[0].rise, 0.0015f + 0.001f * (1 - c.loudness), 1e-6) << c.what;
  }
}

TEST(ClickRecipes, HitsFollowEachOtherAbout36MsApart) {
  SoundSynth synth;
  synth.add_click({t0, 7, false}, 1000);
  ASSERT_EQ(synth.hits().size(), 3u);
  EXPECT_EQ(synth.hits()[0].start, 1000u);
  // 1/28 s is about 1714 samples, and the tolerance lets each hit stray by 5% of that, about 86
  // samples.
  for (size_t j = 1; j < 3; ++j) {
    const double apart = double(synth.hits()[j].start - synth.hits()[j - 1].start) / kSoundRate;
    EXPECT_NEAR(apart, 1.0 / 28, 0.05 / 28) << j;
  }
  // The middle hit carries the most weight.
  EXPECT_GT(synth.hits()[1].gain, synth.hits()[0].gain);
  EXPECT_GT(synth.hits()[1].gain, synth.hits()[2].gain);
}

TEST(ClickRecipes, VariantWrapsAtSixtyFourAndAccentRaisesPitch) {
  SoundSynth a, b, accented;
  a.add_click({t0, 0, false}, 0);
  b.add_click({t0, 64, false}, 0);
  accented.add_click({t0, 0, true}, 0);
  ASSERT_EQ(a.hits().size(), b.hits().size());
  for (size_t i = 0; i < a.hits().size(); ++i) {
    EXPECT_EQ(a.hits()[i].start, b.hits()[i].start);
    EXPECT_EQ(a.hits()[i].gain, b.hits()[i].gain);
    EXPECT_EQ(a.hits()[i].pitch, b.hits()[i].pitch);
  }
  // Both clicks use variant 0, so dividing cancels its share of the pitch and leaves the accent's
  // factor, about 1.105.
  EXPECT_NEAR(accented.hits()[0].pitch / a.hits()[0].pitch, 1.05f / 0.95f, 1e-5);
  // Without this check, a synth that ignored the variant altogether would pass the comparison of 0
  // with 64.
  SoundSynth other;
  other.add_click({t0, 1, false}, 0);
  EXPECT_NE(other.hits()[0].pitch, a.hits()[0].pitch);
}

TEST(ClickRecipes, ANewClickDropsOnlyHitsNotYetBegun) {
  SoundSynth synth;
  synth.add_click({t0, 0, false}, 0);  // hits at 0, ~1714, ~3428
  const uint64_t second_hit = synth.hits()[1].start;
  // The new click lands exactly on the second hit's start, which still counts as not begun. Its 40
  // ms gap is short enough to earn a single hit.
  synth.add_click({t0 + 40ms, 1, false}, second_hit);
  // The first hit plays on; the unplayed two are gone; one new hit.
  ASSERT_EQ(synth.hits().size(), 2u);
  EXPECT_EQ(synth.hits()[0].start, 0u);
  EXPECT_EQ(synth.hits()[1].start, second_hit);
  synth.remove_finished(second_hit + kClickSamples);
  EXPECT_FALSE(synth.active());
}

TEST(ClickNormalisation, AFullClickPeaksAtAboutPointThreeAfterTheFilter) {
  SoundSynth synth;
  synth.add_click({t0, 0, false}, 0);
  // Render the first hit alone (the next starts ~1700 samples later).
  float peak = 0;
  // Samples are rendered in order from 0 because the output filter carries its state from one
  // sample to the next.
  for (uint64_t n = 0; n < kClickSamples; ++n) peak = std::max(peak, std::fabs(synth.render_sample(n, 1, 1)));
  const float weight = 0.55f;  // the first of three hits
  EXPECT_NEAR(peak, 0.3f * weight, 0.3f * weight * 0.15f);
}

TEST(Mix, LevelsScaleTheirOwnKindAndTheClampHolds) {
  auto peak_of = [](float click_level, float tone_level, bool clicks, bool tones) {
    SoundSynth synth;
    if (tones) synth.add_tone(2, 0);
    // The instants lie a second apart, so every click has full loudness, but the positions lie
    // only ten samples apart. Each click drops its predecessor's later hits and leaves the one
    // already begun, so six first hits pile up.
    if (clicks)
      for (int i = 0; i < 6; ++i) synth.add_click({t0 + std::chrono::seconds(i), 0, true}, 10 * i);
    float peak = 0;
    for (uint64_t n = 0; n < 4000; ++n) peak = std::max(peak, std::fabs(synth.render_sample(n, click_level, tone_level)));
    return peak;
  };
  EXPECT_EQ(peak_of(1, 0, false, true), 0.0f);
  EXPECT_EQ(peak_of(0, 1, true, false), 0.0f);
  // Doubling the level doubles the peak only while the mix stays below the clamp, which a lone
  // tone at level 2 does.
  EXPECT_NEAR(peak_of(1, 2, false, true), 2 * peak_of(1, 1, false, true), 1e-5);
  // Clicks at the level limit: overlapping hits would pass 1, the clamp holds.
  EXPECT_LE(peak_of(3.1666665f, 5.5882354f, true, true), 1.0f);
  // Reaching exactly 1 proves that the mix really ran into the clamp; the upper bound alone would
  // also pass for a quiet mix.
  EXPECT_EQ(peak_of(3.1666665f, 5.5882354f, true, true), 1.0f);
}

}  // namespace
}  // namespace velka
