#pragma once
// The pixel arithmetic of kept rasters: rectangles of whole pixels, the
// premultiplied blend of two pixels, a raster sampled under a transform
// (copied pixel for pixel where it lies on whole pixels, bilinear between
// its four nearest elsewhere), a raster halved, and each row's runs of
// drawn pixels. Pure functions of their arguments; nothing here keeps
// state or knows what a frame is.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "comp/display_list.h"

namespace velka {

// Premultiplied BGRA (blue in the lowest byte), rows of `width` pixels.
struct PixelBlock {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Each row's runs of drawn pixels in a raster (a ring's two edges, not the
// hollow between them): row y's are the pairs (first column, one past the
// last) runs[at[y]] .. runs[at[y + 1]].
struct PixelRuns {
  std::vector<uint32_t> at, runs;
};

namespace raster {

// Small float noise (a turn's sine and cosine multiplied out) must not make
// a new raster each frame.
inline float snap(float v, float steps) { return std::round(v * steps) / steps; }

struct IRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

inline IRect whole(const RectF& r) {
  return {static_cast<int32_t>(std::floor(r.x)), static_cast<int32_t>(std::floor(r.y)),
          static_cast<int32_t>(std::ceil(r.right())), static_cast<int32_t>(std::ceil(r.bottom()))};
}

inline IRect meet(const IRect& a, const IRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

inline IRect hull(const IRect& a, const IRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

inline int64_t area_of(const IRect& r) { return r.empty() ? 0 : int64_t{r.x1 - r.x0} * (r.y1 - r.y0); }

// `a` less `b`, in at most four rectangles.
void cut_out(const IRect& a, const IRect& b, std::vector<IRect>& out);

inline RectF rect_of(const IRect& r) {
  return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 - r.x0),
          static_cast<float>(r.y1 - r.y0)};
}

inline bool meets_any(const std::vector<IRect>& pieces, const IRect& r) {
  return std::any_of(pieces.begin(), pieces.end(), [&](const IRect& p) { return !meet(r, p).empty(); });
}

inline bool inside(const IRect& b, const IRect& region) {
  return b.x0 >= region.x0 && b.y0 >= region.y0 && b.x1 <= region.x1 && b.y1 <= region.y1;
}

// Whether the pieces together cover all of `b`.
bool covered(const IRect& b, const std::vector<IRect>& pieces, const std::vector<IRect>& more);

// Premultiplied pixel arithmetic, two channels at a time.
inline uint32_t times(uint32_t px, uint32_t a) {  // a in 0..255
  uint32_t rb = (px & 0x00ff00ffu) * a;
  rb = ((rb + 0x00800080u + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((px >> 8) & 0x00ff00ffu) * a;
  ag = ((ag + 0x00800080u + ((ag >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  return rb | (ag << 8);
}

inline uint32_t over(uint32_t dst, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  if (src == 0) return dst;
  return src + times(dst, 255 - a);
}

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {  // w in 0..256, towards b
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

// A raster's colour at raster position (u, v), pixel centres at halves:
// between its four nearest pixels, transparent outside it.
inline uint32_t bilinear(const PixelBlock& b, float u, float v) {
  const auto w = static_cast<int32_t>(b.width), h = static_cast<int32_t>(b.height);
  if (!(u > -1) || !(v > -1) || !(u < static_cast<float>(w)) || !(v < static_cast<float>(h))) return 0;
  auto texel = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return b.pixels[static_cast<size_t>(y) * b.width + static_cast<size_t>(x)];
  };
  const int32_t ix = static_cast<int32_t>(u + 1) - 1, iy = static_cast<int32_t>(v + 1) - 1;
  const uint32_t t00 = texel(ix, iy), t10 = texel(ix + 1, iy), t01 = texel(ix, iy + 1), t11 = texel(ix + 1, iy + 1);
  if ((t00 | t10 | t01 | t11) == 0) return 0;
  const auto wx = static_cast<uint32_t>((u - static_cast<float>(ix)) * 256.0f);
  const auto wy = static_cast<uint32_t>((v - static_cast<float>(iy)) * 256.0f);
  return mix(mix(t00, t10, wx), mix(t01, t11, wx), wy);
}

// Calls `put(x, y, sample)` for each pixel of `r` with the raster's colour
// there: straight from its pixels when it lies on whole pixels at `shift`
// (`exact`), otherwise sampled between its four nearest.
// `spans` holds each row's runs of drawn pixels: a thin line's raster is
// mostly empty.
template <class Put>
void sample_over(const PixelBlock& b, const PixelRuns& spans, const Matrix& to_raster, bool exact, int32_t shift_x,
                 int32_t shift_y, const Matrix& item_transform, const IRect& r, Put&& put) {
  const auto w = static_cast<int32_t>(b.width), h = static_cast<int32_t>(b.height);
  if (exact) {
    for (int32_t y = std::max(r.y0, shift_y); y < std::min(r.y1, shift_y + h); ++y) {
      const auto ry = static_cast<size_t>(y - shift_y);
      const uint32_t* row = b.pixels.data() + ry * b.width;
      for (uint32_t n = spans.at[ry]; n < spans.at[ry + 1]; n += 2) {
        const int32_t x0 = std::max(r.x0, shift_x + static_cast<int32_t>(spans.runs[n]));
        const int32_t x1 = std::min(r.x1, shift_x + static_cast<int32_t>(spans.runs[n + 1]));
        for (int32_t x = x0; x < x1; ++x)
          if (const uint32_t s = row[x - shift_x]) put(x, y, s);
      }
    }
    return;
  }
  auto texel = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return b.pixels[static_cast<size_t>(y) * b.width + static_cast<size_t>(x)];
  };
  // Window pixel centres to raster pixel centres.
  const Matrix m = item_transform.inverted() * to_raster;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    const Point start = m.apply({static_cast<float>(r.x0) + 0.5f, static_cast<float>(y) + 0.5f});
    // Only the stretch of the row that crosses the raster (a pixel's
    // margin either side; the test below is exact).
    float lo = 0, hi = static_cast<float>(r.x1 - r.x0);
    auto cross = [&](float at, float step, float end) {
      if (step == 0) {
        if (!(at > -1 && at < end)) hi = lo;
        return;
      }
      float a = (-1 - at) / step, b = (end - at) / step;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, std::floor(a) - 1);
      hi = std::min(hi, std::ceil(b) + 1);
    };
    cross(start.x - 0.5f, m.m11, static_cast<float>(w));
    cross(start.y - 0.5f, m.m12, static_cast<float>(h));
    if (!(hi > lo)) continue;
    const auto skip = static_cast<int32_t>(lo);
    float u = start.x - 0.5f + m.m11 * static_cast<float>(skip), v = start.y - 0.5f + m.m12 * static_cast<float>(skip);
    for (int32_t x = r.x0 + skip; x < r.x0 + static_cast<int32_t>(hi); ++x, u += m.m11, v += m.m12) {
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

// The larger and smaller stretch of a sampling: the singular values of
// its linear part.
std::pair<float, float> stretches(const Matrix& m);
// How far from 1 the larger stretch of a sampling is, either way.
float stretch(const Matrix& m);

// A raster at half its size, each pixel the mean of the four it covers
// (the last row and column against transparent ones), so that a drawing
// kept large is sampled small without the gaps and shimmer of sampling
// every other pixel.
PixelBlock halved(const PixelBlock& from);

// Each row's runs of drawn pixels. A gap of fewer empty pixels than
// kRunGap stays inside its run: skipping it would cost more than reading it.
inline constexpr uint32_t kRunGap = 8;
PixelRuns spans_of(const PixelBlock& block);

}  // namespace raster

}  // namespace velka
