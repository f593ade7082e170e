/*
 * Turns the App's state into an ordered list of panels, then into positions for their chips.
 * build_panel_order sorts the items and splits them around the current one. From that order,
 * either plan_dial works out a dial for a docked corner, or layout_chips places a straight row or
 * column beside the island. plan_dial only reads the App; settle_dial writes its result back, and
 * the next plan starts from that stored rotation, selection and item list. So each plan has to be
 * settled before another is made.
 */
#include "app/panel_order.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/island_modes.h"
#include "app/island_wheel.h"
#include "dock/dock_geometry.h"

namespace velka {

uint32_t panel_order_key(PanelItem item) {
  switch (item.kind) {
    case PanelKind::Claude: return 10;
    // Session keys run from 11 to 18 for the indices 0 to 7, so they stay between Claude and
    // Usage. Raising kMaxSessionItems above 19 would let sessions reach Usage's 30.
    case PanelKind::Session: return 11u + item.index;
    case PanelKind::Usage: return 30;
    case PanelKind::Focus: return 40;
    case PanelKind::Media: return 50;
    case PanelKind::Mood: return 55;
    case PanelKind::Today: return 70;
    case PanelKind::Clipboard: return 80;
    case PanelKind::Chat: return 90;
    case PanelKind::Settings: return 95;
    default: return 0;
  }
}

namespace {

// Home goes between groups: Claude, Usage and the sessions are one group,
// Media and Mood another, every other kind its own.
int order_group(PanelItem item) {
  switch (item.kind) {
    case PanelKind::Claude:
    case PanelKind::Usage:
    case PanelKind::Session: return 100;
    case PanelKind::Media:
    case PanelKind::Mood: return 101;
    // A kind stands for its own group by its enum value, so no kind handled here may have the
    // value 100 or 101.
    default: return static_cast<int>(item.kind);
  }
}

bool same_item(PanelItem a, PanelItem b) {
  // The index tells only sessions apart; for other kinds it is ignored, so a caller may leave
  // anything in it.
  return a.kind == b.kind && (a.kind != PanelKind::Session || a.index == b.index);
}

}  // namespace

// Collects the items, sorts them, puts Home in and then cuts the list at the current item. The
// sessions replace the single Claude item only with two or more live, and only while one of them
// is shown or they are expanded.
PanelOrder build_panel_order(const App& app, PanelItem current) {
  PanelOrder out;
  auto& items = out.items;
  size_t live = list_live_sessions(app.claude.sessions).size();
  bool split = live >= 2 && (current.kind == PanelKind::Session || app.sessions_expanded);
  for (uint8_t peek : list_peek_items(app)) {
    if (peek == kPeekClaude && split) {
      for (size_t i = 0; i < std::min<size_t>(live, kMaxSessionItems); ++i)
        items.push_back({PanelKind::Session, static_cast<uint8_t>(i)});
    } else {
      // This cast needs each peek code to be one less than its PanelKind; renumbering either one
      // alone would show the wrong panels.
      items.push_back({static_cast<PanelKind>(peek + 1), 0});
    }
  }
  for (PanelKind k : {PanelKind::Mood, PanelKind::Usage, PanelKind::Today, PanelKind::Clipboard, PanelKind::Chat,
                      PanelKind::Settings})
    items.push_back({k, 0});
  std::ranges::stable_sort(items, {}, panel_order_key);

  size_t count = items.size(), half = count / 2;
  // Home goes to the group boundary nearest the middle, and the strict comparison keeps the
  // earlier one on a tie. With Claude, Usage, Focus, Media, Mood, Today, Clipboard, Chat and
  // Settings, half is 4, but 4 would part Media from Mood. Positions 3 and 5 are both 1 away, so
  // Home lands at 3, after Focus.
  size_t home_at = 0;
  auto distance = [&](size_t p) { return p > half ? p - half : half - p; };
  for (size_t p = 1; p <= count; ++p) {
    bool candidate = p == count || order_group(items[p - 1]) != order_group(items[p]);
    if (candidate && distance(p) < distance(home_at)) home_at = p;
  }
  items.insert(items.begin() + static_cast<ptrdiff_t>(home_at), PanelItem{PanelKind::Home, 0});

  if (current.kind == PanelKind::None) return out;
  auto it = std::ranges::find_if(items, [&](PanelItem i) { return same_item(i, current); });
  // A current item that is not listed, such as a session index past the live ones, leaves before
  // and after empty. plan_dial then sees nothing to switch to and shows no dial.
  if (it == items.end()) return out;
  out.selected = static_cast<size_t>(it - items.begin());
  out.before.assign(items.begin(), it);
  out.after.assign(it + 1, items.end());
  return out;
}

float dial_radius(size_t n) {
  // With one item the sine below is practically zero and with none the division fails, so small
  // counts never reach the formula.
  if (n < 3) return 52;
  // Neighbours on the circle are 2 r sin(pi / n) apart, solved here for 46. Six items would need
  // only 46 and get 52; eight get about 60.1.
  return std::max(52.0f, static_cast<float>(46.0 / (2.0 * std::sin(std::numbers::pi / static_cast<double>(n)))));
}

DialLayout plan_dial(const App& app, const PanelOrder& order, std::optional<uint8_t> corner) {
  DialLayout out;
  bool dragging = app.drag && app.drag->island_dragging;
  bool switchable = !order.before.empty() || !order.after.empty();
  if (!corner || !switchable || dragging) {
    // Selection, rotation and items stay empty here, so settling this layout also forgets the old
    // dial, and the next one turns from 0.
    out.stop_spin = true;
    return out;
  }
  DialGeometry& dial = out.geometry;
  size_t n = std::max<size_t>(order.items.size(), 1);
  dial.count = n;
  dial.radius = dial_radius(n);
  bool right = *corner == 1 || *corner == 3;
  bool top = *corner == 0 || *corner == 1;
  // A chip reaches 18.5 beyond the radius, so 28.5 leaves 10 between the dial's outermost chip and
  // the edge of the work area.
  dial.cx = right ? app.work_width - dial.radius - 28.5f : dial.radius + 28.5f;
  dial.cy = top ? dial.radius + 28.5f : app.work_height - dial.radius - 28.5f;
  dial.step = static_cast<float>(2 * std::numbers::pi / static_cast<double>(n));
  // The start angle points at the island: pi is the left side of a dial in a right corner, 0 the
  // right side of one in a left corner.
  dial.start = right ? static_cast<float>(std::numbers::pi) : 0.0f;
  dial.top = top ? 1 : 0;

  // The rotation that brings the selection to the start, turning the
  // shorter way from where the dial stands.
  const auto ni = static_cast<int64_t>(n);
  const auto sel = static_cast<int64_t>(order.selected);
  out.selected = app.dial_selected;
  out.rotation = app.dial_rotation;
  // A wheel spin leaves the selection where it was until the dial has
  // stopped; only a new selection (or a new number of items) turns it here.
  int64_t old = app.dial_rotation.value_or(0);
  if (app.dial_selected != order.selected || !app.dial_rotation || app.dial_items.size() != order.items.size()) {
    // The remainder of a negative number is negative in C++, hence the second one, which brings m
    // into 0 to n - 1. With 8 items, the dial at 0 and item 3 selected, m is 5; that is more than
    // 4, so r becomes -3, three steps back instead of five forward. The rotation is not reduced to
    // one turn, which keeps it continuous with the old value.
    int64_t m = ((-(old + sel)) % ni + ni) % ni;
    int64_t r = old + m;
    if (m > ni / 2) r -= ni;
    out.stop_spin = app.dial_rotation != static_cast<int32_t>(r);
    out.rotation = static_cast<int32_t>(r);
    out.selected = order.selected;
  }
  out.items = order.items;
  return out;
}

void settle_dial(App& app, const DialLayout& layout, Instant now) {
  // This runs before the fields below are overwritten, while the App still holds the dial that was
  // turning.
  if (layout.stop_spin) dial_tick_feedback(app, now);
  app.dial_selected = layout.selected;
  app.dial_rotation = layout.rotation;
  app.dial_items = layout.items;
  if (layout.geometry.top == 2) app.host->kill_timer(kDialOpenTimer);
}

DialGeometry layout_dial(App& app, const PanelOrder& order, std::optional<uint8_t> corner) {
  DialLayout layout = plan_dial(app, order, corner);
  settle_dial(app, layout, app.host->now());
  return layout.geometry;
}

RectF place_island_by_dial(const App& app, const DialGeometry& dial, float width, float height) {
  // Radius, half a chip and a gap of 12. For a radius of 52 in a left corner, cx is 80.5 and reach
  // 82.5, so the island starts at 163.
  float reach = dial.radius + 18.5f + 12.0f;
  RectF r{dial.start != 0 ? dial.cx - reach - width : dial.cx + reach, dial.top == 1 ? 6.0f : app.work_height - 6 - height,
          width, height};
  return clamp_dock_origin(r, app.work_width, app.work_height, 6);
}

RectF dial_chip_rect(const DialGeometry& dial, size_t i, int32_t rotation) {
  float a = static_cast<float>(i) * dial.step + dial.start + static_cast<float>(rotation) * dial.step;
  return {dial.cx + dial.radius * std::cos(a) - 18.5f, dial.cy + dial.radius * std::sin(a) - 18.5f, kChipSize,
          kChipSize};
}

ChipLayout layout_chips(const App& app, const Dock& dock, const RectF& island, const std::vector<PanelItem>& before,
                        const std::vector<PanelItem>& after) {
  ChipLayout out;
  const float W = app.work_width, H = app.work_height;
  auto add = [&](PanelItem item, float x, float y) { out.chips.push_back({item, {x, y, kChipSize, kChipSize}}); };
  std::vector<PanelItem> all = before;
  all.insert(all.end(), after.begin(), after.end());
  const float c = static_cast<float>(all.size());

  switch (dock.kind) {
    case Dock::Kind::Top:
    case Dock::Kind::Bottom:
    case Dock::Kind::Float: {
      const float b = static_cast<float>(before.size()), a = static_cast<float>(after.size());
      // These bounds keep the outermost chips 6 inside the work area. With three chips before, lo
      // is 137 and the chips stand at 6, 49 and 92, the last ending 8 short of the island.
      float lo = before.empty() ? 6 : kChipPitch * b + kChipGap;
      float hi = after.empty() ? W - island.w - 6 : W - island.w - kChipPitch * a - kChipGap;
      // When both rows cannot fit, lo exceeds hi, which std::clamp does not allow; the midpoint
      // shares the overflow equally between both sides.
      float x = lo > hi ? (lo + hi) / 2 : std::clamp(island.x, lo, hi);
      out.island_x = x;
      bool row_on_top = dock.kind == Dock::Kind::Top || (dock.kind == Dock::Kind::Float && dock.y < 0.5f);
      float y = row_on_top ? island.y : island.y + island.h - kChipSize;
      for (size_t i = 0; i < before.size(); ++i)
        add(before[i], x - 45 - kChipPitch * (b - 1 - static_cast<float>(i)), y);
      for (size_t j = 0; j < after.size(); ++j)
        add(after[j], x + island.w + kChipGap + kChipPitch * static_cast<float>(j), y);
      break;
    }
    case Dock::Kind::Left:
    case Dock::Kind::Right: {
      float column = c * kChipPitch - 6;
      // The column is centred on the island and then pushed inside. The outer max wins for a
      // column taller than the work area, so its first chip stays visible at 6.
      float start = std::max(6.0f, std::min(island.y + island.h / 2 - column / 2, H - 6 - column));
      float x = dock.kind == Dock::Kind::Left ? island.x + island.w + kChipGap : island.x - 45;
      for (size_t k = 0; k < all.size(); ++k) add(all[k], x, start + kChipPitch * static_cast<float>(k));
      break;
    }
    case Dock::Kind::Corner: {
      // While dragging: one row, away from the corner's side.
      bool top = dock.corner == 0 || dock.corner == 1;
      bool right = dock.corner == 1 || dock.corner == 3;
      float y = top ? island.y : island.y + island.h - kChipSize;
      for (size_t k = 0; k < all.size(); ++k) {
        float x = right ? island.x - 45 - kChipPitch * (c - 1 - static_cast<float>(k))
                        : island.x + island.w + kChipGap + kChipPitch * static_cast<float>(k);
        add(all[k], x, y);
      }
      break;
    }
  }
  return out;
}

}  // namespace velka
