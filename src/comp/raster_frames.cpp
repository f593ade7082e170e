#include "comp/raster_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "comp/hash.h"
#include "comp/picture.h"
#include "comp/scene_frame.h"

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

IRect hull(const IRect& a, const IRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

int64_t area_of(const IRect& r) { return r.empty() ? 0 : int64_t{r.x1 - r.x0} * (r.y1 - r.y0); }

// `a` less `b`, in at most four rectangles.
void cut_out(const IRect& a, const IRect& b, std::vector<IRect>& out) {
  const IRect m = meet(a, b);
  if (m.empty()) {
    out.push_back(a);
    return;
  }
  if (a.y0 < m.y0) out.push_back({a.x0, a.y0, a.x1, m.y0});
  if (m.y1 < a.y1) out.push_back({a.x0, m.y1, a.x1, a.y1});
  if (a.x0 < m.x0) out.push_back({a.x0, m.y0, m.x0, m.y1});
  if (m.x1 < a.x1) out.push_back({m.x1, m.y0, a.x1, m.y1});
}

RectF rect_of(const IRect& r) {
  return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 - r.x0),
          static_cast<float>(r.y1 - r.y0)};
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

using Runs = RasterFrames::Runs;

// Calls `put(x, y, sample)` for each pixel of `r` with the raster's colour
// there: straight from its pixels when it lies on whole pixels at `shift`
// (`exact`), otherwise sampled between its four nearest.
// `spans` holds each row's runs of drawn pixels: a thin line's raster is
// mostly empty.
template <class Put>
void sample_over(const PixelBlock& b, const Runs& spans, const Matrix& to_raster, bool exact, int32_t shift_x,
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
std::pair<float, float> stretches(const Matrix& m) {
  const float e = (m.m11 * m.m11 + m.m12 * m.m12 + m.m21 * m.m21 + m.m22 * m.m22) / 2;
  const float det = m.m11 * m.m22 - m.m12 * m.m21;
  const float f = std::sqrt(std::max(0.0f, e * e - det * det));
  return {std::sqrt(e + f), std::sqrt(std::max(0.0f, e - f))};
}

// How far from 1 the larger stretch of a sampling is, either way.
float stretch(const Matrix& m) {
  const auto [big, small] = stretches(m);
  if (!(small > 0) || !std::isfinite(big)) return INFINITY;
  return std::max(big, 1 / small);
}

// A raster at half its size, each pixel the mean of the four it covers
// (the last row and column against transparent ones), so that a drawing
// kept large is sampled small without the gaps and shimmer of sampling
// every other pixel.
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
        uint32_t sum = 2;
        for (uint32_t v : p) sum += (v >> shift) & 0xff;
        out |= (sum / 4) << shift;
      }
      half.pixels[size_t{y} * half.width + x] = out;
    }
  return half;
}

// A rectangle or rounded rectangle filled or outlined in one colour,
// upright: whatever its size, its corners and edges look the same, so a
// raster of a small one with the same corners draws it at any size (the
// corners as they are, the edges and the middle stretched) while a card
// grows.
struct Card {
  uint64_t family = 0;                   // all that decides its look but its size and corners
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // window pixels
  Point radii;                           // window pixels
  float rim = 0;                         // an outline's width in window pixels
  float margin = 0;                      // whole pixels around it: antialiasing, the rim's outer half
};

std::optional<Card> card_of(const DisplayItem& d) {
  if (d.kind != DisplayItem::Kind::Fill && d.kind != DisplayItem::Kind::Stroke) return std::nullopt;
  const Geometry& g = d.geometry;
  if (g.kind != Geometry::Kind::Rect && g.kind != Geometry::Kind::RoundedRect) return std::nullopt;
  if (d.brush.kind != Brush::Kind::Solid) return std::nullopt;
  const Matrix& m = d.transform;
  if (!m.upright()) return std::nullopt;
  const bool outline = d.kind == DisplayItem::Kind::Stroke;
  // An outline scaled unevenly, or dashed, is not the same along an edge.
  if (outline && (std::fabs(m.m11 - m.m22) > 1e-4f * m.m11 ||
                  (d.stroke_style && d.stroke_style->dash_style != DashStyle::Solid)))
    return std::nullopt;
  Card c;
  c.x0 = m.dx + m.m11 * g.rect.x;
  c.x1 = m.dx + m.m11 * g.rect.right();
  c.y0 = m.dy + m.m22 * g.rect.y;
  c.y1 = m.dy + m.m22 * g.rect.bottom();
  if (g.kind == Geometry::Kind::RoundedRect) {
    // Radii past half a side are drawn as half of it.
    c.radii = {std::clamp(g.rx, 0.0f, g.rect.w / 2) * m.m11, std::clamp(g.ry, 0.0f, g.rect.h / 2) * m.m22};
  }
  c.rim = outline ? d.stroke_width * m.m11 : 0;
  if (!std::isfinite(c.x0 + c.x1 + c.y0 + c.y1 + c.radii.x + c.radii.y + c.rim) || !(c.x1 > c.x0) ||
      !(c.y1 > c.y0))
    return std::nullopt;
  c.margin = std::ceil(c.rim / 2 + 1) + 1;
  Hasher h;
  h.u(0x9c4d).u(static_cast<uint64_t>(d.kind)).brush(unfaded(d).brush).f(c.rim);
  if (outline && d.stroke_style) h.stroke(*d.stroke_style);
  c.family = h.h;
  return c;
}

// The card's raster: the smallest card with these corners whose middle
// lines across are all alike, inside its margin.
struct CardRaster {
  float width = 0, height = 0;  // the card's, inside the margin
};
CardRaster card_raster(Point radii) {
  return {2 * std::ceil(radii.x) + 4, 2 * std::ceil(radii.y) + 4};
}

