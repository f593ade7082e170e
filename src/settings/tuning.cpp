/*
 * Maps the numbered rows of the tuning page to fields of Config and to the keys that store them. A
 * pointer position becomes a snapped value in tuning_value_at, set_tuning_value puts a value into
 * the record, and tuning_keys takes the JSON from that record, so the record has to be set first.
 * The row numbers in the switches must agree with one another and with the range tables.
 */
#include "settings/tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velka {

// Steps are counted from the row's minimum, not from 0: on row 3, 130 gives (130 - 100) / 50 =
// 0.6, rounded to 1 step, so 150.
float snap_tuning_value(uint8_t item, float value) {
  if (!is_tuning_slider(item)) return value >= 0.5f ? 1.0f : 0.0f;  // NaN fails the test: off
  const float lo = kTuningMin[item], step = kTuningStep[item], hi = kTuningMax[item];
  // std::clamp would let NaN through, as its comparisons with NaN are false.
  if (std::isnan(value)) value = lo;
  const float c = std::clamp(value, lo, hi);
  const float n = std::round((c - lo) / step);
  // Clamped again because lo + step * n can round to just past hi in single precision.
  return std::clamp(lo + step * n, lo, hi);
}

float tuning_value_at(uint8_t item, float x, float track_x, float track_w) {
  const float fraction = track_w > 0 ? (x - track_x) / track_w : 0.0f;
  if (!is_tuning_slider(item)) return fraction >= 0.5f ? 1.0f : 0.0f;
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  return snap_tuning_value(item, kTuningMin[item] + f * kTuningSpan[item]);
}

float settings_item_value(uint8_t item, const Config& c) {
  auto flag = [](bool b) { return b ? 1.0f : 0.0f; };
  switch (item) {
    case 0: return c.card_sounds ? c.card_volume : 0.0f;
    case 1: return c.dial_volume;
    case 2: return c.motion_scale;
    case 3: return static_cast<float>(c.hover_ms);
    case 4: return static_cast<float>(c.focus_minutes);
    case 5: return static_cast<float>(c.clipboard_limit);
    case 6: return static_cast<float>(c.mood_memory);
    case 7: return flag(c.mood_routine);
    case 8: return flag(c.art_lookup);
    case 9: return flag(c.lyrics);
    case 10: return flag(c.beat);
    case 11: return flag(c.chat_win_space);
  }
  return 0;
}

float settings_item_default(uint8_t item) { return settings_item_value(item, config_default()); }

uint32_t saturating_u32(float v) {
  // Written as a negation so that NaN gives 0 too.
  if (!(v > 0)) return 0;
  // 4294967295 has no float of its own, so the test is against 2^32; casting a float that large
  // would be undefined.
  if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

uint64_t saturating_u64(float v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

void set_tuning_value(Config& c, uint8_t item, float value) {
  const float v = snap_tuning_value(item, value);
  const bool on = v >= 0.5f;
  switch (item) {
    case 0:
      // One slider drives both keys: 0.02 snaps to 0 and turns the sounds off, 0.03 snaps to 0.05
      // and turns them on.
      c.card_volume = v;
      c.card_sounds = v > 0;
      break;
    case 1: c.dial_volume = v; break;
    case 2: c.motion_scale = v; break;
    case 3: c.hover_ms = saturating_u32(v); break;
    case 4: c.focus_minutes = saturating_u32(v); break;
    case 5: c.clipboard_limit = saturating_u64(v); break;
    case 6: c.mood_memory = saturating_u64(v); break;
    case 7: c.mood_routine = on; break;
    case 8: c.art_lookup = on; break;
    case 9: c.lyrics = on; break;
    case 10: c.beat = on; break;
    case 11: c.chat_win_space = on; break;
    default: break;
  }
}

json::Value f32_json_value(float value) {
  if (!std::isfinite(value)) return json::Value();
  return json::Value(static_cast<double>(value));
}

std::vector<ConfigKey> tuning_keys(uint8_t item, const Config& c) {
  switch (item) {
    case 0: return {{"card_volume", f32_json_value(c.card_volume)}, {"card_sounds", c.card_sounds}};
    case 1: return {{"dial_volume", f32_json_value(c.dial_volume)}};
    case 2: return {{"motion_scale", f32_json_value(c.motion_scale)}};
    case 3: return {{"hover_ms", json::Value(c.hover_ms)}};
    case 4: return {{"focus_minutes", json::Value(c.focus_minutes)}};
    case 5: return {{"clipboard_limit", json::Value(c.clipboard_limit)}};
    case 6: return {{"mood_memory", json::Value(c.mood_memory)}};
    case 7: return {{"mood_routine", c.mood_routine}};
    case 8: return {{"art_lookup", c.art_lookup}};
    case 9: return {{"lyrics", c.lyrics}};
    case 10: return {{"beat", c.beat}};
    case 11: return {{"chat_win_space", c.chat_win_space}};
  }
  // An unknown row has no keys, and config_set_keys does nothing with an empty list.
  return {};
}

}  // namespace velka
