#pragma once
// The other panels beside an open island: their order (Home in the middle),
// the chips along the dock, and the corner dial that turns so the current
// panel sits at its start. Geometry is in units of the island window (the
// work area, W by H).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app.h"

namespace velka {

inline constexpr float kChipSize = 37;
inline constexpr float kChipPitch = 43;  // 6 between neighbours
inline constexpr float kChipGap = 8;     // from the island
inline constexpr uint8_t kMaxSessionItems = 8;

struct PanelOrder {
  std::vector<PanelItem> items;
  size_t selected = 0;
  std::vector<PanelItem> before, after;  // without the current item
};

struct PanelChip {
  PanelItem item;
  RectF rect;
};

// Sort key of each panel kind (Home is placed apart).
uint32_t panel_order_key(PanelItem item);

// `current`: the kind of the view shown (PanelKind::None: none).
PanelOrder build_panel_order(const App& app, PanelItem current);

// The dial's radius for n items: neighbours 46 apart, at least 52.
float dial_radius(size_t n);

// The dial laid out in a corner (none: no dial), and what that settles in
// the App: the selection, the rotation that brings it to the start (turning
// the shorter way from where the dial stands) and the items; the dial
// shows only with something to switch to and no drag.
struct DialLayout {
  DialGeometry geometry;  // top 2: no dial
  std::optional<uint64_t> selected;
  std::optional<int32_t> rotation;
  std::vector<PanelItem> items;
  bool stop_spin = false;  // the rotation jumps or the dial goes: a spin still turning stops
};
DialLayout plan_dial(const App& app, const PanelOrder& order, std::optional<uint8_t> corner);
// Keeps a planned dial in the App; a spin it stops loses its clicks due
// after `now`, and without a dial the dial's open timer goes.
void settle_dial(App& app, const DialLayout& layout, Instant now);
// Both at once, now.
DialGeometry layout_dial(App& app, const PanelOrder& order, std::optional<uint8_t> corner);

// The island's rectangle beside the dial, kept 6 inside the work area.
RectF place_island_by_dial(const App& app, const DialGeometry& dial, float width, float height);

// Item i's chip on the dial at the current rotation.
RectF dial_chip_rect(const DialGeometry& dial, size_t i, int32_t rotation);

struct ChipLayout {
  std::vector<PanelChip> chips;     // before, then after
  std::optional<float> island_x;    // top, bottom and floating docks
};
ChipLayout layout_chips(const App& app, const Dock& dock, const RectF& island, const std::vector<PanelItem>& before,
                        const std::vector<PanelItem>& after);

}  // namespace velka