// Where a card's edges lie within their pixels (left, top, right, bottom):
// a card raster drawn with its edges there gives a card with the same
// fractions, at any size, pixel for pixel. Zero for the card rasters a
// growing card is stretched from.
struct CardPhase {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
CardPhase phase_of(const Card& card) {
  auto fraction = [](float v) { return v - std::floor(v); };
  return {fraction(card.x0), fraction(card.y0), fraction(card.x1), fraction(card.y1)};
}

uint32_t bilinear(const PixelBlock& b, float u, float v) {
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

// Calls `put(x, y, sample)` for each pixel of `r` that the card covers,
// sampled from the raster of a card with corners `kept` (window pixels
// per raster pixel scaled to match the card's corners).
template <class Put>
void sample_card(const PixelBlock& b, Point kept, float margin, const CardPhase& phase, const Card& card,
                 const IRect& r, Put&& put) {
  if (r.empty()) return;
  const CardRaster size = card_raster(kept);
  const float kx = card.radii.x > 0 ? kept.x / card.radii.x : 1, ky = card.radii.y > 0 ? kept.y / card.radii.y : 1;
  // Where a window pixel's centre lies across the raster: measured from
  // the nearer edge, past the corners every line across is the same. The
  // raster's card begins `f0` into its first pixel and ends `f1` into its
  // last.
  auto across = [margin](float p, float a0, float a1, float k, float side, float f0, float f1) {
    const float from0 = (p - a0) * k, from1 = (a1 - p) * k;
    const float drawn = side + f1 - f0;
    return (from0 <= from1 ? margin + f0 + std::min(from0, drawn / 2)
                           : margin + f0 + drawn - std::min(from1, drawn / 2)) -
           0.5f;
  };
  const auto n = static_cast<size_t>(r.x1 - r.x0);
  std::vector<float> us(n);
  for (size_t i = 0; i < n; ++i)
    us[i] = across(static_cast<float>(r.x0) + static_cast<float>(i) + 0.5f, card.x0, card.x1, kx, size.width, phase.x0,
                   phase.x1);
  // Rows between the corners are all alike: sampled once.
  const float middle = margin + phase.y0 + (size.height + phase.y1 - phase.y0) / 2 - 0.5f;
  std::vector<uint32_t> row(n), middle_row;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    const float v = across(static_cast<float>(y) + 0.5f, card.y0, card.y1, ky, size.height, phase.y0, phase.y1);
    const bool in_middle = v == middle;
    if (!(in_middle && !middle_row.empty())) {
      // Columns between the corners are all alike as well.
      for (size_t i = 0; i < n; ++i) row[i] = i > 0 && us[i] == us[i - 1] ? row[i - 1] : bilinear(b, us[i], v);
      if (in_middle) middle_row = row;
    }
    const std::vector<uint32_t>& samples = in_middle ? middle_row : row;
    for (size_t i = 0; i < n; ++i)
      if (samples[i]) put(r.x0 + static_cast<int32_t>(i), y, samples[i]);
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
  // A clip that moves by its geometry's offset keeps its mask.
  move_to_origin(mask.geometry, mask.transform);
  mask.brush = Brush(Rgba{1, 1, 1, 1});
  mask.local_bounds = geometry_bounds(mask.geometry);
  mask.bounds = group.bounds;
  mask.content = mask_content(mask.geometry);
  Hasher h;
  h.u(mask.content).matrix(mask.transform);
  mask.hash = h.h;
  return mask;
}

namespace {


uint64_t look_of(uint64_t content, float fade) {
  if (fade == 1) return content;
  Hasher h;
  h.u(content).f(fade);
  return h.h;
}


// The item a trimmed stroke grows into: its whole stroke, as it is listed
// once the trim stops.
DisplayItem whole_stroke(const DisplayItem& item) {
  const DisplayTrim& t = *item.trim;
  DisplayItem whole = item;
  whole.geometry = t.geometry;
  whole.transform = t.transform;
  whole.local_bounds = t.local_bounds;
  whole.spread = t.spread;
  whole.content = t.content;
  whole.trim = nullptr;
  return whole;
}

// How much of each pixel of its whole stroke a trimmed stroke keeps (0 to
// 255), worked out in the item's own units and antialiased over a pixel
// across each cut: a line keeps the band of its length between the trims,
// a circle the sector between them, and round caps a disc of half the
// stroke's width about each trimmed end. Met with the whole stroke's own
// coverage, that is the trimmed stroke.
class TrimMask {
 public:
  TrimMask(const DisplayTrim& t, const Matrix& item_transform)
      : t_(t), back_(item_transform.inverted()),
        px_(std::sqrt(std::fabs(item_transform.m11 * item_transform.m22 - item_transform.m12 * item_transform.m21))) {
    constexpr float kTau = 2 * std::numbers::pi_v<float>;
    if (t.circle) {
      from_dir_ = {std::cos(kTau * t.from), std::sin(kTau * t.from)};
      to_dir_ = {std::cos(kTau * t.to), std::sin(kTau * t.to)};
      ends_[0] = {t.a.x + t.radius * from_dir_.x, t.a.y + t.radius * from_dir_.y};
      ends_[1] = {t.a.x + t.radius * to_dir_.x, t.a.y + t.radius * to_dir_.y};
    } else {
      len_ = std::hypot(t.b.x - t.a.x, t.b.y - t.a.y);
      along_ = {(t.b.x - t.a.x) / len_, (t.b.y - t.a.y) / len_};
      for (int i = 0; i < 2; ++i) {
        const float f = std::clamp(i == 0 ? t.from : t.to, 0.0f, 1.0f);
        ends_[i] = {t.a.x + (t.b.x - t.a.x) * f, t.a.y + (t.b.y - t.a.y) * f};
      }
    }
  }

  uint32_t at(int32_t x, int32_t y) const {
    const Point p = back_.apply({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
    auto cover = [this](float inside) { return std::clamp(0.5f + inside * px_, 0.0f, 1.0f); };
    float keep = 0;
    const float vx = p.x - t_.a.x, vy = p.y - t_.a.y;
    if (t_.circle) {
      const float span = t_.to - t_.from;
      if (span >= 1) return 255;
      // Clockwise of the first cut, and not yet past the second.
      const float past_from = cover(from_dir_.x * vy - from_dir_.y * vx);
      const float before_to = cover(to_dir_.y * vx - to_dir_.x * vy);
      keep = span <= 0.5f ? std::min(past_from, before_to) : std::max(past_from, before_to);
    } else {
      const float u = vx * along_.x + vy * along_.y;
      keep = cover(std::min(u - t_.from * len_, t_.to * len_ - u));
    }
    if (t_.round && keep < 1)
      for (const Point& e : ends_) keep = std::max(keep, cover(t_.half - std::hypot(p.x - e.x, p.y - e.y)));
    return static_cast<uint32_t>(std::lround(keep * 255));
  }

 private:
  const DisplayTrim& t_;
  Matrix back_;
  float px_ = 1;  // window pixels per unit of the item
  Point from_dir_, to_dir_, along_;
  float len_ = 0;
  Point ends_[2];
};

}  // namespace

namespace {

bool had(const std::vector<uint64_t>& sorted, uint64_t h) { return std::binary_search(sorted.begin(), sorted.end(), h); }

}  // namespace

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

namespace {

// Each row's runs of drawn pixels. A gap of fewer empty pixels than this
// stays inside its run: skipping it would cost more than reading it.
constexpr uint32_t kRunGap = 8;

Runs spans_of(const PixelBlock& block) {
  Runs spans;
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
      x = end;
    }
  }
  spans.at.push_back(static_cast<uint32_t>(spans.runs.size()));
  return spans;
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

}  // namespace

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

void RasterFrames::count_repaints(const DisplayList& list, std::span<const Repaint> repaints, double now) {
  if (shown_at_) still_ += std::max(now - *shown_at_, 0.0);
  shown_at_ = now;
  repainted_again_.clear();
  // The frame these repaints are drawn in is the next one.
  const uint64_t next_frame = frame_ + 1;
  for (const Repaint& r : repaints) {
    if (r.item >= list.items.size()) continue;
    const uint64_t place = list.items[r.item].place;
    Repainted& at = repainted_at_[place];
    if (at.frame != next_frame) {
      at.running = at.running && still_ - at.still <= Rules::kRepaintGap ? at.running + 1 : 1;
      at.frame = next_frame;
      at.still = still_;
    }
    if (at.running >= Rules::kRepaintedAgain) repainted_again_.push_back(place);
  }
}

namespace {

// Where a repaint changed a raster of it lying at `to_at` (window pixels):
// one area round all of it; or, where its clip scrolled, apart (the rows
// the scroll uncovers at the clip's foot, the clip's cut edges and the new
// words, not all the rows between them), those that overlap (a new line
// over the rows uncovered) as one.
std::vector<IRect> changed_areas(const Repaint& r, const IRect& to_at) {
  std::vector<IRect> areas;
  if (!r.move) {
    IRect changed{};
    for (const RectF& c : r.changed) changed = hull(changed, meet(whole(c), to_at));
    if (!changed.empty()) areas.push_back(changed);
    return areas;
  }
  for (const RectF& c : r.changed) {
    IRect a = meet(whole(c), to_at);
    if (a.empty()) continue;
    for (bool joined = true; joined;) {
      joined = false;
      for (auto it = areas.begin(); it != areas.end(); ++it)
        if (!meet(*it, a).empty()) {
          a = hull(a, *it);
          areas.erase(it);
          joined = true;
          break;
        }
    }
    areas.push_back(a);
  }
  return areas;
}

// Of a raster grown from `at` to `to_at` (window pixels), the rows and
// columns beyond the old edges, and a few inside them, where the old
// surface's clip cut what it drew.
void beyond_old_edges(const IRect& at, const IRect& to_at, std::vector<IRect>& areas) {
  if (to_at.x1 <= at.x1 && to_at.y1 <= at.y1) return;
  constexpr int32_t kEdge = 3;
  const IRect held{at.x0, at.y0, to_at.x1 > at.x1 ? at.x1 - kEdge : at.x1, to_at.y1 > at.y1 ? at.y1 - kEdge : at.y1};
  cut_out(to_at, held, areas);
}

// What a repaint leaves to paint in a raster of it that lay at `at` and is
// carried to `to_at` (window pixels), `kept` its pixels: where the drawing
// changed, the rows a scroll of its clip uncovers once the pixels inside
// the clip have moved as the window's do (moved here), and what lies
// beyond the old edges.
std::vector<IRect> repaint_areas(const Repaint& r, PixelBlock& kept, const IRect& at, const IRect& to_at) {
  std::vector<IRect> areas = changed_areas(r, to_at);
  if (r.move) {
    const Point origin{static_cast<float>(to_at.x0), static_cast<float>(to_at.y0)};
    if (const IRect uncovered = whole(move_pixels(*r.move, kept.pixels.data(), kept.width, kept.height, origin));
        !uncovered.empty())
      areas.push_back(uncovered);
  }
  beyond_old_edges(at, to_at, areas);
  return areas;
}

IRect placed_rect(const RasterFrames::Placement& p) {
  return {p.shift_x, p.shift_y, p.shift_x + static_cast<int32_t>(p.width), p.shift_y + static_cast<int32_t>(p.height)};
}

}  // namespace

void RasterFrames::repainted(const DisplayList& list, std::span<const Repaint> repaints, double now) {
  count_repaints(list, repaints, now);
  for (const Repaint& r : repaints)
    if (r.item < list.items.size()) carry_over(r, list.items[r.item]);
}

void RasterFrames::carry_over(const Repaint& r, const DisplayItem& now) {
  const RectF was_bounds = now.kind == DisplayItem::Kind::Picture ? r.was_surface : now.local_bounds;
  const Placement was = exact(look_of(r.was_content, r.was_fade), now.transform, was_bounds, now.spread);
  const Placement is = place(now);
  if (was.key == is.key) return;
  const IRect was_all = placed_rect(was), is_all = placed_rect(is);
  // A surface that grew keeps its pixels where it was: only from the same
  // corner, drawn with the same offset.
  const bool grew = was.width != is.width || was.height != is.height;
  if (grew && (was.shift_x != is.shift_x || was.shift_y != is.shift_y || is.width < was.width ||
               is.height < was.height))
    return;
  // Keeps raster `from`, lying at `at` (window pixels), as `to`, lying at
  // `to_at` (the same, or grown from it at the surface's grown edges),
  // with what changed inside it and what it newly covers to be painted.
  auto carry = [&](uint64_t from, uint64_t to, const IRect& at, const IRect& to_at, uint64_t content,
                   uint64_t whole_key) {
    if (!kept_.contains(from) || kept_.contains(to)) return;
    if (to_at.x1 == at.x1 && to_at.y1 == at.y1) rename(from, to, content, whole_key);
    else if (!grow(from, to, to_at.x1 - to_at.x0, to_at.y1 - to_at.y0, content, whole_key))
      return;
    for (const IRect& a : repaint_areas(r, kept_.at(to).block, at, to_at))
      if (!a.empty())
        patches_.push_back({to, {0, a.x0 - to_at.x0, a.y0 - to_at.y0, a.x1 - to_at.x0, a.y1 - to_at.y0}, now});
  };
  carry(was.key, is.key, was_all, is_all, now.content, 0);
  auto parts = parts_.find(was.key);
  if (parts == parts_.end()) return;
  const std::vector<uint64_t> keys = parts->second;  // renaming changes the list
  for (uint64_t key : keys) {
    Part p = kept_.at(key).part;
    const IRect at{was_all.x0 + p.x0, was_all.y0 + p.y0, was_all.x0 + p.x1, was_all.y0 + p.y1};
    // A part that reached an edge the surface grew past grows with it.
    if (p.x1 == static_cast<int32_t>(was.width)) p.x1 = static_cast<int32_t>(is.width);
    if (p.y1 == static_cast<int32_t>(was.height)) p.y1 = static_cast<int32_t>(is.height);
    const IRect to_at{was_all.x0 + p.x0, was_all.y0 + p.y0, was_all.x0 + p.x1, was_all.y0 + p.y1};
    p.whole = is.key;
    carry(key, part_key(p), at, to_at, 0, is.key);
  }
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

void RasterFrames::patch(const Rasterizer& rasterize) {
  std::vector<RasterJob> jobs;
  std::vector<const Patch*> of;
  for (const Patch& p : patches_) {
    auto k = kept_.find(p.key);
    if (k == kept_.end()) continue;
    // The raster's own transform, moved so the patch's corner is (0, 0).
    DisplayItem job = p.item;
    job.transform = k->second.to_raster;
    job.transform.dx -= static_cast<float>(p.at.x0);
    job.transform.dy -= static_cast<float>(p.at.y0);
    const auto w = static_cast<uint32_t>(p.at.x1 - p.at.x0), h = static_cast<uint32_t>(p.at.y1 - p.at.y0);
    job.bounds = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    jobs.push_back({std::move(job), w, h});
    of.push_back(&p);
  }
  std::vector<PixelBlock> blocks;
  const bool made = jobs.empty() || (rasterize(jobs, blocks) && blocks.size() == jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) {
    auto k = kept_.find(of[j]->key);
    if (k == kept_.end()) continue;
    PixelBlock& into = k->second.block;
    const Part& at = of[j]->at;
    if (!made || blocks[j].width != jobs[j].width || blocks[j].height != jobs[j].height ||
        blocks[j].pixels.size() != size_t{jobs[j].width} * jobs[j].height || at.x1 > static_cast<int32_t>(into.width) ||
        at.y1 > static_cast<int32_t>(into.height) || at.x0 < 0 || at.y0 < 0) {
      drop(k);
      continue;
    }
    for (uint32_t y = 0; y < jobs[j].height; ++y)
      std::memcpy(into.pixels.data() + size_t{static_cast<uint32_t>(at.y0) + y} * into.width + static_cast<uint32_t>(at.x0),
                  blocks[j].pixels.data() + size_t{y} * jobs[j].width, size_t{jobs[j].width} * 4);
    k->second.spans = spans_of(into);
  }
  patches_.clear();
}

RasterFrames::Plan RasterFrames::plan(Compositor& clock, const DisplayList& list, const RectF& damage) const {
  Plan p;
  const std::optional<double> due = clock.frame_due();
  p.at_rest = !due && !(damage.w > 0 && damage.h > 0);
  const std::optional<double> next_motion_in = due ? std::optional<double>(*due - clock.now()) : std::nullopt;
  bool step_rest = false;
  RectF area = damage;
  if (p.at_rest) area = union_rect(area, composed_);
  else if (!sampled_.empty() || !waiting_.empty())
    for (const DisplayItem& item : list.items) {
      if (item.kind == DisplayItem::Kind::EndGroup || (item.kind == DisplayItem::Kind::BeginGroup && !item.clipped) ||
          item.held)
        continue;
      const uint64_t hash = item.kind == DisplayItem::Kind::BeginGroup ? mask_item(item).hash : item.hash;
      if (auto s = sampled_.find(hash); s != sampled_.end()) area = union_rect(area, s->second);
      // What waits is drawn exactly once the last frame moved nothing or
      // grew no card (what moves beside it, a dial turning for ever, does
      // not hold it back), or after it waited long enough for motion that
      // does not end.
      if (auto w = waiting_.find(hash); w != waiting_.end()) {
        const uint64_t waited = frame_ - w->second.since;
        if (w->second.in_part) step_rest |= Rules::rests_but_for_a_step(moved_, next_motion_in);
        if (w->second.in_part ? waited >= Rules::kWaitFrames : Rules::drawn_exactly(moved_, grew_, waited))
          area = union_rect(area, w->second.bounds);
      }
    }
  // What was sampled is drawn exactly, through the canvas, as at rest.
  if (step_rest) {
    p.at_rest = true;
    area = union_rect(area, composed_);
    for (const auto& [hash, w] : waiting_) area = union_rect(area, w.bounds);
    for (const auto& [hash, bounds] : sampled_) area = union_rect(area, bounds);
  }
  if (!(area.w > 0) || !(area.h > 0)) return p;
  const IRect r = whole(area);
  p.area = intersect_rect({static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 - r.x0),
                           static_cast<float>(r.y1 - r.y0)},
                          {0, 0, list.width, list.height});
  return p;
}

// How one item of a frame is drawn, and what the frame notes of it.
struct RasterFrames::Choice {
  enum class Via {
    Outside,   // not in what the frame puts together
    Device,    // exactly, through the device: the frame goes to the canvas
    Blit,      // its kept pixels as they are, at the exact placement's shift
    Sample,    // sampled from a kept raster within its reach
    Card,      // stretched from a card raster of its family
    Trim,      // its whole stroke's raster through the trim's mask
    Waits,     // sampled as it was last: deferred to the frame at rest
    Entering,  // a look new to the frame: chosen again once every item is
    Stopped,   // a large item at rest after it was sampled: the same
  };
  Via via = Via::Outside;
  uint64_t key = 0;  // the kept raster; 0: the nearest of its content, found once the new ones are in
  Placement exact;
  bool blit = false;     // exact: `key` lies at the exact placement's shift
  uint32_t alpha = 255;  // a fade sampled from a raster at full opacity
  std::optional<Card> card;                   // Card: the card drawn
  CardPhase phase;                            // Card: where the raster's edges lie in their pixels
  bool exact_card = false;                    // Card: at rest, each pixel a texel of the raster
  float reach = Rules::kScaleReach;           // how far off its scale a kept raster may be
  const DisplayTrim* trim = nullptr;          // Trim (or Device for one): its trim
  uint64_t whole_stroke = 0;                  // a trimmed stroke's: its whole stroke's exact raster
  Placement piece;                            // the exact raster made at rest: whole, or
  Part part;                                  // the part the frame draws of a large one
  bool grows = false;                         // a card changing its size
  bool large_rest = false;                    // a large item at rest, made exact
};

// One item as a frame draws it: a clipped group's mask stands for it.
struct RasterFrames::Drawn {
  size_t i = 0;
  const DisplayItem& item;
  const DisplayItem& drawn;
  bool mask = false;
  float fade = 1;    // its own
  float around = 1;  // its groups'
  std::optional<Card> card;
};

namespace {

// The new rasters a frame asks for, within the budget.
struct Batch {
  std::vector<RasterJob> jobs;
  std::vector<uint64_t> keys, contents;
  std::vector<RasterFrames::Part> parts;
  std::vector<Point> corners;
  std::vector<float> margins;
  uint64_t pixels = 0;
  bool over = false;  // the frame asked for more than it may make

  // Asks for a raster of `of_item` placed by `p`, kept as showing `content`
  // at full opacity (0: none); false when it cannot be made this frame.
  bool add(const RasterFrames::Placement& p, const DisplayItem& of_item, uint64_t content,
           const RasterFrames::Part& of = {}, Point corner = {-1, -1}, float margin = 0) {
    const uint64_t n = uint64_t{p.width} * p.height;
    if (n == 0 || n > RasterFrames::kLargestRaster || !std::isfinite(p.to_raster.dx) || !std::isfinite(p.to_raster.dy))
      return false;
    if (std::find(keys.begin(), keys.end(), p.key) != keys.end()) return true;
    if (!RasterFrames::Rules::within_budget(jobs.size(), pixels, n)) {
      over = true;
      return false;
    }
    // Drawn in its own axes: the item's units straight to the raster's pixels.
    DisplayItem job = of_item;
    job.transform = p.to_raster;
    job.bounds = {0, 0, static_cast<float>(p.width), static_cast<float>(p.height)};
    jobs.push_back({std::move(job), p.width, p.height});
    keys.push_back(p.key);
    contents.push_back(content);
    parts.push_back(of);
    corners.push_back(corner);
    margins.push_back(margin);
    pixels += n;
    return true;
  }
};

bool meets_any(const std::vector<IRect>& pieces, const IRect& r) {
  return std::any_of(pieces.begin(), pieces.end(), [&](const IRect& p) { return !meet(r, p).empty(); });
}

bool inside(const IRect& b, const IRect& region) {
  return b.x0 >= region.x0 && b.y0 >= region.y0 && b.x1 <= region.x1 && b.y1 <= region.y1;
}

// Whether the pieces together cover all of `b`.
bool covered(const IRect& b, const std::vector<IRect>& pieces, const std::vector<IRect>& more) {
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

// Draws items [begin, end) of `list` over `target` inside `clip`, each as
// its choice says, from the raster `find(i)` gives (null: not drawn).
template <class Find>
void compose(const DisplayList& list, std::span<const RasterFrames::Choice> choices,
             const std::unordered_map<size_t, DisplayItem>& masks, Find& find, size_t begin, size_t end,
             const Target& target, const IRect& clip) {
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
      compose(list, choices, masks, find, i + 1, group_end, inside, r);
      if (item.clipped) {
        // Each pixel keeps what the mask covers of it.
        std::vector<uint8_t> cover(gw * gh, 0);
        const auto* k = find(i);
        if (!k) {
          i = group_end;
          continue;
        }
        const RasterFrames::Choice& c = choices[i];
        auto covers = [&](int32_t x, int32_t y, uint32_t s) {
          cover[static_cast<size_t>(y - r.y0) * gw + static_cast<size_t>(x - r.x0)] = static_cast<uint8_t>(s >> 24);
        };
        if (c.card) sample_card(k->block, k->corners, k->margin, c.phase, *c.card, r, covers);
        else sample_over(k->block, k->spans, k->to_raster, c.blit, c.exact.shift_x, c.exact.shift_y,
                         masks.at(i).transform, r, covers);
        // Most of a panel's mask covers its pixels wholly or not at all.
        for (size_t n = 0; n < layer.size(); ++n)
          if (cover[n] != 255) layer[n] = cover[n] ? times(layer[n], cover[n]) : 0;
      }
      const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(item.opacity, 0.0f, 1.0f) * 255));
      for (int32_t y = r.y0; y < r.y1; ++y) {
        const uint32_t* from = layer.data() + static_cast<size_t>(y - r.y0) * gw;
        uint32_t* to = &target.at(r.x0, y);
        for (size_t x = 0; x < gw; ++x) {
          uint32_t s = from[x];
          if (!s) continue;
          if (alpha < 255) s = times(s, alpha);
          if (s) to[x] = over(to[x], s);
        }
      }
      i = group_end;
      continue;
    }
    if (r.empty()) continue;
    const auto* k = find(i);
    if (!k) continue;
    const RasterFrames::Choice& c = choices[i];
    if (c.card) {
      sample_card(k->block, k->corners, k->margin, c.phase, *c.card, r, [&](int32_t x, int32_t y, uint32_t s) {
        if (c.alpha < 255) s = times(s, c.alpha);
        if (s) target.at(x, y) = over(target.at(x, y), s);
      });
      continue;
    }
    const std::optional<TrimMask> trim =
        c.trim ? std::optional<TrimMask>(std::in_place, *c.trim, item.transform) : std::nullopt;
    const Matrix& drawn_as = c.trim ? c.trim->transform : item.transform;
    const uint32_t alpha = c.blit ? 255 : c.alpha;
    if (alpha > 0)
      sample_over(k->block, k->spans, k->to_raster, c.blit, c.exact.shift_x, c.exact.shift_y, drawn_as, r,
                  [&](int32_t x, int32_t y, uint32_t s) {
                    if (trim) {
                      const uint32_t kept = trim->at(x, y);
                      if (kept < 255) s = kept ? times(s, kept) : 0;
                    }
                    if (alpha < 255) s = times(s, alpha);
                    if (s) target.at(x, y) = over(target.at(x, y), s);
                  });
  }
}

}  // namespace

