/*
 * Measures the sound output on one detached thread and passes twelve levels to a callback, on that
 * thread, whenever they have moved enough. set_beat_mode changes a shared state; the thread waits
 * on it while the mode is 0 and otherwise runs the peak meter or the band analysis until the mode
 * changes or a call fails. Each run opens its own device and starts with fresh analysis and
 * publisher state, so nothing carries over between runs. The end of a run is reported as all-zero
 * levels.
 */
#include "sound/beat_capture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>

#include "base/threads.h"

namespace velka {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr float kSilentLevel = 0.03f;

// mode changes under the mutex for the sake of the waiting thread, and is atomic because the
// running loops read it without the lock.
struct BeatModeState {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<uint32_t> mode{0};
  std::atomic<uint32_t> rate{10};
};

// Never destroyed: the capture thread waits on it until the process ends.
BeatModeState& beat_mode() {
  static BeatModeState* state = new BeatModeState;
  return *state;
}

// The frame's pause, read fresh each time.
void pace(const BeatPublisher& publisher) {
  const uint32_t rate = beat_mode().rate.load();
  std::this_thread::sleep_for(beat_frame_pause(rate, publisher.long_silence(Clock::now())));
}

// A run lasts while the mode keeps the value it began with; false when a
// call failed.
bool peak_meter_run(uint32_t mode, const std::function<void(BandLevels)>& post) {
  auto meter = open_peak_meter();
  if (!meter) return false;
  BeatPublisher publisher;
  publisher.threshold = 0.04f;
  PeakMeterState state;
  while (beat_mode().mode.load() == mode) {
    // The mode is tested before the pause, so after a change one more frame of the old mode may
    // still be posted.
    pace(publisher);
    auto p = (*meter)->peak();
    if (!p) return false;
    if (auto levels = publisher.publish(state.add(*p), Clock::now())) post(*levels);
  }
  return true;
}

bool band_run(uint32_t mode, const std::function<void(BandLevels)>& post) {
  auto capture = open_loopback_capture();
  if (!capture) return false;
  BandAnalysis analysis((*capture)->sample_rate());
  BeatPublisher publisher;
  publisher.threshold = 0.015f;
  while (beat_mode().mode.load() == mode) {
    pace(publisher);
    // Takes in all that arrived during the pause, though the analysis sees just the newest 1024
    // frames. At 48 kHz and 10 frames a second about 4800 arrive and the last 21 ms count.
    if (!(*capture)->drain(analysis)) return false;
    if (auto levels = publisher.publish(analysis.analyse(), Clock::now())) post(*levels);
  }
  return true;
}

[[noreturn]] void run_audio_capture(const std::function<void(BandLevels)>& post) {
  for (;;) {
    uint32_t mode;
    {
      std::unique_lock lock(beat_mode().mutex);
      beat_mode().wake.wait(lock, [] { return beat_mode().mode.load() != 0; });
      mode = beat_mode().mode.load();
    }
    // Any mode other than 0 and 1 runs the bands.
    const bool ran = mode == 1 ? peak_meter_run(mode, post) : band_run(mode, post);
    if (!ran) std::this_thread::sleep_for(1s);  // and try again while asked
    // Posted directly, since a publisher would hold back a fall to zero that is smaller than its
    // threshold.
    post(BandLevels{});
  }
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void set_beat_mode(uint32_t mode, uint32_t rate) {
  BeatModeState& s = beat_mode();
  bool changed;
  {
    // Without the lock the change could fall between the thread's test of the mode and its sleep,
    // and the wake would be lost. A new rate needs no wake, as pace reads it each frame.
    std::lock_guard lock(s.mutex);
    s.rate.store(rate);
    changed = s.mode.exchange(mode) != mode;
  }
  if (changed) s.wake.notify_all();
}

// Later calls do nothing, and their post is dropped.
void start_audio_thread(std::function<void(BandLevels)> post) {
  static std::once_flag once;
  std::call_once(once, [&] {
    // No thread: the beat bars never move.
    (void)start_detached_thread(L"velka-audio", [post = std::move(post)] { run_audio_capture(post); });
  });
}

// Silence is tested first, so it gives 250 ms even at a rate of 1. The test for rates below 2 also
// keeps a rate of 0 out of the division.
std::chrono::milliseconds beat_frame_pause(uint32_t rate, bool long_silence) {
  if (long_silence) return 250ms;
  if (rate < 2) return 1000ms;
  return std::chrono::milliseconds(1000 / rate);
}

// Compares with the levels last posted, not last measured, so slow drift adds up: with a threshold
// of 0.04, 0.50 then 0.53 posts nothing, but 0.55 does. Silence is tracked before that test, so
// frames that are not posted count too.
std::optional<BandLevels> BeatPublisher::publish(const BandLevels& levels, Clock::time_point now) {
  const bool silent = std::all_of(levels.bands.begin(), levels.bands.end(), [](float v) { return v < kSilentLevel; });
  if (!silent)
    silence_since.reset();
  else if (!silence_since)
    silence_since = now;
  bool moved = false;
  for (size_t i = 0; i < levels.bands.size(); ++i) moved = moved || std::fabs(levels.bands[i] - last.bands[i]) > threshold;
  if (!moved) return std::nullopt;
  last = levels;
  return levels;
}

bool BeatPublisher::long_silence(Clock::time_point now) const { return silence_since && now - *silence_since > 2s; }

// Mixes loudness with the rise above a running mean, each scaled by a slowly decaying maximum. A
// first reading of 0.5 gives a mean of 0.06, a flux of 0.44 and a level of 1; if 0.5 is held, the
// flux fades and the level sinks towards 0.25 to the power 1.2, about 0.19.
const BandLevels& PeakMeterState::add(float p) {
  mean = 0.12f * p + 0.88f * mean;
  const float flux = std::max(p - mean, 0.0f);
  max_peak *= 0.995f;
  max_flux *= 0.985f;
  max_peak = std::max(std::max(max_peak, p), 0.05f);
  max_flux = std::max(std::max(max_flux, flux), 0.02f);
  const float level = std::pow(0.25f * clamp01(p / max_peak) + 0.75f * clamp01(flux / max_flux), 1.2f);
  // Shifts towards the end, so the copy must run backwards or it would overwrite values not yet
  // moved.
  std::copy_backward(history.bands.begin(), history.bands.end() - 1, history.bands.end());
  history.bands[0] = level;
  return history;
}

// At 48 kHz, 45 Hz falls on bin 1 and 14 kHz on bin 299. Bin 0 is left out, and low sample rates
// are held at 511. Neighbouring edges can coincide: 72.6 and 117.1 Hz both round to bin 2.
std::array<uint32_t, 13> band_edges(uint32_t sample_rate) {
  static constexpr std::array<float, 13> kEdgeHz{45,        72.60316f, 117.138176f, 188.9911f, 304.9189f,
                                                 491.95718f, 793.7254f, 1280.5991f,  2066.1233f, 3333.49f,
                                                 5378.2637f, 8677.311f, 14000};
  std::array<uint32_t, 13> edges{};
  const float rate = static_cast<float>(std::max(sample_rate, 1u));
  for (size_t i = 0; i < edges.size(); ++i) {
    const float bin = std::round(kEdgeHz[i] / rate * 1024.0f);
    edges[i] = std::clamp(static_cast<uint32_t>(std::max(bin, 0.0f)), 1u, 511u);
  }
  return edges;
}

void fft_in_place(std::span<std::complex<float>> x) {
  const size_t n = x.size();
  // Puts the input in bit-reversed order, with j as the reversed i: for length 8, index 1 swaps
  // with 4. The test i < j keeps a pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Joins transforms of half the size into larger ones, ten passes for 1024 points. This needs the
  // order made above.
  for (size_t size = 2; size <= n; size <<= 1) {
    const size_t half = size / 2;
    for (size_t start = 0; start < n; start += size)
      for (size_t j = 0; j < half; ++j) {
        const float angle = -2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(size);
        const std::complex<float> w(std::cos(angle), std::sin(angle));
        const std::complex<float> t = w * x[start + j + half];
        x[start + j + half] = x[start + j] - t;
        x[start + j] += t;
      }
  }
}

BandAnalysis::BandAnalysis(uint32_t sample_rate) : edges_(band_edges(sample_rate)) {}

namespace {

// One sample of `bytes` bytes at p, as a float in -1..1 (a width the
// program does not know reads as silence).
float read_sample(const uint8_t* p, uint32_t bytes, bool is_float) {
  if (is_float) {
    if (bytes == 4) {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    if (bytes == 8) {
      double v;
      std::memcpy(&v, p, 8);
      return static_cast<float>(v);
    }
    return 0;
  }
  switch (bytes) {
    case 1: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;  // 8-bit PCM is unsigned
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v * (1.0f / 32768.0f);
    }
    case 3: {
      // Places the three bytes at the top of the word so that their sign bit becomes bit 31; the
      // value then scales like a 32-bit sample.
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24);
      return static_cast<float>(v) * (1.0f / 2147483648.0f);
    }
    case 4: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(v) * (1.0f / 2147483648.0f);
    }
    default: return 0;
  }
}

}  // namespace

