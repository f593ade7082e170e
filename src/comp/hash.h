#pragma once
// A 64-bit FNV-1a accumulator over the plain values of drawing: two frames
// that draw the same things give the same hashes, so the damage between
// them is where the hashes differ.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "gfx/brush.h"
#include "gfx/geometry.h"

namespace velka {

struct Hasher {
  uint64_t h = 0xcbf29ce484222325ull;

  Hasher& bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001b3ull;
    }
    return *this;
  }
  Hasher& f(float v) {
    if (v == 0) v = 0;  // -0 and +0 draw alike
    return bytes(&v, sizeof v);
  }
  Hasher& u(uint64_t v) { return bytes(&v, sizeof v); }
  Hasher& s(std::string_view v) { return u(v.size()).bytes(v.data(), v.size()); }
  Hasher& point(Point p) { return f(p.x).f(p.y); }
  Hasher& rect(const RectF& r) { return f(r.x).f(r.y).f(r.w).f(r.h); }
  Hasher& matrix(const Matrix& m) { return f(m.m11).f(m.m12).f(m.m21).f(m.m22).f(m.dx).f(m.dy); }
  Hasher& colour(const Rgba& c) { return f(c.r).f(c.g).f(c.b).f(c.a); }
  Hasher& path(const Path& p);
  Hasher& geometry(const Geometry& g);
  Hasher& brush(const Brush& b);
  Hasher& stroke(const StrokeStyle& s);
};

}  // namespace velka
