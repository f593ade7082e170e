/*
 * Decides what a scene's next frame draws and when it is due. Preparing a frame lists the whole
 * tree into next_ and compares that with last_, leaving changed parts, pixel moves and repaints as
 * members the caller reads. Moves must be made before drawing, since the parts leave out what the
 * moves bring. Drawing, or reporting the frame as drawn, then turns next_ into last_; skipping
 * that step makes the next comparison run against an older frame. The free functions shift pixels,
 * size the presented surface and turn the compositor's times into timer delays.
 */
#include "comp/scene_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "comp/window_target.h"

namespace velka {

RectF SceneFrames::prepare(CompScene& scene, float width, float height) {
  scene.compositor->tick();
  build_display_list(*scene.root, width, height, next_);
  // While anything moves, what creeps by less than half a pixel a frame
  // waits where it was drawn; once the scene is still, everything is
  // listed where it is.
  if (have_last_ && scene.compositor->frame_due()) hold_small_moves(last_, next_, kHoldStep, held_);
  else held_.moving.clear();
  moves_.clear();
  repaints_.clear();
  if (!have_last_) {
    parts_ = width > 0 && height > 0 ? std::vector<RectF>{{0, 0, width, height}} : std::vector<RectF>{};
    apart_ = parts_;
  } else {
    DisplayChanges changes = display_changes(last_, next_, allow_moves_);
    parts_ = std::move(changes.parts);
    moves_ = std::move(changes.moves);
    repaints_ = std::move(changes.repaints);
    apart_ = std::move(changes.apart);
  }
  return bounding_rect(parts_);
}

void SceneFrames::draw(Canvas& canvas, const RectF& area, Point origin) { draw_parts(canvas, parts_within(area), origin); }

void SceneFrames::draw_parts(Canvas& canvas, std::span<const RectF> parts, Point origin) {
  for (const RectF& part : parts) draw_display_list(next_, canvas, part, origin);
  drawn();
}

namespace {

// Example: parts covering x 0-10 and 50-60 of the same rows have bounds 0-60. An area of x 0-20
// gets just the first part, while one of x 0-70 reaches past the bounds and comes back whole.
std::vector<RectF> within(const std::vector<RectF>& parts, const RectF& area) {
  const RectF changed = bounding_rect(parts);
  const bool inside = area.x >= changed.x && area.y >= changed.y && area.right() <= changed.right() &&
                      area.bottom() <= changed.bottom();
  if (!inside) return {area};  // more than changed: a new surface is drawn whole
  std::vector<RectF> out;
  for (const RectF& part : parts)
    if (RectF r = intersect_rect(part, area); r.w > 0 && r.h > 0) out.push_back(r);
  return out;
}

}  // namespace

std::vector<RectF> SceneFrames::parts_within(const RectF& area) const { return within(parts_, area); }

// What add_parts adds goes into parts_ alone, so an area that takes in a grown surface's new cells
// may reach past the bounds of apart_ and is then returned whole.
std::vector<RectF> SceneFrames::apart_within(const RectF& area) const { return within(apart_, area); }

void SceneFrames::drawn() {
  // After the swap next_ holds the older frame, whose items are cleared, so prepared() is an empty
  // list until the next prepare; whatever needs the prepared items must read them first.
  std::swap(last_, next_);
  next_.items.clear();  // its room serves the next frame
  have_last_ = true;
}

// Row y takes the pixels of row y - dy. With dy = -3 over rows 0-9, row 0 takes row 3 and row 6
// takes row 9; rows 7-9 have no source and keep their old pixels until drawn.
RectF move_pixels(const PixelMove& m, uint32_t* pixels, size_t stride, size_t rows, Point origin) {
  // The part of the area the buffer holds, in its pixels.
  const long x0 = std::max(std::lround(m.area.x - origin.x), 0L);
  const long y0 = std::max(std::lround(m.area.y - origin.y), 0L);
  const long x1 = std::min(std::lround(m.area.right() - origin.x), static_cast<long>(stride));
  const long y1 = std::min(std::lround(m.area.bottom() - origin.y), static_cast<long>(rows));
  if (x1 <= x0 || y1 <= y0) return {};
  const auto n = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);
  auto row = [&](long y) { return pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x0); };
  // Rows are taken before they are written over: upwards from the top
  // when the pixels move up, from the bottom when they move down.
  if (m.dy < 0)
    for (long y = y0; y - m.dy < y1; ++y) std::memmove(row(y), row(y - m.dy), n);
  else
    for (long y = y1 - 1; y - m.dy >= y0; --y) std::memmove(row(y), row(y - m.dy), n);
  // The clipped move goes back to window pixels, so the uncovered rows are reckoned from what the
  // buffer holds and not from the whole area.
  const PixelMove held{{static_cast<float>(x0) + origin.x, static_cast<float>(y0) + origin.y,
                        static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)},
                       m.dy};
  return held.uncovered();
}