struct RasterFrames::Frame {
  explicit Frame(const DisplayList& l) : list(l), choices(l.items.size()) {}
  const DisplayList& list;
  IRect region, drawn_here;  // the frame's area; what it puts together of it
  std::vector<IRect> pieces;      // the changed parts it puts together
  std::vector<IRect> for_canvas;  // what it leaves to the canvas (`left`)
  std::vector<Choice> choices;    // by item
  std::unordered_map<size_t, DisplayItem> masks;  // of clipped groups, few
  std::unordered_map<uint64_t, RectF> sampled;    // the next sampled_
  std::unordered_map<uint64_t, Waiting> waiting;  // the next waiting_
  std::vector<Drawn> entering, stopped;           // chosen again once every item is
  Batch batch;
  bool drawable = false;
  bool moving = false;      // something in the area is sampled: it moves, turns, fades or grows
  bool grows = false;       // a card grows
  bool large_rest = false;  // a large item at rest is made exact
};

void RasterFrames::leave_to_canvas(Frame& f) const {
  // A large item with a new look, part of which is kept under that look
  // (carried over by `repainted`): its kept part is put together, and
  // what the frame draws of it outside that part goes to the canvas, which
  // draws a small repainted area for less than it would draw all of them.
  std::vector<IRect> kept_pieces = f.pieces;
  for (const DisplayItem& item : f.list.items) {
    if (item.kind == DisplayItem::Kind::BeginGroup || item.kind == DisplayItem::Kind::EndGroup) continue;
    if (had(last_, item.hash) || had(seen_, item.content)) continue;
    // One painted again frame after frame gets its exact pixels instead
    // (choose_entering), which the repaints after carry.
    if (std::find(repainted_again_.begin(), repainted_again_.end(), item.place) != repainted_again_.end()) continue;
    const Placement e =
        exact(look_of(item.content, std::clamp(item.fade, 0.0f, 1.0f)), item.transform, item.local_bounds, item.spread);
    if (uint64_t{e.width} * e.height <= kWholeRaster || kept_.contains(e.key)) continue;
    auto found = parts_.find(e.key);
    if (found == parts_.end()) continue;
    const IRect b = whole(item.bounds);
    // The kept part that holds the most of what the frame draws of it.
    IRect best{};
    int64_t most = 0;
    for (uint64_t key : found->second) {
      const Part& p = kept_.at(key).part;
      const IRect k{e.shift_x + p.x0, e.shift_y + p.y0, e.shift_x + p.x1, e.shift_y + p.y1};
      int64_t n = 0;
      for (const IRect& piece : kept_pieces) n += area_of(meet(meet(piece, b), k));
      if (n > most) {
        most = n;
        best = k;
      }
    }
    if (most == 0) continue;
    std::vector<IRect> next;
    for (const IRect& piece : kept_pieces) {
      if (meet(piece, b).empty()) {
        next.push_back(piece);
        continue;
      }
      if (const IRect in = meet(piece, best); !in.empty()) next.push_back(in);
      cut_out(piece, best, f.for_canvas);
    }
    kept_pieces = std::move(next);
  }
  if (kept_pieces.empty()) f.for_canvas.clear();  // the canvas draws it all, as before
  if (!f.for_canvas.empty()) {
    f.pieces = std::move(kept_pieces);
    f.drawn_here = {};
    for (const IRect& p : f.pieces) f.drawn_here = hull(f.drawn_here, p);
  }
}

