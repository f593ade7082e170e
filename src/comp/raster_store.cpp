// The raster store: where an item's raster lies, and the kept rasters
// themselves (RasterFrames' members that keep, find, halve, rename, grow
// and let go of them).

#include "comp/raster_store.h"

#include <algorithm>
#include <cmath>

#include "comp/hash.h"

namespace velka {

namespace raster {

uint64_t look_of(uint64_t content, float fade) {
  if (fade == 1) return content;
  Hasher h;
  h.u(content).f(fade);
  return h.h;
}

uint64_t part_key(const RasterFrames::Part& part) {
  Hasher key;
  key.u(part.whole).u(static_cast<uint64_t>(part.x0)).u(static_cast<uint64_t>(part.y0));
  key.u(static_cast<uint64_t>(part.x1 - part.x0)).u(static_cast<uint64_t>(part.y1 - part.y0));
  return key.h;
}

// The part of the exact placement `whole` inside `r` (window pixels),
// widened to whole cells of the window and kept inside the placement: its
// key names the whole raster and the part, its shift is the part's corner.
RasterFrames::Placement part_of(const RasterFrames::Placement& whole, const IRect& r, RasterFrames::Part& part) {
  const int32_t cell = RasterFrames::kPartCell;
  auto down = [cell](int32_t v) { return v >= 0 ? v / cell * cell : -((-v + cell - 1) / cell) * cell; };
  const IRect all{whole.shift_x, whole.shift_y, whole.shift_x + static_cast<int32_t>(whole.width),
                  whole.shift_y + static_cast<int32_t>(whole.height)};
  const IRect cells = meet({down(r.x0), down(r.y0), down(r.x1 + cell - 1), down(r.y1 + cell - 1)}, all);
  part = {whole.key, cells.x0 - all.x0, cells.y0 - all.y0, cells.x1 - all.x0, cells.y1 - all.y0};
  RasterFrames::Placement p = whole;
  p.shift_x = cells.x0;
  p.shift_y = cells.y0;
  p.width = static_cast<uint32_t>(std::max(0, cells.x1 - cells.x0));
  p.height = static_cast<uint32_t>(std::max(0, cells.y1 - cells.y0));
  p.to_raster.dx -= static_cast<float>(part.x0);
  p.to_raster.dy -= static_cast<float>(part.y0);
  p.key = part_key(part);
  return p;
}

}  // namespace raster

using namespace raster;

RasterFrames::Placement RasterFrames::place(const DisplayItem& item) {
  return exact(look_of(item.content, item.fade), item.transform, item.local_bounds, item.spread);
}

namespace {

// The linear part of a transform, small float noise (a turn's sine and
// cosine multiplied out) rounded off so that it makes no new raster.
Matrix snapped_linear(const Matrix& m) {
  Matrix linear{m.m11, m.m12, m.m21, m.m22, 0, 0};
  for (float* v : {&linear.m11, &linear.m12, &linear.m21, &linear.m22}) *v = snap(*v, 4096);
  return linear;
}

// A raster holding `b` (window or raster pixels, antialiasing included)
// from its whole-pixel corner; `to_raster` gets the offset that puts the
// item there, and the key what it shows and how.
RasterFrames::Placement sized(const RectF& b, Matrix to_raster, Point offset, uint64_t what, uint64_t how) {
  const float x0 = std::floor(b.x), y0 = std::floor(b.y);
  RasterFrames::Placement p;
  p.shift_x = static_cast<int32_t>(x0);
  p.shift_y = static_cast<int32_t>(y0);
  to_raster.dx = snap(offset.x - x0, 256);
  to_raster.dy = snap(offset.y - y0, 256);
  p.width = static_cast<uint32_t>(std::max(0.0f, std::ceil(b.right()) - x0));
  p.height = static_cast<uint32_t>(std::max(0.0f, std::ceil(b.bottom()) - y0));
  Hasher key;
  key.u(what).u(how).matrix(to_raster).u(p.width).u(p.height);
  p.key = key.h;
  p.to_raster = to_raster;
  return p;
}

}  // namespace

RasterFrames::Placement RasterFrames::exact(uint64_t look, const Matrix& m, const RectF& local_bounds, float spread) {
  const Matrix linear = snapped_linear(m);
  Matrix placed = linear;
  placed.dx = m.dx;
  placed.dy = m.dy;
  const RectF b = transformed_bounds(local_bounds, placed).inflated(spread + 1);  // antialiasing
  return sized(b, linear, {m.dx, m.dy}, look, 1);
}

RasterFrames::Placement RasterFrames::own_axes(uint64_t content, const Matrix& m, const RectF& local_bounds,
                                               float spread) {
  // The item's linear part with the turn taken out, which a raster drawn
  // once keeps for every angle.
  const float turn = std::atan2(m.m12, m.m11);
  Matrix turned_back = m;
  if (std::fabs(turn) > 1e-4f) {
    const float c = std::cos(turn), s = std::sin(turn);
    turned_back = m * Matrix{c, -s, s, c, 0, 0};
  }
  const Matrix linear = snapped_linear(turned_back);
  const RectF b = transformed_bounds(local_bounds, linear).inflated(spread + 1);
  RasterFrames::Placement p = sized(b, linear, {}, content, 2);
  p.shift_x = p.shift_y = 0;
  return p;
}

RasterFrames::Placement RasterFrames::ahead_of(uint64_t content, const Matrix& transform, const RectF& local_bounds,
                                               float spread) const {
  Matrix ahead = transform;
  const bool kept_before = by_content_.contains(content);
  const float least = stretches(ahead).second;
  if (kept_before && least >= 1) {
    const Placement now = own_axes(content, ahead, local_bounds, spread);
    if (Rules::draws_ahead(kept_before, least, uint64_t{now.width} * now.height))
      for (float* v : {&ahead.m11, &ahead.m12, &ahead.m21, &ahead.m22}) *v *= Rules::kAhead;
  }
  return own_axes(content, ahead, local_bounds, spread);
}

const RasterFrames::Kept* RasterFrames::nearest(uint64_t content, const Matrix& transform, float reach) const {
  auto found = by_content_.find(content);
  if (found == by_content_.end()) return nullptr;
  const Matrix back = transform.inverted();
  const Kept* best = nullptr;
  float best_stretch = reach;
  for (uint64_t key : found->second) {
    const Kept& k = kept_.at(key);
    const float s = stretch(back * k.to_raster);
    if (s <= best_stretch) {
      best = &k;
      best_stretch = s;
    }
  }
  return best;
}

bool RasterFrames::halve_toward(uint64_t content, const Matrix& transform) {
  auto found = by_content_.find(content);
  if (found == by_content_.end()) return false;
  const Matrix back = transform.inverted();
  // The smallest raster of it drawn larger than reach in every direction.
  uint64_t from = 0;
  float least = INFINITY;
  for (uint64_t key : found->second) {
    const Kept& k = kept_.at(key);
    if (k.corners.x >= 0) continue;  // a card's corners, not its drawing
    const auto [big, small] = stretches(back * k.to_raster);
    if (small > Rules::kScaleReach && small < least && std::isfinite(big)) {
      from = key;
      least = small;
    }
  }
  if (!from) return false;
  for (; least > Rules::kScaleReach; least /= 2) {
    const Kept& k = kept_.at(from);
    if (k.block.width < 2 || k.block.height < 2) return false;
    Matrix to_raster = k.to_raster;
    for (float* v : {&to_raster.m11, &to_raster.m12, &to_raster.m21, &to_raster.m22, &to_raster.dx, &to_raster.dy})
      *v /= 2;
    PixelBlock half = halved(k.block);
    Hasher key;
    key.u(content).u(3).matrix(to_raster).u(half.width).u(half.height);
    keep(key.h, std::move(half), to_raster, content, {});
    from = key.h;
  }
  return true;
}

void RasterFrames::keep(uint64_t key, PixelBlock block, const Matrix& to_raster, uint64_t content,
                        const Part& part, Point corners, float margin) {
  if (auto old = kept_.find(key); old != kept_.end()) drop(old);
  kept_pixels_ += block.pixels.size();
  Runs spans = spans_of(block);
  kept_[key] = Kept{std::move(block), std::move(spans), to_raster, content, frame_, part, corners, margin};
  if (content) by_content_[content].push_back(key);
  if (part.whole) parts_[part.whole].push_back(key);
}

uint64_t RasterFrames::part_holding(const Part& wanted) const {
  auto found = parts_.find(wanted.whole);
  if (found == parts_.end()) return 0;
  for (uint64_t key : found->second) {
    const Part& p = kept_.at(key).part;
    if (p.x0 <= wanted.x0 && p.y0 <= wanted.y0 && p.x1 >= wanted.x1 && p.y1 >= wanted.y1) return key;
  }
  return 0;
}

float RasterFrames::Rules::corner_reach(float kept, float now) {
  if (std::fabs(kept - now) <= kCornerSlack) return 1 + std::fabs(kept - now) / 64;
  if (!(kept > 0) || !(now > 0)) return INFINITY;
  return std::max(kept / now, now / kept);
}

const std::pair<const uint64_t, RasterFrames::Kept>* RasterFrames::nearest_card(uint64_t family, Point radii) const {
  auto found = by_content_.find(family);
  if (found == by_content_.end()) return nullptr;
  const std::pair<const uint64_t, Kept>* best = nullptr;
  float best_reach = Rules::kCornerReach;
  for (uint64_t key : found->second) {
    const auto& k = *kept_.find(key);
    const float reach =
        std::max(Rules::corner_reach(k.second.corners.x, radii.x), Rules::corner_reach(k.second.corners.y, radii.y));
    if (reach <= best_reach) {
      best = &k;
      best_reach = reach;
    }
  }
  return best;
}

void RasterFrames::drop(std::unordered_map<uint64_t, Kept>::iterator it) {
  if (it->second.content)
    if (auto list = by_content_.find(it->second.content); list != by_content_.end()) {
      std::erase(list->second, it->first);
      if (list->second.empty()) by_content_.erase(list);
    }
  if (it->second.part.whole)
    if (auto list = parts_.find(it->second.part.whole); list != parts_.end()) {
      std::erase(list->second, it->first);
      if (list->second.empty()) parts_.erase(list);
    }
  kept_pixels_ -= it->second.block.pixels.size();
  kept_.erase(it);
}

RasterFrames::Kept RasterFrames::take(std::unordered_map<uint64_t, Kept>::iterator it) {
  // Moved out first, so its pixels are counted off here, not by `drop`.
  const uint64_t pixels = it->second.block.pixels.size();
  Kept k = std::move(it->second);
  drop(it);
  kept_pixels_ -= pixels;
  return k;
}

void RasterFrames::rename(uint64_t from, uint64_t to, uint64_t content, uint64_t whole) {
  auto it = kept_.find(from);
  if (it == kept_.end() || kept_.contains(to)) return;
  Kept k = take(it);
  Part part = k.part;
  part.whole = whole;
  keep(to, std::move(k.block), k.to_raster, k.content ? content : 0, part, k.corners, k.margin);
}

bool RasterFrames::grow(uint64_t from, uint64_t to, int32_t width, int32_t height, uint64_t content, uint64_t whole) {
  auto it = kept_.find(from);
  if (it == kept_.end() || kept_.contains(to)) return false;
  const PixelBlock& old = it->second.block;
  if (width < static_cast<int32_t>(old.width) || height < static_cast<int32_t>(old.height) ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kLargestRaster)
    return false;
  PixelBlock block;
  block.width = static_cast<uint32_t>(width);
  block.height = static_cast<uint32_t>(height);
  block.pixels.assign(size_t{block.width} * block.height, 0);
  for (uint32_t y = 0; y < old.height; ++y)
    std::memcpy(block.pixels.data() + size_t{y} * block.width, old.pixels.data() + size_t{y} * old.width,
                size_t{old.width} * 4);
  const Kept k = take(it);
  Part part = k.part;
  part.whole = whole;
  if (whole) {
    part.x1 = part.x0 + width;
    part.y1 = part.y0 + height;
  }
  keep(to, std::move(block), k.to_raster, k.content ? content : 0, part, k.corners, k.margin);
  return true;
}

void RasterFrames::let_go() {
  std::erase_if(repainted_at_, [&](const auto& r) { return frame_ - r.second.frame > kUnusedFrames; });
  // A small raster of what the frame still shows (a dial's chords, left
  // alone while its comets turn) stays for when it moves again; a dear
  // drawing (the corner's ring, hidden while its dial is open) stays,
  // within kDearPixels, for when it comes back: drawing either again would
  // stall that frame.
  uint64_t dear = 0;
  for (auto it = kept_.begin(); it != kept_.end();) {
    auto next = std::next(it);
    const Kept& k = it->second;
    const bool shown = k.content && k.block.pixels.size() <= kWholeRaster && had(seen_, k.content);
    if (frame_ - k.used > kUnusedFrames && !shown) {
      if (k.dear) dear += k.block.pixels.size();
      else drop(it);
    }
    it = next;
  }
  while (dear > kDearPixels) {
    auto oldest = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->second.dear && frame_ - it->second.used > kUnusedFrames && !had(seen_, it->second.content) &&
          (oldest == kept_.end() || it->second.used < oldest->second.used))
        oldest = it;
    dear -= oldest->second.block.pixels.size();
    drop(oldest);
  }
  // Past the cap the longest unused go first, dear ones last.
  while (kept_pixels_ > kKeptPixels && !kept_.empty()) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
      return std::pair{a.second.dear, a.second.used} < std::pair{b.second.dear, b.second.used};
    });
    drop(oldest);
  }
}

}  // namespace velka
