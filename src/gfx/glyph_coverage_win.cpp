/*
 * Builds a glyph run's coverage from separately kept glyphs, or asks DirectWrite for the run whole
 * when it cannot. coverage() is the entry: it collects the glyphs not yet held, lets render_apart
 * fetch them in one batch, takes each from find_or_render, and ors them into the result at the
 * pixels origins() gives. Nothing is evicted one by one; when a limit is reached keep() refuses
 * and the run goes through whole(). The public methods take mutex_, and the private ones rely on
 * coverage() already holding it.
 */
#include "gfx/glyph_coverage_win.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace velka {

namespace {

bool is_identity(const DWRITE_MATRIX& m) {
  return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

// The middle of a ClearType texture's three values a pixel, the one the
// device samples, or false when the device would sample between two that
// differ.
bool middles(std::vector<uint8_t>& values, DWRITE_TEXTURE_TYPE type) {
  // Packs in place, which works because the write index i never passes the read index 3i + 1: {9,
  // 20, 20, 0, 5, 5} becomes {20, 5}. On false the values may be half packed and are of no use.
  if (type != DWRITE_TEXTURE_CLEARTYPE_3x1) return true;
  const size_t n = values.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    if (values[3 * i + 1] != values[3 * i + 2]) return false;
    values[i] = values[3 * i + 1];
  }
  values.resize(n);
  return true;
}

// Compares over the union of both boxes and reads 0 outside either, so two results that differ
// only by a blank border count as equal.
bool same_coverage(const RunCoverage& a, const RunCoverage& b) {
  const LONG x0 = std::min(a.bounds.left, b.bounds.left), x1 = std::max(a.bounds.right, b.bounds.right);
  const LONG y0 = std::min(a.bounds.top, b.bounds.top), y1 = std::max(a.bounds.bottom, b.bounds.bottom);
  const auto at = [](const RunCoverage& c, LONG x, LONG y) -> uint8_t {
    if (x < c.bounds.left || x >= c.bounds.right || y < c.bounds.top || y >= c.bounds.bottom) return 0;
    return c.values[size_t(y - c.bounds.top) * size_t(c.bounds.right - c.bounds.left) + size_t(x - c.bounds.left)];
  };
  for (LONG y = y0; y < y1; ++y)
    for (LONG x = x0; x < x1; ++x)
      if (at(a, x, y) != at(b, x, y)) return false;
  return true;
}

}  // namespace

size_t GlyphCoverageCache::KeyHash::operator()(const Key& k) const {
  uint64_t h = reinterpret_cast<uintptr_t>(k.face);
  // The three small fields share one word, a byte apart: rendering 5, measuring 0 and texture 1
  // give 65541. Adding h >> 29 carries high bits back into the low ones.
  for (uint64_t v : {uint64_t{k.size}, uint64_t{k.m11}, uint64_t{k.m22}, uint64_t{k.glyph},
                     uint64_t{k.rendering} | uint64_t{k.measuring} << 8 | uint64_t{k.texture} << 16})
    h = (h ^ v) * 0x100000001b3ull + (h >> 29);
  return static_cast<size_t>(h);
}

bool GlyphCoverageCache::whole(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F baseline,
                               const CoverageAsk& ask, RunCoverage& out) {
  ComPtr<IDWriteGlyphRunAnalysis> analysis;
  out.bounds = {};
  out.values.clear();
  if (FAILED(factory->CreateGlyphRunAnalysis(&run, &ask.transform, ask.rendering, ask.measuring,
                                             DWRITE_GRID_FIT_MODE_DEFAULT, ask.antialias, baseline.x, baseline.y,
                                             analysis.GetAddressOf())) ||
      FAILED(analysis->GetAlphaTextureBounds(ask.texture, &out.bounds)))
    return false;
  if (out.bounds.right <= out.bounds.left || out.bounds.bottom <= out.bounds.top) {
    out.bounds = {};
    return true;
  }
  // A ClearType texture has three bytes a pixel: a 10 by 4 box needs 120 here, and middles() cuts
  // them to 40.
  const size_t step = ask.texture == DWRITE_TEXTURE_CLEARTYPE_3x1 ? 3 : 1;
  out.values.resize(size_t(out.bounds.right - out.bounds.left) * size_t(out.bounds.bottom - out.bounds.top) * step);
  if (FAILED(analysis->CreateAlphaTexture(ask.texture, &out.bounds, out.values.data(),
                                          static_cast<UINT32>(out.values.size()))))
    return false;
  return middles(out.values, ask.texture);
}

