#pragma once
// Glyph coverage kept from one drawing to the next, so that text drawn on
// the CPU (gfx/coverage_canvas_win.h) asks DirectWrite for each glyph once
// rather than for every run each time: under Wine, making a run's coverage
// renders each of its glyphs anew, and that is most of the cost of a
// panel's text.
//
// Wine's DirectWrite makes a run's coverage glyph by glyph: each glyph is
// rendered at its origin's whole pixel (the origin, a float, truncated),
// whatever the fraction, and the glyphs' values are or-ed together where
// they overlap. A run is put together here from glyphs kept that way. A
// run this cannot stand for (sideways, right to left, glyphs offset from
// their advance, a turned transform) or whose glyphs are not all kept and
// cannot be (the cache is full, a glyph too large) is drawn from its own
// coverage as before; and the first runs put together are checked against
// their own coverage, so that a DirectWrite which makes runs otherwise is
// found once and the cache is then left alone.

#include <dwrite_2.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gfx/gfx_win.h"

namespace velka {

// A run's coverage: one value a pixel over `bounds` (right and bottom
// outside), rows `bounds.right - bounds.left` apart.
struct RunCoverage {
  RECT bounds{};
  std::vector<uint8_t> values;
};

// How a run's coverage is made, as the device asks for it.
struct CoverageAsk {
  DWRITE_MATRIX transform{1, 0, 0, 1, 0, 0};
  DWRITE_RENDERING_MODE rendering = DWRITE_RENDERING_MODE_NATURAL;
  DWRITE_MEASURING_MODE measuring = DWRITE_MEASURING_MODE_NATURAL;
  DWRITE_TEXT_ANTIALIAS_MODE antialias = DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE;
  DWRITE_TEXTURE_TYPE texture = DWRITE_TEXTURE_ALIASED_1x1;
};

class GlyphCoverageCache {
 public:
  // The coverage of `run` at `baseline`, as
  // IDWriteGlyphRunAnalysis::CreateAlphaTexture makes it (for a ClearType
  // texture, the middle of a pixel's three values, which the device
  // samples; false when those differ, or DirectWrite fails).
  bool coverage(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F baseline, const CoverageAsk& ask,
                RunCoverage& out);

  struct Stats {
    uint64_t glyphs = 0;     // glyphs held
    uint64_t bytes = 0;      // what they hold, counted as held_bytes
    uint64_t hits = 0;       // glyphs of runs put together from kept ones
    uint64_t rendered = 0;   // glyphs rendered alone to be kept
    uint64_t whole_runs = 0; // runs drawn from their own coverage instead
    bool distrusted = false; // a run put together differed from its own coverage
  };
  Stats stats() const;
  // Lets every kept glyph go; the next runs are checked again.
  void clear();
  // At most this many bytes of glyphs (their coverage and their keeping)
  // are kept; past it, a run with a glyph not yet kept is drawn whole.
  void set_capacity(size_t bytes);
  static constexpr size_t kCapacity = 512 * 1024;
  // Glyphs of at most this many faces are kept.
  static constexpr size_t kFaces = 32;
  // A glyph larger than this many pixels is not kept.
  static constexpr uint32_t kLargestGlyph = 64 * 64;
  // What each glyph kept costs besides its coverage.
  static constexpr size_t kPerGlyph = 64;
  // Runs put together from kept glyphs that are compared with their own
  // coverage before the cache is trusted.
  static constexpr uint32_t kChecks = 8;
  // Glyphs not yet kept that are rendered in one go.
  static constexpr size_t kApart = 64;

 private:
  struct Key {
    IDWriteFontFace* face;
    uint32_t size, m11, m22;  // the float bits
    uint16_t glyph;
    uint8_t rendering, measuring, texture;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Glyph {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // from the origin's whole pixel
    std::vector<uint8_t> values;
  };
  static Key key(const DWRITE_GLYPH_RUN& run, uint16_t glyph, const CoverageAsk& ask);
  // Keeps the glyph when it fits; false when it does not.
  bool keep(const Key& k, Glyph g);
  // Renders the `missing` glyphs of `run` in one go, apart from each
  // other, and keeps those it can.
  void render_apart(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run, const std::vector<uint16_t>& missing,
                    const CoverageAsk& ask);
  // Where DirectWrite places each glyph of `run` (its origin's whole
  // pixel); false when that is out of range.
  static bool origins(const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F baseline, const DWRITE_MATRIX& m,
                      std::vector<POINT>& out);
  const Glyph* find_or_render(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run, uint16_t glyph,
                              const CoverageAsk& ask);
  static bool whole(IDWriteFactory2* factory, const DWRITE_GLYPH_RUN& run, D2D1_POINT_2F baseline,
                    const CoverageAsk& ask, RunCoverage& out);

  mutable std::mutex mutex_;
  std::unordered_map<Key, Glyph, KeyHash> glyphs_;
  // The faces of the glyphs kept, held so that a face let go elsewhere
  // cannot come back at the same address as another.
  std::vector<ComPtr<IDWriteFontFace>> faces_;
  size_t capacity_ = kCapacity, bytes_ = 0;
  uint32_t checked_ = 0;
  bool distrusted_ = false;
  Stats stats_;
};

// The one cache the CPU's text drawing shares.
GlyphCoverageCache& glyph_coverage_cache();

}  // namespace velka
