#pragma once
// What the composition layer needs to draw the corner island's colour ring
// for one frame. Built anew every frame, never kept.

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "scene/island_scene.h"

namespace velka {

struct RingRecord {
  bool pulse = false;     // the disc's last dot pulses with the music
  uint64_t pulse_dot = 0;
  std::vector<Rgba> colour_stops;  // one per status dot
  std::string centre_key;  // a change repaints the centre glyph
  RectF island_rect;
  bool animations_on = true;
  bool just_collapsed = false;
  uint8_t centre_glyph = 0;  // 1 the Claude icon, 2 the cover, 0 otherwise
};

// What identifies the centre's content, so that a stale glyph is repainted.
std::string ring_centre_key(const App& app, const Shown& shown);

RingRecord build_ring_record(const RectF& island_rect, const App& app, bool just_collapsed, const Shown& shown);

// The record as the composition layer's ring takes it.
RingSpec ring_spec_of(const RingRecord& record);

}  // namespace velka
