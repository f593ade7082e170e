// The synthesized sounds against tools that know nothing of our code: the
// output filter against scipy's Butterworth design, and each sound rendered
// to a WAV file and measured with sox (peak, audible length, pitch).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "sound/synth.h"
#include "support/support.h"
#include "wav_file.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

TEST(SoundReference, OutputFilterIsScipysButterworthHighPass) {
  test::TempDir dir;
  // Noise with a low hum and a tone above the corner.
  std::vector<float> x(9600);
  uint32_t seed = 12345;
  for (size_t n = 0; n < x.size(); ++n) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    x[n] = 0.3f * noise + 0.4f * std::sin(2 * 3.14159265f * 60 * n / 48000.0f) +
           0.2f * std::sin(2 * 3.14159265f * 1000 * n / 48000.0f);
  }
  std::string raw(reinterpret_cast<const char*>(x.data()), x.size() * 4);
  test::write_file(dir.path() / "in.f32", raw);
  const std::string out = test::command_output(python() + " '" +
                                               (test::source_dir() / "tests/sound/synth_reference.py").string() +
                                               "' filter '" + (dir.path() / "in.f32").string() + "' '" +
                                               (dir.path() / "out.f32").string() + "'");
  std::istringstream line(out);
  std::string word;
  line >> word;
  ASSERT_EQ(word, "coeffs") << out;
  double want[5];
  for (double& w : want) line >> w;
  const float ours[5] = {OutputFilter::b0, OutputFilter::b1, OutputFilter::b2, OutputFilter::a1, OutputFilter::a2};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(ours[i], want[i], 2e-7) << i;

  const std::string ref = test::read_file(dir.path() / "out.f32");
  ASSERT_EQ(ref.size(), raw.size());
  OutputFilter filter;
  double worst = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    float r;
    std::memcpy(&r, ref.data() + 4 * n, 4);
    worst = std::max(worst, std::fabs(double(filter.step(x[n])) - r));
  }
  EXPECT_LT(worst, 2e-4);
}

struct Measured {
  double peak = 0, length = 0, frequency = 0;
};

// sox's own reading of a WAV file (or a piece of it, with `effects`).
std::map<std::string, double> sox_stat(const std::filesystem::path& wav, const std::string& effects) {
  const std::string out = test::command_output("sox '" + wav.string() + "' -n " + effects + " stat 2>&1");
  std::map<std::string, double> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    try {
      values[name] = std::stod(line.substr(colon + 1));
    } catch (...) {
    }
  }
  return values;
}

Measured measure(const std::filesystem::path& wav, double pitch_from) {
  Measured m;
  auto whole = sox_stat(wav, "");
  m.peak = whole["Maximum amplitude"];
  // Audible: above -60 dBFS, cut from both ends by sox's silence effect.
  auto audible = sox_stat(wav, "silence 1 0 0.1% reverse silence 1 0 0.1% reverse");
  m.length = audible["Length (seconds)"];
  auto late = sox_stat(wav, "trim " + std::to_string(pitch_from) + " 0.06");
  m.frequency = late["Rough   frequency"];
  return m;
}

TEST(SoundReference, CardTonesHaveTheirPitchLengthAndLoudness) {
  struct Case {
    UiSoundKind kind;
    double pitch_from;  // seconds: past the last glide
    double pitch;       // Hz the tone settles on
    double peak_low, peak_high;
    double audible;  // seconds above -60 dBFS from the recipe's envelopes
  };
  // Audible ends: where the last voice's RMS envelope falls to 0.001, at its
  // offset + decay × ln(amplitude / (0.001 × √2)); sox's silence effect
  // judges a short rolling window, so it ends a little sooner.
  const Case cases[] = {
      {2, 0.15, 880, 0.13, 0.19, 0.042 + 0.06 * std::log(0.11 / 0.001 / std::sqrt(2.0))},
      {3, 0.15, 392, 0.10, 0.155, 0.036 + 0.055 * std::log(0.09 / 0.001 / std::sqrt(2.0))},
      {0, 0.05, 470, 0.09, 0.13, 0.035 * std::log(0.11 / 0.001 / std::sqrt(2.0))},
      {1, 0.05, 700, 0.09, 0.13, 0.035 * std::log(0.11 / 0.001 / std::sqrt(2.0))},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SoundSynth synth;
    synth.add_tone(c.kind, 0);
    std::vector<float> samples(48000);
    for (uint64_t n = 0; n < samples.size(); ++n) samples[n] = synth.render_sample(n, 1, 1);
    const auto wav = dir.path() / ("tone" + std::to_string(c.kind) + ".wav");
    write_wav_f32(wav, samples);
    const Measured m = measure(wav, c.pitch_from);
    EXPECT_NEAR(m.frequency, c.pitch, c.pitch * 0.03) << int(c.kind);
    EXPECT_GE(m.peak, c.peak_low) << int(c.kind);
    EXPECT_LE(m.peak, c.peak_high) << int(c.kind);
    EXPECT_NEAR(m.length, c.audible, 0.02) << int(c.kind);
  }
}

TEST(SoundReference, AFullClickPeaksNearPointThreeAndLastsItsThreeHits) {
  test::TempDir dir;
  SoundSynth synth;
  synth.add_click({SoundInstant{}, 3, false}, 0);
  std::vector<float> samples(24000);
  for (uint64_t n = 0; n < samples.size(); ++n) samples[n] = synth.render_sample(n, 1, 1);
  const auto wav = dir.path() / "click.wav";
  write_wav_f32(wav, samples);
  const Measured m = measure(wav, 0.0);
  EXPECT_NEAR(m.peak, 0.3, 0.04);
  // Three hits ~35.7 ms apart, each 30 ms long.
  EXPECT_NEAR(m.length, 2.0 / 28 + 0.03, 0.012);
}

}  // namespace
}  // namespace velka
