/*
 * Routes the wheel: over the dial it spins it, elsewhere app.mode decides what scrolls or
 * switches. A spin runs in stages: spin_dial sets the new stop at once and arms kDialSpinTimer,
 * whose handler drops the spin and arms kDialOpenTimer, whose handler opens the panel.
 * dial_tick_feedback breaks that chain while the spin still runs.
 */
#include "app/island_wheel.h"

#include <algorithm>
#include <cmath>

#include "app/island_modes.h"
#include "app/quick_chat.h"
#include "app/refresh.h"
#include "scene/dial.h"
#include "scene/dial_spring.h"

namespace velka {

namespace {

// Each new step cancels this wait, so the panel opens only once the wheel has rested.
constexpr uint32_t kDialOpenDelayMs = 160;

constexpr float kNotchScroll = 40;  // DIPs per notch

// Turns false without a dial_rotation, which spin_dial relies on when it dereferences it.
bool over_dial(const App& app, PointF at) {
  const DialGeometry& g = app.frame.dial_geometry;
  if (!app.dial_rotation || g.top == 2) return false;
  return std::hypot(at.x - g.cx, at.y - g.cy) <= g.radius + 24.5f;
}

void spin_dial(App& app, int32_t delta) {
  Instant now = app.host->now();
  std::optional<double> since;
  if (app.last_wheel_at) since = std::chrono::duration<double>(now - *app.last_wheel_at).count();
  WheelSteps w = dial_wheel_steps(delta, app.wheel_rest, since);
  // Kept even when no step results, so the next call can build on the remainder.
  app.wheel_rest = w.rest;
  app.last_wheel_at = now;
  if (w.steps == 0) return;

  Instant now2 = app.host->now();
  double elapsed = app.dial_spin ? std::chrono::duration<double>(now2 - app.dial_spin->start).count() : 0;
  // Read from the running spin before it is replaced, so the new one starts from the dial's
  // present motion and not from its old stop.
  DialMotion motion = dial_motion_at(app.dial_spin, *app.dial_rotation, elapsed);
  const DialSpin& spin = app.dial_spin.emplace(start_dial_spin(motion, w.steps, now2));
  app.dial_rotation = spin.target;

  // One click as the dial passes each step, on the instant it passes it.
  const bool upwards = static_cast<float>(spin.target) > motion.position;
  std::vector<ScheduledClick> clicks;
  clicks.reserve(spin.crossings.size());
  for (const auto& [seconds, step] : spin.crossings)
    clicks.push_back({now2 + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds)),
                      static_cast<uint32_t>(step), upwards});
  app.host->schedule_clicks(now2, std::move(clicks));

  app.host->kill_timer(kDialOpenTimer);
  // Settle is in seconds: 0.45 arms 450 ms, and 0.004 is raised to 10.
  app.host->arm_timer(kDialSpinTimer, std::max<uint32_t>(10, static_cast<uint32_t>(spin.settle * 1000)));

  // The dial turns along the spring itself; the frame below finds the
  // stop already set and starts no spring of its own over it.
  if (app.scene) {
    const std::vector<float> angles = dial_spin_key_values(spin, app.frame.dial_geometry.step);
    log_comp_step("dial spin", comp_spin_dial(*app.scene, angles, spin.settle));
  }
  refresh_island(app);
}

// Only the top is bounded here; the offset has no upper limit.
void scroll(float& offset, float by) { offset = std::max(0.0f, offset + by); }

}  // namespace

void on_dial_spin_timer(App& app) {
  app.host->kill_timer(kDialSpinTimer);
  app.dial_spin.reset();
  app.host->arm_timer(kDialOpenTimer, kDialOpenDelayMs);
}

void on_dial_open_timer(App& app) {
  app.host->kill_timer(kDialOpenTimer);
  if (app.frame.dial_geometry.top == 2 || !app.dial_rotation || app.dial_items.empty()) return;
  const auto n = static_cast<int64_t>(app.dial_items.size());
  // C++ keeps the sign in %, hence the added n. With 5 items, rotation 1 gives -1, then 4;
  // rotation -7 gives 2.
  const int64_t index = ((-static_cast<int64_t>(*app.dial_rotation)) % n + n) % n;
  const PanelItem item = app.dial_items[static_cast<size_t>(index)];
  const PanelItem shown = choose_island_view(app).kind;
  // The index matters only between sessions.
  const bool same = item.kind == shown.kind && (item.kind != PanelKind::Session || item.index == shown.index);
  if (!same) open_panel_command(app, item.kind, item.index);
}

// The open timer is not armed, so a dropped spin opens no panel.
void dial_tick_feedback(App& app, Instant now) {
  if (!app.dial_spin) return;
  app.dial_spin.reset();
  app.host->kill_timer(kDialSpinTimer);
  app.host->schedule_clicks(now, {});
}

void on_island_wheel(App& app, int32_t delta, PointF at) {
  if (over_dial(app, at)) return spin_dial(app, delta);

  const float notches = static_cast<float>(delta) / 120;
  switch (app.mode) {
    case IslandMode::Report: scroll(app.report_scroll, -notches * kNotchScroll); break;
    case IslandMode::Materials: scroll(app.materials_scroll, -notches * kNotchScroll); break;
    case IslandMode::Mood: scroll(app.mood_scroll, -notches * kNotchScroll); break;
    case IslandMode::Chat:
      if (parse_model_command(app))
        move_model_picker_selection(app, delta >= 0 ? -1 : 1);
      else
        scroll(app.chat_scroll, notches * kNotchScroll);  // the chat grows upwards from its newest line
      break;
    case IslandMode::Expanded:
      if (delta >= 0) return;
      open_shelf_tab(app, 0);
      break;
    case IslandMode::ShelfClaude:
    case IslandMode::ShelfToday:
    case IslandMode::ShelfClipboard: {
      // Relies on the three shelf modes having the values 0 to 2 in tab order.
      uint8_t tab = static_cast<uint8_t>(app.mode);
      // Scrolling up from the first tab returns to the Expanded view, but only if it has an item
      // to show.
      if (tab == 0 && delta > 0 && !list_peek_items(app).empty()) {
        app.mode = IslandMode::Expanded;
        break;
      }
      // Stops at the ends: down from tab 2 stays at 2, so the wheel does not reach Settings.
      int next = std::clamp(tab + (delta >= 0 ? -1 : 1), 0, 2);
      open_shelf_tab(app, static_cast<uint8_t>(next));
      break;
    }
    default: return;  // the Settings tab and every other view ignore the wheel
  }
  refresh_island(app);
}

}  // namespace velka
