/*
 * Shows, moves, spins and collapses a dial whose parts follow two property sets: "w" holds centre
 * and radius in pixels and the angle in radians, "c" a running clock T. The parts are bound to
 * these by expressions, so moving the dial animates four scalars, and shapes are rebuilt only when
 * the stops, the marker or the bubble layout differ. comp_show_dial makes the dial on first use;
 * comp_spin_dial and comp_bind_ring_geometry return an error before that. comp_collapse_dial
 * clears `shown`, which makes the next show an appearance with a fresh overlay, a restarted clock
 * and springs from the origin circle. When scene.instant is set, the scalars are assigned directly
 * and the endless turns are not started.
 */
#include "scene/dial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "scene/bindings.h"
#include "scene/ring.h"
#include "scene/shape_slots.h"
#include "comp/spring_animation.h"

namespace velka {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = 1.5707964f;

// Row by row: length (share of the circle), width, alpha factor, lightening.
struct CometRow {
  float length, width, alpha, light;
};
// The four arcs of a comet share one head and are stacked in this order, so the short bright one
// lies on top. A length of 0.16 is about 58 degrees of tail. kCometReach takes its width from the
// first row, so the widest has to stay there.
constexpr CometRow kComet[] = {{0.04f, 7.0f, 0.14f, 0.0f},
                               {0.16f, 1.5f, 0.25f, 0.0f},
                               {0.09f, 1.8f, 0.55f, 0.25f},
                               {0.035f, 2.4f, 1.0f, 0.7f}};
// Every chord twice: a wide faint one, then a thin bright one.
constexpr std::pair<float, float> kChordLayers[] = {{3.2f, 0.12f}, {0.9f, 0.62f}};
// Radius as a share of the dial's radius, then opacity.
constexpr std::pair<float, float> kOrnamentCircles[] = {{0.5f, 0.34f}, {0.3f, 0.24f}};
constexpr Rgba kOrnamentColour{1.0f, 0.6470588f, 0.227451f, 1};

// Exact and in order. Written as a negated equality so that a NaN counts as a change, which costs
// a rebuild but never keeps old shapes.
bool same_colours(std::span<const Rgba> a, std::span<const Rgba> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i].r == b[i].r && a[i].g == b[i].g && a[i].b == b[i].b && a[i].a == b[i].a)) return false;
  return true;
}

// Looks at what the chords are drawn from: the bubbles' base angles and colours, in order. Turning
// or moving the whole dial is no change of layout, because "w" takes care of that.
bool same_layout(std::span<const DialBubbleInfo> a, std::span<const DialBubbleInfo> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Rgba &x = a[i].colour, &y = b[i].colour;
    if (!(a[i].base_angle == b[i].base_angle && x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a)) return false;
  }
  return true;
}

// Once started, the expression keeps the property in step with "w" and "c" without further calls.
// The params are constants, fixed when it is bound.
CompResult bind_to(IslandScene& scene, CompositionObject& target, std::string_view property, std::string_view text,
                std::span<const ScalarParam> params = {}) {
  auto e = comp_bind_expression(scene, text, params);
  if (!e) return std::unexpected(e.error());
  return target.start_animation(property, *e);
}

std::shared_ptr<CompositionSpriteShape> stroked(Compositor& c, std::shared_ptr<CompositionGeometry> g,
                                                std::shared_ptr<CompositionBrush> brush, float thickness) {
  auto shape = c.create_sprite_shape(std::move(g));
  shape->stroke_brush = std::move(brush);
  (void)shape->set("StrokeThickness", thickness);
  return shape;
}

std::shared_ptr<CompositionColorBrush> colour_brush(Compositor& c, const Rgba& colour) {
  return c.create_color_brush(platform_colour(colour));
}

// The clock "c.T" turns once in this time; the comets turn twice as fast.
constexpr int64_t kClockTurnMs = 7000;
// Has to be a whole number. T jumps from 2 pi back to 0, which at a factor of 2 is two full turns
// and cannot be seen; at 1.5 the comets would leap half a turn at each restart.
constexpr float kCometTurnsPerClockTurn = 2;

