/*
 * Animates a drop that pours out of a panel edge, hangs by a liquid neck, breaks free and springs
 * to its target, or shrinks away on closing. The timing and geometry are fixed first, then sampled
 * into frames that each hold a rounded rectangle and a neck shape. The frames become key-frame
 * animations for the drop, its shadows, the neck fill and the neck outline, all with one duration
 * so that they stay together. The maths treats the panel as lying above the drop; a flipped layout
 * is mirrored on the way in and out. The neck visual is created once and kept in the scene.
 */
#include "scene/drip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/shape_slots.h"
#include "comp/spring.h"

namespace velka {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float settle(const DripSpring& s) { return spring_keyframes(s.period, s.damping, 1).settle_secs; }
float response(const DripSpring& s, float t) { return spring_response(2 * kPi / s.period, s.damping, t); }

// Mirrors the rectangle about y = 0, so its bottom becomes its top: y = 10, h = 30 becomes y =
// -40, h = 30. The same formula undoes itself, which drip_frames uses to convert the results back.
RectF to_drip_space(RectF r, bool flip) {
  if (flip) r.y = -(r.y + r.h);
  return r;
}

// The radius never exceeds half the shorter side, so a small drop becomes a pill or circle, and a
// negative size gives 0.
float corner_radius(float w, float h) { return std::max(std::min({24.0f, h / 2, w / 2}), 0.0f); }

DripShape flat_shape(float cx, float edge) { return {cx, edge, edge, 0, 0, 0, 0, edge, edge}; }

// The neck while the drop hangs by a bridge of half-width c (where it meets
// the panel and the drop) pinched to d between.
DripShape hanging_shape(float cx, float edge, float gap, float c, float d, float max_neck, float flat) {
  DripShape s;
  s.cx = cx;
  s.top = edge;
  s.top_half = std::min(max_neck, c);
  s.neck_bottom_half = std::min(flat, c);
  s.shoulder_half = s.neck_top_half = d;
  s.shoulder_y = s.neck_top_y = edge + gap / 2;
  s.neck_bottom_y = edge + gap;
  return s;
}

GeometrySource::Segment line(float x, float y) { return {0, {x, y}, {}, {}}; }
GeometrySource::Segment curve(Point c1, Point c2, Point to) { return {1, c1, c2, to}; }

}  // namespace

DripCurve drip_curve(const RectF& P, const RectF& S, const RectF& T, bool opening, bool flip, float motion_scale) {
  DripCurve k;
  k.opening = opening;
  k.m = std::clamp(motion_scale, 0.25f, 4.0f);
  k.S = to_drip_space(S, flip);
  k.T = to_drip_space(T, flip);
  // The edge the drop leaves from: the panel's bottom, or its top once mirrored.
  k.edge = flip ? -P.y : P.y + P.h;
  k.max_neck = std::max(P.w * 0.5f - 34, 0.0f);
  k.sx = k.S.x + k.S.w / 2;
  k.tx = k.T.x + k.T.w / 2;
  const float mw = k.S.w + 0.4f * (k.T.w - k.S.w), mh = k.S.h + 0.4f * (k.T.h - k.S.h);
  const float mcx = k.sx + 0.4f * (k.tx - k.sx);
  // M is the waypoint where pouring ends: 40% of the way from S to T in size and horizontal
  // centre, with its top 26 units clear of the edge. The neck constants in sample_drip_curve
  // depend on that 26.
  k.M = {mcx - mw / 2, k.edge + 26, mw, mh};
  k.A = {0.42f * k.m, 0.66f};
  k.B = {0.5f * k.m, 0.62f};
  k.C = {0.3f * k.m, 1.0f};
  k.d0 = 0.24f * k.m;
  // Opening lasts until the slower spring has settled and the broken neck has had its 0.16 m
  // seconds to retract.
  k.total = opening ? k.d0 + std::max({settle(k.A), settle(k.B), 0.16f * k.m}) : settle(k.C);
  return k;
}

