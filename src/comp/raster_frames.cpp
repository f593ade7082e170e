#include "comp/raster_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "comp/hash.h"

namespace velka {

namespace {

// Small float noise (a turn's sine and cosine multiplied out) must not make
// a new raster each frame.
float snap(float v, float steps) { return std::round(v * steps) / steps; }

struct IRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

IRect whole(const RectF& r) {
  return {static_cast<int32_t>(std::floor(r.x)), static_cast<int32_t>(std::floor(r.y)),
          static_cast<int32_t>(std::ceil(r.right())), static_cast<int32_t>(std::ceil(r.bottom()))};
}

IRect meet(const IRect& a, const IRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Premultiplied pixel arithmetic, two channels at a time.
uint32_t times(uint32_t px, uint32_t a) {  // a in 0..255
  uint32_t rb = (px & 0x00ff00ffu) * a;
  rb = ((rb + 0x00800080u + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((px >> 8) & 0x00ff00ffu) * a;
  ag = ((ag + 0x00800080u + ((ag >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  return rb | (ag << 8);
}

uint32_t over(uint32_t dst, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  if (src == 0) return dst;
  return src + times(dst, 255 - a);
}

uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {  // w in 0..256, towards b
  const uint32_t rb = (((a & 0x00ff00ffu) * (256 - w) + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  const uint32_t ag = ((((a >> 8) & 0x00ff00ffu) * (256 - w) + ((b >> 8) & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  return rb | (ag << 8);
}

// Where pixels go: `pixels` shows the window pixel (x, y) at
// pixels[(y - oy) * stride + x - ox].
struct Target {
  uint32_t* pixels;
  size_t stride;
  int32_t ox, oy;
  uint32_t& at(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y - oy) * stride + static_cast<size_t>(x - ox)];
  }
};

// Calls `put(x, y, sample)` for each pixel of `r` with the raster's colour
// there: straight from its pixels when it lies on whole pixels, otherwise
// sampled between its four nearest.
template <class Put>
void sample_over(const RasterFrames::Placement& p, const PixelBlock& b, const Matrix& item_transform, const IRect& r,
                 Put&& put) {
  const auto w = static_cast<int32_t>(b.width), h = static_cast<int32_t>(b.height);
  if (p.whole_pixels) {
    for (int32_t y = std::max(r.y0, p.shift_y); y < std::min(r.y1, p.shift_y + h); ++y) {
      const uint32_t* row = b.pixels.data() + static_cast<size_t>(y - p.shift_y) * b.width;
      for (int32_t x = std::max(r.x0, p.shift_x); x < std::min(r.x1, p.shift_x + w); ++x)
        if (const uint32_t s = row[x - p.shift_x]) put(x, y, s);
    }
    return;
  }
  auto texel = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return b.pixels[static_cast<size_t>(y) * b.width + static_cast<size_t>(x)];
  };
  // Window pixel centres to raster pixel centres.
  const Matrix m = item_transform.inverted() * p.to_raster;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    const Point start = m.apply({static_cast<float>(r.x0) + 0.5f, static_cast<float>(y) + 0.5f});
    float u = start.x - 0.5f, v = start.y - 0.5f;
    for (int32_t x = r.x0; x < r.x1; ++x, u += m.m11, v += m.m12) {
      if (!(u > -1) || !(v > -1) || !(u < static_cast<float>(w)) || !(v < static_cast<float>(h))) continue;
      // Past -1, truncating after a shift by one is the floor.
      const int32_t ix = static_cast<int32_t>(u + 1) - 1, iy = static_cast<int32_t>(v + 1) - 1;
      const uint32_t t00 = texel(ix, iy), t10 = texel(ix + 1, iy), t01 = texel(ix, iy + 1), t11 = texel(ix + 1, iy + 1);
      if ((t00 | t10 | t01 | t11) == 0) continue;  // most of a thin ring's pixels
      const auto wx = static_cast<uint32_t>((u - static_cast<float>(ix)) * 256.0f);
      const auto wy = static_cast<uint32_t>((v - static_cast<float>(iy)) * 256.0f);
      if (const uint32_t s = mix(mix(t00, t10, wx), mix(t01, t11, wx), wy)) put(x, y, s);
    }
  }
}

uint64_t mask_content(const Geometry& clip) {
  Hasher h;
  h.u(0x3a5c).geometry(clip);
  return h.h;
}

}  // namespace

DisplayItem mask_item(const DisplayItem& group) {
  DisplayItem mask;
  mask.kind = DisplayItem::Kind::Fill;
  mask.transform = group.transform;
  mask.geometry = group.geometry;
  mask.brush = Brush(Rgba{1, 1, 1, 1});
  mask.local_bounds = geometry_bounds(group.geometry);
  mask.bounds = group.bounds;
  mask.content = mask_content(group.geometry);
  return mask;
}

RasterFrames::Placement RasterFrames::place(const DisplayItem& item) {
  return place(item.content, item.transform, item.local_bounds, item.spread);
}

RasterFrames::Placement RasterFrames::place(uint64_t content, const Matrix& m, const RectF& local_bounds,
                                            float spread) {
  const float turn = std::atan2(m.m12, m.m11);
  const bool turned = std::fabs(turn) > 1e-4f;
  // The item's own axes: its linear part with the turn taken out, which a
  // raster drawn once keeps for every angle.
  Matrix linear{m.m11, m.m12, m.m21, m.m22, 0, 0};
  if (turned) {
    const float c = std::cos(turn), s = std::sin(turn);
    linear = linear * Matrix{c, -s, s, c, 0, 0};
  }
  for (float* v : {&linear.m11, &linear.m12, &linear.m21, &linear.m22}) *v = snap(*v, 4096);
  Placement p;
  Hasher key;
  key.u(content).f(linear.m11).f(linear.m12).f(linear.m21).f(linear.m22);
  const float reach = spread + 1;  // antialiasing
  if (!turned) {
    Matrix placed = linear;
    placed.dx = m.dx;
    placed.dy = m.dy;
    const RectF b = transformed_bounds(local_bounds, placed).inflated(reach);
    const float x0 = std::floor(b.x), y0 = std::floor(b.y);
    p.whole_pixels = true;
    p.shift_x = static_cast<int32_t>(x0);
    p.shift_y = static_cast<int32_t>(y0);
    linear.dx = snap(m.dx - x0, 256);
    linear.dy = snap(m.dy - y0, 256);
    p.width = static_cast<uint32_t>(std::max(0.0f, std::ceil(b.right()) - x0));
    p.height = static_cast<uint32_t>(std::max(0.0f, std::ceil(b.bottom()) - y0));
    key.u(1).f(linear.dx).f(linear.dy);
  } else {
    const RectF b = transformed_bounds(local_bounds, linear).inflated(reach);
    const float x0 = std::floor(b.x), y0 = std::floor(b.y);
    linear.dx = -x0;
    linear.dy = -y0;
    p.width = static_cast<uint32_t>(std::max(0.0f, std::ceil(b.right()) - x0));
    p.height = static_cast<uint32_t>(std::max(0.0f, std::ceil(b.bottom()) - y0));
    key.u(2);
  }
  key.u(p.width).u(p.height);
  p.key = key.h;
  p.to_raster = linear;
  return p;
}

bool RasterFrames::draw(const DisplayList& list, const RectF& area, Point origin, uint32_t* pixels, size_t stride,
                        const Rasterizer& rasterize) {
  ++frame_;
  const IRect region = whole(area);
  // Every item's placement (a clipped group's: its mask's), so the next
  // frame knows what kept its shape.
  std::vector<Placement> places(list.items.size());
  std::unordered_set<uint64_t> seen_now;
  std::vector<RasterJob> jobs;
  std::vector<uint64_t> job_keys;
  bool drawable = !region.empty() && pixels != nullptr;
  for (size_t i = 0; i < list.items.size(); ++i) {
    const DisplayItem& item = list.items[i];
    if (item.kind == DisplayItem::Kind::EndGroup) continue;
    if (item.kind == DisplayItem::Kind::BeginGroup && !item.clipped) continue;
    const bool mask = item.kind == DisplayItem::Kind::BeginGroup;
    const Placement p = mask ? place(mask_content(item.geometry), item.transform, geometry_bounds(item.geometry), 0)
                             : place(item);
    seen_now.insert(p.key);
    places[i] = p;
    if (!drawable || meet(whole(item.bounds), region).empty() || kept_.contains(p.key)) continue;
    const uint64_t pixels_needed = uint64_t{p.width} * p.height;
    const bool finite = std::isfinite(p.to_raster.dx) && std::isfinite(p.to_raster.dy);
    if (!seen_.contains(p.key) || pixels_needed == 0 || pixels_needed > kLargestRaster || !finite ||
        jobs.size() >= kNewPerFrame) {
      drawable = false;
      continue;
    }
    if (std::find(job_keys.begin(), job_keys.end(), p.key) != job_keys.end()) continue;
    // Drawn in its own axes: the item's units straight to the raster's pixels.
    DisplayItem drawn = mask ? mask_item(item) : item;
    drawn.transform = p.to_raster;
    drawn.bounds = {0, 0, static_cast<float>(p.width), static_cast<float>(p.height)};
    jobs.push_back({std::move(drawn), p.width, p.height});
    job_keys.push_back(p.key);
  }
  seen_ = std::move(seen_now);
  if (!drawable) return false;
  if (!jobs.empty()) {
    std::vector<PixelBlock> blocks;
    if (!rasterize(jobs, blocks) || blocks.size() != jobs.size()) return false;
    for (size_t j = 0; j < jobs.size(); ++j) {
      if (blocks[j].width != jobs[j].width || blocks[j].height != jobs[j].height ||
          blocks[j].pixels.size() != size_t{blocks[j].width} * blocks[j].height)
        return false;
      kept_pixels_ += blocks[j].pixels.size();
      kept_[job_keys[j]] = Kept{std::move(blocks[j]), frame_};
    }
  }

  const Target top{pixels, stride, static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y)};
  for (int32_t y = region.y0; y < region.y1; ++y)
    std::memset(&top.at(region.x0, y), 0, static_cast<size_t>(region.x1 - region.x0) * 4);

  // Draws items [begin, end) over `target` inside `clip`.
  auto compose = [&](auto&& self, size_t begin, size_t end, const Target& target, const IRect& clip) -> void {
    for (size_t i = begin; i < end; ++i) {
      const DisplayItem& item = list.items[i];
      if (item.kind == DisplayItem::Kind::EndGroup) continue;
      const IRect r = meet(whole(item.bounds), clip);
      if (item.kind == DisplayItem::Kind::BeginGroup) {
        const size_t group_end = std::min<size_t>(item.group_end, end);
        if (r.empty()) {
          i = group_end;
          continue;
        }
        const auto gw = static_cast<size_t>(r.x1 - r.x0), gh = static_cast<size_t>(r.y1 - r.y0);
        std::vector<uint32_t> layer(gw * gh, 0);
        const Target inside{layer.data(), gw, r.x0, r.y0};
        self(self, i + 1, group_end, inside, r);
        if (item.clipped) {
          // Each pixel keeps what the mask covers of it.
          std::vector<uint8_t> cover(gw * gh, 0);
          const Placement& p = places[i];
          auto found = kept_.find(p.key);  // made above for every group that shows here
          if (found == kept_.end()) {
            i = group_end;
            continue;
          }
          found->second.used = frame_;
          sample_over(p, found->second.block, item.transform, r, [&](int32_t x, int32_t y, uint32_t s) {
            cover[static_cast<size_t>(y - r.y0) * gw + static_cast<size_t>(x - r.x0)] = static_cast<uint8_t>(s >> 24);
          });
          for (size_t n = 0; n < layer.size(); ++n) layer[n] = times(layer[n], cover[n]);
        }
        const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(item.opacity, 0.0f, 1.0f) * 255));
        for (int32_t y = r.y0; y < r.y1; ++y)
          for (int32_t x = r.x0; x < r.x1; ++x) {
            uint32_t s = layer[static_cast<size_t>(y - r.y0) * gw + static_cast<size_t>(x - r.x0)];
            if (alpha < 255) s = times(s, alpha);
            if (s) target.at(x, y) = over(target.at(x, y), s);
          }
        i = group_end;
        continue;
      }
      if (r.empty()) continue;
      auto found = kept_.find(places[i].key);
      if (found == kept_.end()) continue;
      found->second.used = frame_;
      sample_over(places[i], found->second.block, item.transform, r,
                  [&](int32_t x, int32_t y, uint32_t s) { target.at(x, y) = over(target.at(x, y), s); });
    }
  };
  compose(compose, 0, list.items.size(), top, region);
  let_go();
  return true;
}

void RasterFrames::let_go() {
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (frame_ - it->second.used > kUnusedFrames) {
      kept_pixels_ -= it->second.block.pixels.size();
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  while (kept_pixels_ > kKeptPixels && !kept_.empty()) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    kept_pixels_ -= oldest->second.block.pixels.size();
    kept_.erase(oldest);
  }
}

void RasterFrames::clear() {
  kept_.clear();
  seen_.clear();
  kept_pixels_ = 0;
}

}  // namespace velka