void BandAnalysis::add_frames(const uint8_t* data, uint32_t frames, const SampleFormat& format) {
  const uint32_t channels = std::max(format.channels, 1u);
  const uint32_t bytes = format.block_align / channels;
  for (uint32_t f = 0; f < frames; ++f) {
    float sum = 0;
    // Null data still stores zeros, so silence pushes older sound out of the ring.
    if (data && bytes > 0) {
      const uint8_t* frame = data + size_t{f} * format.block_align;
      for (uint32_t ch = 0; ch < channels; ++ch) sum += read_sample(frame + size_t{ch} * bytes, bytes, format.is_float);
    }
    ring_[write_] = sum / static_cast<float>(channels);
    write_ = (write_ + 1) % kBeatRing;
  }
}

const BandLevels& BandAnalysis::analyse() {
  for (size_t k = 0; k < kBeatRing; ++k) {
    const float w = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 1023.0f);
    // write_ points at the oldest sample, so reading from there restores time order. The window
    // falls to zero at both ends.
    spectrum_[k] = {ring_[(write_ + k) % kBeatRing] * w, 0.0f};
  }
  fft_in_place(spectrum_);
  float largest = 0;
  for (size_t b = 0; b < 12; ++b) {
    const uint32_t lo = edges_[b];
    // Gives a band at least one bin when its edges coincide, which also avoids dividing by zero.
    const uint32_t hi = std::max(edges_[b + 1], lo + 1);
    float sum = 0;
    for (uint32_t k = lo; k < hi; ++k) sum += std::abs(spectrum_[k]);
    raw[b] = sum / static_cast<float>(hi - lo);
    largest = std::max(largest, raw[b]);
  }
  reference_ = std::max({reference_ * 0.995f, largest, 0.0f});
  // The floor keeps faint noise from filling the bars: p below is at least 0.1, so a magnitude of
  // 0.01 fills no more than a tenth.
  reference_ = std::max(reference_, 0.5f);
  for (size_t b = 0; b < 12; ++b) {
    const float x = raw[b];
    peak_[b] = std::max(peak_[b] * 0.992f, x);
    mean_[b] = 0.05f * x + 0.95f * mean_[b];
    const float p = std::max(peak_[b], 0.2f * reference_);
    // Measures the rise above the band's mean as a share of the room up to its peak; 0.001 guards
    // the division when the two meet.
    const float onset = clamp01(std::max(x - mean_[b], 0.0f) / std::max(p - mean_[b], 0.001f));
    const float fill = clamp01(x / p);
    const float v = std::pow(0.45f * onset + 0.55f * fill, 1.2f);
    float& out = out_.bands[b];
    // Rises at once and falls gradually: from 1 with no sound, 0.78, then 0.61. The fall is per
    // frame, so its speed follows the frame rate.
    out = v > out ? v : 0.22f * v + 0.78f * out;
  }
  return out_;
}

}  // namespace velka