namespace {

// The small raster of a card with corners `radii` (the corners, and past
// them lines across that are all alike) and the item that draws it. With
// a phase its edges lie that far into their pixels, in a raster a pixel
// wider and taller for it; without, on whole pixels.
struct CardJob {
  RasterFrames::Placement at;
  DisplayItem item;
};
CardJob card_job(const DisplayItem& drawn, const Card& card, Point radii, std::optional<CardPhase> phase) {
  const CardRaster size = card_raster(radii);
  const CardPhase f = phase.value_or(CardPhase{});
  const float room = phase ? 1.0f : 0.0f;
  CardJob job;
  job.item = unfaded(drawn);
  job.item.geometry =
      Geometry::rounded_rect({f.x0, f.y0, size.width + f.x1 - f.x0, size.height + f.y1 - f.y0}, radii.x, radii.y);
  job.item.local_bounds = job.item.geometry.rect;
  job.item.stroke_width = card.rim;
  job.at.to_raster = Matrix::translation(card.margin, card.margin);
  job.at.width = static_cast<uint32_t>(size.width + 2 * card.margin + room);
  job.at.height = static_cast<uint32_t>(size.height + 2 * card.margin + room);
  Hasher key;
  key.u(card.family).point(radii).u(job.at.width).u(job.at.height).f(f.x0).f(f.y0).f(f.x1).f(f.y1);
  job.at.key = key.h;
  return job;
}

}  // namespace