// The comets are the fastest thing on the open dial. Their heads, a round
// cap on a tail that fades behind it, look smooth moving a few pixels a
// frame; a frame for each half pixel would be four times the frames for
// nothing a user sees. At least 30 frames a second, at most 60.
double comet_frame_interval(float ring_radius_px) {
  constexpr double kStepPx = 3;
  // For a radius of 80 pixels the heads move at about 144 pixels a second, so a frame comes every
  // 3 / 144 s, some 48 a second. At 150 pixels the result would pass 60 frames and is clamped.
  const double speed = ring_radius_px * kCometTurnsPerClockTurn * 2 * std::numbers::pi / (kClockTurnMs / 1000.0);
  // Catches a zero radius, which would divide by zero, and a NaN, which clamp would hand on.
  if (!(speed > 0)) return 1.0 / 30;
  return std::clamp(kStepPx / speed, 1.0 / 60, 1.0 / 30);
}

// The widest comet row's half width, and a pixel of antialiasing.
constexpr float kCometReach = kComet[0].width / 2 + 1;
// The least opacity a window's pixel keeps (one 8-bit level).
constexpr float kLeastAlpha = 1.0f / 255;

// Bed, track, comets and marker, as the dial visual's own shapes.
CompResult build_ring_ornaments(IslandScene& scene, DialState& dial, const Rgba& base, float marker) {
  Compositor& c = *scene.compositor;
  const float s = scene.scale;
  auto& shapes = dial.dial_visual->shapes;
  // Emptied before the rebuild, so a failure leaves the ring partly drawn. comp_show_dial notes
  // the new stops and marker only after success, so its next call tries again.
  shapes.clear();

  // Under everything that turns (the comets, the chords' star), a disc at
  // the least opacity a pixel keeps: no eye sees it, and the window's
  // transparent area stays the same from one frame to the next while they
  // turn. A system that shapes a per-pixel-alpha window by its transparent
  // pixels (Wine, with an X shape) then has no new area to expose and
  // redraw at every frame. The island's window never takes the pointer, so
  // what reaches the pointer is the input window's region all the same.
  auto bed = c.create_ellipse_geometry();
  if (auto ok = bind_to(scene, *bed, "Center", "Vector2(w.Cx, w.Cy)"); !ok) return ok;
  const ScalarParam reach[] = {{"k", kCometReach * s}};
  if (auto ok = bind_to(scene, *bed, "Radius", "Vector2(w.R + k, w.R + k)", reach); !ok) return ok;
  auto bed_shape = c.create_sprite_shape(bed);
  bed_shape->fill_brush = colour_brush(c, {0, 0, 0, kLeastAlpha});
  shapes.push_back(std::move(bed_shape));

  auto track = comp_bind_ring_geometry(scene);
  if (!track) return std::unexpected(track.error());
  shapes.push_back(stroked(c, *track, colour_brush(c, {1, 1, 1, 0.2f}), 1.2f * s));

  // Two comets half a turn apart. A row is the full ring trimmed to its last stretch: length 0.16
  // keeps 0.84 to 1. As the rows all end at 1, their heads coincide and only the tails differ.
  for (float phase : {0.0f, kPi}) {
    for (const CometRow& row : kComet) {
      auto g = comp_bind_ring_geometry(scene);
      if (!g) return std::unexpected(g.error());
      if (auto ok = (*g)->set("TrimStart", 1 - row.length); !ok) return ok;
      if (auto ok = (*g)->set("TrimEnd", 1.0f); !ok) return ok;
      auto shape = stroked(c, *g, colour_brush(c, ring_lighten(base, row.light).with_alpha(row.alpha * base.a)),
                           row.width * s);
      shape->stroke_start_cap = shape->stroke_end_cap = CapStyle::Round;
      // The rotation is about CenterPoint, so this has to follow the same centre as the geometry;
      // left at its default, the comets would swing about the visual's corner.
      if (auto ok = bind_to(scene, *shape, "CenterPoint", "Vector2(w.Cx, w.Cy)"); !ok) return ok;
      const ScalarParam ph[] = {{"ph", phase}, {"k", kCometTurnsPerClockTurn}};
      if (auto ok = bind_to(scene, *shape, "RotationAngle", "w.Angle + ph + c.T * k", ph); !ok) return ok;
      shapes.push_back(std::move(shape));
    }
  }

  auto dot = c.create_ellipse_geometry();
  if (auto ok = dot->set("Radius", Vec2{3 * s, 3 * s}); !ok) return ok;
  // The marker's angle does not include w.Angle, so the dot keeps its place on the ring while the
  // bubbles and chords turn past it.
  const ScalarParam p[] = {{"p", marker}};
  if (auto ok = bind_to(scene, *dot, "Center", "Vector2(w.Cx + w.R * Cos(p), w.Cy + w.R * Sin(p))", p); !ok) return ok;
  auto marker_shape = c.create_sprite_shape(dot);
  marker_shape->fill_brush = colour_brush(c, ring_lighten(base, 0.3f));
  shapes.push_back(std::move(marker_shape));
  return {};
}

