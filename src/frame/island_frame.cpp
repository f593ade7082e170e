#include "frame/island_frame.h"

#include <algorithm>
#include <cmath>

#include "app/apply_events.h"
#include "app/focus_timer.h"
#include "app/island_hover.h"
#include "app/island_input.h"
#include "app/island_modes.h"
#include "app/centre_settings.h"
#include "app/centre_snapshot.h"
#include "app/refresh.h"
#include "app/ring_record.h"
#include "frame/mood_composition.h"
#include "frame/watch_window.h"
#include "app/panel_order.h"
#include "app/quick_chat.h"
#include "app/sound_calls.h"
#include "app/status_dots.h"
#include "scene/beat_bars.h"
#include "scene/dial.h"
#include "scene/drip.h"
#include "scene/bindings.h"
#include "scene/fades.h"
#include "scene/ring.h"
#include "comp/scene_frame.h"
#include "appfiles/log.h"
#include "scene/layers.h"
#include "scene/shape_slots.h"
#include "comp/spring.h"
#include "dock/dock_geometry.h"
#include "frame/frame_rules.h"
#include "media/lyrics.h"
#include "panels/centre_painters.h"
#include "panels/chat_panel.h"
#include "panels/mood_controls.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"
#include "sound/beat_capture.h"

namespace velka {

namespace {

using Kind = IslandView::Kind;

constexpr uint32_t kFadeRetireMs = 450;
constexpr uint32_t kExactRegionMs = 750;
constexpr uint32_t kPickerSlot = 24, kMoodControlsSlot = 25;

const char* view_kind_name(Kind kind) {
  switch (kind) {
    case Kind::Sliver: return "Sliver";
    case Kind::Home: return "Home";
    case Kind::Alert: return "Alert";
    case Kind::Ask: return "Ask";
    case Kind::Urgent: return "Urgent";
    case Kind::Digest: return "Digest";
    case Kind::ChatReady: return "ChatReady";
    case Kind::ReportReady: return "ReportReady";
    case Kind::Report: return "Report";
    case Kind::Materials: return "Materials";
    case Kind::MaterialsReady: return "MaterialsReady";
    case Kind::Mood: return "Mood";
    case Kind::ClaudeExpanded: return "ClaudeExpanded";
    case Kind::MediaExpanded: return "MediaExpanded";
    case Kind::FocusExpanded: return "FocusExpanded";
    case Kind::Shelf: return "Shelf";
    case Kind::SettingsItem: return "SettingsItem";
    case Kind::Chat: return "Chat";
  }
  return "Sliver";
}

const char* shelf_tab_name(ShelfTab tab) {
  switch (tab) {
    case ShelfTab::Claude: return "Claude";
    case ShelfTab::Today: return "Today";
    case ShelfTab::Clipboard: return "Clipboard";
    case ShelfTab::Settings: return "Settings";
  }
  return "Claude";
}

const char* panel_kind_name(PanelKind kind) {
  switch (kind) {
    case PanelKind::Home: return "Home";
    case PanelKind::Claude: return "Claude";
    case PanelKind::Focus: return "Focus";
    case PanelKind::Media: return "Media";
    case PanelKind::Usage: return "Usage";
    case PanelKind::Today: return "Today";
    case PanelKind::Clipboard: return "Clipboard";
    case PanelKind::Chat: return "Chat";
    case PanelKind::Mood: return "Mood";
    case PanelKind::Settings: return "Settings";
    case PanelKind::Session: return "Session";
    case PanelKind::None: return "None";
  }
  return "None";
}

float area(const RectF& r) { return r.w * r.h; }

// The panel layer's paint: the view at the island's size; its click targets
// and caret replace the last paint's, and the chat panel's height is kept
// for the picker's room.
struct PanelPaint {
  const App* app;
  FrameOutput* out;
  IslandView view;
  float w, h;
};
void paint_panel(void* env, Canvas& c) {
  auto* p = static_cast<PanelPaint*>(env);
  FrameOutput& out = *p->out;
  Painted painted = paint_island_panel(c, *p->app, p->view, p->w, p->h);
  out.hit_regions = std::move(painted.hits);
  out.caret = painted.caret;
  if (p->view.kind == Kind::Chat) out.chat_panel_height = p->h;
}

// The "/model" picker's layer; its click targets are kept for the frame.
struct PickerPaint {
  const App* app;
  float w;
  std::vector<HitRegion> regions;
};
void paint_picker(void* env, Canvas& c) {
  auto* p = static_cast<PickerPaint*>(env);
  p->regions = paint_model_picker(c, *p->app, p->w);
}

// The Mood controls' own layer while a playlist is shown: their targets
// come back in the card's units.
struct MoodControlsPaint {
  const App* app;
  float w;
  Painted painted;
};
void paint_mood_controls_layer(void* env, Canvas& c) {
  auto* p = static_cast<MoodControlsPaint*>(env);
  p->painted = paint_mood_controls(c, *p->app, p->w);
}

// A chip or dial item shows its panel's glyph on the disc the slot draws.
struct ChipPaint {
  const App* app;
  PanelItem item;
};
void paint_chip(void* env, Canvas& c) {
  const auto* p = static_cast<const ChipPaint*>(env);
  paint_dial_bubble_glyph(c, *p->app, static_cast<uint8_t>(p->item.kind), p->item.index);
}

RectF moved(RectF r, float dx, float dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

// The largest distance of a chip beyond the island's edges: chips further
// out start later.
float chip_reach(const RectF& chip, const RectF& island) {
  float g = 0;
  g = std::max(g, island.x - chip.x);
  g = std::max(g, chip.right() - island.right());
  g = std::max(g, island.y - chip.y);
  g = std::max(g, chip.bottom() - island.bottom());
  return g;
}

SpringParams spring(float period, float damping) { return SpringParams{true, period, damping}; }

void log_step(std::string_view step, const CompResult& result) { log_comp_step(step, result); }

// A dial bubble grows from nothing to `full` through 40 key frames of two
// springs at once, the width quicker and bouncier than the height.
std::shared_ptr<KeyFrameAnimation> bubble_growth(Compositor& c, float motion_scale, float full) {
  const float pw = 0.46f * motion_scale, ph = 0.6f * motion_scale;
  const float settle = std::max(spring_keyframes(pw, 0.52f, 1).settle_secs, spring_keyframes(ph, 0.58f, 1).settle_secs);
  const float duration = settle + 0.004f;
  constexpr float kTwoPi = 6.2831855f;
  auto a = c.create_key_frame_animation(2);
  (void)a->insert_key_frame(0.0f, Vec2{});
  for (int k = 1; k <= 40; ++k) {
    const float progress = static_cast<float>(k) / 40, t = duration * progress;
    const Vec2 v = k == 40 ? Vec2{full, full}
                           : Vec2{full * spring_response(kTwoPi / pw, 0.52f, t), full * spring_response(kTwoPi / ph, 0.58f, t)};
    (void)a->insert_key_frame(progress, v);
  }
  a->set_duration_ticks(secs_to_ticks(duration));
  return a;
}

// Dial item i's bubble and glyph follow the dial's "w" by expression: they
// grow out of the disc with it, turn with it and collapse with it. A bubble
// already bound at the same base angle is left as it is.
CompResult bind_dial_bubble(App& app, IslandScene& scene, const DialGeometry& dial, int32_t rotation, size_t i,
                            PanelItem item, uint8_t slot, const std::string& key, uint64_t delay_ms) {
  if (!scene.dial) return comp_fail("no dial to bind a bubble to");
  const float base = static_cast<float>(i) * dial.step + dial.start, hh = 18.5f * scene.scale;
  const ScalarParam params[] = {{"b", base}, {"hh", hh}};
  ChipPaint glyph{&app, item};
  if (auto ok = comp_update_layer(scene, slot, key, {0, 0, 37, 37}, delay_ms, {&glyph, paint_chip}); !ok) return ok;
  auto follow = comp_bind_expression(
      scene, "Vector3(w.Cx + w.R * Cos(b + w.Angle) - hh, w.Cy + w.R * Sin(b + w.Angle) - hh, 0)", params);
  if (!follow) return std::unexpected(follow.error());
  if (auto ok = scene.slots[slot].layer->sprite->start_animation("Offset", *follow); !ok) return ok;

  // Each slot is listed once, at the base angle it was last bound at: a
  // bubble bound while the dial held another number of items (a session
  // started or finished since) still follows its old place, and is bound
  // again at this one.
  auto& bound = scene.dial->bubble_slots;
  if (std::ranges::any_of(bound, [&](const auto& e) { return e.first == slot && e.second == base; })) return {};
  std::erase_if(bound, [&](const auto& e) { return e.first == slot; });
  NumberedSlot& card = scene.slots[slot];
  std::vector<std::pair<CompositionRoundedRectangleGeometry*, float>> shapes{{card.geometry.get(), 0.0f}};
  for (const ShapeSlot::Shadow& sh : card.shadows) shapes.emplace_back(sh.geometry.get(), sh.spread);
  for (auto [geometry, spread] : shapes) {
    const float full = 2 * (hh + spread * scene.scale);
    auto offset = comp_bind_expression(scene,
                                       "Vector2(w.Cx + w.R * Cos(b + w.Angle) - this.Target.Size.X * 0.5, "
                                       "w.Cy + w.R * Sin(b + w.Angle) - this.Target.Size.Y * 0.5)",
                                       params);
    if (!offset) return std::unexpected(offset.error());
    auto round = comp_bind_expression(scene, "this.Target.Size * 0.5", {});
    if (!round) return std::unexpected(round.error());
    if (scene.instant) {
      if (auto ok = geometry->set("Size", Vec2{full, full}); !ok) return ok;
    } else {
      if (auto ok = geometry->set("Size", Vec2{}); !ok) return ok;
      auto grow = bubble_growth(*scene.compositor, scene.motion_scale, full);
      grow->set_delay_ticks(static_cast<int64_t>(delay_ms) * kTicksPerMs);
      if (auto ok = geometry->start_animation("Size", grow); !ok) return ok;
    }
    if (auto ok = geometry->start_animation("Offset", *offset); !ok) return ok;
    if (auto ok = geometry->start_animation("CornerRadius", *round); !ok) return ok;
  }
  card.rect = dial_chip_rect(dial, i, rotation);
  bound.emplace_back(slot, base);
  return {};
}

using Effects = std::vector<FrameEffect>;

void arm(Effects& fx, unsigned id, uint32_t ms) { fx.push_back(frame_effect::ArmTimer{id, ms}); }
void kill(Effects& fx, unsigned id) { fx.push_back(frame_effect::KillTimer{id}); }

CompResult place_chips(App& app, IslandScene& scene, const std::vector<PanelChip>& chips, const RectF& island,
                       bool dial_left, const DialGeometry* dial, int32_t rotation, size_t selected, bool dial_appeared,
                       Effects& fx) {
  const size_t n = chips.size();
  // A session's disc holds its initial alone, which sessions in folders of
  // one letter share: resting on it names the session.
  app.frame.tips.clear();
  const auto live = list_live_sessions(app.claude.sessions);
  for (const PanelChip& chip : chips)
    if (chip.item.kind == PanelKind::Session && chip.item.index < live.size())
      app.frame.tips.push_back({chip.rect, live[chip.item.index]->name});
  for (size_t i = 0; i < n; ++i) {
    const PanelChip& chip = chips[i];
    const uint8_t slot = panel_shape_slot(chip.item);
    const std::string key = panel_debug_text(chip.item);
    if (dial) {
      const uint64_t delay = dial_appeared ? 28 * ((i + n - selected % n) % n) : 0;
      log_step("dial bubble", bind_dial_bubble(app, scene, *dial, rotation, i, chip.item, slot, key, delay));
      app.frame.hit_regions.push_back(
          {chip.rect, PanelAction::bytes(PanelAction::Kind::OpenPanel, static_cast<uint8_t>(chip.item.kind),
                                         chip.item.index)});
      continue;
    }
    const bool new_chip = std::find(app.frame.chip_kinds.begin(), app.frame.chip_kinds.end(), chip.item) == app.frame.chip_kinds.end();
    if (new_chip)
      if (auto ok = comp_set_rounded_rect(scene, slot, dock_clamp_rect(island, chip.rect, 29), 15, {}, 0); !ok)
        return ok;
    const auto delay = static_cast<uint64_t>(30 * std::floor(chip_reach(chip.rect, island) / 43));
    // A chip already in place is left alone, so an unchanged frame starts no spring.
    const bool in_place = !new_chip && slot < scene.slots.size() && scene.slots[slot].rect == chip.rect;
    if (!in_place)
      if (auto ok = comp_set_rounded_rect(scene, slot, chip.rect, 18.5f, spring(0.4f, 0.65f), delay); !ok) return ok;
    ChipPaint glyph{&app, chip.item};
    if (auto ok = comp_update_layer(scene, slot, key, chip.rect, delay, {&glyph, paint_chip}); !ok) return ok;
    app.frame.hit_regions.push_back(
        {chip.rect, PanelAction::bytes(PanelAction::Kind::OpenPanel, static_cast<uint8_t>(chip.item.kind),
                                       chip.item.index)});
  }

  // Chips that leave shrink back into the island, nearest first.
  std::vector<PanelItem> now;
  for (const PanelChip& chip : chips) now.push_back(chip.item);
  auto slot_rect = [&](uint8_t slot) -> std::optional<RectF> {
    if (slot >= scene.slots.size()) return std::nullopt;
    return scene.slots[slot].rect;
  };
  auto leaving = new_indicator_slots(app.frame.chip_kinds, now, slot_rect);
  const float cx = island.x + island.w / 2, cy = island.y + island.h / 2;
  auto distance = [&](const RectF& r) { return std::hypot(r.x + r.w / 2 - cx, r.y + r.h / 2 - cy); };
  std::stable_sort(leaving.begin(), leaving.end(),
                   [&](const auto& a, const auto& b) { return distance(a.second) < distance(b.second); });
  for (size_t i = 0; i < leaving.size(); ++i) {
    const uint8_t slot = panel_shape_slot(leaving[i].first);
    if (!dial_left)
      if (auto ok = comp_set_rounded_rect(scene, slot, dock_clamp_rect(island, leaving[i].second, 0), 0,
                                          spring(0.28f, 1.0f), 25 * i);
          !ok)
        return ok;
    if (auto ok = comp_fade_out_slot(scene, slot); !ok) return ok;
  }
  if (!leaving.empty()) arm(fx, kFadeTimer, kFadeRetireMs);
  app.frame.chip_kinds = std::move(now);
  return {};
}

bool same_hover(const std::vector<HotRect>& a, const std::vector<HotRect>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i].rect == b[i].rect) || a[i].radius != b[i].radius) return false;
  return true;
}

