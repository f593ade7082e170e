/*
 * Renders card tones and dial clicks as sums of decaying sine waves, one sample at a time. Adding
 * a tone or click only stores voices or hits with an absolute start sample; render_sample then
 * evaluates those at each position, applies the two levels and runs the mix through one shared
 * filter. The filter remembers earlier samples, so positions must be rendered once each and in
 * order. Finished entries are dropped between chunks by remove_finished.
 */
#include "sound/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velka {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRate = static_cast<float>(kSoundRate);

// Subtracts as integers before converting: a float counts exactly only to 16777216, under six
// minutes at 48 kHz. The caller makes sure that n is not before start.
float age_of(uint64_t n, uint64_t start) { return static_cast<float>(n - start) / kRate; }

// sin(2 pi cycles), reduced first so that long phases keep their precision.
float sin_cycles(float cycles) { return std::sin(2.0f * kPi * (cycles - std::floor(cycles))); }

float raised_cosine(float x) { return 0.5f - 0.5f * std::cos(kPi * std::clamp(x, 0.0f, 1.0f)); }

// The offset is in samples, from and to are in Hz, glide and decay in seconds. An offset of 2016
// starts the second voice 42 ms after the first at 48 kHz.
struct ToneRecipe {
  uint64_t offset;
  float from, to, glide, decay, amplitude;
};

// The voices of a card tone, one or two.
std::array<std::optional<ToneRecipe>, 2> tone_recipe(UiSoundKind kind) {
  switch (kind) {
    case 2: return {ToneRecipe{0, 440, 660, 0.05f, 0.045f, 0.16f}, ToneRecipe{2016, 660, 880, 0.04f, 0.06f, 0.11f}};
    case 3: return {ToneRecipe{0, 700, 523, 0.05f, 0.04f, 0.13f}, ToneRecipe{1727, 523, 392, 0.05f, 0.055f, 0.09f}};
    default:
      return {ToneRecipe{0, 560, kind % 2 == 1 ? 700.0f : 470.0f, 0.03f, 0.035f, 0.11f}, std::nullopt};
  }
}

float mix_bits(uint32_t x) {
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<float>(x % 65536u) / 65536.0f;
}

}  // namespace

// After seven decay times the envelope is down to about 0.0009, so the cut is not heard. A decay
// of 0.06 s gives about 20160 samples.
uint64_t ToneVoice::length() const { return static_cast<uint64_t>(7.0f * decay * kRate); }

float ToneVoice::value(uint64_t n) const {
  if (n < start || n - start >= length()) return 0;
  const float a = age_of(n, start);
  const float r = to / from;
  float phase;
  // Equal frequencies would make the logarithm zero and the divisions below fail, so a steady tone
  // has its own case.
  if (std::fabs(r - 1.0f) < 0.0001f) {
    phase = from * a;
  } else if (a < glide) {
    // The frequency moves geometrically from one end to the other, and this is its integral in
    // cycles. Multiplying the changing frequency by the age instead would bend the pitch wrongly.
    phase = from * glide / std::log(r) * (std::pow(r, a / glide) - 1.0f);
  } else {
    // The cycles of the whole glide plus a steady run at the final frequency. At a == glide both
    // formulas agree, so the wave has no jump: 440 to 660 in 0.05 s gives about 27.1 cycles.
    phase = from * glide * (r - 1.0f) / std::log(r) + to * (a - glide);
  }
  const float attack = raised_cosine(a / 0.004f);
  return amplitude * attack * std::exp(-a / decay) *
         (sin_cycles(phase) + 0.18f * std::exp(-a / (0.5f * decay)) * sin_cycles(2.0f * phase));
}

float ClickHit::value(uint64_t n) const {
  if (n < start || n - start >= kClickSamples) return 0;
  const float a = age_of(n, start);
  const float attack = raised_cosine(a / rise);
  const float p = pitch;
  // The constants are angular rates, so 2261.9468 is 360 Hz before pitch. Brightness scales only
  // the two highest partials, which also fade fastest.
  const float partials = std::exp(-a / 0.0045f) * std::sin(2261.9468f * p * a) +
                         0.4f * std::exp(-a / 0.006f) * std::sin(1633.6282f * p * a) +
                         0.45f * std::pow(brightness, 0.76f) * std::exp(-a / 0.0022f) * std::sin(5529.203f * p * a) +
                         0.15f * std::pow(brightness, 2.3f) * std::exp(-a / 0.0012f) * std::sin(10367.256f * p * a);
  return attack * gain * partials;
}

float OutputFilter::Section::step(float x) {
  const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  // The older value has to move first, or x1 would be lost before it reaches x2; the same goes for
  // y.
  x2 = x1, x1 = x;
  y2 = y1, y1 = y;
  return y;
}