// `to` is an expression for the end value. It should lie a whole number of turns from the start,
// or the loop shows a jump each time it begins again.
std::shared_ptr<KeyFrameAnimation> forever_turn(Compositor& c, std::string_view to, uint64_t ms) {
  auto a = c.create_key_frame_animation(1);
  (void)a->insert_expression_key_frame(0.0f, "this.StartingValue");
  (void)a->insert_expression_key_frame(1.0f, to);
  a->set_duration_ticks(static_cast<int64_t>(ms) * kTicksPerMs);
  a->set_forever(true);
  return a;
}

// One line of the overlay drawn on (or shown whole) with its draw-on number.
CompResult add_line(Compositor& c, ShapeVisual& to, Point a, Point b, std::shared_ptr<CompositionBrush> brush,
                    float thickness, bool draw_on, uint64_t number) {
  // Points and thickness are in pixels. Without `draw_on` the trim is left alone and the line
  // shows at full length.
  auto line = c.create_line_geometry();
  if (auto ok = line->set("Start", Vec2{a.x, a.y}); !ok) return ok;
  if (auto ok = line->set("End", Vec2{b.x, b.y}); !ok) return ok;
  auto shape = stroked(c, line, std::move(brush), thickness);
  shape->stroke_start_cap = shape->stroke_end_cap = CapStyle::Round;
  to.shapes.push_back(std::move(shape));
  return comp_trim_end_animation(draw_on, c, *line, number);
}

