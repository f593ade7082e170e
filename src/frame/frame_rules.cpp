/*
 * Works out one island frame's decisions from plain values: each function turns the facts it is
 * given into a result and changes neither app nor scene. Nothing is remembered here between calls,
 * so the caller must pass plan_transition's close_sound_due back in on the next frame.
 */
#include "frame/frame_rules.h"

#include <algorithm>
#include <cmath>

#include "dock/dock_geometry.h"

namespace velka {

TransitionPlan plan_transition(const TransitionFacts& f) {
  using Kind = IslandView::Kind;
  TransitionPlan plan;
  plan.close_sound_due = f.close_sound_due;
  std::optional<CardSound> sound;

  if (f.previous && *f.previous == f.current) {
    plan.move_pill = f.rect_changed;
  } else {
    plan.view_changed = true;
    plan.move_pill = true;
    if (f.previous) {
      bool was_sliver = f.previous->kind == Kind::Sliver, is_sliver = f.current.kind == Kind::Sliver;
      if (was_sliver && !is_sliver) {
        plan.kind = 1;
        if (f.recent_click) sound = CardSound::Open;
      } else if (is_sliver && !was_sliver) {
        plan.kind = 2;
        if (f.close_sound_due) sound = CardSound::Close;
        // Cleared on each close, even with sounds off, so an earlier sound earns at most one
        // Close.
        plan.close_sound_due = false;
      } else if (f.old_position && f.new_position && *f.old_position != *f.new_position) {
        // A slide needs both panels in the order: position 1 to 3 gives direction 1, 3 to 1 gives
        // -1. Otherwise the kind stays 0.
        plan.kind = 3;
        plan.direction = *f.new_position > *f.old_position ? 1 : -1;
        if (f.recent_click) sound = plan.direction > 0 ? CardSound::Forward : CardSound::Back;
      }
    }
  }

  if (sound && f.card_sounds) {
    plan.sound = sound;
    // Open, Forward and Back each make a later Close due; a sound muted by the setting does not.
    if (*sound != CardSound::Close) plan.close_sound_due = true;
  }

  if (f.previous && plan.move_pill) {
    if (f.current.kind == Kind::Sliver && f.previous->kind != Kind::Sliver)
      plan.pill_spring = PillSpring{0.36f, 0.8f};
    else if (f.new_area > f.old_area + 1)
      plan.pill_spring = PillSpring{0.34f, 0.82f};
    else
      plan.pill_spring = PillSpring{0.28f, 1.0f};
  }
  return plan;
}

bool dock_in_lower_half(const Dock& dock, float centre_y, float H) {
  switch (dock.kind) {
    case Dock::Kind::Bottom: return true;
    case Dock::Kind::Top: return false;
    // The bit of value 2 marks the lower corners, so 2 and 3 are lower, 0 and 1 upper.
    case Dock::Kind::Corner: return (dock.corner & 2) != 0;
    case Dock::Kind::Left:
    case Dock::Kind::Right: return centre_y > H / 2;
    case Dock::Kind::Float: return dock.y >= 0.5f;
  }
  return false;
}

RectF model_picker_rect(RectF island, size_t rows, size_t visible, bool lower_half) {
  // With 10 rows and 6 visible the height is 6 * 32 + 42 = 234.
  float h = rows == 0 ? 74.0f : static_cast<float>(std::min(rows, visible)) * 32 + 42;
  float x = std::round(island.x + (island.w - 300) / 2);
  float y = lower_half ? island.y - 12 - h : island.y + island.h + 12;
  return {x, y, 300, h};
}

RectF mood_controls_rect(RectF island, const Dock& dock, float H) {
  const float h = 196;
  float above = island.y - 12 - h, below = island.y + island.h + 12;
  float centre = island.y + island.h / 2;
  bool upper = false;
  switch (dock.kind) {
    case Dock::Kind::Top: upper = true; break;
    case Dock::Kind::Bottom: upper = false; break;
    case Dock::Kind::Left:
    case Dock::Kind::Right: upper = centre < H / 2; break;
    case Dock::Kind::Corner: upper = (dock.corner & 2) == 0; break;
    case Dock::Kind::Float: upper = dock.y < 0.5f; break;
  }
  bool below_fits = below + h <= H - 8;
  // Above is preferred unless it would cross the top edge, or the dock is upper and the card fits
  // below. With H 1000 and a side-docked island at y 300, 200 high, above is 92 and below 512; the
  // centre 400 is upper and 708 fits, so 512 wins.
  float y = above >= 0 && !(upper && below_fits) ? above : below;
  return {island.x, y, island.w, h};
}

namespace {

RectF grow(RectF r, float by) {
  // std::max would hand a NaN first argument back, hence the separate test.
  auto non_negative = [](float v) { return std::isnan(v) ? 0.0f : std::max(v, 0.0f); };
  return {r.x - by, r.y - by, non_negative(r.w + 2 * by), non_negative(r.h + 2 * by)};
}

}  // namespace

HoverShapes build_hover_shapes(const HoverFacts& f) {
  HoverShapes out;
  if (f.sliver)
    out.rects.push_back({dock_hover_rect(f.dock, f.W, f.H + f.pixel, f.island), 0});
  else
    out.rects.push_back({grow(f.island, 2), std::min(f.view_radius, f.island.h / 2) + 2});
  for (const RectF& chip : f.chips) out.rects.push_back({grow(chip, 2), 20.5f});
  // 304, and 200 below, are the card sizes 300 and 196 plus 2 on each side; they must change
  // together with the functions that place the cards.
  if (f.picker) out.rects.push_back({{f.picker->x - 2, f.picker->y - 2, 304, f.picker->h + 4}, 26});
  if (f.mood_controls)
    out.rects.push_back({{f.mood_controls->x - 2, f.mood_controls->y - 2, f.mood_controls->w + 4, 200}, 46});
  // Bubbles are centred on the dial's circle, so the reach is their half size, 18.5, plus 6.
  if (f.dial) out.dial = FlaggedRect{1, {f.dial->cx, f.dial->cy, 0, f.dial->radius + 18.5f + 6}};
  return out;
}

RectF region_bounds_of(const std::vector<RectF>& parts) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const RectF& r : parts) {
    // Written as a negation so that a NaN width is skipped too.
    if (!(r.w > 0)) continue;
    x0 = std::fmin(x0, r.x), y0 = std::fmin(y0, r.y);
    x1 = std::fmax(x1, r.x + r.w), y1 = std::fmax(y1, r.y + r.h);
  }
  // With no usable part the bounds are still inverted infinities; return an empty rectangle
  // instead.
  if (x0 > x1 || y0 > y1) return {};
  return grow({x0, y0, x1 - x0, y1 - y0}, 12);
}

ClockTimer clock_timer_for(const IslandView& view, bool view_animating, std::optional<uint32_t> next_second_ms) {
  using Kind = IslandView::Kind;
  // At least 1, because an interval of 0 means stopped.
  if (view_animating) return {std::clamp<uint32_t>(next_second_ms.value_or(1000), 1, 1000), 0};
  bool shows_time = view.kind == Kind::Urgent || view.kind == Kind::Digest || view.kind == Kind::Home ||
                    (view.kind == Kind::Shelf && view.tab == ShelfTab::Claude);
  return shows_time ? ClockTimer{60000, 5000} : ClockTimer{};
}

uint32_t ms_to_next_countdown_second(int64_t left_ms) {
  if (left_ms <= 0) return 1000;
  // The extra millisecond crosses the boundary: at 5300 left, 300 later still shows 5, 301 later
  // shows 4.
  return static_cast<uint32_t>(left_ms % 1000) + 1;
}

}  // namespace velka