RasterFrames::Choice RasterFrames::choose(Frame& f, const Drawn& d) {
  using Via = Choice::Via;
  const DisplayItem& drawn = d.drawn;
  const uint64_t content = drawn.content, hash = drawn.hash;
  Choice c;
  c.exact = exact(look_of(content, d.fade), drawn.transform, drawn.local_bounds, drawn.spread);
  auto blit = [&c](uint64_t key) {
    c.via = Via::Blit;
    c.key = key;
    c.blit = true;
    return c;
  };
  // Moved by whole pixels, or not at all: its exact pixels as they are.
  if (kept_.contains(c.exact.key)) return blit(c.exact.key);
  // A large item's exact pixels are kept in the parts frames draw.
  c.piece = c.exact;
  if (uint64_t{c.exact.width} * c.exact.height > kWholeRaster) {
    c.piece = part_of(c.exact, meet(whole(d.item.bounds), f.drawn_here), c.part);
    const bool all =
        c.part.x0 == 0 && c.part.y0 == 0 && c.piece.width == c.exact.width && c.piece.height == c.exact.height;
    const uint64_t held = all ? 0 : part_holding(c.part);
    // Once a frame needs more of it than its kept part holds (a region
    // that wanders), it is made whole, as a smaller one is.
    if (all || c.piece.width == 0 || c.piece.height == 0 || (!held && parts_.contains(c.exact.key))) {
      c.piece = c.exact;
      c.part = {};
    } else if (held) {
      const Part& p = kept_.at(held).part;
      c.exact.shift_x += p.x0;
      c.exact.shift_y += p.y0;
      return blit(held);
    }
  }
  // At rest, exactly as the canvas draws it; but a large item that has
  // just stopped may wait (choose_stopped), and a card that was stretched
  // from its corners the frame before is drawn from a small raster of them
  // where it stands.
  const bool resting = had(last_, hash) && !d.item.held;
  if (resting && had(cards_, hash) && card_where_it_rests(f, d, c)) return c;
  const bool large = uint64_t{c.piece.width} * c.piece.height > kWholeRaster;
  if (resting && large && (sampled_.contains(hash) || waiting_.contains(hash))) {
    c.via = Via::Stopped;
    return c;
  }
  c.large_rest = resting && large;
  const bool full = d.fade == 1;
  if (resting && f.batch.add(c.piece, full ? unfaded(drawn) : drawn, full && !c.part.whole ? content : 0, c.part)) {
    c.exact.shift_x = c.piece.shift_x;
    c.exact.shift_y = c.piece.shift_y;
    return blit(c.piece.key);
  }
  c.alpha = static_cast<uint32_t>(std::lround(d.fade * 255));
  // A stroke drawn on (a chord growing from its start) is new geometry
  // every frame: its pixels come from one raster of the whole stroke,
  // cut to what the trim keeps. Exact while it stays where the frame
  // before had it, so the raster is the one its whole stroke blits at
  // rest; sampled while it moves.
  if (d.item.trim && !d.mask) {
    const DisplayTrim& t = *d.item.trim;
    const DisplayItem stroke = whole_stroke(drawn);
    c.via = Via::Trim;
    c.trim = &t;
    const Placement at = exact(look_of(t.content, d.fade), t.transform, t.local_bounds, t.spread);
    c.whole_stroke = at.key;
    if (kept_.contains(at.key) ||
        (had(trims_, at.key) && f.batch.add(at, full ? unfaded(stroke) : stroke, full ? t.content : 0))) {
      c.key = at.key;
      c.exact = at;
      c.blit = true;
      return c;
    }
    if (nearest(t.content, t.transform) || halve_toward(t.content, t.transform)) return c;
    const Placement own = ahead_of(t.content, t.transform, t.local_bounds, t.spread);
    if (f.batch.add(own, unfaded(stroke), t.content)) c.key = own.key;
    else c.via = Via::Device;
    return c;
  }
  bool near = nearest(content, drawn.transform) || halve_toward(content, drawn.transform);
  if (!near && Rules::faint(d.fade * d.around)) {
    c.reach = Rules::kFaintReach;
    near = nearest(content, drawn.transform, c.reach);
  }
  if (near) {
    c.via = Via::Sample;  // its raster is found once the new ones are in
    return c;
  }
  // A card that changes its size (a pill as it grows) is stretched from a
  // small one with its corners, made once its family was seen before.
  const std::optional<Card>& card = d.card;
  if (card && !resting && !had(seen_, content)) {
    c.grows = true;
    if (const auto* k = nearest_card(card->family, card->radii)) {
      c.via = Via::Card;
      c.key = k->first;
      c.card = card;
      return c;
    }
    if (had(seen_, card->family)) {
      const Point radii{snap(card->radii.x, 16), snap(card->radii.y, 16)};
      const CardJob job = card_job(drawn, *card, radii, {});
      if (f.batch.add(job.at, job.item, card->family, {}, radii, card->margin)) {
        c.via = Via::Card;
        c.key = job.at.key;
        c.card = card;
        return c;
      }
    }
  }
  if (!had(seen_, content)) {
    c.via = Via::Entering;
    return c;
  }
  // A new raster, a reach ahead of an item that grows past its size.
  const Placement own = ahead_of(content, drawn.transform, drawn.local_bounds, drawn.spread);
  if (!f.batch.add(own, unfaded(drawn), content)) {
    c.via = Via::Device;
    return c;
  }
  c.via = Via::Sample;
  c.key = own.key;
  return c;
}

