// The beat capture's arithmetic: band edges, pacing, what gets posted, the
// peak meter's history, samples read by their block alignment, and the
// spectrum and bands against numpy on synthetic signals.
#include "sound/beat_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/support.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(BeatBands, EdgesAtTwoRates) {
  EXPECT_EQ(band_edges(48000), (std::array<uint32_t, 13>{1, 2, 2, 4, 7, 10, 17, 27, 44, 71, 115, 185, 299}));
  auto low = band_edges(8000);
  EXPECT_EQ(low[10], 511u);
  EXPECT_EQ(low[11], 511u);
  EXPECT_EQ(low[12], 511u);
  EXPECT_EQ(low[0], 6u);
}

TEST(BeatPacing, FramePauses) {
  struct Case {
    uint32_t rate;
    bool silent;
    long ms;
  };
  const Case cases[] = {{20, false, 50}, {12, false, 83}, {10, false, 100}, {8, false, 125},
                        {1, false, 1000}, {0, false, 1000}, {20, true, 250}};
  for (const Case& c : cases) EXPECT_EQ(beat_frame_pause(c.rate, c.silent).count(), c.ms) << c.rate;
}

BandLevels all(float v) {
  BandLevels l;
  l.bands.fill(v);
  return l;
}

TEST(BeatPublisher, PostsMovesBeyondTheThresholdAndTracksSilence) {
  const auto t0 = Clock::now();
  BeatPublisher p;
  p.threshold = 0.25f;  // a binary fraction: "exactly the threshold" is exact
  BandLevels l = all(0);
  l.bands[3] = 0.25f;
  EXPECT_FALSE(p.publish(l, t0));  // exactly the threshold: not posted
  l.bands[3] = 0.3f;
  ASSERT_TRUE(p.publish(l, t0));
  // Slow drifts add up against the last posted value.
  l.bands[3] = 0.5f;
  EXPECT_FALSE(p.publish(l, t0));
  l.bands[3] = 0.56f;
  EXPECT_TRUE(p.publish(l, t0));

  BeatPublisher quiet;
  quiet.publish(all(0.029f), t0);
  EXPECT_FALSE(quiet.long_silence(t0 + 2s));
  EXPECT_TRUE(quiet.long_silence(t0 + 2001ms));
  quiet.publish(all(0.029f), t0 + 3s);  // still silent: the start stays
  EXPECT_TRUE(quiet.long_silence(t0 + 3s));
  BandLevels one = all(0.029f);
  one.bands[11] = 0.03f;
  quiet.publish(one, t0 + 4s);
  EXPECT_FALSE(quiet.long_silence(t0 + 10s));
}

TEST(BeatPeakMeter, ALoudFrameWalksThroughTheHistory) {
  PeakMeterState meter;
  const BandLevels& first = meter.add(0.9f);
  const float loud = first.bands[0];
  EXPECT_GT(loud, 0.8f);
  for (size_t i = 1; i < 12; ++i) {
    const BandLevels& h = meter.add(0.0f);
    EXPECT_EQ(h.bands[i], loud) << i;
    EXPECT_EQ(h.bands[0], 0.0f);
  }
  EXPECT_EQ(meter.add(0.0f).bands, all(0).bands);  // it has dropped out
}

// A frame of two channels at `bytes` bytes each, holding a and b.
std::vector<uint8_t> stereo_frame(uint32_t bytes, bool is_float, double a, double b) {
  std::vector<uint8_t> out;
  for (double v : {a, b}) {
    uint8_t buf[8]{};
    if (is_float && bytes == 4) {
      float f = static_cast<float>(v);
      std::memcpy(buf, &f, 4);
    } else if (is_float && bytes == 8) {
      std::memcpy(buf, &v, 8);
    } else {
      const int64_t full = static_cast<int64_t>(std::llround(v * std::pow(2.0, 8 * bytes - 1)));
      for (uint32_t i = 0; i < bytes; ++i) buf[i] = static_cast<uint8_t>(full >> (8 * i));
    }
    out.insert(out.end(), buf, buf + bytes);
  }
  return out;
}

TEST(BeatSamples, FramesAreReadByTheirBlockAlignment) {
  // A square wave at 1.5 kHz in each format must give the same spectrum.
  struct Case {
    const char* what;
    uint32_t bytes;
    bool is_float;
  };
  const Case cases[] = {{"float", 4, true},    {"double", 8, true}, {"16-bit", 2, false},
                        {"24-bit packed", 3, false}, {"32-bit", 4, false}};
  std::optional<std::array<float, 12>> want;
  for (const Case& c : cases) {
    BandAnalysis analysis(48000);
    std::vector<uint8_t> data;
    for (int n = 0; n < 1024; ++n) {
      const double v = (n / 16) % 2 ? 0.5 : -0.25;
      auto f = stereo_frame(c.bytes, c.is_float, v, v / 2);
      data.insert(data.end(), f.begin(), f.end());
    }
    analysis.add_frames(data.data(), 1024, {2, 2 * c.bytes, c.is_float});
    analysis.analyse();
    if (!want) {
      want = analysis.raw;
      continue;
    }
    for (size_t b = 0; b < 12; ++b) EXPECT_NEAR(analysis.raw[b], (*want)[b], 0.01f + 1e-3f * (*want)[b]) << c.what << b;
  }
  // Silent packets write zeros.
  BandAnalysis silent(48000);
  silent.add_frames(nullptr, 2048, {2, 8, true});
  silent.analyse();
  for (float v : silent.raw) EXPECT_EQ(v, 0.0f);
}