// Plays one full-strength hit through a filter of its own and returns the factor that brings its
// peak to 1. It is worked out once, and the lower bound keeps the division finite.
float click_gain_normalisation() {
  static const float gain = [] {
    ClickHit hit{0, 1.0f, 1.0f, 1.0f, 0.0015f};
    OutputFilter filter;
    float peak = 0;
    for (uint64_t n = 0; n < kClickSamples; ++n) peak = std::max(peak, std::fabs(filter.step(hit.value(n))));
    return 1.0f / std::max(peak, 0.000001f);
  }();
  return gain;
}

float click_loudness(std::optional<float> gap) {
  if (!gap) return 1.0f;
  // Quick clicks are softer: a gap of 0.175 s gives 0.5 to the power 0.6, about 0.66. Gaps under
  // about 24 ms stay at the floor of 0.2.
  return std::max(std::pow(std::min(*gap, 0.35f) / 0.35f, 0.6f), 0.2f);
}

int click_hit_count(std::optional<float> gap) {
  if (!gap || *gap >= 0.35f) return 3;
  return *gap >= 0.15f ? 2 : 1;
}

SoundSynth::SoundSynth() {
  // A few voices and a handful of hits at a time: no growth while playing.
  voices_.reserve(8);
  hits_.reserve(16);
}

void SoundSynth::add_tone(UiSoundKind kind, uint64_t counter) {
  // Cancels voices that have not begun, such as the late second voice of the previous tone, while
  // sounding ones ring out. Of several tones added at the same counter only the last remains.
  std::erase_if(voices_, [&](const ToneVoice& v) { return v.start >= counter; });
  for (const auto& recipe : tone_recipe(kind))
    if (recipe)
      voices_.push_back({counter + recipe->offset, recipe->from, recipe->to, recipe->glide, recipe->decay,
                         recipe->amplitude});
}

void SoundSynth::add_click(const ScheduledClick& click, uint64_t base_start) {
  std::optional<float> gap;
  // The gap is between due times, not render times. The first click has none and gets full
  // loudness and three hits; one due earlier than its predecessor counts as a gap of zero.
  if (previous_due_) gap = std::max(std::chrono::duration<float>(click.due - *previous_due_).count(), 0.0f);
  previous_due_ = click.due;
  // Hits of earlier clicks that would start at or after this one are dropped, so that a fast turn
  // does not pile up trailing hits.
  std::erase_if(hits_, [&](const ClickHit& h) { return h.start >= base_start; });

  const int count = click_hit_count(gap);
  const float loudness = click_loudness(gap);
  // The variation comes from the variant alone, so a given variant repeats exactly, and variants
  // 64 apart share a seed.
  const uint32_t s = ((click.variant % 64u) + 1u) * 0x9E3779B1u;
  const float pitch = (click.accent ? 1.05f : 0.95f) * (1.0f + 0.06f * (mix_bits(s ^ 0xA9728941u) - 0.5f));
  const float brightness = 0.35f + 0.65f * loudness;
  const float rise = 0.0015f + 0.001f * (1.0f - loudness);
  // The row is the hit count less one. With three hits the middle one is the strongest.
  static constexpr std::array<std::array<float, 3>, 3> kWeights{{{1.0f}, {1.0f, 0.55f}, {0.55f, 1.0f, 0.6f}}};
  const float norm = click_gain_normalisation();
  float offset = 0;
  for (int j = 0; j < count; ++j) {
    const uint32_t k = 0xB54A1E2Fu + static_cast<uint32_t>(j) * 0x0BD794EEu;
    const float weight = kWeights[count - 1][j];
    ClickHit hit;
    hit.start = base_start + static_cast<uint64_t>(offset * kRate);
    hit.gain = norm * 0.3f * loudness * weight * (1.0f + 0.2f * (mix_bits((k + 0x7A143589u) ^ s) - 0.5f));
    hit.pitch = pitch;
    hit.brightness = brightness;
    hit.rise = rise;
    hits_.push_back(hit);
    // Hits follow about 1/28 s apart, or 1714 samples at 48 kHz, varied by up to 5 percent either
    // way.
    offset += (1.0f + 0.1f * (mix_bits(k ^ s) - 0.5f)) / 28.0f;
  }
}

float SoundSynth::render_sample(uint64_t n, float click_level, float tone_level) {
  float c = 0, t = 0;
  for (const ClickHit& h : hits_) c += h.value(n);
  for (const ToneVoice& v : voices_) t += v.value(n);
  return std::clamp(filter_.step(c * click_level + t * tone_level), -1.0f, 1.0f);
}

void SoundSynth::remove_finished(uint64_t m) {
  // Here m is the first sample not yet rendered. The bounds match those in the value methods, so
  // what is removed would only have added zeros.
  std::erase_if(hits_, [&](const ClickHit& h) { return m >= h.start + kClickSamples; });
  std::erase_if(voices_, [&](const ToneVoice& v) { return m >= v.start + v.length(); });
}

}  // namespace velka
