/*
 * Paints the settings page of sliders and switches and returns the click and drag regions that go
 * with it. Four fixed tiles each own a run of item numbers; the page walks them, compares the
 * current value with the default, and hands the item to a slider or switch row. The item number is
 * the shared key: it indexes the labels, hints and tuning tables, and travels in every row's
 * action. Nothing here changes a setting; the rows only draw and append regions to one list.
 */
#include <algorithm>
#include <cmath>

#include "settings/tuning.h"
#include "gfx/text.h"
#include "panels/panel_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kLight{0.961f, 0.961f, 0.969f, 1};
constexpr Rgba kGrey{0.596f, 0.596f, 0.616f, 1};
constexpr Rgba kDim{0.388f, 0.388f, 0.400f, 1};
constexpr Rgba kOrange{1.0f, 0.647f, 0.227f, 1};
constexpr Rgba kTrack{0.173f, 0.173f, 0.180f, 1};
// Width of a tile's content and of a slider's track. The columns start at 22 and 324, so the left
// one ends at 296.
constexpr float kTileWidth = 274;

// Indexed by item number, as are the hints and the tuning tables, so a reordering must be made in
// all of them and in kTiles.
constexpr std::string_view kLabels[kTuningItemCount] = {
    "Card sounds",   "Dial sound",   "Animation length",         "Hover to open",       "Focus session",
    "Clipboard history", "Playlists remembered", "Routine shapes playlists", "Find missing covers", "Lyrics",
    "Beat bars",     "Win+Space opens chat"};
// A switch's hint wraps in a box 226 by 32, while a slider's gets 274 by 18, so slider hints need
// to be shorter.
constexpr std::string_view kHints[kTuningItemCount] = {
    "The drop as a click opens, moves or closes a card",
    "The corner dial's purr as it turns",
    "How long every animation takes; shorter is snappier",
    "Resting the cursor this long opens the island",
    "How long a focus session runs",
    "Clips kept (pinned ones always stay)",
    "Mood playlists the next ones learn from",
    "Off: only your words and your likes guide them",
    "Asks Apple's iTunes search by artist and title \u00b7 after a restart",
    "Time-synced, from an open lyrics database \u00b7 after a restart",
    "Bars moving to what Windows plays",
    "Windows then switches language with Ctrl+Shift \u00b7 after a restart"};

struct Tile {
  std::string_view title;
  float x, y;
  // Both ends are inclusive. Together the tiles cover items 0 to 11 once each; an item outside
  // these ranges is not painted.
  uint8_t first, last;
};
constexpr Tile kTiles[] = {{"Sound", 22, 80, 0, 1},
                           {"Motion", 324, 80, 2, 3},
                           {"Timers & memory", 22, 240, 4, 6},
                           {"Extras", 324, 240, 7, 11}};

using A = PanelAction;
using AK = PanelAction::Kind;

// Item 0 folds two config fields into one number: sounds switched off count as volume 0, the value
// the slider shows as "Off".
float item_default(uint8_t item) {
  if (item == 0) {
    const Config d = config_default();
    return d.card_sounds ? d.card_volume : 0.0f;
  }
  return settings_item_default(item);
}

// Draws nothing when the layout cannot be made, so one bad text does not stop the rest of the
// page.
void layout_text(Canvas& c, std::string_view text, Point at, TextStyle style, float w, float h, bool wrap,
                 const Rgba& colour) {
  if (auto layout = c.make_text_layout(text, style, TextAlign::Leading, w, h, wrap)) c.draw_text_layout(at, **layout, colour);
}

// The target reaches one pixel beyond the 20-pixel box on each side.
void reset_arrow(Canvas& c, const RectF& box, uint8_t item, std::vector<HitRegion>& out) {
  draw_text_box(c, "\ue7a7", box, text_style(10, FontFamily::FluentIcons), kGrey, TextAlign::Centre);
  out.push_back({{box.x - 1, box.y - 1, 22, 22}, A::bytes(AK::ResetSetting, item)});
}

void switch_row(Canvas& c, float x0, float y, uint8_t item, float f, bool changed, std::vector<HitRegion>& out) {
  layout_text(c, kLabels[item], {x0, y}, text_style(13, FontFamily::SegoeUi, 2), 204, 20, false, kLight);
  layout_text(c, kHints[item], {x0, y + 20}, text_style(12), 226, 32, true, kDim);
  paint_toggle_switch(c, x0 + 240, y + 10, f >= 0.5f);
  // The arrow lies wholly inside the row's toggle region, so its own region is added first; keep
  // that order, as a click there falls in both.
  if (changed) reset_arrow(c, {x0 + 213, y, 20, 20}, item, out);
  out.push_back({{x0 - 6, y - 4, 286, 56}, A::bytes(AK::ToggleSetting, item)});
}