// The chords and the ornament drawn once for the dial as laid out now,
// then moved, scaled and turned with "w".
Checked<std::shared_ptr<ShapeVisual>, CompError> build_overlay(IslandScene& scene, float cx, float cy, float r,
                                                                     std::span<const DialBubbleInfo> layout,
                                                                     bool draw_on) {
  // Everything is laid out in pixels for the circle given here, and the expressions then apply
  // only the difference: no offset and scale 1 while "w" matches it, half size when w.R is half of
  // r0. Scale divides by r0, so the radius must not be zero. Base angles leave out the dial's own
  // angle, which RotationAngle adds. The overlay is returned unattached, so a failure does not
  // disturb the one in use.
  Compositor& c = *scene.compositor;
  const float s = scene.scale, x0 = cx * s, y0 = cy * s, r0 = r * s;
  auto overlay = c.create_shape_visual();
  overlay->set_relative_size({1, 1});
  if (auto ok = overlay->set("CenterPoint", Vec3{x0, y0, 0}); !ok) return std::unexpected(ok.error());
  const ScalarParam at[] = {{"x0", x0}, {"y0", y0}};
  if (auto ok = bind_to(scene, *overlay, "Offset", "Vector3(w.Cx - x0, w.Cy - y0, 0)", at); !ok)
    return std::unexpected(ok.error());
  const ScalarParam radius[] = {{"r0", r0}};
  if (auto ok = bind_to(scene, *overlay, "Scale", "Vector3(w.R / r0, w.R / r0, 1)", radius); !ok)
    return std::unexpected(ok.error());
  if (auto ok = bind_to(scene, *overlay, "RotationAngle", "w.Angle"); !ok) return std::unexpected(ok.error());

  auto bubble = [&](size_t i) {
    const float a = layout[i].base_angle;
    return Point{x0 + r0 * std::cos(a), y0 + r0 * std::sin(a)};
  };
  const auto pairs = dial_chord_pairs(layout.size());
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [i, j] = pairs[k];
    const Point a = bubble(i), b = bubble(j);
    const Rgba ci = layout[i].colour, cj = layout[j].colour;
    for (auto [width, alpha] : kChordLayers) {
      auto g = c.create_linear_gradient_brush();
      // The gradient's end points are in the same pixel coordinates as the line, not fractions of
      // its bounds.
      g->absolute = true;
      (void)g->set("StartPoint", Vec2{a.x, a.y});
      (void)g->set("EndPoint", Vec2{b.x, b.y});
      // The two stops at 0.5 switch sharply from one bubble's colour to the other's at the middle
      // of the chord, where both have faded to 0.35 of the opacity: 0.62 at the ends, about 0.22
      // in the middle.
      g->stops = {{0.0f, platform_colour(ci.with_alpha(alpha))},
                  {0.5f, platform_colour(ci.with_alpha(0.35f * alpha))},
                  {0.5f, platform_colour(cj.with_alpha(0.35f * alpha))},
                  {1.0f, platform_colour(cj.with_alpha(alpha))}};
      // Both layers of a chord pass the same number, so the faint line and the bright one draw on
      // together.
      if (auto ok = add_line(c, *overlay, a, b, g, width * s, draw_on, k); !ok) return std::unexpected(ok.error());
    }
  }

  auto ornament = c.create_shape_visual();
  ornament->set_relative_size({1, 1});
  if (auto ok = ornament->set("CenterPoint", Vec3{x0, y0, 0}); !ok) return std::unexpected(ok.error());
  // The ornament's numbers go on after the chords'. With 5 bubbles the chords take 0 to 4, and the
  // circles follow with 5, starting at 120 + 70 = 190 ms.
  const uint64_t chords = pairs.size();
  for (auto [factor, alpha] : kOrnamentCircles) {
    auto circle = c.create_ellipse_geometry();
    (void)circle->set("Center", Vec2{x0, y0});
    (void)circle->set("Radius", Vec2{factor * r0, factor * r0});
    ornament->shapes.push_back(stroked(c, circle, colour_brush(c, kOrnamentColour.with_alpha(alpha)), 0.8f * s));
    if (auto ok = comp_trim_end_animation(draw_on, c, *circle, chords); !ok) return std::unexpected(ok.error());
  }
  const float star = 0.5f * r0;
  auto star_point = [&](float a) { return Point{x0 + star * std::cos(a), y0 + star * std::sin(a)}; };
  // Two squares, the second turned by 45 degrees, make an eight-pointed star whose tips touch the
  // larger circle. Side m of both squares has the same number, so they draw on in pairs.
  for (int q = 0; q < 2; ++q) {
    for (int m = 0; m < 4; ++m) {
      const float a = static_cast<float>(m) * kHalfPi + static_cast<float>(q) * kPi / 4;
      if (auto ok = add_line(c, *ornament, star_point(a), star_point(a + kHalfPi),
                             colour_brush(c, kOrnamentColour.with_alpha(0.4f)), 0.8f * s, draw_on,
                             chords + static_cast<uint64_t>(m));
          !ok)
        return std::unexpected(ok.error());
    }
  }
  // One full turn backwards in 30 seconds, on top of the overlay's own rotation. The ornament is a
  // separate visual so that it can turn while the chords do not.
  if (!scene.instant)
    if (auto ok = ornament->start_animation("RotationAngle", forever_turn(c, "this.StartingValue - 6.2832", 30'000)); !ok)
      return std::unexpected(ok.error());
  if (auto ok = overlay->children().insert_at_top(ornament); !ok) return std::unexpected(ok.error());
  return overlay;
}

// Springs (or sets, when instant) one scalar of "w" towards its target.
CompResult spring_w(IslandScene& scene, DialState& dial, const char* name, float target, float period,
                    float damping) {
  if (scene.instant) return comp_set_scalar(*dial.w, name, target);
  auto a = comp_spring_scalar(*scene.compositor, scene.motion_scale, target, period, damping);
  if (!a) return std::unexpected(a.error());
  return dial.w->start_animation(name, *a);
}

// The scalars are inserted up front so that expressions can refer to them by name. The visual
// begins at opacity 0 and is faded in by comp_show_dial. The scene takes the dial only after the
// visual is in the tree, so a failed attempt leaves scene.dial empty and the next show starts
// over.
CompResult make_dial(IslandScene& scene) {
  Compositor& c = *scene.compositor;
  DialState dial;
  dial.dial_visual = c.create_shape_visual();
  dial.dial_visual->set_relative_size({1, 1});
  dial.dial_visual->set_opacity(0);
  dial.w = c.create_property_set();
  for (const char* name : {"Angle", "Cx", "Cy", "R"}) dial.w->insert_scalar(name, 0.0f);
  dial.c = c.create_property_set();
  dial.c->insert_scalar("T", 0.0f);
  if (auto ok = scene.underlay->children().insert_at_top(dial.dial_visual); !ok) return ok;
  scene.dial = std::move(dial);
  return {};
}

}  // namespace

// Pairs up bubbles that are not neighbours, counting around the circle, with i < j so no pair
// comes twice. Five bubbles give (0,2), (0,3), (1,3), (1,4) and (2,4); (0,4) is dropped because 5
// - 4 = 1. Three or fewer give none.
std::vector<std::pair<size_t, size_t>> dial_chord_pairs(size_t n) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (std::min(j - i, n - (j - i)) >= 2) out.emplace_back(i, j);
  return out;
}

