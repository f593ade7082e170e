#pragma once
// One small drawing that holds every kind of operation the island's frames
// use: fills and strokes of each shape, solid, linear and radial brushes,
// images, text in the interface fonts, the four primitive blends, clips and
// layers with opacity and with a geometric mask. Drawn once through a
// device soon after start, it makes the device prepare its pipelines for
// them while nothing waits, instead of during the first open of a panel
// (under Wine each kind's first draw compiles shaders for a second or more).

#include "gfx/canvas.h"

namespace velka {

// Draws it within (0, 0)-(kWarmUpSize, kWarmUpSize) units.
inline constexpr float kWarmUpSize = 64;
void paint_device_warm_up(Canvas& c);

}  // namespace velka
