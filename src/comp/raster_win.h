#pragma once
// The rasters of kept frames (raster_frames.h) drawn through Direct2D: a
// frame's new rasters go into one bitmap, read back once for each
// kPassRows of its rows, since each read-back waits for the device to
// finish and a device may keep the memory of the tallest bitmap it made.

#include <expected>
#include <functional>
#include <vector>

#include "base/checked.h"
#include "comp/raster_frames.h"
#include "gfx/d2d_canvas_win.h"

namespace velka {

// A bitmap Direct2D draws into and its CPU-readable twin of the same size:
// what was drawn is copied across and read with one map, which waits for
// the device to finish.
class ReadableTarget {
 public:
  // Both bitmaps anew at this size; on failure neither is left.
  Checked<void, GfxError> make(ID2D1DeviceContext* dc, uint32_t width, uint32_t height);
  void reset();
  ID2D1Bitmap1* target() const { return target_.Get(); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Copies `rect` of the drawn bitmap across and gives `use` the mapped
  // pixels (rows `pitch` bytes apart from the bitmap's top-left) while
  // they are mapped.
  using Use = std::function<void(const uint8_t* bits, uint32_t pitch)>;
  Checked<void, GfxError> read(const D2D1_RECT_U& rect, const Use& use);

 private:
  ComPtr<ID2D1Bitmap1> target_, readback_;
  uint32_t width_ = 0, height_ = 0;
};

class D2dRasterizer {
 public:
  // The device context and layer targets must outlive the rasterizer.
  D2dRasterizer(Gfx& gfx, ID2D1DeviceContext* dc, D2dLayerTargets* layers) : gfx_(gfx), dc_(dc), layers_(layers) {}
  bool operator()(const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks);
  // Lets the bitmap the rasters are drawn in go; the next call makes one.
  void release() { atlas_.reset(); }
  uint64_t held_pixels() const { return uint64_t{atlas_.width()} * atlas_.height(); }
  // Passes through the device so far, and rasters drawn on the CPU instead
  // (those whose drawing the CPU makes exactly as the device does: see
  // gfx/coverage_canvas_win.h).
  uint64_t device_passes() const { return device_passes_; }
  uint64_t cpu_rasters() const { return cpu_rasters_; }
  // Rasters whose text the CPU drew over the device's drawing of the rest.
  uint64_t cpu_texts() const { return cpu_texts_; }
  // The rows of the bitmap a frame's rasters are drawn in at once; a
  // raster taller than this is drawn alone.
  static constexpr uint32_t kPassRows = 1024;
  // A bitmap over four times the area a pass needs (each side at least
  // this) is made again at that size.
  static constexpr uint32_t kSmallSide = 256;
  // Rasters are drawn this far from the bitmap's left and top edges:
  // Direct2D under Wine draws a glyph placed past those edges (in a raster
  // that begins inside a word, an answer's words painted again from just
  // before the last one) a pixel off, so the raster's pixels would not be
  // the whole drawing's.
  static constexpr uint32_t kMargin = 64;

 private:
  struct At {
    uint32_t x, y;
  };
  // How a job is drawn: whole on the CPU, by the device but for its text
  // (drawn on the CPU over the device's pixels), or whole by the device.
  enum class Way : uint8_t { Cpu, TextOnCpu, Device };
  bool reserve(uint32_t width, uint32_t height);
  static DisplayItem placed(const RasterJob& job, At at);
  // Draws the job on the CPU, as the device would draw it at `at`, when
  // it can, and says how the rest of it is to be drawn.
  Way draw_on_cpu(const RasterJob& job, At at, PixelBlock& block);
  // Finds and keeps the glyphs of the job's text for draw_text_on_cpu.
  void find_text_glyphs(const RasterJob& job, At at);
  // Draws the job's text over the block the device drew the rest in;
  // false when the pixels are then not the device's whole drawing.
  bool draw_text_on_cpu(const RasterJob& job, At at, PixelBlock& block);
  // Draws jobs[first], jobs[first + 1], ... at `at` into the bitmap (all
  // but their text for TextOnCpu) and reads them back into their blocks,
  // but for those drawn on the CPU, doing `meanwhile` before the pixels
  // are read back.
  bool draw_pass(const std::vector<RasterJob>& jobs, size_t first, const std::vector<At>& at,
                 const std::vector<Way>& way, uint32_t wide, uint32_t tall, std::vector<PixelBlock>& blocks,
                 const std::function<void()>& meanwhile = {});
  Gfx& gfx_;
  ID2D1DeviceContext* dc_;
  D2dLayerTargets* layers_;
  ReadableTarget atlas_;
  uint64_t device_passes_ = 0, cpu_rasters_ = 0, cpu_texts_ = 0;
};

}  // namespace velka