CompResult comp_set_scalar(CompositionPropertySet& set, std::string_view name, float value) {
  set.insert_scalar(std::string(name), value);
  return {};
}

// Makes a new geometry on each call, so a caller can trim its ring without changing another's.
Checked<std::shared_ptr<CompositionEllipseGeometry>, CompError> comp_bind_ring_geometry(IslandScene& scene) {
  if (!scene.dial) return std::unexpected(CompError{"the ring geometry needs a dial"});
  auto g = scene.compositor->create_ellipse_geometry();
  if (auto ok = bind_to(scene, *g, "Center", "Vector2(w.Cx, w.Cy)"); !ok) return std::unexpected(ok.error());
  if (auto ok = bind_to(scene, *g, "Radius", "Vector2(w.R, w.R)"); !ok) return std::unexpected(ok.error());
  return g;
}

// Rebuilds what differs, places "w" on the origin circle if the dial is appearing, then springs
// the scalars whose targets changed. The new targets and `shown` are stored at the very end, so a
// first show that fails is treated as an appearance again.
CompResult comp_show_dial(IslandScene& scene, float cx, float cy, float r, float angle, float marker_angle,
                          std::span<const Rgba> stops, std::span<const DialBubbleInfo> layout, DialCircle origin) {
  if (!scene.dial)
    if (auto ok = make_dial(scene); !ok) return ok;
  DialState& dial = *scene.dial;
  Compositor& c = *scene.compositor;
  const bool appearing = !dial.shown;

  if (!same_colours(stops, dial.stops) || !(marker_angle == dial.marker_angle)) {
    // Only the first stop colours the ornaments, though a change in a later one also rebuilds
    // them.
    const Rgba base = stops.empty() ? kDialOrange : stops.front();
    if (auto ok = build_ring_ornaments(scene, dial, base, marker_angle); !ok) return ok;
    dial.stops.assign(stops.begin(), stops.end());
    dial.marker_angle = marker_angle;
  }

  if (appearing || !same_layout(layout, dial.layout)) {
    // The lines draw themselves on only as the dial appears; a layout that changes while it is
    // open shows its new chords whole. The old overlay is removed after the new one has been
    // built.
    auto overlay = build_overlay(scene, cx, cy, r, layout, appearing && !scene.instant);
    if (!overlay) return std::unexpected(overlay.error());
    if (dial.overlay_visual) dial.dial_visual->children().remove(*dial.overlay_visual);
    if (auto ok = dial.dial_visual->children().insert_at_bottom(*overlay); !ok) return ok;
    dial.overlay_visual = std::move(*overlay);
    dial.layout.assign(layout.begin(), layout.end());
  }

  const float s = scene.scale;
  const float target[4] = {cx * s, cy * s, r * s, angle};
  // These are the last targets, not the positions on screen. A scalar already on its way to the
  // same target is left alone, so repeated calls do not restart its spring.
  float stored[4] = {dial.cx, dial.cy, dial.r, dial.angle};
  if (appearing) {
    if (auto ok = comp_set_scalar(*dial.w, "Cx", origin.x * s); !ok) return ok;
    if (auto ok = comp_set_scalar(*dial.w, "Cy", origin.y * s); !ok) return ok;
    if (auto ok = comp_set_scalar(*dial.w, "R", origin.radius * s); !ok) return ok;
    // Starts a quarter turn short of the target, so the dial winds into place as it grows.
    if (auto ok = comp_set_scalar(*dial.w, "Angle", angle - kHalfPi); !ok) return ok;
    if (scene.instant) {
      dial.dial_visual->set_opacity(1);
    } else {
      // With an end frame only, the fade begins at the current opacity, so a dial shown again in
      // the middle of a collapse does not blink.
      auto fade = c.create_key_frame_animation(1);
      (void)fade->insert_key_frame(1.0f, 1.0f);
      fade->set_duration_ticks(180 * kTicksPerMs);
      if (auto ok = dial.dial_visual->start_animation("Opacity", fade); !ok) return ok;
      auto clock = c.create_key_frame_animation(1);
      (void)clock->insert_key_frame(0.0f, 0.0f);
      (void)clock->insert_key_frame(1.0f, 6.2831855f);
      clock->set_duration_ticks(kClockTurnMs * kTicksPerMs);
      clock->set_forever(true);
      // Worked out from the radius at appearance; a later change of radius keeps this interval
      // until the dial is shown anew.
      clock->set_frame_interval(comet_frame_interval(r * s));
      if (auto ok = dial.c->start_animation("T", clock); !ok) return ok;
    }
    // NaN equals nothing, so all four springs start, even towards the targets of the previous
    // showing.
    for (float& v : stored) v = std::numeric_limits<float>::quiet_NaN();
  }
  static constexpr const char* kNames[] = {"Cx", "Cy", "R", "Angle"};
  for (int i = 0; i < 4; ++i) {
    if (target[i] == stored[i]) continue;
    const bool is_angle = i == 3;
    // The angle keeps one spring throughout. Centre and radius use a slower, less damped one while
    // the dial appears (0.55, 0.62) and a tighter one for moves of an open dial (0.34, 0.82).
    const float period = is_angle || appearing ? 0.55f : 0.34f;
    const float damping = is_angle ? 0.68f : appearing ? 0.62f : 0.82f;
    if (auto ok = spring_w(scene, dial, kNames[i], target[i], period, damping); !ok) return ok;
  }
  dial.cx = target[0], dial.cy = target[1], dial.r = target[2], dial.angle = target[3];
  dial.shown = true;
  return {};
}

