/*
 * Derives the collapsed island's dots and the dial items' colours, slots and positions from the
 * App. build_status_dots is the one source of the dots: the colour lists, the hit test and the
 * last-dot index all call it, so they agree on order and count as long as the App does not change
 * between calls. The dial functions work on lists of panel items instead, and same_item decides
 * there when two items are the same. Both sides share limit_colour.
 */
#include "app/status_dots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/notices.h"

namespace velka {

using namespace dot_colour;

Rgba limit_colour(const App& app) {
  const PlanLimit& limit = app.claude.five_hour;
  // The higher threshold is tested first, or 95 and above would stop at amber. 94 gives amber, 79
  // and an unknown limit give clay.
  if (limit.known && limit.percent_used >= 95) return red;
  if (limit.known && limit.percent_used >= 80) return amber;
  return clay;
}

std::vector<StatusDot> build_status_dots(const App& app) {
  std::vector<StatusDot> dots;
  // The order of these steps is the order of the dots on the island, and hit_test_status_dots and
  // sliver_disc_last_dot depend on it.
  if (!visible_urgent(app).empty()) dots.push_back({red, DotKind::Urgent});
  if (!app.asks.empty()) dots.push_back({red, DotKind::Ask});
  size_t live = list_live_sessions(app.claude.sessions).size();
  if (live > 0) {
    Rgba colour = limit_colour(app);
    // With nine live sessions only six dots are made, with payloads 0 to 5.
    for (size_t i = 0; i < std::min(live, kMaxSessionDots); ++i)
      dots.push_back({colour, DotKind::Session, static_cast<uint8_t>(i)});
  } else if (app.shown_notice || app.focus_just_ended) {
    dots.push_back({green, DotKind::Done});
  }
  if (app.focus) dots.push_back({light_blue, DotKind::Focus});
  if (app.unseen_digest) dots.push_back({periwinkle, DotKind::Digest});
  // The chat dot is left out while the chat itself is open. A waiting reply outranks streaming, so
  // with both set the dot is fully opaque.
  if (app.mode != IslandMode::Chat && (app.chat_streaming || app.chat_reply_waiting))
    dots.push_back({blue.with_alpha(app.chat_reply_waiting ? 1.0f : 0.5f), DotKind::Chat});
  // This must stay the last dot added for an activity: the pulse of the music is put on the last
  // index.
  if (app.media.has_session && app.media.playing)
    dots.push_back({app.artwork ? app.accent : purple, DotKind::Media});
  if (dots.empty()) dots.push_back({faint_white, DotKind::Idle});
  return dots;
}

std::vector<Rgba> get_status_dots(const App& app) {
  std::vector<Rgba> out;
  for (const auto& dot : build_status_dots(app)) out.push_back(dot.colour);
  return out;
}

namespace {

uint32_t channel_byte(float v) {
  float x = v * 255.0f;
  if (!(x > 0)) return 0;  // negative and NaN
  // Casting a float beyond the range of uint32_t is undefined, so such values stop here. Smaller
  // ones are cut, not rounded: 0.5 gives 127.
  if (x >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(x);
}

}  // namespace

std::vector<uint32_t> pack_status_dot_colours(const App& app) {
  std::vector<uint32_t> out;
  for (const Rgba& c : get_status_dots(app))
    out.push_back((channel_byte(c.r) << 16) | (channel_byte(c.g) << 8) | channel_byte(c.b));
  return out;
}

std::pair<uint8_t, uint8_t> hit_test_status_dots(const App& app, float x, float y) {
  auto dots = build_status_dots(app);
  if (!app.frame.last_frame) return {static_cast<uint8_t>(DotKind::Idle), 0};
  auto answer = [&](size_t i) { return std::pair{static_cast<uint8_t>(dots[i].kind), dots[i].payload}; };
  // A single dot owns the whole island, so the point does not matter.
  if (dots.size() == 1) return answer(0);
  const RectF& r = app.frame.last_frame->rect;
  bool horizontal = r.w >= r.h;
  // Equal slots along the long side, 2 units of inset and 4 between.
  float length = horizontal ? r.w : r.h;
  float origin = horizontal ? r.x : r.y;
  float point = horizontal ? x : y;
  float n = static_cast<float>(dots.size());
  // With a length of 60 and three dots a slot is (56 - 8) / 3 = 16, so the slots run 2 to 18, 22
  // to 38 and 42 to 58 from the origin.
  float slot = ((length - 4) - (n - 1) * 4) / n;
  size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < dots.size(); ++i) {
    float start = origin + (4 + slot) * static_cast<float>(i) + 2;
    float end = start + slot;
    // Zero inside a slot, otherwise the gap to its nearer end, so points in the gaps or beyond the
    // ends still find a dot.
    float d = point < start ? start - point : (point > end ? point - end : 0);
    // The strict comparison gives a tie to the earlier dot: in the example above, 20 lies 2 from
    // both neighbours and picks the first.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return answer(best);
}

namespace {

Rgba panel_colour(PanelItem item, const App& app) {
  switch (item.kind) {
    case PanelKind::Home: return orange;
    case PanelKind::Claude: return clay;
    case PanelKind::Focus: return light_blue;
    case PanelKind::Media: return app.accent;
    case PanelKind::Usage: return limit_colour(app);
    case PanelKind::Today: return pink;
    case PanelKind::Clipboard: return orange;
    case PanelKind::Chat: return blue;
    case PanelKind::Mood:
      // The playlist's first palette colour is used only if one is ready and its palette has
      // entries; front() on an empty palette would be undefined.
      if (const Playlist* playlist = app.mood.ready_playlist(); playlist && !playlist->palette.empty())
        return playlist->palette.front();
      return purple;
    case PanelKind::Settings: return orange;
    case PanelKind::Session: return clay;
    case PanelKind::None: break;
  }
  return faint_white;
}

bool same_item(PanelItem a, PanelItem b) {
  // The index counts only for sessions; other panels match by kind alone.
  return a.kind == b.kind && (a.kind != PanelKind::Session || a.index == b.index);
}

}  // namespace

std::vector<std::pair<float, Rgba>> indicator_colour(const std::vector<PanelItem>& items, size_t start,
                                                    const DialGeometry& dial, const App& app) {
  std::vector<std::pair<float, Rgba>> out;
  // start shifts the whole list along the dial: with start 2, step 15 and a first angle of 10, the
  // first item lands at 40 and the next at 55.
  for (size_t i = 0; i < items.size(); ++i)
    out.push_back({static_cast<float>(start + i) * dial.step + dial.start, panel_colour(items[i], app)});
  return out;
}

uint8_t panel_shape_slot(PanelItem item) {
  switch (item.kind) {
    // Sessions take slots 8 to 15, and an index above 7 shares slot 15. Kinds left to the default
    // use their enum value, which must keep clear of 8 to 17 or share a slot.
    case PanelKind::Session: return static_cast<uint8_t>(8 + std::min<uint8_t>(item.index, 7));
    case PanelKind::Settings: return 16;
    case PanelKind::Mood: return 17;
    default: return static_cast<uint8_t>(item.kind);
  }
}

std::vector<std::pair<PanelItem, RectF>> new_indicator_slots(
    const std::vector<PanelItem>& new_items, const std::vector<PanelItem>& old_items,
    const std::function<std::optional<RectF>(uint8_t slot)>& slot_rect) {
  std::vector<std::pair<PanelItem, RectF>> out;
  for (PanelItem item : new_items) {
    // Slots are looked up only for items that are really new, and the result keeps the order of
    // new_items.
    if (std::ranges::any_of(old_items, [&](PanelItem o) { return same_item(o, item); })) continue;
    out.push_back({item, slot_rect(panel_shape_slot(item)).value_or(RectF{})});
  }
  return out;
}

std::optional<size_t> indicator_position(const std::vector<PanelItem>& items, PanelItem kind) {
  for (size_t i = 0; i < items.size(); ++i)
    if (same_item(items[i], kind)) return i;
  return std::nullopt;
}

std::optional<uint64_t> sliver_disc_last_dot(const App& app) {
  if (!app.media.has_session || !app.media.playing || app.dock.kind != Dock::Kind::Corner) return std::nullopt;
  // While music plays the Media dot is added last, so this index is the music's own dot.
  size_t n = build_status_dots(app).size();
  return n == 0 ? 0 : n - 1;
}

}  // namespace velka
