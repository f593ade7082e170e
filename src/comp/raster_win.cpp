#include "comp/raster_win.h"

#include <algorithm>
#include <cstring>

#include "gfx/coverage_canvas_win.h"

namespace velka {

Checked<void, GfxError> ReadableTarget::make(ID2D1DeviceContext* dc, uint32_t width, uint32_t height) {
  reset();
  const auto format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  HRESULT hr = dc->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0,
                                D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format, 96, 96),
                                target_.GetAddressOf());
  if (SUCCEEDED(hr))
    hr = dc->CreateBitmap(
        D2D1::SizeU(width, height), nullptr, 0,
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format, 96, 96),
        readback_.GetAddressOf());
  if (FAILED(hr)) {
    reset();
    return std::unexpected(gfx_error("ID2D1DeviceContext::CreateBitmap", hr));
  }
  width_ = width;
  height_ = height;
  return {};
}

void ReadableTarget::reset() {
  target_.Reset();
  readback_.Reset();
  width_ = height_ = 0;
}

Checked<void, GfxError> ReadableTarget::read(const D2D1_RECT_U& rect, const Use& use) {
  if (!target_) return std::unexpected(gfx_error("ID2D1Bitmap::CopyFromBitmap", E_POINTER));
  const D2D1_POINT_2U at{rect.left, rect.top};
  HRESULT hr = readback_->CopyFromBitmap(&at, target_.Get(), &rect);
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Bitmap::CopyFromBitmap", hr));
  D2D1_MAPPED_RECT mapped{};
  hr = readback_->Map(D2D1_MAP_OPTIONS_READ, &mapped);
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Bitmap1::Map", hr));
  use(mapped.bits, mapped.pitch);
  readback_->Unmap();
  return {};
}

bool D2dRasterizer::reserve(uint32_t width, uint32_t height) {
  const bool fits = atlas_.target() && width <= atlas_.width() && height <= atlas_.height();
  // Reading back maps the whole bitmap, and a device may copy all of it
  // across to do so: the few small rasters of the frames after a panel's
  // large one are drawn into a bitmap of their own size, not read back
  // through that panel's.
  const uint32_t w = std::max(width, kSmallSide), h = std::max(height, kSmallSide);
  if (fits && uint64_t{atlas_.width()} * atlas_.height() > 4 * uint64_t{w} * h) return atlas_.make(dc_, w, h).has_value();
  if (fits) return true;
  return atlas_.make(dc_, std::max(width, atlas_.width()), std::max(height, atlas_.height())).has_value();
}

bool D2dRasterizer::operator()(const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
  // Rows of jobs side by side, each row as tall as its tallest.
  uint32_t row_limit = 512;
  for (const RasterJob& j : jobs) row_limit = std::max(row_limit, j.width);
  blocks.resize(jobs.size());
  // A panel's entrance makes thousands of rows of rasters in one frame.
  // They are drawn and read back a bitmap's height at a time, since a
  // device may hold on to the memory of the largest bitmap it was given
  // long after the bitmap is let go.
  for (size_t first = 0; first < jobs.size();) {
    std::vector<At> at;
    uint32_t x = kMargin, y = kMargin, row_h = 0, wide = 0;
    size_t end = first;
    for (; end < jobs.size(); ++end) {
      const RasterJob& j = jobs[end];
      uint32_t jx = x, jy = y, jh = row_h;
      if (jx + j.width > kMargin + row_limit) {
        jx = kMargin;
        jy += jh;
        jh = 0;
      }
      if (end > first && jy + j.height > kPassRows) break;
      at.push_back({jx, jy});
      x = jx + j.width;
      y = jy;
      row_h = std::max(jh, j.height);
      wide = std::max(wide, x);
    }
    const uint32_t tall = y + row_h;
    if (wide == 0 || tall == 0 || tall > 8192) return false;
    // What the CPU draws as the device would is drawn there, at the spot
    // of the bitmap the device would draw it at; text the CPU draws over
    // the rest of a drawing is drawn once the device's pixels are back.
    std::vector<Way> way(at.size());
    for (size_t k = 0; k < at.size(); ++k) way[k] = draw_on_cpu(jobs[first + k], at[k], blocks[first + k]);
    if (std::ranges::any_of(way, [](Way w) { return w != Way::Cpu; })) {
      // While the device draws, the glyphs of the text to be drawn over
      // its pixels are found: under Wine the device draws in threads of
      // its own, and reading its pixels back waits for them.
      const auto find_glyphs = [&] {
        for (size_t k = 0; k < at.size(); ++k)
          if (way[k] == Way::TextOnCpu) find_text_glyphs(jobs[first + k], at[k]);
      };
      if (!reserve(wide, tall) || !draw_pass(jobs, first, at, way, wide, tall, blocks, find_glyphs)) return false;
      // A job whose text the CPU cannot draw after all goes to the device
      // whole.
      bool again = false;
      for (size_t k = 0; k < at.size(); ++k) {
        const bool redo = way[k] == Way::TextOnCpu && !draw_text_on_cpu(jobs[first + k], at[k], blocks[first + k]);
        way[k] = redo ? Way::Device : Way::Cpu;
        again = again || redo;
      }
      if (again && !draw_pass(jobs, first, at, way, wide, tall, blocks)) return false;
    }
    first = end;
  }
  return true;
}