CompResult comp_spin_dial(IslandScene& scene, std::span<const float> angles, float seconds) {
  if (!scene.dial || angles.empty()) return std::unexpected(CompError{"no dial to spin"});
  DialState& dial = *scene.dial;
  // Stored as the target straight away, so a comp_show_dial with this angle during the spin sees
  // no change and lets the turn run on.
  dial.angle = angles.back();
  if (scene.instant) return comp_set_scalar(*dial.w, "Angle", angles.back());
  // The spin's own time, not scaled by the motion setting: its clicks are
  // heard on the same instants.
  auto turn = scene.compositor->create_key_frame_animation(1);
  // The angles are spread evenly over the time: five of them in 0.8 s are 0.2 s apart. A single
  // angle would give 0 / 0, so its frame goes to the end instead.
  const size_t n = angles.size() - 1;
  for (size_t i = 0; i <= n; ++i)
    if (auto ok = turn->insert_key_frame(n == 0 ? 1.0f : static_cast<float>(i) / static_cast<float>(n), angles[i]);
        !ok)
      return ok;
  // The floor of 10 ms keeps the duration positive when `seconds` is zero or negative.
  turn->set_duration_ticks(static_cast<int64_t>(std::max(seconds, 0.01f) * 1000.0f * static_cast<float>(kTicksPerMs)));
  return dial.w->start_animation("Angle", turn);
}

