#pragma once
// The interface sounds, computed sample by sample at 48 kHz: card tones
// (one or two gliding sine voices) and dial clicks (short bursts of damped
// partials whose loudness follows how soon a click follows the one before),
// mixed, passed through a fixed fourth-order high-pass at 220 Hz and
// clamped. All the recipe arithmetic is single precision, as the sounds
// were tuned that way.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace velka {

inline constexpr uint32_t kSoundRate = 48000;
inline constexpr uint64_t kClickSamples = 1440;  // 30 ms

// A card tone: 2 rising chime, 3 falling chime, other odd values one
// rising glide, other even values one falling glide.
using UiSoundKind = uint8_t;

using SoundInstant = std::chrono::steady_clock::time_point;

// One dial click, heard at `due`; the low six bits of `variant` seed its
// small variations; an accented click is pitched higher.
struct ScheduledClick {
  SoundInstant due;
  uint32_t variant = 0;
  bool accent = false;
};

struct ToneVoice {
  uint64_t start = 0;  // first sample
  float from = 0, to = 0;
  float glide = 0;  // seconds from `from` to `to`
  float decay = 0;  // seconds, amplitude time constant
  float amplitude = 0;
  uint64_t length() const;  // 7 decay constants, in samples
  float value(uint64_t n) const;  // 0 outside the voice
};

struct ClickHit {
  uint64_t start = 0;
  float gain = 0;
  float pitch = 1;
  float brightness = 1;  // weight of the two upper partials
  float rise = 0.0015f;  // attack, seconds
  float value(uint64_t n) const;  // 0 outside the hit's 1440 samples
};

// Two identical Butterworth high-pass sections (220 Hz, Q 1/sqrt 2) in
// series, each with its own state.
struct OutputFilter {
  static constexpr float b0 = 0.9798428f, b1 = -1.9596856f, b2 = 0.9798428f;
  static constexpr float a1 = -1.9592792f, a2 = 0.96009177f;
  struct Section {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step(float x);
  };
  Section first, second;
  float step(float x) { return second.step(first.step(x)); }
};

// The click normalisation: 1 over the filtered peak of a full click hit,
// computed once per process.
float click_gain_normalisation();

// The generators of one opening of the output.
class SoundSynth {
 public:
  SoundSynth();

  // Voices of the kind start at `counter` (plus their offsets). Voices that
  // have not begun yet are dropped first: of tones taken together only the
  // last is heard, and a chime's unplayed second note is cut.
  void add_tone(UiSoundKind kind, uint64_t counter);

  // The click's hits start at `base_start`; the gap to the click taken
  // before it (none for the first) sets how many hits and how loud. Hits of
  // earlier clicks that have not begun by `base_start` are dropped.
  void add_click(const ScheduledClick& click, uint64_t base_start);

  // The filtered, clamped output sample n; call for each sample in order.
  float render_sample(uint64_t n, float click_level, float tone_level);

  // Drops what has ended once the counter is at m.
  void remove_finished(uint64_t m);

  bool active() const { return !voices_.empty() || !hits_.empty(); }
  const std::vector<ToneVoice>& voices() const { return voices_; }
  const std::vector<ClickHit>& hits() const { return hits_; }

 private:
  std::vector<ToneVoice> voices_;
  std::vector<ClickHit> hits_;
  std::optional<SoundInstant> previous_due_;
  OutputFilter filter_;
};

// The loudness of a click that follows the one before by `gap` seconds
// (none: the first click), and its number of hits.
float click_loudness(std::optional<float> gap);
int click_hit_count(std::optional<float> gap);

}  // namespace velka
