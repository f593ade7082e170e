#pragma once
// The rasters of kept frames (raster_frames.h) drawn through Direct2D: all
// of one frame's new rasters go into one bitmap, read back once, since each
// read-back waits for the device to finish.

#include <vector>

#include "comp/raster_frames.h"
#include "gfx/d2d_canvas_win.h"

namespace velka {

class D2dRasterizer {
 public:
  // The device context and layer targets must outlive the rasterizer.
  D2dRasterizer(Gfx& gfx, ID2D1DeviceContext* dc, D2dLayerTargets* layers) : gfx_(gfx), dc_(dc), layers_(layers) {}
  bool operator()(const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks);

 private:
  bool reserve(uint32_t width, uint32_t height);
  Gfx& gfx_;
  ID2D1DeviceContext* dc_;
  D2dLayerTargets* layers_;
  ComPtr<ID2D1Bitmap1> target_, readback_;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace velka