void sample_drip_curve(int index, const DripCurve& k, std::vector<DripFrame>& frames) {
  const float t = k.total * static_cast<float>(index) / 48;
  const RectF &S = k.S, &T = k.T, &M = k.M;
  const float mcx = M.x + M.w / 2;
  float cx, y, w, h;
  const bool pouring = k.opening && t < k.d0;
  if (pouring) {
    // A cosine ease from 0 to 1 that starts and ends at zero speed; halfway through d0 it gives
    // 0.5.
    const float f = 0.5f - 0.5f * std::cos(kPi * t / k.d0);
    cx = k.sx + f * (mcx - k.sx);
    y = S.y + f * (M.y - S.y);
    w = S.w + f * (M.w - S.w);
    h = S.h + f * (M.h - S.h);
  } else if (k.opening) {
    // The second phase counts time from the end of the pour. Vertical and horizontal motion follow
    // separate springs, so height and width need not arrive together.
    const float u = t - k.d0, xa = response(k.A, u), xb = response(k.B, u);
    cx = mcx + xb * (k.tx - mcx);
    w = M.w + xb * (T.w - M.w);
    y = M.y + xa * (T.y - M.y);
    h = M.h + xa * (T.h - M.h);
  } else {
    const float xc = response(k.C, t);
    cx = k.sx + xc * (k.tx - k.sx);
    y = S.y + xc * (T.y - S.y);
    w = S.w + xc * (T.w - S.w);
    h = S.h + xc * (T.h - S.h);
  }

  DripFrame frame{cx - w / 2, y, w, h, static_cast<float>(index) / 48, corner_radius(w, h), flat_shape(cx, k.edge)};
  const float g0 = y - k.edge, gap = std::max(g0, 0.0f);
  const float flat = std::max(w / 2 - frame.radius, 0.0f), B = std::min(k.max_neck, flat);
  const float s = std::clamp(gap / 8, 0.0f, 1.0f), I = 1 - s * s * (3 - 2 * s);
  // A neck is drawn only when the drop reaches more than 4 units past the edge and has a straight
  // stretch of top between its rounded corners to attach to.
  const bool touching = !(y + h <= k.edge + 4) && flat > 0;
  if (touching && pouring) {
    const float k24 = 24 * std::pow(1 - std::min(gap / 26, 1.0f), 1.3f);
    const float D = k24 + (B - k24) * I, K = 0.7f * gap + 10 + k24, C = K + (B - K) * I;
    if (C >= 0.25f) frame.shape = hanging_shape(cx, k.edge, gap, C, D, k.max_neck, flat);
  } else if (touching && k.opening) {
    // The neck snaps back over 0.16 m seconds.
    const float q = std::pow(1 - std::min((t - k.d0) / (0.16f * k.m), 1.0f), 3.0f);
    // Starts from the broken neck that the pour ends with: half-width 28.2 and two tips meeting 13
    // units from either side, half of the 26 gap. As q falls from 1 to 0, each stub narrows and
    // draws back to its own side; halfway through, q = 0.125 and the tips stand 1.625 out.
    DripShape& n = frame.shape;
    n.top_half = std::min(k.max_neck, 28.2f * q);
    n.neck_bottom_half = std::min(flat, 28.2f * q);
    n.shoulder_half = n.neck_top_half = 0;
    n.shoulder_y = k.edge + 13 * q;
    n.neck_top_y = k.edge + gap - 13 * q;
    n.neck_bottom_y = k.edge + gap;
  } else if (touching && g0 < 10) {
    const float v = 1 - gap / 10;
    const float J0 = 24 * (0.4f + 0.6f * v), J1 = (0.5f + 0.5f * v) * (10 + 0.7f * gap);
    const float D = J0 + (B - J0) * I, K = J1 + J0, C = K + (B - K) * I;
    if (C >= 0.25f) frame.shape = hanging_shape(cx, k.edge, gap, C, D, k.max_neck, flat);
  }
  frames.push_back(frame);
}

