#pragma once
// What the centre of the ring shows, drawn: the content of a Shown in its
// source's colour, the small preview dial, the glyphs of the dial's
// bubbles; and the rows and chips of the corner-ring settings.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"

namespace velka {

// The colour of everything drawn for the source (8: the otherwise value).
Rgba centre_source_colour(const App& app, uint8_t source);

// The share of the focus time still to run, 0..1.
float centre_focus_fraction(const FocusTimer& focus, Instant now);

void paint_centre_content(Canvas& c, const App& app, const Shown& shown, float cx, float cy, float r);
// One ring segment per colour (a faint circle with none), then the content
// at 0.64 r.
void paint_centre_preview(Canvas& c, const App& app, const Shown& shown, float cx, float cy, float r,
                          std::span<const Rgba> colours);
// The glyph of one dial bubble in its 37 by 37 square.
void paint_dial_bubble_glyph(Canvas& c, const App& app, uint8_t kind, uint8_t index);

// One rule row from (14, y + 1) to (R, y + 33). shown_source is 8 when no
// rule applies; a lifted row is the copy following the pointer and gets no
// regions.
void paint_centre_rule_row(Canvas& c, const App& app, uint64_t rule, float y, float R, uint8_t shown_source,
                           bool lifted, std::vector<HitRegion>* regions);

struct CentreChip {
  float x = 0, y = 0, w = 0, h = 28;
  uint8_t kind = 0;  // 0 preset, 1 saved set, 2 "Custom", 3 "+ Save"
  uint8_t preset = 0;
  uint64_t set = 0;
};
struct CentreChipLayout {
  std::vector<CentreChip> chips;
  float height = 40;
};
inline constexpr float kChipRowWidth = 496;
// The presets, the saved sets, and "Custom" and "+ Save" when the live rules
// equal neither; rows 34 apart, the height the last row's y + 40.
CentreChipLayout layout_centre_preset_chips(Typesetter& text, const App& app);
// A chip's label.
std::string centre_chip_label(const App& app, const CentreChip& chip);

}  // namespace velka