bool same_flagged(const FlaggedRect& a, const FlaggedRect& b) { return a.shown == b.shown && a.rect == b.rect; }

// Surfaces were painted at the old scale: they leave and are made anew.
void rescale_scene(IslandScene& scene, float scale) {
  scene.scale = scale;
  (void)comp_retire_all_layers(scene);
  for (uint32_t slot = 0; slot < scene.slots.size(); ++slot) (void)comp_fade_out_slot(scene, slot);
}

}  // namespace

BeatCapture beat_capture_for(const App& app, const IslandView& view) {
  if (!beat_bars_allowed(app)) return {0, 1};
  const bool battery = app.host->on_battery();
  if (view.kind == Kind::MediaExpanded) return {2, battery ? 10u : 20u};
  if (view.kind == Kind::Sliver && (sliver_disc_last_dot(app) || sliver_last_dot_dimmed(app)))
    return {1, battery ? 8u : 12u};
  return {0, 1};
}

namespace {

Rgba rim_colour(const App& app, const IslandView& view) {
  if (view.kind == Kind::Urgent) return rgb8(255, 69, 58, 0.85f);
  if (view.kind == Kind::ClaudeExpanded && app.claude.five_hour.known) {
    const float used = app.claude.five_hour.percent_used;
    if (used >= 95) return rgb8(255, 69, 58, 0.7f);
    if (used >= 80) return rgb8(255, 159, 10, 0.6f);
  }
  return rgb8(255, 255, 255, 0.42f);
}

struct RingCentrePaint {
  const App* app;
  const Shown* shown;
  float side;
};
void paint_ring_centre(void* env, Canvas& c) {
  const auto* p = static_cast<const RingCentrePaint*>(env);
  paint_centre_content(c, *p->app, *p->shown, p->side / 2, p->side / 2, 0.22f * p->side);
}

// The colour ring of a collapsed corner disc; timer 13 keeps a centre that
// counts down or names a time fresh.
void update_ring(App& app, IslandScene& scene, const IslandView& view, const Dock& dock, const RectF& rect,
                 Effects& fx) {
  const Shown shown = evaluate_centre_rules(app.config.ring_centre, build_centre_snapshot(app));
  const bool number = shown.what.kind == CentreContent::Kind::Number &&
                      (!shown.source || *shown.source == CentreSource::Claude || *shown.source == CentreSource::Next);
  if ((shown.source && *shown.source == CentreSource::Focus) || number)
    arm(fx, kCentreRepaintTimer, 20'000);
  else
    kill(fx, kCentreRepaintTimer);
  RingSpec spec;
  spec.highlight_tag = 2;
  if (dock.kind == Dock::Kind::Corner && view.kind == Kind::Sliver) {
    const bool just_collapsed = app.frame.last_frame && app.frame.last_frame->shown.kind != Kind::Sliver;
    spec = ring_spec_of(build_ring_record(rect, app, just_collapsed, shown));
  }
  RingCentrePaint centre{&app, &shown, rect.w};
  log_step("ring", comp_build_ring(scene, spec, {&centre, paint_ring_centre}));
}

// The corner dial's ring, comets and chords round the items on its circle;
// without a dial an open one collapses onto the island.
void update_dial(App& app, IslandScene& scene, const Dock& dock, const DialGeometry& dial, int32_t rotation,
                 const PanelOrder& order, const RectF& rect) {
  if (dial.top == 2) {
    const DialCircle island{rect.x + rect.w / 2, rect.y + rect.h / 2, std::min(rect.w, rect.h) / 2};
    log_step("dial", comp_collapse_dial(scene, island));
    return;
  }
  const RectF hub = place_docked_window(dock, app.work_width, app.work_height, 46, 46, 0);
  std::vector<DialBubbleInfo> layout;
  for (const auto& [angle, colour] : indicator_colour(order.items, 0, dial, app)) layout.push_back({angle, colour});
  const std::vector<Rgba> stops = build_dial_colour_stops(app);
  const float turn = static_cast<float>(rotation) * dial.step;
  log_step("dial", comp_show_dial(scene, dial.cx, dial.cy, dial.radius, turn, dial.start, stops, layout,
                                  {hub.x + 23, hub.y + 23, 23}));
}

// The beat visuals of the view: the disc's pulse or the last status dot's
// bar in the sliver, the field beside the cover in the media view.
void update_beat(App& app, IslandScene& scene, const IslandView& view, const RectF& rect) {
  BeatSpec spec;
  if (beat_bars_allowed(app)) {
    if (view.kind == Kind::Sliver) {
      if (sliver_disc_last_dot(app)) {
        spec.tag = BeatSpec::Tag::Pulse;
      } else if (auto dot = sliver_last_dot_rect(app, rect)) {
        spec.tag = BeatSpec::Tag::Bar;
        spec.rect = *dot;
        spec.colour = app.accent;
      }
    } else if (view.kind == Kind::MediaExpanded) {
      spec.tag = BeatSpec::Tag::Field;
      spec.cover_key = app.artwork_serial;
      spec.rect = rect;
      spec.colour = app.accent;
      spec.cover = {rect.x + 22, rect.y + 22, 72, 72};
    }
  }
  std::optional<ImageRef> cover;
  if (app.artwork) cover = ImageRef{app.artwork->pixels, app.artwork->width, app.artwork->height};
  log_step("beat", comp_build_beat_bars(scene, spec, cover ? &*cover : nullptr));
}

}  // namespace

std::string view_debug_text(const IslandView& view) {
  std::string out = view_kind_name(view.kind);
  if (view.kind == Kind::Shelf) out += std::string("(") + shelf_tab_name(view.tab) + ")";
  if (view.kind == Kind::SettingsItem) {
    const SettingsTarget& t = view.target;
    const char* kind = t.kind == SettingsTarget::Kind::Rule ? "Rule"
                       : t.kind == SettingsTarget::Kind::Otherwise ? "Otherwise"
                                                                   : "Tuning";
    out += std::string("(") + kind;
    if (t.kind == SettingsTarget::Kind::Rule) out += " " + std::to_string(t.rule_index);
    out += ")";
  }
  return out;
}

std::string panel_layer_key(const IslandView& view, PanelItem panel) {
  std::string key = view_debug_text(view);
  // Each live session's page is a panel of its own: going to another one
  // brings it in, while a page that grows stays the same layer.
  if (panel.kind == PanelKind::Session) key += " " + panel_debug_text(panel);
  return key;
}

std::string panel_debug_text(PanelItem item) {
  std::string out = panel_kind_name(item.kind);
  if (item.kind == PanelKind::Session) out += "(" + std::to_string(item.index) + ")";
  return out;
}

int island_margin_mode(const App& app, const IslandView& view) {
  if (view.kind == Kind::Sliver) return 0;
  if (view.kind == Kind::Alert && app.shown_digest_index < app.digests.size() &&
      app.digests[app.shown_digest_index].importance == "background")
    return 1;
  return 2;
}

void take_work_area(App& app, const WorkAreaPixels& area) {
  if (!set_work_area(app, area)) return;
  if (app.scene) rescale_scene(*app.scene, app.scale);
  app.frame.last_frame.reset();
  app.frame.chip_kinds.clear();
  app.frame.picker_rect.shown = 0;
}

namespace {

// The names go where the input window stands now, in its pixels; the host
// leaves an unchanged list alone.
void place_hover_tips(App& app) {
  std::vector<HoverTip> tips;
  for (const HoverTip& t : app.frame.tips) {
    const RectF& r = t.rect;
    tips.push_back({{r.x * app.scale - static_cast<float>(app.frame.input_offset_x),
                     r.y * app.scale - static_cast<float>(app.frame.input_offset_y), r.w * app.scale, r.h * app.scale},
                    t.text});
  }
  app.host->set_hover_tips(tips);
}

}  // namespace

void set_island_hit_region(App& app, bool exact) {
  auto plan = plan_input_region(app.frame.hot_rects, app.frame.dial_hot_circle, app.frame.region_bounds, app.scale, exact);
  if (!plan) return;
  app.frame.input_offset_x = plan->x;
  app.frame.input_offset_y = plan->y;
  app.host->place_input_window(app.window_origin_x, app.window_origin_y, *plan);
  place_hover_tips(app);  // the input window may have moved under them
  look_for_pointer(app);  // and under a still pointer, or away from it
}

namespace {

// What one frame works out step by step, each step reading what the steps
// before it settled; what else it asks for gathers in `fx`.
struct Frame {
  Frame(App& a, IslandScene& s, Effects& e) : app(a), scene(s), fx(e) {}
  App& app;
  IslandScene& scene;
  Effects& fx;
  PanelNow now;
  float W = 0, H = 0;
  bool dragging = false;
  ViewChoice choice;
  Dock dock;
  ViewSize size;
  PanelOrder order;
  DialLayout dial;
  bool had_dial = false, has_dial = false;
  RectF rect;
  std::vector<PanelChip> chips;
  bool lower_half = false;
  FlaggedRect old_picker, old_mood;
  bool rect_changed = false;
  TransitionPlan plan;

