/*
 * Does the arithmetic for where the island sits, in functions that keep no state.
 * classify_dock_position turns a drop point into a dock, and place_docked_window turns a dock into
 * a rectangle, passing it through clamp_dock_origin. to_screen_pixels converts interface units to
 * pixels. Rounding goes through round_to_i32, so odd floats still give defined integers.
 */
#include "dock/dock_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velka {

int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // half away from zero
  // The limits are tested before the cast, because converting an out-of-range double to an integer
  // is undefined.
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

Dock classify_dock_position(float x, float y, float W, float H) {
  W = std::max(W, 0.0f);
  H = std::max(H, 0.0f);
  float cx = std::clamp(x, 0.0f, W), cy = std::clamp(y, 0.0f, H);
  // A NaN coordinate passes through clamp unchanged, as its comparisons are all false; it then
  // counts as 0.
  if (std::isnan(cx)) cx = 0;
  if (std::isnan(cy)) cy = 0;
  float dx = std::min(cx, W - cx), dy = std::min(cy, H - cy);
  if (dx < 120 && dy < 120) {
    // Bit 0 means right and bit 1 bottom. In a 1000 by 600 area, a drop at (950, 560) is 50 and 40
    // from its nearest sides and gives corner 3.
    bool bottom = H - cy <= cy, right = W - cx <= cx;
    return Dock::at_corner(static_cast<uint8_t>((bottom ? 2 : 0) + (right ? 1 : 0)));
  }
  float m = std::min({dx, cy, H - cy});
  if (m < 90) {
    if (m == cy || m == H - cy) {
      // Near the middle the position snaps to it: with W 1000, a drop at x 520 on the top edge
      // gives 0.5, while x 700 gives 0.7.
      float p = std::fabs(cx - W / 2) < 48 ? 0.5f : cx / W;
      return Dock::edge(m == cy ? Dock::Kind::Top : Dock::Kind::Bottom, p);
    }
    float p = std::fabs(cy - H / 2) < 48 ? 0.5f : cy / H;
    return Dock::edge(m == cx ? Dock::Kind::Left : Dock::Kind::Right, p);
  }
  return Dock::floating(W > 0 ? cx / W : 0, H > 0 ? cy / H : 0);
}

RectF place_docked_window(const Dock& dock, float W, float H, float w, float h, int margin_mode) {
  float m = margin_mode == 1 ? 1.0f : margin_mode == 2 ? 6.0f : dock.kind == Dock::Kind::Corner ? 10.0f : 1.0f;
  float p = dock.position;
  RectF r{0, 0, w, h};
  switch (dock.kind) {
    case Dock::Kind::Top: r.x = p * W - w / 2, r.y = m; break;
    case Dock::Kind::Bottom: r.x = p * W - w / 2, r.y = H - m - h; break;
    case Dock::Kind::Left: r.x = m, r.y = p * H - h / 2; break;
    case Dock::Kind::Right: r.x = W - m - w, r.y = p * H - h / 2; break;
    case Dock::Kind::Corner: {
      bool right = dock.corner & 1, bottom = dock.corner & 2;
      r.x = right ? W - m - w : m;
      r.y = bottom ? H - m - h : m;
      break;
    }
    case Dock::Kind::Float:
      r.x = dock.x * W - w / 2;
      // The collapsed island is centred on its point; larger views open away from it. With H 600,
      // a point at 0.25 puts the top at 144; one at 0.75 puts the bottom at 456.
      if (margin_mode == 0)
        r.y = dock.y * H - h / 2;
      else
        r.y = dock.y < 0.5f ? dock.y * H - 6 : dock.y * H + 6 - h;
      break;
  }
  return clamp_dock_origin(r, W, H, margin_mode == 2 ? 6.0f : 1.0f);
}

namespace {

float clamp_axis(float at, float size, float room, float margin) {
  // A size of 500 in a room of 400 starts at -50, overhanging both sides equally.
  if (2 * margin + size > room) return (room - size) / 2;
  return std::clamp(at, margin, std::max(margin, room - margin - size));
}

float non_negative(float v) { return std::isnan(v) ? 0.0f : std::max(v, 0.0f); }

}  // namespace

RectF clamp_dock_origin(RectF r, float W, float H, float margin) {
  r.x = static_cast<float>(round_to_i32(clamp_axis(r.x, r.w, W, margin)));
  r.y = static_cast<float>(round_to_i32(clamp_axis(r.y, r.h, H, margin)));
  return r;
}

RectF dock_hover_rect(Dock::Kind kind, float W, float H, RectF i) {
  switch (kind) {
    case Dock::Kind::Top: return {i.x - 40, 0, i.w + 80, i.y + i.h + 8};
    case Dock::Kind::Bottom: return {i.x - 40, i.y - 8, i.w + 80, H - i.y + 8};
    case Dock::Kind::Left: return {0, i.y - 40, i.x + i.w + 8, i.h + 80};
    case Dock::Kind::Right: return {i.x - 8, i.y - 40, W - i.x + 8, i.h + 80};
    case Dock::Kind::Corner: return {i.x - 8, i.y - 8, non_negative(i.w + 16), non_negative(i.h + 16)};
    case Dock::Kind::Float: return {i.x - 24, i.y - 10, non_negative(i.w + 48), non_negative(i.h + 20)};
  }
  return i;
}

RectF dock_clamp_rect(RectF b, RectF r, float s) {
  auto centre = [s](float at, float origin, float room) {
    // Limits for the centre, not the edge: a square of 20 in bounds 100 wide may centre from 14 to
    // 86. When the bounds are too small, max folds the range onto the low limit.
    float lo = origin + s / 2 + 4;
    return std::clamp(at, lo, std::max(lo, origin + room - s / 2 - 4));
  };
  float cx = centre(r.x + r.w / 2, b.x, b.w), cy = centre(r.y + r.h / 2, b.y, b.h);
  return {cx - s / 2, cy - s / 2, s, s};
}

WorkSize work_size_for(int32_t width_px, int32_t height_px, float scale) {
  float w = static_cast<float>(width_px) / scale, h = static_cast<float>(height_px) / scale;
  return {std::isnan(w) ? 400.0f : std::max(400.0f, w), std::isnan(h) ? 300.0f : std::max(300.0f, h)};
}

PixelRect to_screen_pixels(RectF r, int32_t ox, int32_t oy, float scale) {
  auto px = [scale](int32_t origin, float v) {
    return round_to_i32(static_cast<double>(origin) + static_cast<double>(v) * scale);
  };
  // Each edge is rounded by itself, not as left plus width, so rectangles sharing an edge meet on
  // the same pixel.
  return {px(ox, r.x), px(oy, r.y), px(ox, r.x + r.w), px(oy, r.y + r.h)};
}

}  // namespace velka