// The job's item placed as draw_pass places it.
DisplayItem D2dRasterizer::placed(const RasterJob& job, At at) {
  DisplayItem item = job.item;
  const auto ax = static_cast<float>(at.x), ay = static_cast<float>(at.y);
  item.transform = item.transform * Matrix::translation(ax, ay);
  item.bounds = {ax, ay, static_cast<float>(job.width), static_cast<float>(job.height)};
  return item;
}

D2dRasterizer::Way D2dRasterizer::draw_on_cpu(const RasterJob& job, At at, PixelBlock& block) {
  if (!device_text_is_glyph_coverage()) return Way::Device;
  float dpi_x = 96, dpi_y = 96;
  dc_->GetDpi(&dpi_x, &dpi_y);
  if (dpi_x != 96 || dpi_y != 96) return Way::Device;
  DisplayList list;
  list.items.assign(1, placed(job, at));
  const auto left = static_cast<int32_t>(at.x), top = static_cast<int32_t>(at.y);
  {
    CoverageCanvas check(gfx_, nullptr, job.width, job.height, left, top);
    draw_display_list(list, check, list.items[0].bounds);
    if (check.failed()) {
      // Its text on the CPU after the device drew the rest, when nothing
      // drawn after a text seems to touch it.
      CoverageCanvas text(gfx_, nullptr, job.width, job.height, left, top);
      text.leave_all_but_text_to_device();
      draw_display_list(list, text, list.items[0].bounds);
      return !text.failed() && text.drew_text() ? Way::TextOnCpu : Way::Device;
    }
  }
  block.width = job.width;
  block.height = job.height;
  block.pixels.assign(size_t{block.width} * block.height, 0);
  CoverageCanvas canvas(gfx_, block.pixels.data(), block.width, block.height, left, top);
  draw_display_list(list, canvas, list.items[0].bounds);
  if (canvas.failed()) return Way::Device;
  ++cpu_rasters_;
  return Way::Cpu;
}

void D2dRasterizer::find_text_glyphs(const RasterJob& job, At at) {
  DisplayList list;
  list.items.assign(1, placed(job, at));
  CoverageCanvas canvas(gfx_, nullptr, job.width, job.height, static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
  canvas.find_glyphs();
  draw_display_list(list, canvas, list.items[0].bounds);
}

bool D2dRasterizer::draw_text_on_cpu(const RasterJob& job, At at, PixelBlock& block) {
  DisplayList list;
  list.items.assign(1, placed(job, at));
  CoverageCanvas canvas(gfx_, block.pixels.data(), block.width, block.height, static_cast<int32_t>(at.x),
                        static_cast<int32_t>(at.y));
  canvas.leave_all_but_text_to_device();
  draw_display_list(list, canvas, list.items[0].bounds);
  if (canvas.failed()) return false;
  ++cpu_texts_;
  return true;
}

bool D2dRasterizer::draw_pass(const std::vector<RasterJob>& jobs, size_t first, const std::vector<At>& at,
                              const std::vector<Way>& way, uint32_t wide, uint32_t tall,
                              std::vector<PixelBlock>& blocks, const std::function<void()>& meanwhile) {
  ++device_passes_;
  DisplayList list;
  list.width = static_cast<float>(atlas_.width());
  list.height = static_cast<float>(atlas_.height());
  dc_->SetTarget(atlas_.target());
  dc_->BeginDraw();
  {
    D2dCanvas canvas(gfx_, dc_, layers_);
    for (size_t k = 0; k < at.size(); ++k) {
      if (way[k] == Way::Cpu) continue;
      list.items.assign(1, placed(jobs[first + k], at[k]));
      canvas.leave_text_undrawn(way[k] == Way::TextOnCpu);
      draw_display_list(list, canvas, list.items[0].bounds);
    }
  }
  const HRESULT hr = dc_->EndDraw();
  dc_->SetTarget(nullptr);
  if (FAILED(hr)) {
    atlas_.reset();
    return false;
  }
  if (meanwhile) meanwhile();
  return atlas_
      .read({kMargin, kMargin, wide, tall},
            [&](const uint8_t* bits, uint32_t pitch) {
              for (size_t k = 0; k < at.size(); ++k) {
                if (way[k] == Way::Cpu) continue;
                PixelBlock& b = blocks[first + k];
                b.width = jobs[first + k].width;
                b.height = jobs[first + k].height;
                b.pixels.resize(size_t{b.width} * b.height);
                for (uint32_t row = 0; row < b.height; ++row)
                  std::memcpy(b.pixels.data() + size_t{row} * b.width,
                              bits + size_t{at[k].y + row} * pitch + size_t{at[k].x} * 4, size_t{b.width} * 4);
              }
            })
      .has_value();
}

}  // namespace velka
