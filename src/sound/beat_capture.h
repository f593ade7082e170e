#pragma once
// The beat bars' levels: the "velka-audio" thread measures the default
// sound output and reports twelve levels (0..1) a few to twenty times a
// second. In peak-meter mode (the collapsed island) they are the recent
// history of the endpoint's meter, newest first; in band mode (the media
// view) the twelve logarithmic bands of a 1024-point spectrum of the
// loopback capture, 45 Hz to 14 kHz. With the mode off it sleeps.

#include <array>
#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <memory>
#include <string>

#include "sound/band_levels.h"

namespace velka {

// ---- Steering (interface thread) and the thread.

// Mode 0 off, 1 peak meter, 2 bands; the rate in frames a second. Wakes the
// thread when the mode changes.
void set_beat_mode(uint32_t mode, uint32_t rate);
// Starts "velka-audio" once; `post` sends one UiEvent::Beat.
void start_audio_thread(std::function<void(BandLevels)> post);

// ---- The analysis, portable.

inline constexpr size_t kBeatRing = 1024;

// One frame's sleep: 250 ms after 2 s of silence, 1 s below 2 frames a
// second, else 1000 / rate ms.
std::chrono::milliseconds beat_frame_pause(uint32_t rate, bool long_silence);

// Posts levels that moved by more than the threshold, and tracks silence
// (every level below 0.03).
struct BeatPublisher {
  float threshold = 0.04f;
  BandLevels last{};
  std::optional<std::chrono::steady_clock::time_point> silence_since;
  // The levels to post now, if any.
  std::optional<BandLevels> publish(const BandLevels& levels, std::chrono::steady_clock::time_point now);
  bool long_silence(std::chrono::steady_clock::time_point now) const;
};

struct PeakMeterState {
  float mean = 0, max_peak = 0.05f, max_flux = 0.05f;
  BandLevels history{};
  // One meter reading in: the history, newest first.
  const BandLevels& add(float peak);
};

// The thirteen band edges (FFT bins) for a sample rate.
std::array<uint32_t, 13> band_edges(uint32_t sample_rate);

// An in-place radix-2 forward FFT of a power-of-two length, unnormalised.
void fft_in_place(std::span<std::complex<float>> x);

// How the capture's samples are laid out.
struct SampleFormat {
  uint32_t channels = 1;
  uint32_t block_align = 4;  // bytes per frame, all channels
  bool is_float = true;
};

struct BandAnalysis {
  explicit BandAnalysis(uint32_t sample_rate);
  // Appends `frames` frames (mono, the mean of the channels) read by the
  // format's block alignment; null data is that many silent frames.
  void add_frames(const uint8_t* data, uint32_t frames, const SampleFormat& format);
  // Window, spectrum, bands: the twelve outputs of this frame.
  const BandLevels& analyse();
  // The raw band magnitudes of the last analysis (for tests).
  std::array<float, 12> raw{};

 private:
  std::array<uint32_t, 13> edges_;
  std::array<float, kBeatRing> ring_{};
  size_t write_ = 0;
  std::array<float, 12> peak_{}, mean_{};
  BandLevels out_{};
  float reference_ = 0;
  std::array<std::complex<float>, kBeatRing> spectrum_{};
};

// ---- The platform's side (Windows; elsewhere every open fails).

class PeakMeter {
 public:
  virtual ~PeakMeter() = default;
  virtual std::optional<float> peak() = 0;  // none: the read failed
};

class LoopbackCapture {
 public:
  virtual ~LoopbackCapture() = default;
  virtual uint32_t sample_rate() const = 0;
  virtual SampleFormat format() const = 0;
  // Drains every waiting packet into the analysis; false when a call failed.
  virtual bool drain(BandAnalysis& analysis) = 0;
};

std::optional<std::unique_ptr<PeakMeter>> open_peak_meter();
std::optional<std::unique_ptr<LoopbackCapture>> open_loopback_capture();

}  // namespace velka
