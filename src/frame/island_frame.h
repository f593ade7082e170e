#pragma once
// One frame of the island: the mode becomes a view, the view a size and a
// place inside the work area, and the scene follows: the pill, the panel
// layer, the chips, the window region, the hover shapes and the timers the
// view needs. Geometry is in units of the island window (the work area).

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/panel_order.h"
#include "app/placement.h"
#include "app/ui_events.h"
#include "comp/comp_error.h"

namespace velka {

// What the beat capture measures for this frame's view: mode 0 off (rate
// 1), 1 the peak meter for the collapsed beat dot or disc (8 a second on
// battery, else 12), 2 the spectrum for the media view (10, else 20).
struct BeatCapture {
  uint32_t mode = 0, rate = 1;
  friend bool operator==(const BeatCapture&, const BeatCapture&) = default;
};

// What a frame asks of the model and the host beside its scene, one step
// of its layout after another.
namespace frame_effect {
struct SettleDial {  // the dial's selection, rotation and items into the model
  DialLayout layout;
  Instant at;  // the frame's instant: a spin stopped loses its clicks after it
};
struct CardSound {
  uint8_t sound;  // CardSound
};
struct PlaceInputWindow {  // set_island_hit_region
  bool exact;
};
struct ArmTimer {
  unsigned id;
  uint32_t ms;
  uint32_t tolerance_ms = 0;  // > 0: a timer the system may run late by this much
};
struct KillTimer {
  unsigned id;
};
struct KeepSoundOpen {};  // the dial's first click need not wait for the output to open
struct SetBeatCapture {
  BeatCapture capture;
};
struct UpdateClickAwayHook {};  // the click-away watch follows the open island and cards
}  // namespace frame_effect
using FrameEffect =
    std::variant<frame_effect::SettleDial, frame_effect::CardSound, frame_effect::PlaceInputWindow,
                 frame_effect::ArmTimer, frame_effect::KillTimer, frame_effect::KeepSoundOpen,
                 frame_effect::SetBeatCapture, frame_effect::UpdateClickAwayHook>;

// One frame's layout on the scene taken out of the App: it writes the
// frame's record and the scene, and hands back what else the frame asks
// for, in the order asked, doing none of it. The first composition failure
// ends it: `result` says so, and the effects asked before it are there.
struct IslandFrameLayout {
  CompResult result;
  std::vector<FrameEffect> effects;
};
IslandFrameLayout lay_out_island_frame(App& app, IslandScene& scene);

// Does what a frame asked, in its order: the sounds and timers through the
// host, the capture's mode, and the model's part (the dial, the click-away
// hook).
void perform_frame_effects(App& app, const std::vector<FrameEffect>& effects);

// One frame: the layout, then its effects, even after a failure (what was
// set before it stays).
CompResult update_island_frame(App& app, IslandScene& scene);

// The island window now covers `area` (the model's `set_work_area`). A
// change of scale of more than 0.001 rescales the scene (its painted layers
// fade out and are made anew) and makes the next frame lay everything out
// afresh.
void take_work_area(App& app, const WorkAreaPixels& area);

// Moves, sizes and shapes the input window: over `region_bounds` while the
// island changes size, over the hover shapes and the dial's hot circle when
// `exact`. With nothing to shape the input window stays as it is.
void set_island_hit_region(App& app, bool exact);

// "Home", "Shelf(Claude)", "SettingsItem(Rule 2)": the key of a view's layer.
std::string view_debug_text(const IslandView& view);
// The key of the panel layer that shows a view for a panel.
std::string panel_layer_key(const IslandView& view, PanelItem panel);
// "Claude", "Session(2)": the key of a panel kind's chip layer.
std::string panel_debug_text(PanelItem item);

BeatCapture beat_capture_for(const App& app, const IslandView& view);

// Margin mode of the island's place: 0 the sliver, 1 an Alert of a
// background digest entry, 2 every other view.
int island_margin_mode(const App& app, const IslandView& view);

// The handlers the island window uses for every batch of worker events.
const UiEventHandlers& island_ui_event_handlers();

}  // namespace velka
