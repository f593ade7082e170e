#pragma once
// The dots of the collapsed island, one for each thing that wants
// attention, rebuilt from the App on every use; and the colours, shape
// slots and positions of the corner dial's panel items.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/app.h"

namespace velka {

struct StatusDot {
  Rgba colour;
  DotKind kind = DotKind::Idle;
  uint8_t payload = 0;  // Session: its index among the live sessions
};

namespace dot_colour {
inline constexpr Rgba red = rgb8(255, 69, 58);
inline constexpr Rgba amber = rgb8(255, 159, 10);
inline constexpr Rgba clay = rgb8(217, 119, 87);
inline constexpr Rgba green = rgb8(48, 209, 88);
inline constexpr Rgba light_blue = rgb8(100, 210, 255);
inline constexpr Rgba periwinkle = rgb8(123, 131, 235);
inline constexpr Rgba blue = rgb8(10, 132, 255);
inline constexpr Rgba purple = rgb8(191, 90, 242);
inline constexpr Rgba orange = rgb8(255, 165, 58);
inline constexpr Rgba pink = rgb8(255, 55, 95);
inline constexpr Rgba faint_white = rgb8(255, 255, 255, 0.32f);
}  // namespace dot_colour

inline constexpr size_t kMaxSessionDots = 6;

// Never empty: with nothing going on, one faint Idle dot.
std::vector<StatusDot> build_status_dots(const App& app);
std::vector<Rgba> get_status_dots(const App& app);
// 0xRRGGBB per dot; alpha is dropped.
std::vector<uint32_t> pack_status_dot_colours(const App& app);
// The dot nearest the point along the island's long axis, as (kind,
// payload); 8 before any frame was laid out.
std::pair<uint8_t, uint8_t> hit_test_status_dots(const App& app, float x, float y);

// The index of the collapsed disc's last dot while music plays in a corner.
std::optional<uint64_t> sliver_disc_last_dot(const App& app);

// The session dots' and usage item's colour by the five-hour limit.
Rgba limit_colour(const App& app);

// (angle, colour) of each dial item: (start + i) x step + first.
std::vector<std::pair<float, Rgba>> indicator_colour(const std::vector<PanelItem>& items, size_t start,
                                                    const DialGeometry& dial, const App& app);
// The scene's item-shape slot of a panel kind (18 slots).
uint8_t panel_shape_slot(PanelItem item);
// The items of the new list that the old one lacks, each with the last
// rectangle of its shape slot (a zero rectangle when the scene has none).
std::vector<std::pair<PanelItem, RectF>> new_indicator_slots(
    const std::vector<PanelItem>& new_items, const std::vector<PanelItem>& old_items,
    const std::function<std::optional<RectF>(uint8_t slot)>& slot_rect);
std::optional<size_t> indicator_position(const std::vector<PanelItem>& items, PanelItem kind);

}  // namespace velka