void move_pixels(const std::vector<PixelMove>& moves, uint32_t* pixels, size_t stride, size_t rows, Point origin) {
  for (const PixelMove& m : moves) (void)move_pixels(m, pixels, stride, rows, origin);
}

// Example: drawing x 70-170, y 10-60 needs cells x 64-192, y 0-64, 8192 pixels. A current surface
// of 256 x 64 at (0, 0) is exactly twice that and stays; one of 256 x 128 is replaced.
RectF choose_surface(const RectF& current, const RectF& drawn, float width, float height) {
  const RectF window{0, 0, width, height};
  auto area = [](const RectF& r) { return r.w * r.h; };
  RectF need = intersect_rect(drawn, window);
  if (!(need.w > 0) || !(need.h > 0)) need = {0, 0, 1, 1};
  const float x0 = std::floor(need.x / kSurfaceCell) * kSurfaceCell;
  const float y0 = std::floor(need.y / kSurfaceCell) * kSurfaceCell;
  const float x1 = std::ceil(need.right() / kSurfaceCell) * kSurfaceCell;
  const float y1 = std::ceil(need.bottom() / kSurfaceCell) * kSurfaceCell;
  const RectF cells = intersect_rect({x0, y0, x1 - x0, y1 - y0}, window);
  // The window limits matter after the window shrinks: a surface reaching past its new edges is
  // given up even if it holds the drawing.
  const bool holds = current.x <= need.x && current.y <= need.y && current.right() >= need.right() &&
                     current.bottom() >= need.bottom() && current.x >= 0 && current.y >= 0 &&
                     current.right() <= width && current.bottom() <= height;
  if (holds && area(current) <= 2 * area(cells)) return current;
  return cells;
}

std::optional<uint32_t> comp_next_frame_delay_ms(const CompScene& scene) {
  Compositor& c = *scene.compositor;
  auto next = c.frame_due();
  if (!next) return std::nullopt;
  double wait = (*next - c.now()) * 1000.0;
  // Written as a negation so that an overdue frame, or a wait that is not a number, also gets one
  // interval. Longer waits round up, 40.2 ms to 41, so the timer is not set short of the due time.
  if (!(wait > kFrameIntervalMs)) return kFrameIntervalMs;
  return static_cast<uint32_t>(std::min(std::ceil(wait), 60'000.0));
}

uint32_t comp_change_delay_ms(const Compositor& c) {
  const auto last = c.last_tick();
  if (!last) return 0;
  const double since = (c.now() - *last) * 1000.0;
  if (!(since < kFrameIntervalMs)) return 0;
  // A tick 5 ms ago leaves 11 ms to wait; a clock reading before the last tick counts as 0 ms
  // since, so the wait never exceeds one interval.
  return static_cast<uint32_t>(std::ceil(kFrameIntervalMs - std::max(since, 0.0)));
}

std::optional<uint32_t> comp_after_frame_delay_ms(const CompScene& scene, bool moving_before) {
  if (auto next = comp_next_frame_delay_ms(scene)) return next;
  if (moving_before) return 0u;
  if (scene.window_target && scene.window_target->settling()) return kSettleFrameMs;
  return std::nullopt;
}

}  // namespace velka