bool RasterFrames::exact_piece(Frame& f, const DisplayItem& drawn, float fade, Choice& c) {
  const bool full = fade == 1;
  if (!f.batch.add(c.piece, full ? unfaded(drawn) : drawn, full && !c.part.whole ? drawn.content : 0, c.part))
    return false;
  c.via = Choice::Via::Blit;
  c.key = c.piece.key;
  c.exact.shift_x = c.piece.shift_x;
  c.exact.shift_y = c.piece.shift_y;
  c.blit = true;
  return true;
}

bool RasterFrames::card_where_it_rests(Frame& f, const Drawn& d, Choice& c) {
  // A pill whose spring was given a new size holds still for a frame or
  // two; a raster of all of it would be hundreds of thousands of pixels
  // the device draws for those frames alone. A card raster drawn with its
  // edges at the card's own fractions of a pixel gives every pixel of it
  // as a texel copied: the corners as they are, the lines between them
  // repeated.
  if (!d.card || d.fade != 1) return false;
  const Card& card = *d.card;
  const Point radii{snap(card.radii.x, 16), snap(card.radii.y, 16)};
  if (std::fabs(radii.x - card.radii.x) * 512 > 1 || std::fabs(radii.y - card.radii.y) * 512 > 1) return false;
  const CardPhase phase = phase_of(card);
  const CardJob job = card_job(d.drawn, card, radii, phase);
  // Of no content to sample for a card that moves: its edges are not where
  // those rasters' are.
  if (!kept_.contains(job.at.key) && !f.batch.add(job.at, job.item, 0, {}, radii, card.margin)) return false;
  c.via = Choice::Via::Card;
  c.key = job.at.key;
  c.card = d.card;
  c.phase = phase;
  c.exact_card = true;
  return true;
}

