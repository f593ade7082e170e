#include "comp/scene_frame.h"

#include <algorithm>
#include <cmath>

namespace velka {

RectF SceneFrames::prepare(IslandScene& scene, float width, float height) {
  scene.compositor->tick();
  next_ = build_display_list(*scene.root, width, height);
  if (!have_last_) return width > 0 && height > 0 ? RectF{0, 0, width, height} : RectF{};
  return display_damage(last_, next_);
}

void SceneFrames::draw(Canvas& canvas, const RectF& area) {
  draw_display_list(next_, canvas, area);
  last_ = std::move(next_);
  next_ = {};
  have_last_ = true;
}

std::optional<uint32_t> comp_next_frame_delay_ms(const IslandScene& scene) {
  const Compositor& c = *scene.compositor;
  auto next = c.next_frame_time();
  if (!next) return std::nullopt;
  double wait = (*next - c.now()) * 1000.0;
  if (!(wait > kFrameIntervalMs)) return kFrameIntervalMs;
  return static_cast<uint32_t>(std::min(std::ceil(wait), 60'000.0));
}

uint32_t comp_change_delay_ms(const Compositor& c) {
  const auto last = c.last_tick();
  if (!last) return 0;
  const double since = (c.now() - *last) * 1000.0;
  if (!(since < kFrameIntervalMs)) return 0;
  return static_cast<uint32_t>(std::ceil(kFrameIntervalMs - std::max(since, 0.0)));
}

std::optional<uint32_t> comp_after_frame_delay_ms(const IslandScene& scene, bool moving_before) {
  if (auto next = comp_next_frame_delay_ms(scene)) return next;
  if (moving_before) return 0u;
  return std::nullopt;
}

}  // namespace velka
