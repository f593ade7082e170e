/*
 * Cuts rectangles apart, measures how strongly a transform scales, and shrinks and indexes pixel
 * blocks. Coverage is decided by cutting piece after piece out of what remains. The run index lets
 * an exact copy step over empty stretches of a row; it describes the pixels as scanned, so a block
 * whose pixels change needs it built again.
 */
#include "comp/raster_pixels.h"

namespace velka::raster {

void cut_out(const IRect& a, const IRect& b, std::vector<IRect>& out) {
  const IRect m = meet(a, b);
  if (m.empty()) {
    out.push_back(a);
    return;
  }
  // The strips above and below take the full width of `a`, the side ones only the rows of `m`, so
  // no two overlap.
  if (a.y0 < m.y0) out.push_back({a.x0, a.y0, a.x1, m.y0});
  if (m.y1 < a.y1) out.push_back({a.x0, m.y1, a.x1, a.y1});
  if (a.x0 < m.x0) out.push_back({a.x0, m.y0, m.x0, m.y1});
  if (m.x1 < a.x1) out.push_back({m.x1, m.y0, a.x1, m.y1});
}

bool covered(const IRect& b, const std::vector<IRect>& pieces, const std::vector<IRect>& more) {
  // `rest` is what no piece has covered yet. An empty `b` is never used up, so it gives false.
  std::vector<IRect> rest{b}, next;
  for (const std::vector<IRect>* list : {&pieces, &more})
    for (const IRect& p : *list) {
      next.clear();
      for (const IRect& r : rest) cut_out(r, p, next);
      rest.swap(next);
      if (rest.empty()) return true;
    }
  return rest.empty();
}

std::pair<float, float> stretches(const Matrix& m) {
  const float e = (m.m11 * m.m11 + m.m12 * m.m12 + m.m21 * m.m21 + m.m22 * m.m22) / 2;
  const float det = m.m11 * m.m22 - m.m12 * m.m21;
  // Rounding can take the difference just below zero, where the root would be NaN.
  const float f = std::sqrt(std::max(0.0f, e * e - det * det));
  return {std::sqrt(e + f), std::sqrt(std::max(0.0f, e - f))};
}

// How far from 1 the larger stretch of a sampling is, either way.
float stretch(const Matrix& m) {
  const auto [big, small] = stretches(m);
  // Written as a negation so that NaN is caught along with a collapsed axis.
  if (!(small > 0) || !std::isfinite(big)) return INFINITY;
  return std::max(big, 1 / small);
}

PixelBlock halved(const PixelBlock& from) {
  PixelBlock half;
  half.width = (from.width + 1) / 2;
  half.height = (from.height + 1) / 2;
  half.pixels.assign(size_t{half.width} * half.height, 0);
  auto at = [&](uint32_t x, uint32_t y) {
    return x < from.width && y < from.height ? from.pixels[size_t{y} * from.width + x] : 0u;
  };
  for (uint32_t y = 0; y < half.height; ++y)
    for (uint32_t x = 0; x < half.width; ++x) {
      const uint32_t p[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)};
      if ((p[0] | p[1] | p[2] | p[3]) == 0) continue;
      uint32_t out = 0;
      for (uint32_t shift = 0; shift < 32; shift += 8) {
        // Starting at 2 rounds to nearest: 255, 0, 0, 0 gives 257 / 4 = 64.
        uint32_t sum = 2;
        for (uint32_t v : p) sum += (v >> shift) & 0xff;
        out |= (sum / 4) << shift;
      }
      half.pixels[size_t{y} * half.width + x] = out;
    }
  return half;
}

PixelRuns spans_of(const PixelBlock& block) {
  PixelRuns spans;
  spans.at.reserve(size_t{block.height} + 1);
  for (size_t y = 0; y < block.height; ++y) {
    spans.at.push_back(static_cast<uint32_t>(spans.runs.size()));
    const uint32_t* row = block.pixels.data() + y * block.width;
    for (uint32_t x = 0; x < block.width;) {
      while (x < block.width && !row[x]) ++x;
      if (x == block.width) break;
      const uint32_t first = x;
      uint32_t end = x;  // one past the last drawn pixel so far
      for (uint32_t gap = 0; x < block.width && gap < kRunGap; ++x) {
        if (row[x]) {
          end = x + 1;
          gap = 0;
        } else {
          ++gap;
        }
      }
      spans.runs.push_back(first);
      spans.runs.push_back(end);
      // Goes back over the gap just read; `end` is past `first`, so the scan always advances.
      x = end;
    }
  }
  // Closes the last row, so at[y + 1] exists for it too.
  spans.at.push_back(static_cast<uint32_t>(spans.runs.size()));
  return spans;
}

}  // namespace velka::raster