RasterFrames::Choice RasterFrames::choose_entering(Frame& f, const Drawn& d) {
  // What comes into view while other things move (a chip's entrance beside
  // a growing panel) is drawn once, exactly, into a raster of its own.
  using Via = Choice::Via;
  Choice c = f.choices[d.i];
  const DisplayItem& item = d.item;
  const bool again = std::find(repainted_again_.begin(), repainted_again_.end(), item.place) != repainted_again_.end();
  if (!Rules::enters_by_raster(f.moving, again, d.mask)) {
    c.via = Via::Device;
    return c;
  }
  if (again) {
    // Its exact pixels (those the frame draws of a large one), which the
    // repaints after carry.
    if (!exact_piece(f, item, d.fade, c)) c.via = Via::Device;
    return c;
  }
  if (uint64_t{c.exact.width} * c.exact.height > kWholeRaster) {
    // A large layer zooming in where none was (a panel's content coming
    // in as the panel grows) is drawn into a raster in its own axes,
    // which the frames after sample as it zooms and fades: the canvas
    // would draw it here and the next frame make that raster all the
    // same. One painted again in its place (an answer's next words) or
    // shown at its own size is left to the canvas, which draws only what
    // changed of it, and what rests of it is kept in parts.
    const Matrix& m = item.transform;
    const bool zooms = std::fabs(m.m11 - 1) > 1e-3f || std::fabs(m.m22 - 1) > 1e-3f || std::fabs(m.m12) > 1e-3f ||
                       std::fabs(m.m21) > 1e-3f;
    const Placement own = own_axes(item.content, item.transform, item.local_bounds, item.spread);
    if (!zooms || had(places_, item.place) || !f.batch.add(own, unfaded(item), item.content)) {
      c.via = Via::Device;
      return c;
    }
    c.via = Via::Sample;
    c.key = own.key;
    return c;
  }
  const bool full = d.fade == 1;
  if (!f.batch.add(c.exact, full ? unfaded(item) : item, full ? item.content : 0)) {
    c.via = Via::Device;
    return c;
  }
  c.via = Via::Blit;
  c.key = c.exact.key;
  c.blit = true;
  return c;
}

RasterFrames::Choice RasterFrames::choose_stopped(Frame& f, const Drawn& d) {
  // A large layer that stops while a card still grows (a panel at its size
  // while the chips beside it slide out) would be made exact whole, in one
  // frame, for the area the growth damages: it keeps the pixels it was
  // last sampled with, as near as the eye can tell, and waits for the
  // frame at rest that draws everything exactly, or for the motion around
  // it to end. What a later frame draws over it meanwhile is sampled the
  // same way; once nothing grows, exactly.
  using Via = Choice::Via;
  Choice c = f.choices[d.i];
  const DisplayItem& drawn = d.drawn;
  const auto w = waiting_.find(drawn.hash);
  const bool now = !Rules::waits(f.grows, w != waiting_.end(), w != waiting_.end() ? frame_ - w->second.since : 0);
  if (now && exact_piece(f, drawn, d.fade, c)) return c;
  c.alpha = static_cast<uint32_t>(std::lround(d.fade * 255));
  if (const auto* kept_card = d.card ? nearest_card(d.card->family, d.card->radii) : nullptr) {
    c.via = Via::Card;
    c.key = kept_card->first;
    c.card = d.card;
  } else if (nearest(drawn.content, drawn.transform)) {
    c.via = Via::Sample;
    c.key = 0;
  } else {
    c.via = Via::Device;
    return c;
  }
  if (!now) c.via = Via::Waits;
  return c;
}

bool RasterFrames::make(Frame& f, const Rasterizer& rasterize) {
  Batch& b = f.batch;
  std::vector<PixelBlock> blocks;
  bool made = rasterize(b.jobs, blocks) && blocks.size() == b.jobs.size();
  for (size_t j = 0; made && j < b.jobs.size(); ++j)
    made = blocks[j].width == b.jobs[j].width && blocks[j].height == b.jobs[j].height &&
           blocks[j].pixels.size() == size_t{blocks[j].width} * blocks[j].height;
  for (size_t j = 0; made && j < b.jobs.size(); ++j) {
    keep(b.keys[j], std::move(blocks[j]), b.jobs[j].item.transform, b.contents[j], b.parts[j], b.corners[j],
         b.margins[j]);
    const DisplayItem& drawn = b.jobs[j].item;
    Kept& k = kept_.at(b.keys[j]);
    k.dear = drawn.kind == DisplayItem::Kind::Picture && drawn.picture && drawn.picture->size() >= kDearCalls &&
             k.content && k.block.pixels.size() <= kWholeRaster;
  }
  return made;
}