  const IslandView& view() const { return choice.view; }
  int32_t rotation() const { return dial.rotation.value_or(0); }
};

// Whatever changes the scene between frames (a beat, the wheel) asks the
// frame clock for a frame itself.
void ask_frames_on_change(App& app, IslandScene& scene) {
  if (!scene.compositor->has_change_hook())
    scene.compositor->set_change_hook(
        [&app, c = scene.compositor.get()] { app.host->arm_timer(kFrameTimer, comp_change_delay_ms(*c)); });
}

// View, dock and size.
void choose_view(Frame& f) {
  App& app = f.app;
  f.choice = choose_island_view(app);
  f.dock = f.dragging ? classify_dock_position(app.drag->drag_point.x, app.drag->drag_point.y, f.W, f.H) : app.dock;
  f.size = island_view_size(*f.scene.text, app, f.view(), f.now);
}

// Panel order and the corner dial, whose selection and rotation the model
// keeps.
void lay_out_dial(Frame& f) {
  App& app = f.app;
  f.order = build_panel_order(app, f.choice.kind);
  f.had_dial = app.frame.dial_geometry.top != 2;
  const bool dial_wanted =
      f.dock.kind == Dock::Kind::Corner && !(f.order.before.empty() && f.order.after.empty()) && !f.dragging;
  f.dial = plan_dial(app, f.order, dial_wanted ? std::optional<uint8_t>(f.dock.corner) : std::nullopt);
  f.fx.push_back(frame_effect::SettleDial{f.dial, f.now.mono});
  app.frame.dial_geometry = f.dial.geometry;
  f.has_dial = f.dial.geometry.top != 2;
}

// The island's rectangle, and the chips beside it.
void place_island(Frame& f) {
  App& app = f.app;
  const DialGeometry& dial = f.dial.geometry;
  const ViewSize& size = f.size;
  if (f.dragging) {
    const PointF p = app.drag->drag_point;
    f.rect = clamp_dock_origin({p.x - size.width / 2, p.y - size.height / 2, size.width, size.height}, f.W, f.H, 1);
  } else if (f.has_dial) {
    f.rect = place_island_by_dial(app, dial, size.width, size.height);
  } else {
    f.rect = place_docked_window(f.dock, f.W, f.H, size.width, size.height, island_margin_mode(app, f.view()));
  }
  if (f.has_dial) {
    for (size_t i = 0; i < f.order.items.size(); ++i)
      f.chips.push_back({f.order.items[i], dial_chip_rect(dial, i, f.rotation())});
  } else {
    ChipLayout laid = layout_chips(app, f.dock, f.rect, f.order.before, f.order.after);
    if (laid.island_x) f.rect.x = *laid.island_x;
    f.chips = std::move(laid.chips);
  }
}

// The model picker's and the Mood controls' places.
void place_cards(Frame& f) {
  App& app = f.app;
  const RectF& rect = f.rect;
  f.lower_half = dock_in_lower_half(f.dock, rect.y + rect.h / 2, f.H);
  f.old_picker = app.frame.picker_rect, f.old_mood = app.frame.mood_controls_rect;
  app.frame.picker_rect = {};
  if (f.view().kind == Kind::Chat && parse_model_command(app))
    app.frame.picker_rect = {1, model_picker_rect(rect, build_model_picker_list(app).size(),
                                                  model_picker_visible_rows(app), f.lower_half)};
  app.frame.mood_controls_rect = {};
  if (f.view().kind == Kind::Mood && app.mood.ready_playlist())
    app.frame.mood_controls_rect = {1, mood_controls_rect(rect, f.dock, f.H)};
}

// How the pill follows a drag or a settle.
void follow_drag_or_settle(Frame& f) {
  App& app = f.app;
  if (f.dragging)
    f.scene.move_spring = spring(0.1f, 1.0f);
  else
    f.scene.move_spring = SpringParams{app.snaps_asked != app.frame.snaps_answered, 0.42f, 0.72f};
  app.frame.snaps_answered = app.snaps_asked;
}

// Transition kind and card sound.
void plan_frame_transition(Frame& f) {
  App& app = f.app;
  const RectF& rect = f.rect;
  f.rect_changed = !app.frame.last_frame || !(app.frame.last_frame->rect == rect);
  TransitionFacts facts;
  if (app.frame.last_frame) facts.previous = app.frame.last_frame->shown;
  facts.current = f.view();
  facts.rect_changed = f.rect_changed;
  facts.old_area = app.frame.last_frame ? area(app.frame.last_frame->rect) : 0;
  facts.new_area = area(rect);
  facts.old_position = indicator_position(f.order.items, app.frame.shown_kind);
  facts.new_position = indicator_position(f.order.items, f.choice.kind);
  facts.recent_click = app.last_click_at && f.now.mono - *app.last_click_at < std::chrono::milliseconds(600);
  facts.close_sound_due = app.frame.close_sound_due;
  facts.card_sounds = app.config.card_sounds;
  f.plan = plan_transition(facts);
  // One view can stand for several panels (each live session's page), so
  // the kind follows the choice even when the view stays.
  app.frame.shown_kind = f.choice.kind;
  app.frame.close_sound_due = f.plan.close_sound_due;
  f.scene.transition_kind = f.plan.kind;
  f.scene.transition_amount = f.plan.direction;
  if (f.plan.sound) f.fx.push_back(frame_effect::CardSound{static_cast<uint8_t>(*f.plan.sound)});
}

// The pill, and the generous region while it changes size (exact again
// when timer 3 fires).
CompResult draw_pill(Frame& f) {
  if (!f.plan.move_pill) return {};
  App& app = f.app;
  IslandScene& scene = f.scene;
  const RectF& rect = f.rect;
  SpringParams pill;
  if (f.plan.pill_spring) pill = spring(f.plan.pill_spring->period, f.plan.pill_spring->damping);
  if (auto ok = comp_set_rounded_rect(scene, std::nullopt, rect, f.size.radius, pill, 0); !ok) return ok;
  std::vector<RectF> parts{rect};
  if (app.frame.last_frame) parts.push_back(app.frame.last_frame->rect);
  for (const PanelChip& chip : f.chips) parts.push_back(chip.rect);
  for (PanelItem kind : app.frame.chip_kinds) {
    const uint8_t slot = panel_shape_slot(kind);
    if (slot < scene.slots.size()) parts.push_back(scene.slots[slot].rect);
  }
  if (app.frame.picker_rect.shown) parts.push_back(app.frame.picker_rect.rect);
  if (app.frame.mood_controls_rect.shown) parts.push_back(app.frame.mood_controls_rect.rect);
  if (f.old_mood.shown) parts.push_back(f.old_mood.rect);
  app.frame.region_bounds = region_bounds_of(parts);
  f.fx.push_back(frame_effect::PlaceInputWindow{false});
  arm(f.fx, kRegionTimer, kExactRegionMs);
  return {};
}

// The panel layer, and its click targets in window units; a view that
// came in fades the last one out (timer 2 retires it).
CompResult draw_panel_layer(Frame& f) {
  App& app = f.app;
  IslandScene& scene = f.scene;
  const RectF& rect = f.rect;
  PanelPaint paint{&app, &app.frame, f.view(), f.size.width, f.size.height};
  const Visual* newest_before = scene.layers.empty() ? nullptr : scene.layers.back().sprite.get();
  if (auto ok = comp_move_layer(scene, panel_layer_key(f.view(), f.choice.kind), rect, {&paint, paint_panel}); !ok)
    return ok;
  const bool layer_came_in = !scene.layers.empty() && scene.layers.back().sprite.get() != newest_before;
  if (!app.frame.last_frame || !(app.frame.last_frame->shown == f.view()) || layer_came_in)
    arm(f.fx, kFadeTimer, kFadeRetireMs);
  for (HitRegion& r : app.frame.hit_regions) r.rect = moved(r.rect, rect.x, rect.y);
  return {};
}

// Chips or the dial's items, the ring and the beat. The dial's orbit,
// bubbles and the ring are drawn by the dial's own builders; here its items
// are chips on its circle. The dial opens before its bubbles bind to it; a
// closing dial collapses after the chips have taken back the bubbles that
// stay.
CompResult draw_chips_and_dial(Frame& f) {
  App& app = f.app;
  IslandScene& scene = f.scene;
  const DialGeometry& dial = f.dial.geometry;
  const bool has_dial = f.has_dial, had_dial = f.had_dial;
  if (has_dial) update_dial(app, scene, f.dock, dial, f.rotation(), f.order, f.rect);
  // The first click of a wheel turn would otherwise wait for the output to open.
  if (has_dial && !had_dial) f.fx.push_back(frame_effect::KeepSoundOpen{});
  const size_t selected = indicator_position(f.order.items, f.choice.kind).value_or(0);
  if (auto ok = place_chips(app, scene, f.chips, f.rect, had_dial && !has_dial, has_dial ? &dial : nullptr,
                            f.rotation(), selected, has_dial && !had_dial, f.fx);
      !ok)
    return ok;
  if (!has_dial) update_dial(app, scene, f.dock, dial, f.rotation(), f.order, f.rect);
  update_ring(app, scene, f.view(), f.dock, f.rect, f.fx);
  update_beat(app, scene, f.view(), f.rect);
  return {};
}

// The model picker's card: it pours out of the island's hanging edge and
// back into it.
CompResult draw_picker(Frame& f) {
  App& app = f.app;
  IslandScene& scene = f.scene;
  const RectF& rect = f.rect;
  const FlaggedRect& old_picker = f.old_picker;
  const RectF drip_pill{rect.x + rect.w / 2 - 60, f.lower_half ? rect.y : rect.bottom() - 24, 120, 24};
  if (app.frame.picker_rect.shown) {
    const RectF& p = app.frame.picker_rect.rect;
    if (!old_picker.shown) {
      RectF target = p;
      log_step("drip", comp_build_drip(scene, rect, drip_pill, target, true, f.lower_half));
    } else if (!(old_picker.rect == p)) {
      const bool taller = p.h > old_picker.rect.h;
      if (auto ok = comp_set_rounded_rect(scene, kPickerSlot, p, 24, taller ? spring(0.34f, 0.82f) : spring(0.28f, 1.0f), 0);
          !ok)
        return ok;
    }
    // Its rows show on the drop once most of the pour is done.
    const auto delay = old_picker.shown ? 0 : static_cast<uint64_t>(0.24f * 0.8f * 1000 * scene.motion_scale);
    PickerPaint picker{&app, p.w, {}};
    if (auto ok = comp_update_layer(scene, kPickerSlot, "Picker", p, delay, {&picker, paint_picker}); !ok) return ok;
    for (const HitRegion& r : picker.regions) app.frame.hit_regions.push_back({moved(r.rect, p.x, p.y), r.action});
  } else if (old_picker.shown) {
    if (f.view().kind == Kind::Chat) {
      RectF target = drip_pill;
      log_step("drip", comp_build_drip(scene, rect, old_picker.rect, target, false, f.lower_half));
    } else if (auto ok = comp_set_rounded_rect(scene, kPickerSlot, dock_clamp_rect(old_picker.rect, old_picker.rect, 0),
                                               0, spring(0.28f, 1.0f), 0);
               !ok) {
      return ok;
    }
    if (auto ok = comp_fade_out_slot(scene, kPickerSlot); !ok) return ok;
    arm(f.fx, kFadeTimer, kFadeRetireMs);
  }
  return {};
}

// The Mood controls' card.
CompResult draw_mood_controls(Frame& f) {
  App& app = f.app;
  IslandScene& scene = f.scene;
  const RectF& rect = f.rect;
  const FlaggedRect& old_mood = f.old_mood;
  if (app.frame.mood_controls_rect.shown) {
    const RectF& m = app.frame.mood_controls_rect.rect;
    if (!old_mood.shown) {
      const bool below = m.y > rect.y;
      const RectF start{rect.x + rect.w / 2 - 60, below ? rect.bottom() - 24 : rect.y, 120, 24};
      if (auto ok = comp_set_rounded_rect(scene, kMoodControlsSlot, start, 12, {}, 0); !ok) return ok;
      if (auto ok = comp_set_rounded_rect(scene, kMoodControlsSlot, m, 44, spring(0.4f, 0.65f), 60); !ok) return ok;
    } else if (!(old_mood.rect == m)) {
      const bool grew = area(m) > area(old_mood.rect) || f.rect_changed;
      if (auto ok = comp_set_rounded_rect(scene, kMoodControlsSlot, m, 44,
                                          grew ? spring(0.34f, 0.82f) : spring(0.28f, 1.0f), 0);
          !ok)
        return ok;
    }
    MoodControlsPaint controls{&app, m.w, {}};
    // A new card's content waits for the card to open.
    const uint64_t delay = old_mood.shown ? 0 : 140;
    if (auto ok = comp_update_layer(scene, kMoodControlsSlot, "MoodControls", m, delay,
                                    {&controls, paint_mood_controls_layer});
        !ok)
      return ok;
    for (HitRegion& r : controls.painted.hits)
      app.frame.hit_regions.push_back({moved(r.rect, m.x, m.y), std::move(r.action)});
    if (controls.painted.caret.shown) app.frame.caret = controls.painted.caret;
  } else if (old_mood.shown) {
    const RectF centre{rect.x + rect.w / 2, rect.y + rect.h / 2, 0, 0};
    if (auto ok = comp_set_rounded_rect(scene, kMoodControlsSlot, centre, 0, spring(0.28f, 1.0f), 0); !ok) return ok;
    if (auto ok = comp_fade_out_slot(scene, kMoodControlsSlot); !ok) return ok;
    arm(f.fx, kFadeTimer, kFadeRetireMs);
  }
  return {};
}

// Hover shapes; a change of the rectangle already set the region in
// `draw_pill`.
void shape_hover(Frame& f) {
  App& app = f.app;
  HoverFacts hover;
  hover.sliver = f.view().kind == Kind::Sliver;
  hover.dock = f.dock.kind;
  hover.W = f.W, hover.H = f.H;
  hover.pixel = 1 / app.scale;
  hover.island = f.rect;
  hover.view_radius = f.size.radius;
  for (const PanelChip& chip : f.chips)
    if (!f.has_dial) hover.chips.push_back(chip.rect);
  if (app.frame.picker_rect.shown) hover.picker = app.frame.picker_rect.rect;
  if (app.frame.mood_controls_rect.shown) hover.mood_controls = app.frame.mood_controls_rect.rect;
  if (f.has_dial) hover.dial = f.dial.geometry;
  HoverShapes shapes = build_hover_shapes(hover);
  const bool hover_changed =
      !same_hover(shapes.rects, app.frame.hot_rects) || !same_flagged(shapes.dial, app.frame.dial_hot_circle);
  app.frame.hot_rects = std::move(shapes.rects);
  app.frame.dial_hot_circle = shapes.dial;
  if (hover_changed && !f.plan.move_pill) f.fx.push_back(frame_effect::PlaceInputWindow{true});
}

// What the capture thread measures: the meter for the collapsed beat dot
// or disc, the spectrum for the media view, nothing otherwise.
void choose_beat_capture(Frame& f) { f.fx.push_back(frame_effect::SetBeatCapture{beat_capture_for(f.app, f.view())}); }

// The lyric step: a repaint when the next line begins.
void time_lyrics(Frame& f) {
  App& app = f.app;
  std::optional<uint32_t> lyric_step;
  if (f.view().kind == Kind::MediaExpanded && app.lyrics && app.media.has_session && app.media.playing &&
      app.media.timeline)
    lyric_step = next_lyric_line_delay(*app.lyrics, *app.media.timeline, app.media.playing,
                                       app.host->unix_millis() / 1000.0);
  if (lyric_step)
    arm(f.fx, kLyricTimer, *lyric_step);
  else
    kill(f.fx, kLyricTimer);
}

// Open state, the click-away hook and the caret.
CompResult show_open_state_and_caret(Frame& f) {
  App& app = f.app;
  app.frame.island_open = f.view().kind != Kind::Sliver;
  f.fx.push_back(frame_effect::UpdateClickAwayHook{});
  // The caret is painted relative to its field's card: inside the Mood
  // controls' slot, else the island.
  std::optional<RectF> caret;
  const bool caret_in_mood = app.input_mode == InputMode::MoodText && app.frame.mood_controls_rect.shown;
  if (app.input_mode != InputMode::Off && app.frame.caret.shown) {
    const TextCaret& at = app.frame.caret;
    caret = RectF{at.x, at.y, at.w, at.h};
    if (!caret_in_mood) *caret = moved(*caret, f.rect.x, f.rect.y);
  }
  return comp_blink_caret(f.scene, caret, caret_in_mood);
}

// The clock: a countdown's digits change on its seconds.
void time_clock(Frame& f) {
  App& app = f.app;
  std::optional<uint32_t> next_second;
  if (app.focus) next_second = ms_to_next_countdown_second(focus_time_left(*app.focus, f.now.mono).count());
  const ClockTimer clock = clock_timer_for(f.view(), view_is_animating(app, f.view()), next_second);
  if (clock.interval_ms == 0)
    kill(f.fx, kClockTimer);
  else
    f.fx.push_back(frame_effect::ArmTimer{kClockTimer, clock.interval_ms, clock.tolerance_ms});
}

void keep_last_frame(Frame& f) {
  LastFrame last;
  last.view = static_cast<uint8_t>(f.view().kind);
  last.payload = static_cast<uint8_t>(f.view().tab);
  last.shown = f.view();
  last.rect = f.rect;
  f.app.frame.last_frame = last;
}

CompResult lay_out(Frame& f) {
  choose_view(f);
  lay_out_dial(f);
  place_island(f);
  place_cards(f);
  follow_drag_or_settle(f);
  plan_frame_transition(f);
  if (auto ok = draw_pill(f); !ok) return ok;
  if (auto ok = draw_panel_layer(f); !ok) return ok;
  if (auto ok = draw_chips_and_dial(f); !ok) return ok;
  if (auto ok = draw_picker(f); !ok) return ok;
  if (auto ok = draw_mood_controls(f); !ok) return ok;
  // The Mood view's cover, caption and control shapes.
  if (auto ok = update_mood_composition(f.app, f.scene, f.view().kind == Kind::Mood, f.rect); !ok) return ok;
  shape_hover(f);
  if (auto ok = comp_apply_colour(f.scene, rim_colour(f.app, f.view())); !ok) return ok;
  choose_beat_capture(f);
  time_lyrics(f);
  if (auto ok = show_open_state_and_caret(f); !ok) return ok;
  time_clock(f);
  keep_last_frame(f);
  // The frame clock presents what changed.
  arm(f.fx, kFrameTimer, 0);
  return {};
}

}  // namespace

IslandFrameLayout lay_out_island_frame(App& app, IslandScene& scene) {
  IslandFrameLayout out;
  ask_frames_on_change(app, scene);
  Frame f(app, scene, out.effects);
  f.now = panel_now(app);
  f.W = app.work_width, f.H = app.work_height;
  f.dragging = app.drag && app.drag->island_dragging;
  // A hidden island changes without animations.
  scene.instant = !app.host->animations_enabled() || app.fullscreen_hidden;
  out.result = lay_out(f);
  return out;
}

void perform_frame_effects(App& app, const std::vector<FrameEffect>& effects) {
  namespace fe = frame_effect;
  for (const FrameEffect& effect : effects) {
    if (const auto* e = std::get_if<fe::SettleDial>(&effect)) {
      settle_dial(app, e->layout, e->at);
    } else if (const auto* e = std::get_if<fe::CardSound>(&effect)) {
      play_card_sound(app, e->sound);
    } else if (const auto* e = std::get_if<fe::PlaceInputWindow>(&effect)) {
      set_island_hit_region(app, e->exact);
    } else if (const auto* e = std::get_if<fe::ArmTimer>(&effect)) {
      if (e->tolerance_ms == 0)
        app.host->arm_timer(e->id, e->ms);
      else
        app.host->arm_coalescable_timer(e->id, e->ms, e->tolerance_ms);
    } else if (const auto* e = std::get_if<fe::KillTimer>(&effect)) {
      app.host->kill_timer(e->id);
    } else if (std::holds_alternative<fe::KeepSoundOpen>(effect)) {
      app.host->keep_sound_open();
    } else if (const auto* e = std::get_if<fe::SetBeatCapture>(&effect)) {
      set_beat_mode(e->capture.mode, e->capture.rate);
    } else if (std::holds_alternative<fe::UpdateClickAwayHook>(effect)) {
      update_click_away_hook(app);
    }
  }
  place_hover_tips(app);
}

CompResult update_island_frame(App& app, IslandScene& scene) {
  IslandFrameLayout laid = lay_out_island_frame(app, scene);
  perform_frame_effects(app, laid.effects);
  return laid.result;
}

const UiEventHandlers& island_ui_event_handlers() {
  static const UiEventHandlers handlers = [] {
    UiEventHandlers h;
    h.apply = apply_ui_event;
    h.dot_colours = pack_status_dot_colours;
    h.centre_key = [](const App& app) { return centre_snapshot_key(build_centre_snapshot(app)); };
    h.refresh = refresh_island;
    h.layout_watch_windows = [](App& app) { layout_watch_windows(app); };
    return h;
  }();
  return handlers;
}

}  // namespace velka