void slider_row(Canvas& c, float x0, float y, uint8_t item, float f, float d, bool changed,
                std::vector<HitRegion>& out) {
  const std::string value = tuning_value_text(item, f);
  const TextStyle value_style = text_style(13, FontFamily::SegoeUi, 1);
  float m = c.measure_text(value, value_style);
  // An unusable width becomes 0, otherwise it would spread into the label, value and arrow
  // positions below.
  if (!std::isfinite(m)) m = 0;
  // The label stops short of the arrow's place even when no arrow is drawn. For a value 40 wide,
  // the label ends at 204, the arrow spans 207 to 227 and the value starts at 233.
  layout_text(c, kLabels[item], {x0, y}, text_style(13, FontFamily::SegoeUi, 2), std::max(kTileWidth - m - 30, 0.0f),
              20, false, kLight);
  // The exact text "Off" from tuning_value_text selects the grey, so the two must change together.
  draw_text_box(c, value, {x0 + kTileWidth - m - 1, y, m + 1, 20}, value_style, value == "Off" ? kGrey : kOrange,
                TextAlign::Trailing);
  if (changed) reset_arrow(c, {x0 + kTileWidth - m - 27, y, 20, 20}, item, out);
  draw_sentence(c, kHints[item], {x0, y + 20, kTileWidth, 18}, text_style(12), kDim);
  const float lo = kTuningMin[item], span = kTuningMax[item] - kTuningMin[item];
  // Positions along the track from 0 to 1, for the current value and the default. The clamp keeps
  // an out-of-range config value on the track; the maximum must exceed the minimum for the
  // division to hold.
  const float p = std::clamp((f - lo) / span, 0.0f, 1.0f);
  const float q = std::clamp((d - lo) / span, 0.0f, 1.0f);
  c.fill_rounded_rect({x0, y + 44, kTileWidth, 4}, 2, 2, kTrack);
  c.fill_rounded_rect({x0, y + 44, std::max(p * kTileWidth, 4.0f), 4}, 2, 2, kOrange);
  const float xd = x0 + q * kTileWidth;
  // A faint tick marks the default. It is drawn before the knob, which covers it when the two
  // coincide.
  c.fill_rounded_rect({xd - 1, y + 40, 2, 12}, 1, 1, palette::kWhite.with_alpha(0.35f));
  c.fill_ellipse({x0 + p * kTileWidth, y + 46}, 7, 7, palette::kWhite.with_alpha(0.95f));
  // Eight pixels wider than the track at both ends, so the knob, 7 in radius, can be grabbed whole
  // at either extreme.
  out.push_back({{x0 - 8, y + 34, 290, 24}, A::bytes(AK::DragSetting, item)});
}

}  // namespace

std::string tuning_value_text(uint8_t item, float value) {
  // Shown at the step's precision, so a float widened to 15.000001 still
  // reads "15%".
  if (item >= kTuningSliderCount) return value >= 0.5f ? "1" : "0";
  const float step = kTuningStep[item];
  switch (item) {
    case 0:
    // Value and step are both scaled to percent, so the precision still matches: 0.35 at a step of
    // 0.05 is formatted as 35 at a step of 5.
    case 1: return value > 0 ? format_step_value(value * 100, step * 100) + "%" : "Off";
    case 2: return format_step_value(value, step) + "\u00d7";
    case 3: return format_step_value(value, step) + " ms";
    case 4: return format_step_value(value, step) + " min";
    case 5: return format_step_value(value, step) + " clips";
    default: return format_step_value(value, step);
  }
}

std::vector<HitRegion> paint_settings_more_page(Canvas& c, const App& app, float W, float) {
  std::vector<HitRegion> out;
  draw_glyph(c, 0xE76B, {28, 34}, 13, kLight);
  out.push_back({{14, 16, 36, 36}, A::of(AK::CloseSettingsItem)});
  draw_text_box(c, "Sound, motion & more", {48, 22, W - 70, 24}, text_style(15, FontFamily::SegoeUi, 2), kLight);
  draw_sentence(c, "Drag a slider or click a switch: it changes at once. The round arrow puts one back.",
                {22, 52, W - 44, 18}, text_style(12), kGrey);
  for (const Tile& tile : kTiles) {
    draw_text_box(c, tile.title, {tile.x, tile.y, kTileWidth, 18}, text_style(12), kOrange);
    float y = tile.y + 26;
    for (uint8_t item = tile.first; item <= tile.last; ++item) {
      const float f = settings_item_value(item, app.config);
      const float d = item_default(item);
      // The tolerance keeps float rounding from offering a reset on an untouched setting.
      const bool changed = std::fabs(f - d) > 0.0001f;
      if (is_tuning_slider(item)) {
        slider_row(c, tile.x, y, item, f, d, changed, out);
        y += 60;
      } else {
        switch_row(c, tile.x, y, item, f, changed, out);
        // Each row kind has its own pitch. A switch's region ends at y + 52 and the next starts at
        // y + 58, so neighbours never overlap.
        y += 62;
      }
    }
  }
  return out;
}

}  // namespace velka