std::vector<DripFrame> drip_frames(const RectF& P, const RectF& S, const RectF& T, bool opening, bool flip,
                                   float motion_scale) {
  const DripCurve k = drip_curve(P, S, T, opening, flip, motion_scale);
  std::vector<DripFrame> frames;
  frames.reserve(kDripFrames);
  for (int i = 0; i < kDripFrames; ++i) sample_drip_curve(i, k, frames);
  // The springs only come close to their end value, so the last frame is replaced with the exact
  // one: the target rectangle when opening, or a zero-size point at the target's centre when
  // closing.
  DripFrame& last = frames.back();
  if (opening) {
    last.x = k.T.x, last.y = k.T.y, last.w = k.T.w, last.h = k.T.h;
    last.radius = corner_radius(k.T.w, k.T.h);
    last.shape = flat_shape(k.tx, k.edge);
  } else {
    last.x = k.tx, last.y = k.T.y + k.T.h / 2, last.w = 0, last.h = 0;
    last.radius = 0;
    last.shape = flat_shape(k.tx, k.edge);
  }
  // Only the rectangles are mirrored back. The neck shapes stay in the mirrored space, and
  // comp_build_drip passes flip along when it turns them into paths.
  if (flip)
    for (DripFrame& f : frames) f.y = -(f.y + f.h);
  return frames;
}

// The filled neck as one closed figure: down the left side, across the drop, up the right side. It
// runs 3 units past both ends to overlap the panel and the drop. The segment sequence is the same
// for any shape, so successive keys differ only in coordinates.
GeometrySource::Figure build_shape_path_11(const DripShape& n) {
  const float cx = n.cx, top = n.top, a = n.top_half, f = n.neck_bottom_half, b = n.shoulder_half,
              e = n.neck_top_half, d = n.shoulder_y, g = n.neck_top_y, h = n.neck_bottom_y;
  GeometrySource::Figure fig;
  fig.start = {cx - a, top - 3};
  fig.closed = true;
  fig.segments = {
      line(cx - a, top),
      curve({cx - a + 0.6f * (a - b), top}, {cx - b, top + 0.45f * (d - top)}, {cx - b, d}),
      line(cx - e, g),
      curve({cx - e, g + 0.55f * (h - g)}, {cx - e + 0.4f * (e - f), h}, {cx - f, h}),
      line(cx - f, h + 3),
      line(cx + f, h + 3),
      line(cx + f, h),
      curve({cx + e + 0.4f * (f - e), h}, {cx + e, g + 0.55f * (h - g)}, {cx + e, g}),
      line(cx + b, d),
      curve({cx + b, top + 0.45f * (d - top)}, {cx + a + 0.6f * (b - a), top}, {cx + a, top}),
      line(cx + a, top - 3),
  };
  return fig;
}

// The four curved flanks of the filled neck as separate open figures, so the stroke leaves out the
// joints with panel and drop. The control points must match those in build_shape_path_11, or the
// rim drifts off the fill.
std::vector<GeometrySource::Figure> build_shape_path_4(const DripShape& n) {
  const float cx = n.cx, top = n.top, a = n.top_half, f = n.neck_bottom_half, b = n.shoulder_half,
              e = n.neck_top_half, d = n.shoulder_y, g = n.neck_top_y, h = n.neck_bottom_y;
  auto side = [](Point from, Point c1, Point c2, Point to) {
    return GeometrySource::Figure{{curve(c1, c2, to)}, from, false};
  };
  return {
      side({cx - a, top}, {cx - a + 0.6f * (a - b), top}, {cx - b, top + 0.45f * (d - top)}, {cx - b, d}),
      side({cx - e, g}, {cx - e, g + 0.55f * (h - g)}, {cx - e + 0.4f * (e - f), h}, {cx - f, h}),
      side({cx + e, g}, {cx + e, g + 0.55f * (h - g)}, {cx + e + 0.4f * (f - e), h}, {cx + f, h}),
      side({cx + a, top}, {cx + a + 0.6f * (b - a), top}, {cx + b, top + 0.45f * (d - top)}, {cx + b, d}),
  };
}

Checked<DripVisual, CompError> comp_drip_visual(IslandScene& scene) {
  if (scene.drip) return *scene.drip;
  Compositor& c = *scene.compositor;
  DripVisual drip;
  drip.visual = c.create_shape_visual();
  drip.visual->set_relative_size({1, 1});
  auto empty = std::make_shared<const CompositionPath>();
  drip.body = c.create_path_geometry(empty);
  auto body = c.create_sprite_shape(drip.body);
  body->fill_brush = c.create_color_brush({0, 0, 0, 1});
  drip.outline = c.create_path_geometry(empty);
  drip.outline_shape = c.create_sprite_shape(drip.outline);
  drip.visual->shapes = {body, drip.outline_shape};
  if (auto ok = scene.root->children().insert_above(drip.visual, *scene.pill.visual); !ok)
    return std::unexpected(ok.error());
  // Stored only after the insertion succeeded, so a failed attempt is not mistaken for a finished
  // visual on the next call.
  scene.drip = drip;
  return drip;
}