GlyphCoverageCache::Key GlyphCoverageCache::key(const DWRITE_GLYPH_RUN& run, uint16_t glyph, const CoverageAsk& ask) {
  // Floats are compared by their bits, so size and scale must match exactly. The translation is
  // left out because kept glyphs are measured from their origin's pixel. The face is a bare
  // pointer here; keep() holds the reference.
  return {run.fontFace,
          std::bit_cast<uint32_t>(run.fontEmSize),
          std::bit_cast<uint32_t>(ask.transform.m11),
          std::bit_cast<uint32_t>(ask.transform.m22),
          glyph,
          static_cast<uint8_t>(ask.rendering),
          static_cast<uint8_t>(ask.measuring),
          static_cast<uint8_t>(ask.texture)};
}

// k must not be held already, or bytes_ would grow for an emplace that does nothing; both callers
// look first. The refusals come before bytes_ changes. A 64 by 64 glyph still passes the size
// test, and a blank one costs kPerGlyph alone, 64 bytes.
bool GlyphCoverageCache::keep(const Key& k, Glyph g) {
  const size_t n = g.values.size();
  if (size_t(g.x1 - g.x0) * size_t(g.y1 - g.y0) > kLargestGlyph || bytes_ + kPerGlyph + n > capacity_) return false;
  if (std::none_of(faces_.begin(), faces_.end(), [&](const auto& f) { return f.Get() == k.face; })) {
    if (faces_.size() >= kFaces) return false;
    faces_.emplace_back(k.face);
  }
  g.values.shrink_to_fit();
  bytes_ += kPerGlyph + n;
  ++stats_.rendered;
  glyphs_.emplace(k, std::move(g));
  return true;
}

void GlyphCoverageCache::render_apart(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run,
                                      const std::vector<uint16_t>& missing, const CoverageAsk& ask) {
  // Glyphs side by side, each in a slot wider than the font's box of all
  // its glyphs, so that its pixels cannot reach the next; a slot whose
  // edge is touched after all leaves its glyph to be rendered alone.
  const float em = run.fontEmSize, sx = ask.transform.m11, sy = ask.transform.m22;
  ComPtr<IDWriteFontFace1> face;
  if (missing.size() < 2 || !(em > 0) || !(sx > 0) || !(sy > 0) ||
      FAILED(run.fontFace->QueryInterface(__uuidof(IDWriteFontFace1), reinterpret_cast<void**>(face.GetAddressOf()))))
    return;
  DWRITE_FONT_METRICS1 font{};
  face->GetMetrics(&font);
  if (font.designUnitsPerEm == 0) return;
  const float unit = em * sx / static_cast<float>(font.designUnitsPerEm);
  const float left = std::min(0.0f, font.glyphBoxLeft * unit), right = std::max(0.0f, font.glyphBoxRight * unit);
  if (!(right - left < 512)) return;
  // With em 16, scale 1, 2048 units per em and a font box from -512 to 2048, the box spans pixels
  // -4 to 16: in is 8 and slot 29. Origins then fall at 8, 37 and 66, and the first box covers 4
  // to 24 of its slot 0 to 29.
  const auto in = static_cast<int32_t>(std::ceil(-left)) + 4, slot = static_cast<int32_t>(std::ceil(right - left)) + 9;
  // The transform multiplies advances by sx, so the pixel distance is divided by it first.
  const std::vector<FLOAT> advances(missing.size(), static_cast<float>(slot) / sx);
  DWRITE_GLYPH_RUN apart{};
  apart.fontFace = run.fontFace;
  apart.fontEmSize = em;
  apart.glyphCount = static_cast<UINT32>(missing.size());
  apart.glyphIndices = missing.data();
  apart.glyphAdvances = advances.data();
  CoverageAsk scaled = ask;
  scaled.transform = {sx, 0, 0, sy, 0, 0};
  const D2D1_POINT_2F baseline{static_cast<float>(in) / sx, 0};
  RunCoverage c;
  if (!whole(factory, apart, baseline, scaled, c)) return;
  std::vector<POINT> origin;
  if (!origins(apart, baseline, scaled.transform, origin)) return;
  const int32_t w = c.bounds.right - c.bounds.left;
  const auto value = [&](int32_t x, int32_t y) -> uint8_t {
    if (x < c.bounds.left || x >= c.bounds.right) return 0;
    return c.values[size_t(y - c.bounds.top) * size_t(w) + size_t(x - c.bounds.left)];
  };
  for (size_t i = 0; i < missing.size(); ++i) {
    const Key k = key(run, missing[i], ask);
    if (glyphs_.contains(k)) continue;
    const int32_t o = origin[i].x, s0 = o - in;
    // Truncated origins can make neighbouring slots differ by a pixel in width, so the end comes
    // from the next origin where there is one.
    const int32_t s1 = i + 1 < missing.size() ? origin[i + 1].x - in : s0 + slot;
    int32_t x0 = s1, x1 = s0, y0 = c.bounds.bottom, y1 = c.bounds.top;
    bool edge = false;
    for (int32_t y = c.bounds.top; y < c.bounds.bottom; ++y)
      for (int32_t x = std::max<int32_t>(s0, c.bounds.left); x < std::min<int32_t>(s1, c.bounds.right); ++x)
        if (value(x, y)) {
          edge = edge || x == s0 || x == s1 - 1;
          x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        }
    if (edge) continue;
    Glyph g;
    if (x0 < x1) {
      g = {x0 - o, y0 - origin[i].y, x1 - o, y1 - origin[i].y, {}};
      g.values.resize(size_t(x1 - x0) * size_t(y1 - y0));
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) g.values[size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)] = value(x, y);
    }
    if (!keep(k, std::move(g))) return;
  }
}