CompResult comp_collapse_dial(IslandScene& scene, DialCircle target) {
  if (!scene.dial || !scene.dial->shown) return {};
  DialState& dial = *scene.dial;
  dial.shown = false;  // cleared first: a failed collapse is not tried again
  // Takes the bubbles out of the dial at once, so the next show does not find them still bound,
  // even if a step below fails.
  const auto bubbles = std::exchange(dial.bubble_slots, {});
  Compositor& c = *scene.compositor;
  const float s = scene.scale;

  if (auto ok = spring_w(scene, dial, "Cx", target.x * s, 0.36f, 0.8f); !ok) return ok;
  if (auto ok = spring_w(scene, dial, "Cy", target.y * s, 0.36f, 0.8f); !ok) return ok;
  if (auto ok = spring_w(scene, dial, "R", target.radius * s, 0.36f, 0.8f); !ok) return ok;
  // Turns a quarter turn on while shrinking. dial.angle is not updated, which does no harm because
  // the next appearance springs all the scalars anyway.
  if (auto ok = spring_w(scene, dial, "Angle", dial.angle + kHalfPi, 0.55f, 0.68f); !ok) return ok;

  // The endless turns stop with the collapse; showing the dial again
  // builds its overlay anew and restarts the clock.
  if (dial.c) dial.c->stop_animation("T");
  if (dial.overlay_visual)
    for (const auto& part : dial.overlay_visual->children().items()) part->stop_animation("RotationAngle");

  auto fade = c.create_key_frame_animation(1);
  (void)fade->insert_key_frame(1.0f, 0.0f);
  // The fade waits 80 ms and then takes 260, so the dial is gone after 340 ms. An instant scene
  // goes through the same animation in 1 ms.
  fade->set_duration_ticks((scene.instant ? 1 : 260) * kTicksPerMs);
  if (!scene.instant) fade->set_delay_ticks(80 * kTicksPerMs);
  if (auto ok = dial.dial_visual->start_animation("Opacity", fade); !ok) return ok;

  // The last bound bubble shrinks first.
  const size_t n = bubbles.size();
  // The delay is 22 ms for each place from the end: of four bubbles the fourth starts at once and
  // the first after 66 ms.
  for (size_t k = 0; k < n; ++k) {
    const uint64_t index = bubbles[k].first;
    // A number past the end of scene.slots has no slot to shrink. It still counts in n, so the
    // other delays stay as they were.
    if (index >= scene.slots.size()) continue;
    NumberedSlot& slot = scene.slots[index];
    // Visual, geometry and shadow geometries have a Size of their own and must shrink together.
    // The pointers are borrowed from the slot and used only within this pass; null ones are
    // skipped below.
    std::vector<CompositionObject*> targets{slot.visual.get(), slot.geometry.get()};
    for (ShapeSlot::Shadow& shadow : slot.shadows) targets.push_back(shadow.geometry.get());
    for (CompositionObject* t : targets) {
      if (!t) continue;
      if (scene.instant) {
        if (auto ok = t->set("Size", Vec2{}); !ok) return ok;
        continue;
      }
      auto shrink = comp_spring_vector2(c, scene.motion_scale, {0, 0}, 0.36f, 0.8f);
      if (!shrink) return std::unexpected(shrink.error());
      (*shrink)->set_delay_ticks(static_cast<int64_t>(22 * (n - 1 - k)) * kTicksPerMs);
      if (auto ok = t->start_animation("Size", *shrink); !ok) return ok;
    }
  }
  return {};
}

}  // namespace velka