// T is the target on entry and the rectangle the drop ends on when it returns: unchanged in size
// when opening, empty when closing. Instant mode sets that rectangle directly and builds no
// animation.
CompResult comp_build_drip(IslandScene& scene, const RectF& P, const RectF& S, RectF& T, bool opening, bool flip) {
  if (auto ok = comp_ensure_shape_slots(scene, kDripSlot); !ok) return ok;
  if (scene.instant) {
    if (!opening) T = {};
    return comp_set_rounded_rect(scene, kDripSlot, T, 24, {}, 0);
  }
  Compositor& c = *scene.compositor;
  const float s = scene.scale;
  const std::vector<DripFrame> frames = drip_frames(P, S, T, opening, flip, scene.motion_scale);
  // Must be worked out before T is overwritten below, since the closing duration and frames derive
  // from the original target.
  const float total = drip_curve(P, S, T, opening, flip, scene.motion_scale).total;
  const DripFrame& last = frames.back();
  T = {last.x, last.y, last.w, last.h};
  NumberedSlot& slot = scene.slots[kDripSlot];
  slot.rect = T;

  const int64_t ticks = secs_to_ticks(total);
  const Easing linear = Easing::linear();
  std::vector<std::pair<CompositionRoundedRectangleGeometry*, float>> geometries{{slot.geometry.get(), 0.0f}};
  for (ShapeSlot::Shadow& shadow : slot.shadows) geometries.emplace_back(shadow.geometry.get(), shadow.spread);
  for (auto [geometry, spread] : geometries) {
    auto size = c.create_key_frame_animation(2), offset = c.create_key_frame_animation(2),
         radius = c.create_key_frame_animation(2);
    for (const DripFrame& f : frames) {
      // Shadows are the drop grown by their spread on every side: width 100 with spread 6 gives
      // 112 before scaling. Once the drop is at most 0.5 wide or high the spread is dropped, so no
      // shadow outlives it.
      const float e = f.w > 0.5f && f.h > 0.5f ? spread : 0;
      // Linear easing is enough because the frames already sample the curve.
      if (auto ok = size->insert_key_frame(f.progress, Vec2{(f.w + 2 * e) * s, (f.h + 2 * e) * s}, linear); !ok)
        return ok;
      if (auto ok = offset->insert_key_frame(f.progress, Vec2{(f.x - e) * s, (f.y - e) * s}, linear); !ok) return ok;
      if (auto ok = radius->insert_key_frame(f.progress, Vec2{(f.radius + e) * s, (f.radius + e) * s}, linear); !ok)
        return ok;
    }
    const std::pair<const char*, std::shared_ptr<KeyFrameAnimation>> moves[] = {
        {"Size", size}, {"Offset", offset}, {"CornerRadius", radius}};
    for (const auto& [name, a] : moves) {
      a->set_duration_ticks(ticks);
      if (auto ok = geometry->start_animation(name, a); !ok) return ok;
    }
  }

  auto body = c.create_path_key_frame_animation(), outline = c.create_path_key_frame_animation();
  for (const DripFrame& f : frames) {
    if (auto ok = body->insert_key_frame(f.progress, comp_path_from_geometry(s, flip, {build_shape_path_11(f.shape)}),
                                         linear);
        !ok)
      return ok;
    if (auto ok = outline->insert_key_frame(f.progress, comp_path_from_geometry(s, flip, build_shape_path_4(f.shape)),
                                            linear);
        !ok)
      return ok;
  }
  body->set_duration_ticks(ticks);
  outline->set_duration_ticks(ticks);

  auto drip = comp_drip_visual(scene);
  if (!drip) return std::unexpected(drip.error());
  // The brush and thickness are set on each animated build, so the reused visual picks up the
  // current rim colour and scale.
  drip->outline_shape->stroke_brush = c.create_color_brush(platform_colour(scene.rim_colour));
  if (auto ok = drip->outline_shape->set("StrokeThickness", comp_rim_thickness(s)); !ok) return ok;
  if (auto ok = drip->body->start_path_animation(body); !ok) return ok;
  return drip->outline->start_path_animation(outline);
}

}  // namespace velka
