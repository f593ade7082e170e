#pragma once
// Frames put together from kept rasters, as a system compositor does with
// its textures: each drawn item (a shape, a painted surface, a clip's mask)
// is drawn once into pixels of its own, in its own axes, and later frames
// that only turn it or move it by whole pixels are made by sampling those
// pixels on the CPU. A ring that turns for ever then costs a few thousand
// samples a frame and no call into the graphics device, whose round trip
// (drawing, then reading the pixels back for the layered window) is the
// dearest part of a frame where the device is emulated.
//
// A frame is only put together this way when everything it draws in the
// changed area has been seen in the same shape in the frame before: the
// frames of a transition, where things grow and fade, are drawn through the
// canvas as before, and so is anything too large to keep.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "comp/display_list.h"

namespace velka {

// Premultiplied BGRA (blue in the lowest byte), rows of `width` pixels.
struct PixelBlock {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// An item to draw into a block of width x height pixels, with its transform
// already mapping it there (pixel (0, 0) is the block's top-left).
struct RasterJob {
  DisplayItem item;
  uint32_t width = 0, height = 0;
};

// Draws every job into a block of its size, in the jobs' order; false when
// it could not (the frame is then drawn through the canvas).
using Rasterizer = std::function<bool(const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks)>;

class RasterFrames {
 public:
  // Items larger than this many pixels are not kept.
  static constexpr uint64_t kLargestRaster = 320 * 320;
  // At most this many new rasters are made for one frame.
  static constexpr size_t kNewPerFrame = 24;
  // Kept pixels beyond this are let go, the longest unused first.
  static constexpr uint64_t kKeptPixels = 2 * 1024 * 1024;
  // Rasters no frame used for this many frames are let go.
  static constexpr uint64_t kUnusedFrames = 240;

  // Draws `area` (window pixels, whole) of the list into `pixels`, whose
  // (0, 0) shows the window's pixel `origin` and whose rows are `stride`
  // pixels apart, from kept rasters and a few new ones. False, with nothing
  // drawn, when the frame is to be drawn through the canvas instead. Either
  // way the frame's items are remembered, so that the next frame can be put
  // together from what kept its shape.
  bool draw(const DisplayList& list, const RectF& area, Point origin, uint32_t* pixels, size_t stride,
            const Rasterizer& rasterize);

  // Lets every kept raster go (the device that drew them was lost).
  void clear();

  size_t kept() const { return kept_.size(); }
  uint64_t kept_pixels() const { return kept_pixels_; }

  // How one item lies over its raster. Public for the tests.
  struct Placement {
    uint64_t key = 0;
    Matrix to_raster;          // the item's units to raster pixels
    uint32_t width = 0, height = 0;
    bool whole_pixels = false;  // the raster lies on the window's pixels, shifted by `shift`
    int32_t shift_x = 0, shift_y = 0;
  };
  static Placement place(const DisplayItem& item);
  static Placement place(uint64_t content, const Matrix& transform, const RectF& local_bounds, float spread);

 private:
  struct Kept {
    PixelBlock block;
    uint64_t used = 0;  // the frame that last used it
  };
  void let_go();

  std::unordered_map<uint64_t, Kept> kept_;
  std::unordered_set<uint64_t> seen_;  // keys of the last frame's items
  uint64_t frame_ = 0;
  uint64_t kept_pixels_ = 0;
};

// A clip's mask as an item: the clip geometry filled in opaque white under
// the group's transform.
DisplayItem mask_item(const DisplayItem& group);

}  // namespace velka