void RasterFrames::plan_choices(Frame& f) {
  using Via = Choice::Via;
  // The plan: each item's choice (a clipped group's: its mask's), and what
  // the next frame needs to know of it: its content, and whether it moved.
  // Every item's hashes are noted each frame: kept in vectors that keep
  // their room, not a node apiece.
  std::vector<uint64_t>& seen_now = seen_next_;
  std::vector<uint64_t>& last_now = last_next_;
  std::vector<uint64_t>& places_now = places_next_;
  std::vector<uint64_t>& trims_now = trims_next_;
  std::vector<uint64_t>& cards_now = cards_next_;
  for (auto* hashes : {&seen_now, &last_now, &places_now, &trims_now, &cards_now}) hashes->clear();
  // The opacity of the groups round each item: (last item, opacity so far).
  std::vector<std::pair<size_t, float>> groups;
  for (size_t i = 0; i < f.list.items.size(); ++i) {
    const DisplayItem& item = f.list.items[i];
    while (!groups.empty() && groups.back().first < i) groups.pop_back();
    const float around = groups.empty() ? 1.0f : groups.back().second;
    if (item.kind == DisplayItem::Kind::BeginGroup)
      groups.emplace_back(item.group_end, around * std::clamp(item.opacity, 0.0f, 1.0f));
    if (item.kind == DisplayItem::Kind::EndGroup) continue;
    if (item.kind == DisplayItem::Kind::BeginGroup && !item.clipped) continue;
    const bool mask = item.kind == DisplayItem::Kind::BeginGroup;
    Drawn d{i, item, mask ? (f.masks[i] = mask_item(item)) : item, mask,
            mask ? 1.0f : std::clamp(item.fade, 0.0f, 1.0f), around, std::nullopt};
    const uint64_t hash = d.drawn.hash;
    seen_now.push_back(d.drawn.content);
    if (!mask) places_now.push_back(item.place);
    last_now.push_back(hash);
    d.card = card_of(d.drawn);
    if (d.card) seen_now.push_back(d.card->family);
    if (!f.drawable || !meets_any(f.pieces, whole(item.bounds))) {
      if (had(cards_, hash)) cards_now.push_back(hash);
      if (auto s = sampled_.find(hash); s != sampled_.end()) f.sampled.insert(*s);
      if (auto w = waiting_.find(hash); w != waiting_.end()) f.waiting.insert(*w);
      continue;
    }
    const Choice& c = f.choices[i] = choose(f, d);
    if (c.trim) {
      seen_now.push_back(c.trim->content);
      trims_now.push_back(c.whole_stroke);
    }
    f.grows |= c.grows;
    f.large_rest |= c.large_rest;
    if (c.via == Via::Card) cards_now.push_back(hash);
    switch (c.via) {
      case Via::Device: f.drawable = false; break;
      case Via::Blit: still_waits(f, d); break;
      case Via::Card:
        if (c.exact_card) break;
        [[fallthrough]];
      case Via::Sample:
      case Via::Trim:
        f.sampled[hash] = item.bounds;
        f.moving = true;
        break;
      case Via::Entering: f.entering.push_back(d); break;
      case Via::Stopped: f.stopped.push_back(d); break;
      default: break;
    }
  }
  for (const std::vector<Drawn>* later : {&f.entering, &f.stopped})
    for (const Drawn& d : *later) {
      if (!f.drawable) break;
      const Choice c = f.choices[d.i].via == Via::Entering ? choose_entering(f, d) : choose_stopped(f, d);
      if (c.via == Via::Device) {
        f.drawable = false;
        break;
      }
      f.choices[d.i] = c;
      const uint64_t hash = d.drawn.hash;
      if (c.via == Via::Waits) {
        const auto w = waiting_.find(hash);
        f.waiting[hash] = {d.item.bounds, w != waiting_.end() ? w->second.since : frame_};
      } else if (c.via != Via::Blit) {
        f.sampled[hash] = d.item.bounds;
      } else {
        still_waits(f, d);
      }
    }
  if (Rules::to_canvas(f.grows, f.large_rest)) f.drawable = false;
  for (auto* hashes : {&seen_now, &last_now, &places_now, &trims_now, &cards_now}) {
    std::sort(hashes->begin(), hashes->end());
    hashes->erase(std::unique(hashes->begin(), hashes->end()), hashes->end());
  }
  seen_.swap(seen_now);
  last_.swap(last_now);
  places_.swap(places_now);
  trims_.swap(trims_now);
  cards_.swap(cards_now);
}

void RasterFrames::still_waits(Frame& f, const Drawn& d) const {
  // The growth it waited for is over, but this frame draws only round
  // something small (a caret, a chip): it is exact there, and elsewhere
  // still shows the pixels it was sampled with, sampled at another scale
  // (a panel's content zooming in) visibly soft. It waits on for the frame
  // at rest, or one at rest but for a step (Rules::rests_but_for_a_step);
  // one that waited its longest is drawn all over by the plan that finds so.
  const auto w = waiting_.find(d.drawn.hash);
  if (w == waiting_.end() || frame_ - w->second.since >= Rules::kWaitFrames) return;
  const IRect shown = meet(whole(d.item.bounds), whole({0, 0, f.list.width, f.list.height}));
  if (covered(shown, f.pieces, f.for_canvas)) return;
  Waiting& still = f.waiting[w->first] = w->second;
  still.in_part = true;
}

void RasterFrames::drawn_by_canvas(const Frame& f, bool at_rest) {
  // The canvas draws the area: what was sampled there is exact again.
  if (at_rest) {
    sampled_.clear();
    waiting_.clear();
    composed_ = {};
    // Nothing moves: the rasters wait for the next motion no longer.
    kept_.clear();
    by_content_.clear();
    parts_.clear();
    kept_pixels_ = 0;
    return;
  }
  auto drawn_over = [&](uint64_t hash, const RectF& bounds) {
    return !had(last_, hash) || inside(whole(bounds), f.region);
  };
  std::erase_if(sampled_, [&](const auto& s) { return drawn_over(s.first, s.second); });
  std::erase_if(waiting_, [&](const auto& w) { return drawn_over(w.first, w.second.bounds); });
  moved_ = true;
  grew_ = f.grows;
  if (composed_.w > 0 && inside(whole(composed_), f.region)) composed_ = {};
}

bool RasterFrames::draw(const DisplayList& list, const RectF& area, Point origin, uint32_t* pixels, size_t stride,
                        const Rasterizer& rasterize, bool at_rest, std::span<const RectF> parts,
                        std::vector<RectF>* left) {
  ++frame_;
  if (left) left->clear();
  if (!patches_.empty()) patch(rasterize);
  Frame f(list);
  f.region = whole(area);
  for (const RectF& part : parts)
    if (const IRect r = meet(whole(part), f.region); !r.empty()) f.pieces.push_back(r);
  if (f.pieces.empty()) f.pieces.push_back(f.region);
  f.drawn_here = f.region;
  if (left && !at_rest && pixels) leave_to_canvas(f);
  // Planned, the rasters the plan needs made, composed.
  f.drawable = !at_rest && !f.region.empty() && pixels != nullptr;
  plan_choices(f);
  // The rasters the plan needs, made even for a frame the canvas draws
  // when only the budget held it back, so that the next frame finds them.
  if (!f.batch.jobs.empty() && (f.drawable || f.batch.over) && !make(f, rasterize)) f.drawable = false;
  if (!f.drawable) {
    drawn_by_canvas(f, at_rest);
    return false;
  }
  sampled_ = std::move(f.sampled);
  waiting_ = std::move(f.waiting);
  moved_ = f.moving;
  grew_ = f.grows;
  composed_ = union_rect(composed_, rect_of(f.drawn_here));
  if (left)
    for (const IRect& p : f.for_canvas) left->push_back(rect_of(p));

  // Composed from the rasters the choices name.
  const Target top{pixels, stride, static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y)};
  for (const IRect& piece : f.pieces)
    for (int32_t y = piece.y0; y < piece.y1; ++y)
      std::memset(&top.at(piece.x0, y), 0, static_cast<size_t>(piece.x1 - piece.x0) * 4);
  auto find = [&](size_t i) -> const Kept* {
    const Choice& c = f.choices[i];
    const Kept* k = nullptr;
    if (c.key) {
      auto found = kept_.find(c.key);
      k = found == kept_.end() ? nullptr : &found->second;
    } else {
      const DisplayItem& item = list.items[i].kind == DisplayItem::Kind::BeginGroup ? f.masks[i] : list.items[i];
      k = c.trim ? nearest(c.trim->content, c.trim->transform, c.reach) : nearest(item.content, item.transform, c.reach);
    }
    if (k) const_cast<Kept*>(k)->used = frame_;
    return k;
  };
  for (const IRect& piece : f.pieces) compose(list, f.choices, f.masks, find, 0, list.items.size(), top, piece);
  let_go();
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

void RasterFrames::clear() {
  patches_.clear();
  repainted_at_.clear();
  repainted_again_.clear();
  kept_.clear();
  by_content_.clear();
  parts_.clear();
  seen_.clear();
  last_.clear();
  places_.clear();
  trims_.clear();
  cards_.clear();
  sampled_.clear();
  waiting_.clear();
  moved_ = false;
  grew_ = false;
  composed_ = {};
  kept_pixels_ = 0;
}

}  // namespace velka