bool GlyphCoverageCache::origins(const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F baseline, const DWRITE_MATRIX& m,
                                 std::vector<POINT>& out) {
  // Each glyph's origin as DirectWrite works it out: the advances summed
  // from the baseline's origin, then transformed, then truncated.
  const bool identity = is_identity(m);
  out.resize(run.glyphCount);
  float x = baseline.x;
  const float y = baseline.y;
  for (UINT32 i = 0; i < run.glyphCount; ++i) {
    float ox = x, oy = y;
    if (!identity) {
      ox = x * m.m11 + y * m.m21 + m.dx;
      oy = x * m.m12 + y * m.m22 + m.dy;
    }
    // Also refuses NaN, and keeps the casts below within LONG. They cut towards zero: a baseline
    // of 10.6 with an advance of 7.5 gives pixels 10 and 18.
    if (!(std::fabs(ox) < 1e7f && std::fabs(oy) < 1e7f)) return false;
    out[i] = {static_cast<LONG>(ox), static_cast<LONG>(oy)};
    x += run.glyphAdvances[i];
  }
  return true;
}

const GlyphCoverageCache::Glyph* GlyphCoverageCache::find_or_render(IDWriteFactory2* factory,
                                                                     const DWRITE_GLYPH_RUN& run, uint16_t glyph,
                                                                     const CoverageAsk& ask) {
  const Key k = key(run, glyph, ask);
  if (auto it = glyphs_.find(k); it != glyphs_.end()) {
    ++stats_.hits;
    return &it->second;
  }
  if (bytes_ + kPerGlyph > capacity_) return nullptr;
  // The glyph alone at the origin, scaled as the run is: placed at its
  // origin's whole pixel, it is the run's glyph.
  const FLOAT advance = 0;
  DWRITE_GLYPH_RUN one{};
  one.fontFace = run.fontFace;
  one.fontEmSize = run.fontEmSize;
  one.glyphCount = 1;
  one.glyphIndices = &glyph;
  one.glyphAdvances = &advance;
  CoverageAsk alone = ask;
  alone.transform = {ask.transform.m11, 0, 0, ask.transform.m22, 0, 0};
  RunCoverage c;
  if (!whole(factory, one, {0, 0}, alone, c)) return nullptr;
  if (!keep(k, {c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom, std::move(c.values)})) return nullptr;
  // The pointer outlives later insertions because unordered_map does not move its elements when it
  // rehashes; coverage() relies on this while it fills placed.
  return &glyphs_.find(k)->second;
}

