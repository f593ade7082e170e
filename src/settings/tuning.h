#pragma once
// The rows of the "Sound, motion & more" page: seven sliders and five
// switches over keys of config.json, with their ranges, snapping, current
// and default values and the keys a commit writes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/config.h"
#include "json/json.h"

namespace velka {

inline constexpr uint8_t kTuningItemCount = 12;
inline constexpr uint8_t kTuningSliderCount = 7;  // rows 0..6; 7..11 are switches

inline bool is_tuning_slider(uint8_t item) { return item < kTuningSliderCount; }

// Single-precision tables by slider row.
inline constexpr float kTuningMin[kTuningSliderCount] = {0, 0, 0.5f, 100, 5, 20, 10};
inline constexpr float kTuningStep[kTuningSliderCount] = {0.05f, 0.05f, 0.05f, 50, 5, 10, 10};
inline constexpr float kTuningMax[kTuningSliderCount] = {2, 2, 2, 1500, 120, 1000, 300};
inline constexpr float kTuningSpan[kTuningSliderCount] = {2, 2, 1.5f, 1400, 115, 980, 290};

// A slider value brought to its range and step (halves away from zero); a
// switch value to 1 (at least 0.5) or 0 (below, or not a number).
float snap_tuning_value(uint8_t item, float value);
// The value of a pointer at x over a track from track_x, track_w wide,
// snapped; a switch takes its right half as on.
float tuning_value_at(uint8_t item, float x, float track_x, float track_w);

// The row's value in the settings (the card volume is 0 while card sounds
// are off; a switch 1 or 0), and the same of the defaults.
float settings_item_value(uint8_t item, const Config& config);
float settings_item_default(uint8_t item);

// Sets the row's keys of the record to the value (snapped first); the card
// row also switches card sounds on above 0.
void set_tuning_value(Config& config, uint8_t item, float value);
// The keys a commit of the row writes, in order, from the record.
std::vector<ConfigKey> tuning_keys(uint8_t item, const Config& config);

// A 32-bit setting as the file holds it: the float widened, null when not
// finite.
json::Value f32_json_value(float value);

// Integers from a float: the fraction dropped, negative as 0, too large as
// the largest value.
uint32_t saturating_u32(float value);
uint64_t saturating_u64(float value);

}  // namespace velka
