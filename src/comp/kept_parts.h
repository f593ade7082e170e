#pragma once
// Pixels the device drew for small parts of frames, kept by a key of
// everything the canvas was asked to draw there: a part of a later frame
// whose drawing is the same (a countdown's last digit back at a value it
// showed before, over the same row) is copied from them instead of going
// through the device. Exact: the device draws the same calls alike.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "comp/display_list.h"

namespace velka {

// The key of what drawing `part` of `list` asks of a canvas (as
// draw_display_list draws it, with the canvas's pixel (0, 0) at `origin`),
// the part's place included. None when something in it cannot be told
// apart by its values: a text layout that no picture recorded.
std::optional<uint64_t> display_part_key(const DisplayList& list, const RectF& part, Point origin = {});

class KeptParts {
 public:
  // Parts larger than this are not kept: a frame's small changes repeat,
  // its large ones seldom.
  static constexpr uint64_t kMaxPartPixels = 64 * 64;
  // All kept parts together; the longest unused go first.
  static constexpr uint64_t kMaxPixels = 256 * 1024;

  // Whether a part of w x h pixels is worth a key.
  static bool keeps(uint32_t w, uint32_t h) { return w > 0 && h > 0 && uint64_t{w} * h <= kMaxPartPixels; }
  // The kept pixels of `key` (w x h, rows packed), or null.
  const uint32_t* find(uint64_t key, uint32_t w, uint32_t h);
  // Keeps w x h pixels read from `rows`, `stride` pixels apart.
  void keep(uint64_t key, uint32_t w, uint32_t h, const uint32_t* rows, size_t stride);
  void clear();
  uint64_t kept_pixels() const { return pixels_; }

 private:
  struct Part {
    uint32_t w = 0, h = 0;
    uint64_t used = 0;
    std::vector<uint32_t> pixels;
  };
  std::unordered_map<uint64_t, Part> parts_;
  uint64_t pixels_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace velka