bool GlyphCoverageCache::coverage(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F baseline,
                                  const CoverageAsk& ask, RunCoverage& out) {
  std::lock_guard lock(mutex_);
  const DWRITE_MATRIX& m = ask.transform;
  const bool offset =
      run.glyphOffsets && std::any_of(run.glyphOffsets, run.glyphOffsets + run.glyphCount, [](const auto& o) {
        return o.advanceOffset != 0 || o.ascenderOffset != 0;
      });
  // Null advances and faces must be caught here, since origins() and render_apart() dereference
  // them without a test.
  if (distrusted_ || run.isSideways || (run.bidiLevel & 1) || offset || !run.glyphAdvances || !run.fontFace ||
      m.m12 != 0 || m.m21 != 0 || run.glyphCount == 0) {
    ++stats_.whole_runs;
    return whole(factory, run, baseline, ask, out);
  }
  struct Placed {
    const Glyph* glyph;
    int32_t x, y;
  };
  // Each missing glyph is listed once, so the l of "hello" is rendered a single time. Past kApart
  // glyphs, the rest are rendered singly by find_or_render.
  std::vector<uint16_t> missing;
  for (UINT32 i = 0; i < run.glyphCount && missing.size() < kApart; ++i)
    if (!glyphs_.contains(key(run, run.glyphIndices[i], ask)) &&
        std::find(missing.begin(), missing.end(), run.glyphIndices[i]) == missing.end())
      missing.push_back(run.glyphIndices[i]);
  render_apart(factory, run, missing, ask);
  std::vector<POINT> origin;
  std::vector<Placed> placed;
  placed.reserve(run.glyphCount);
  const bool at_origins = origins(run, baseline, m, origin);
  for (UINT32 i = 0; i < run.glyphCount; ++i) {
    const Glyph* g = at_origins ? find_or_render(factory, run, run.glyphIndices[i], ask) : nullptr;
    // One glyph that cannot be had sends the entire run to whole(); glyphs already kept stay for
    // later runs.
    if (!g) {
      ++stats_.whole_runs;
      return whole(factory, run, baseline, ask, out);
    }
    // Blank glyphs are left out of placed, as their empty boxes would only stretch the bounds.
    if (g->x1 > g->x0 && g->y1 > g->y0) placed.push_back({g, origin[i].x, origin[i].y});
  }
  out.bounds = {};
  out.values.clear();
  if (!placed.empty()) {
    RECT& b = out.bounds;
    // Starts from the first glyph, as starting from a zero box would always take in the point (0,
    // 0).
    b = {placed[0].glyph->x0 + placed[0].x, placed[0].glyph->y0 + placed[0].y, placed[0].glyph->x1 + placed[0].x,
         placed[0].glyph->y1 + placed[0].y};
    for (const Placed& p : placed) {
      b.left = std::min<LONG>(b.left, p.glyph->x0 + p.x);
      b.top = std::min<LONG>(b.top, p.glyph->y0 + p.y);
      b.right = std::max<LONG>(b.right, p.glyph->x1 + p.x);
      b.bottom = std::max<LONG>(b.bottom, p.glyph->y1 + p.y);
    }
    const size_t pitch = size_t(b.right - b.left);
    out.values.assign(pitch * size_t(b.bottom - b.top), 0);
    for (const Placed& p : placed) {
      const Glyph& g = *p.glyph;
      const size_t w = size_t(g.x1 - g.x0);
      for (int32_t gy = g.y0; gy < g.y1; ++gy) {
        uint8_t* dst = out.values.data() + size_t(gy + p.y - b.top) * pitch + size_t(g.x0 + p.x - b.left);
        const uint8_t* src = g.values.data() + size_t(gy - g.y0) * w;
        // Or-ing makes the order of the glyphs irrelevant: 96 and 160 give 224 where they overlap.
        for (size_t k = 0; k < w; ++k) dst[k] |= src[k];
      }
    }
  }
  if (checked_ < kChecks) {
    ++checked_;
    RunCoverage own;
    if (!whole(factory, run, baseline, ask, own)) return false;
    if (!same_coverage(own, out)) {
      // The caller gets the run's own coverage, and the flag sends later runs straight to whole()
      // until clear(). placed points into glyphs_, so it must not be used once the map is emptied.
      distrusted_ = true;
      glyphs_.clear();
      faces_.clear();
      bytes_ = 0;
      out = std::move(own);
    }
  }
  return true;
}

// glyphs and bytes are read from the live state; stats_ carries the running counters, which
// clear() leaves as they are.
GlyphCoverageCache::Stats GlyphCoverageCache::stats() const {
  std::lock_guard lock(mutex_);
  Stats s = stats_;
  s.glyphs = glyphs_.size();
  s.bytes = bytes_;
  s.distrusted = distrusted_;
  return s;
}

void GlyphCoverageCache::clear() {
  std::lock_guard lock(mutex_);
  glyphs_.clear();
  faces_.clear();
  bytes_ = 0;
  checked_ = 0;
  distrusted_ = false;
}

// Lowering the limit evicts nothing: glyphs already held are still served, and only new ones are
// refused.
void GlyphCoverageCache::set_capacity(size_t bytes) {
  std::lock_guard lock(mutex_);
  capacity_ = bytes;
}

GlyphCoverageCache& glyph_coverage_cache() {
  static GlyphCoverageCache cache;
  return cache;
}

}  // namespace velka
