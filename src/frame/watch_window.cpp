/*
 * Turns bubble positions, work areas and session state into what a watch window shows. The
 * geometry functions are pure: screen pixels go in as 32-bit values, sums that could overflow are
 * done in 64 bits, and sizes in units are converted with the bubble's scale. A drop runs through
 * watch_snap_point against the places from occupied_watch_spots, and the spring then carries the
 * bubble there. layout_watch_windows is the pass that applies state to the scenes: it drops
 * bubbles without a session first, because the card and ring builders after it need both a session
 * and a scene.
 */
#include "frame/watch_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/app.h"
#include "app/island_hover.h"
#include "app/ring_record.h"
#include "scene/fades.h"
#include "scene/layers.h"
#include "scene/ring.h"
#include "gfx/icons.h"
#include "gfx/shapes.h"
#include "app/app_reads.h"
#include "panels/claude_panel.h"
#include "panels/view_size.h"

namespace velka {

namespace {

// The step response of the snap-back spring: damping ratio 0.72, period
// 0.42 s.
constexpr double kDecay = 10.771175, kOmega = 10.381828, kSine = 1.0375028;

// The share of the way still to go: 1 at t = 0, then decaying through zero and back. kSine equals
// kDecay / kOmega, which makes the starting speed zero; changing one constant alone would start
// the move with a jerk.
double spring_rest(double t) { return std::exp(-kDecay * t) * (std::cos(kOmega * t) + kSine * std::sin(kOmega * t)); }

int32_t half(int32_t v) { return v / 2; }

}  // namespace

// The product of two floats is exact in double, so rounding happens only once.
int32_t watch_px(float units, float scale) { return round_to_i32(static_cast<double>(units) * scale); }
int32_t watch_size_px(float scale) { return watch_px(kWatchDiameter, scale); }
int32_t watch_margin_px(float scale) { return watch_px(12, scale); }

// Widened to 64 bits because the absolute value of the smallest int32_t does not fit in 32. The
// caller has to pass the previous result back as already_moved for a drag to stay one.
bool watch_press_drags(int32_t dx, int32_t dy, bool already_moved) {
  return already_moved || std::abs(int64_t{dx}) >= kWatchDragThreshold || std::abs(int64_t{dy}) >= kWatchDragThreshold;
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp does not
// allow.
WatchPoint clamp_watch_point(WatchPoint p, int32_t size, const PixelRect& w) {
  p.x = std::clamp(p.x, w.left, std::max(w.left, w.right - size));
  p.y = std::clamp(p.y, w.top, std::max(w.top, w.bottom - size));
  return p;
}

// Works in a fixed order, each stage starting from the place the last one left: edges, alignment,
// overlaps, final clamp. At scale 1 with size 46 in an area 1000 wide, x = 900 leaves 54 to the
// right edge, under 90, so x becomes 944.
WatchPoint watch_snap_point(WatchPoint p, int32_t size, const PixelRect& work, std::span<const WatchPoint> spots,
                            float scale) {
  const int32_t margin = watch_px(10, scale), edge = watch_px(90, scale), lane = watch_px(48, scale);
  // `step` is the distance between the corners of two bubbles that sit 12 units apart; `far`
  // limits alignment to neighbours within three such steps.
  const int32_t gap = watch_px(12, scale), step = gap + size, far = 3 * step;
  const int32_t l = work.left, t = work.top, r = work.right, b = work.bottom;
  int64_t x = p.x, y = p.y;

  // Edges: the left and top edges win over the right and bottom ones.
  if (r - size - x < edge) x = r - margin - size;
  // Tests the x the right edge may just have set, which is how the left edge wins. In an area 120
  // wide with size 46 at scale 1, x = 50 goes to 64 and then, being under 90, to 10.
  if (x - l < edge) x = l + margin;
  if (b - size - y < edge) y = b - margin - size;
  if (y - t < edge) y = t + margin;

  if (!spots.empty()) {
    auto near = [&](const WatchPoint& s) { return std::max(std::llabs(s.x - x), std::llabs(s.y - y)) < far; };
    // Column, then row (tested against the x before the column moved it).
    const int64_t x_before = x;
    // Of the spots in the lane, the one nearest in y wins; on a tie the earlier in the list stays.
    const WatchPoint* column = nullptr;
    for (const WatchPoint& s : spots)
      if (std::llabs(s.x - x) < lane && near(s) && (!column || std::llabs(s.y - y) < std::llabs(column->y - y)))
        column = &s;
    const WatchPoint* row = nullptr;
    for (const WatchPoint& s : spots) {
      const bool in_lane = std::llabs(s.y - y) < lane &&
                           std::max(std::llabs(s.x - x_before), std::llabs(s.y - y)) < far;
      // The row's candidates are ranked by distance from the column's x when there is one, since
      // that is where the bubble is about to be.
      const int64_t nx = column ? column->x : x;
      if (in_lane && (!row || std::llabs(s.x - nx) < std::llabs(row->x - nx))) row = &s;
    }
    // Both moves wait until both searches are done. One spot may be column and row at once, which
    // puts the bubble exactly on top of it: with size 46 at scale 1, a drop at (320, 310) by a
    // spot at (300, 300) becomes (300, 300), and the overlap stage then pushes it down to (300,
    // 358).
    if (column) x = column->x;
    if (row) y = row->y;

    // Overlaps: the first collision chooses the way, later ones push on.
    enum class Way { None, Right, Left, Down, Up } way = Way::None;
    // A ceiling on the loop. With the direction fixed, each push moves the bubble strictly onward
    // and clear of the spot it hit, so no spot is hit twice.
    const size_t limit = 2 * spots.size() + 1;
    for (size_t pushes = 0; pushes < limit;) {
      const WatchPoint* hit = nullptr;
      // The comparison is strict, so a bubble exactly `step` away is free; the pushes below rely
      // on this, as they land at just that distance.
      for (const WatchPoint& s : spots)
        if (std::llabs(s.x - x) < step && std::llabs(s.y - y) < step) {
          hit = &s;
          break;
        }
      if (!hit) break;
      // Chosen once and kept, or two neighbours could push the bubble back and forth between them.
      // The axis with the larger offset is used, and a tie goes vertical. With size 46 at scale 1,
      // a drop at (350, 310) by a spot at (300, 300) only lines up in the row, giving (350, 300),
      // and is then pushed right to (358, 300).
      if (way == Way::None) {
        if (std::llabs(hit->x - x) > std::llabs(hit->y - y)) {
          // Right needs the spot at or left of the bubble and room before the right margin;
          // otherwise left is tried. If neither fits, right is taken anyway and the final clamp
          // brings the bubble back.
          if (hit->x <= x && hit->x + step <= r - margin - size)
            way = Way::Right;
          else if (hit->x - step >= l + margin)
            way = Way::Left;
          else
            way = Way::Right;
        } else {
          if (hit->y <= y && hit->y + step <= b - margin - size)
            way = Way::Down;
          else if (hit->y - step >= t + margin)
            way = Way::Up;
          else
            way = Way::Down;
        }
      }
      switch (way) {
        case Way::Right: x = int64_t{hit->x} + step; break;
        case Way::Left: x = int64_t{hit->x} - step; break;
        case Way::Down: y = int64_t{hit->y} + step; break;
        case Way::Up: y = int64_t{hit->y} - step; break;
        case Way::None: break;
      }
      ++pushes;
    }
  }

  // Pushes can go past the margins or the area, so the result is bounded here by the area alone,
  // without the margin. This also makes the narrowing to 32 bits below fit.
  x = std::clamp<int64_t>(x, l, std::max(l, r - size));
  y = std::clamp<int64_t>(y, t, std::max(t, b - size));
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

std::vector<WatchPoint> occupied_watch_spots(const App& app, std::optional<size_t> skip) {
  std::vector<WatchPoint> spots;
  for (size_t i = 0; i < app.watch_bubbles.size(); ++i) {
    const WatchBubble& b = app.watch_bubbles[i];
    if (b.closing || (skip && *skip == i)) continue;
    // A bubble in flight counts where it will land, so another one dropped meanwhile does not
    // settle in the same place.
    spots.push_back(b.moving ? b.moving->to : b.pos);
  }
  const Dock dock = sliver_dock(app);
  if (dock.kind == Dock::Kind::Corner) {
    const float W = app.work_width, H = app.work_height;
    // Corners 1 and 3 are on the right, 2 and 3 at the bottom, which leaves 0 as the top left.
    const bool right = dock.corner == 1 || dock.corner == 3, bottom = dock.corner >= 2;
    RectF disc{right ? W - 10 - kWatchDiameter : 10, bottom ? H - 10 - kWatchDiameter : 10, kWatchDiameter,
               kWatchDiameter};
    disc = clamp_dock_origin(disc, W, H, 1);
    const PixelRect px = to_screen_pixels(disc, app.window_origin_x, app.window_origin_y, app.scale);
    spots.push_back({px.left, px.top});
  }
  return spots;
}

// Goes above 1 before it settles: at about 0.30 s it is near 1.038, so a move of 100 pixels from
// 100 to 200 passes through 204.
double watch_move_progress(double t) { return 1 - spring_rest(t); }

double watch_move_settle_secs() {
  // Samples three seconds in steps of 4 ms and keeps the last time the rest is above 0.001. The
  // first time below it would be too early, because the curve crosses zero and swings out again.
  // Computed on the first call only.
  static const double settle = [] {
    double last = 0;
    for (int i = 0; i * 0.004 < 3; ++i) {
      const double tau = i * 0.004;
      if (std::fabs(spring_rest(tau)) > 0.001) last = tau;
    }
    return last;
  }();
  return settle;
}

WatchPoint watch_move_position(const WatchBubble::Moving& m, double t) {
  // One sample step past the last unsettled time, the exact target is returned, so the end does
  // not depend on rounding the spring.
  if (t >= watch_move_settle_secs() + 0.004) return m.to;
  const double p = watch_move_progress(t);
  return {m.from.x + round_to_i32((m.to.x - m.from.x) * p), m.from.y + round_to_i32((m.to.y - m.from.y) * p)};
}

float watch_card_height(float panel_height, float H) {
  // Tested apart because std::min would return a NaN first argument unchanged.
  if (std::isnan(panel_height)) return H - 20;
  return std::min(panel_height, H - 6 - 14);
}

// The card shares the bubble's corner on the side away from the middle; a bubble exactly in the
// middle opens right and down. With size 46, a card 360 wide and an area from 0 to 1000, a bubble
// at x = 900 has its centre at 923, so the card spans 586 to 946 and keeps the bubble's right
// edge.
PixelRect watch_card_rect(WatchPoint pos, int32_t size, int32_t w, int32_t h, const PixelRect& work) {
  const int64_t cx = int64_t{pos.x} + half(size), cy = int64_t{pos.y} + half(size);
  const int64_t mid_x = (int64_t{work.left} + work.right) / 2, mid_y = (int64_t{work.top} + work.bottom) / 2;
  int64_t left = cx <= mid_x ? pos.x : int64_t{pos.x} + size - w;
  int64_t top = cy <= mid_y ? pos.y : int64_t{pos.y} + size - h;
  left = std::clamp<int64_t>(left, work.left, std::max<int64_t>(work.left, int64_t{work.right} - w));
  top = std::clamp<int64_t>(top, work.top, std::max<int64_t>(work.top, int64_t{work.bottom} - h));
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + w),
          static_cast<int32_t>(top + h)};
}

WatchRegion watch_region(const PixelRect& s, float scale, bool expanded, float corner_radius) {
  const int32_t m = watch_margin_px(scale);
  WatchRegion r;
  r.width = s.right - s.left + 2 * m;
  r.height = s.bottom - s.top + 2 * m;
  r.ellipse = !expanded;
  // The corner is a full ellipse size, hence twice the radius, and it grows with the margin on
  // both sides. At scale 1 the margin is 12, so a radius of 20 gives 40 + 24 - 2 = 62. A bubble
  // leaves it at 0.
  if (expanded) r.corner = round_to_i32(static_cast<double>(scale) * 2 * corner_radius) + 2 * m - 2;
  return r;
}

// Converts everything to units from `origin`, then puts the landing circle on the side of the
// target that faces the bubble, using the axis where their centres lie further apart; a tie counts
// as vertical. The four branches are mirror images, so a changed measure has to be changed in
// each.
WatchCallout watch_callout_geometry(WatchPoint pos, WatchPoint origin, float scale, const PixelRect& target) {
  const float bx = static_cast<float>(pos.x - origin.x) / scale + 23;
  const float by = static_cast<float>(pos.y - origin.y) / scale + 23;
  const float tl = static_cast<float>(target.left - origin.x) / scale;
  const float tt = static_cast<float>(target.top - origin.y) / scale;
  const float tw = static_cast<float>(target.right - target.left) / scale;
  const float th = static_cast<float>(target.bottom - target.top) / scale;
  const float tcx = tl + tw / 2, tcy = tt + th / 2;
  // How far the neck reaches into the target. For a target 100 by 30 with its left at 0 and the
  // bubble to its right, k is 12: the landing spans 108 to 154, the neck 88 to 140.2 and the slit
  // 88 to 90.
  const float k = 0.4f * std::min(tw, th);
  WatchCallout g;
  if (std::fabs(by - tcy) < std::fabs(bx - tcx)) {
    // The landing follows the bubble along the target's side without passing its ends. A side
    // shorter than 46 has no room for that and would turn the clamp's bounds around, so the middle
    // is used.
    const float c = th < 46 ? tcy : std::clamp(by, tt + 23, tt + th - 23);
    if (tcx <= bx) {
      g.landing = {tl + tw + 8, c - 23, 46, 46};
      g.neck = {tl + tw - k, c - 12.88f, 40.2f + k, 25.76f};
      g.slit = {tl + tw - k, c - 7.728f, 2, 15.456f};
    } else {
      g.landing = {tl - 54, c - 23, 46, 46};
      g.neck = {tl - 40.2f, c - 12.88f, 40.2f + k, 25.76f};
      g.slit = {tl + k - 2, c - 7.728f, 2, 15.456f};
    }
  } else {
    const float c = tw < 46 ? tcx : std::clamp(bx, tl + 23, tl + tw - 23);
    if (tcy <= by) {
      g.landing = {c - 23, tt + th + 8, 46, 46};
      g.neck = {c - 12.88f, tt + th - k, 25.76f, 40.2f + k};
      g.slit = {c - 7.728f, tt + th - k, 15.456f, 2};
    } else {
      g.landing = {c - 23, tt - 54, 46, 46};
      g.neck = {c - 12.88f, tt - 40.2f, 25.76f, 40.2f + k};
      g.slit = {c - 7.728f, tt + k - 2, 15.456f, 2};
    }
  }
  return g;
}

PixelRect watch_flight_rect(WatchPoint pos, int32_t size, const PixelRect& target, float scale) {
  const int32_t g = watch_px(30, scale);
  return {std::min(target.left, pos.x) - g, std::min(target.top, pos.y) - g,
          std::max(target.right, pos.x + size) + g, std::max(target.bottom, pos.y + size) + g};
}

// A session without an activity counts as thinking, whatever tool_kind holds. The main colour goes
// in first and the subagent's purple after it; paint_watch_pip takes the front colour for the
// icon.
WatchRing watch_ring_colours(const ClaudeSession& s) {
  WatchRing ring;
  ring.kind = s.activity ? s.tool_kind : ToolKind::Think;
  ring.working = s.working;
  if (s.working) {
    ring.colours.push_back(tool_kind_colour(ring.kind));
    ring.label = std::string(tool_kind_name(ring.kind));
    ring.think_glyph = ring.kind == ToolKind::Think;
  } else {
    ring.colours.push_back(rgb8(48, 209, 88));
    ring.label = "done";
  }
  if (std::any_of(s.agents.begin(), s.agents.end(), [](const SubAgent& a) { return !a.ended_at; }))
    ring.colours.push_back(rgb8(191, 90, 242));
  return ring;
}

void paint_watch_pip(Canvas& c, const WatchRing& ring, float w) {
  const Point centre{w / 2, w / 2};
  const float r = 0.22f * w;
  if (ring.working) {
    draw_icon(c, ring.kind, centre, 0.9f * r, ring.colours.front());
  } else {
    const Point tick[] = {{-0.6f, 0}, {-0.15f, 0.45f}, {0.65f, -0.45f}};
    IconContext ctx = icon_context(c, centre, 0.9f * r, rgb8(48, 209, 88));
    // Keeps the tick visible in small bubbles: the width is about 1.82 at w = 46, and the floor of
    // 1.2 takes over below about w = 30.
    ctx.width = std::max(0.18f * r, 1.2f);
    draw_icon_polyline(ctx, tick);
  }
}

RingRecord watch_ring_record(const WatchRing& ring, const RectF& rect, bool just_shrunk) {
  RingRecord r;
  r.colour_stops = ring.colours;
  r.centre_key = ring.label;
  r.island_rect = rect;
  r.animations_on = ring.working;
  r.just_collapsed = just_shrunk;
  r.centre_glyph = ring.working && ring.think_glyph ? 1 : 0;
  return r;
}

// Both positions are screen pixels, so their difference is divided by the scale to give units.
RectF watch_circle_in_shape(const WatchBubble& b) {
  return {static_cast<float>(b.pos.x - b.shape_rect.left) / b.scale,
          static_cast<float>(b.pos.y - b.shape_rect.top) / b.scale, kWatchDiameter, kWatchDiameter};
}

// Gives a pointer into the session list, not a copy, so it must not be kept across a change to
// that list. Null when no id matches.
const ClaudeSession* watch_session_of(const App& app, const WatchBubble& b) {
  for (const ClaudeSession& s : app.claude.sessions)
    if (s.id == b.key) return &s;
  return nullptr;
}

namespace {

// Passed by address as the painter's env from a local in watch_build_ring, so it is valid only
// during that call.
struct PipPaint {
  WatchRing ring;
  float side;
};
void paint_pip_layer(void* env, Canvas& c) {
  const auto* p = static_cast<const PipPaint*>(env);
  paint_watch_pip(c, p->ring, p->side);
}

// Carries the inputs to the card painter and brings the panel's hit regions back out.
struct CardPaint {
  App* app;
  const ClaudeSession* session;
  float height;
  std::vector<HitRegion> regions;
};
void paint_watch_card(void* env, Canvas& c) {
  auto* p = static_cast<CardPaint*>(env);
  ClaudePanelInputs in;
  in.bridge_seen = p->app->claude.bridge_heard;
  // A limit that is not known is left unset, so the panel can tell it from zero percent used.
  if (p->app->claude.five_hour.known) in.five_hour = p->app->claude.five_hour.percent_used;
  if (p->app->claude.seven_day.known) in.weekly = p->app->claude.seven_day.percent_used;
  in.width = kWatchCardWidth;
  in.height = p->height;
  in.in_watch_window = true;
  in.now = p->app->claude.mono_now();
  p->regions = paint_claude_expanded(c, *p->session, in);
}

void paint_nothing(void*, Canvas&) {}

// An open card: its window and shape follow the panel's height, the ring
// goes, and the card layer shows the session.
CompResult lay_out_card(App& app, WatchBubble& b, const ClaudeSession& s) {
  // The steps stop at the first failure, so the click targets are replaced only once the card
  // layer has gone through.
  IslandScene& scene = *b.scene;
  const float height = watch_open_card_height(app, b, s);
  if (auto ok = app.host->fit_watch_card_window(b, height); !ok) return ok;
  RingSpec none;
  none.highlight_tag = 2;
  if (auto ok = comp_build_ring(scene, none, {nullptr, paint_nothing}); !ok) return ok;
  CardPaint paint{&app, &s, height, {}};
  if (auto ok = comp_move_layer(scene, "card", {0, 0, kWatchCardWidth, height}, {&paint, paint_watch_card}); !ok)
    return ok;
  // paint_watch_card fills the regions, so this has to come after the layer call.
  set_watch_card_targets(b, std::move(paint.regions));
  return {};
}

// A collapsed bubble: a card that has just shrunk fades out, and the ring
// comes back round the icon.
CompResult lay_out_bubble(WatchBubble& b, const ClaudeSession& s) {
  // Read once into a local, since it decides both the fade of the old layers and the entrance of
  // the ring.
  const bool shrunk = take_watch_just_shrunk(b);
  if (shrunk) {
    if (auto ok = comp_retire_all_layers(*b.scene); !ok) return ok;
  }
  return watch_build_ring(b, s, watch_circle_in_shape(b), shrunk);
}

// Looks at the flag alone, so a closing bubble still marked expanded counts too.
bool any_expanded(const App& app) {
  return std::any_of(app.watch_bubbles.begin(), app.watch_bubbles.end(), [](const WatchBubble& b) { return b.expanded; });
}

}  // namespace

// The icon and the ring are made from the same WatchRing, so their colours agree, and the icon's
// square takes its side from the circle's width.
CompResult watch_build_ring(WatchBubble& b, const ClaudeSession& s, const RectF& rect, bool entering) {
  PipPaint pip{watch_ring_colours(s), rect.w};
  return comp_build_ring(*b.scene, ring_spec_of(watch_ring_record(pip.ring, rect, entering)), {&pip, paint_pip_layer});
}

// Measures with the scene's typesetter, so the bubble must have a scene.
float watch_open_card_height(const App& app, const WatchBubble& b, const ClaudeSession& s) {
  return watch_card_height(claude_panel_height(*b.scene->text, s, kWatchCardWidth), app.work_height);
}

void layout_watch_windows(App& app) {
  // With no bubbles left, the hook and the step timer still have to be brought up to date before
  // leaving.
  if (app.watch_bubbles.empty()) {
    update_click_away_hook(app);
    app.host->kill_timer(kWatchStepTimer);
    return;
  }
  // Must come before the loop, which dereferences the session it looks up without a null test. If
  // this empties the list, the loop does nothing and the code after it stops the step timer.
  drop_watch_bubbles_without_session(app);
  for (WatchBubble& b : app.watch_bubbles) {
    if (b.closing || !b.scene) continue;
    const ClaudeSession& s = *watch_session_of(app, b);
    // A bubble whose scene fails is left as it was; the next pass tries again.
    (void)(b.expanded ? lay_out_card(app, b, s) : lay_out_bubble(b, s));
    app.host->schedule_watch_frame(b);
  }
  update_click_away_hook(app);
  if (any_expanded(app))
    app.host->arm_timer(kWatchStepTimer, 1000);
  else
    app.host->kill_timer(kWatchStepTimer);
  // What the pass retired fades out before timer 2 sweeps it away.
  app.host->arm_timer(kFadeTimer, 1000);
}

// Worked out from the dock and the number of status dots, not read from the window, so it gives
// the collapsed place even while the island is open.
PixelRect collapsed_island_screen_rect(const App& app) {
  const Dock dock = sliver_dock(app);
  const ViewSize size = sliver_size(dock, status_dot_colours(app).size());
  const RectF r = place_docked_window(dock, app.work_width, app.work_height, size.width, size.height, 0);
  return to_screen_pixels(r, app.window_origin_x, app.window_origin_y, app.scale);
}

}  // namespace velka