std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> out;
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

TEST(BeatSpectrum, MatchesNumpyAndASineLandsInItsBand) {
#ifdef _WIN32
  GTEST_SKIP() << "numpy answers in the native suite; a Windows test process cannot start the Linux python";
#endif
  struct Case {
    const char* what;
    uint32_t rate;
    std::function<float(int)> signal;
    std::optional<size_t> loudest_band;
  };
  const auto sine = [](double hz, uint32_t rate) {
    return [=](int n) { return static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * hz * n / rate)); };
  };
  const Case cases[] = {
      {"1 kHz at 48 kHz", 48000, sine(1000, 48000), 6},
      {"100 Hz at 48 kHz", 48000, sine(100, 48000), 1},
      {"5 kHz at 44.1 kHz", 44100, sine(5000, 44100), 9},
      {"noise and a hum", 48000,
       [](int n) {
         uint32_t x = static_cast<uint32_t>(n) * 2654435761u;
         x ^= x >> 13;
         return 0.3f * (static_cast<float>(x % 1000) / 1000.0f - 0.5f) +
                0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 60 * n / 48000.0));
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::vector<float> x(1024);
    for (int n = 0; n < 1024; ++n) x[n] = c.signal(n);
    test::write_file(dir.path() / "x.f32", std::string(reinterpret_cast<const char*>(x.data()), 4096));
    std::istringstream out(test::command_output(python() + " '" +
                                                (test::source_dir() / "tests/sound/beat_reference.py").string() +
                                                "' '" + (dir.path() / "x.f32").string() + "' " +
                                                std::to_string(c.rate)));
    std::string line;
    std::getline(out, line);
    const auto bins = numbers(line);
    std::getline(out, line);
    const auto bands = numbers(line);
    ASSERT_EQ(bins.size(), 512u) << c.what;
    ASSERT_EQ(bands.size(), 12u) << c.what;

    // The transform alone.
    std::vector<std::complex<float>> spectrum(1024);
    for (int k = 0; k < 1024; ++k)
      spectrum[k] = {x[k] * (0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * k / 1023)), 0};
    fft_in_place(spectrum);
    for (size_t k = 0; k < 512; ++k) EXPECT_NEAR(std::abs(spectrum[k]), bins[k], 2e-3 + 1e-4 * bins[k]) << c.what << k;

    // The analysis of the same samples fed as a capture stream.
    BandAnalysis analysis(c.rate);
    analysis.add_frames(reinterpret_cast<const uint8_t*>(x.data()), 1024, {1, 4, true});
    analysis.analyse();
    for (size_t b = 0; b < 12; ++b) EXPECT_NEAR(analysis.raw[b], bands[b], 2e-3 + 1e-4 * bands[b]) << c.what << b;
    if (c.loudest_band) {
      const size_t loudest = std::max_element(analysis.raw.begin(), analysis.raw.end()) - analysis.raw.begin();
      EXPECT_EQ(loudest, *c.loudest_band) << c.what;
    }
  }
}

TEST(BeatBandLevels, RiseAtOnceFallSmoothly) {
  BandAnalysis analysis(48000);
  std::vector<float> tone(1024);
  for (int n = 0; n < 1024; ++n) tone[n] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1000 * n / 48000));
  analysis.add_frames(reinterpret_cast<const uint8_t*>(tone.data()), 1024, {1, 4, true});
  const float up = analysis.analyse().bands[6];
  EXPECT_GT(up, 0.9f);
  analysis.add_frames(nullptr, 1024, {1, 4, true});
  const float down = analysis.analyse().bands[6];
  EXPECT_NEAR(down, 0.78f * up, 1e-4);  // silence: v is 0, the output eases
  for (float v : analysis.analyse().bands) EXPECT_LE(v, 1.0f);
}

TEST(BeatThread, WithoutAMeterOrLoopbackItPostsStillBarsOnceASecond) {
  // Natively there is no output to measure; under Wine neither the meter
  // nor loopback capture exists. Either way each run fails, the thread
  // waits a second and posts still bars, for as long as a mode asks.
  struct Posts {
    std::mutex mutex;
    std::vector<BandLevels> seen;
  };
  static Posts* posts = new Posts;  // the thread outlives the test
  start_audio_thread([](BandLevels l) {
    std::lock_guard lock(posts->mutex);
    posts->seen.push_back(l);
  });
  auto posted = [] {
    std::lock_guard lock(posts->mutex);
    return posts->seen.size();
  };
  const auto start = std::chrono::steady_clock::now();
  set_beat_mode(2, 20);
  // Two posts, however long a loaded machine takes over them, and no more
  // than one a second.
  for (auto give_up = start + 30s; posted() < 2 && std::chrono::steady_clock::now() < give_up;)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(posted(), 2u);
  set_beat_mode(0, 1);
  const size_t at_off = posted();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LE(at_off, size_t(seconds.count()) + 2);
  // Off: at most the run under way when the mode went still posts.
  std::this_thread::sleep_for(2500ms);
  EXPECT_LE(posted(), at_off + 1);
  std::lock_guard lock(posts->mutex);
  for (const BandLevels& l : posts->seen) EXPECT_EQ(l.bands, all(0).bands);
}

}  // namespace
}  // namespace velka
