#pragma once
// A stroke drawn on by its trim (a chord growing from its start, the
// dial's ornament as it opens) shown from one raster of its whole stroke:
// the whole stroke it grows into, and how much of each pixel of that
// stroke the trim keeps.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "comp/display_list.h"

namespace velka::raster {

// The item a trimmed stroke grows into: its whole stroke, as it is listed
// once the trim stops.
DisplayItem whole_stroke(const DisplayItem& item);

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

}  // namespace velka::raster
