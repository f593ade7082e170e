#include "comp/raster_win.h"

#include <algorithm>
#include <cstring>

namespace velka {

bool D2dRasterizer::reserve(uint32_t width, uint32_t height) {
  if (target_ && width <= width_ && height <= height_) return true;
  width = std::max(width, width_);
  height = std::max(height, height_);
  target_.Reset();
  readback_.Reset();
  width_ = height_ = 0;
  const auto format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  if (FAILED(dc_->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0,
                               D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format, 96, 96),
                               target_.GetAddressOf())))
    return false;
  if (FAILED(dc_->CreateBitmap(
          D2D1::SizeU(width, height), nullptr, 0,
          D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format, 96, 96),
          readback_.GetAddressOf()))) {
    target_.Reset();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool D2dRasterizer::operator()(const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
  // Rows of jobs side by side, each row as tall as its tallest.
  uint32_t row_limit = 512;
  for (const RasterJob& j : jobs) row_limit = std::max(row_limit, j.width);
  struct At {
    uint32_t x, y;
  };
  std::vector<At> at;
  uint32_t x = 0, y = 0, row_h = 0, wide = 0;
  for (const RasterJob& j : jobs) {
    if (x + j.width > row_limit) {
      x = 0;
      y += row_h;
      row_h = 0;
    }
    at.push_back({x, y});
    x += j.width;
    wide = std::max(wide, x);
    row_h = std::max(row_h, j.height);
  }
  const uint32_t tall = y + row_h;
  if (wide == 0 || tall == 0 || tall > 8192 || !reserve(wide, tall)) return false;

  DisplayList list;
  list.width = static_cast<float>(width_);
  list.height = static_cast<float>(height_);
  dc_->SetTarget(target_.Get());
  dc_->BeginDraw();
  {
    D2dCanvas canvas(gfx_, dc_, layers_);
    for (size_t n = 0; n < jobs.size(); ++n) {
      DisplayItem item = jobs[n].item;
      const auto ax = static_cast<float>(at[n].x), ay = static_cast<float>(at[n].y);
      item.transform = item.transform * Matrix::translation(ax, ay);
      item.bounds = {ax, ay, static_cast<float>(jobs[n].width), static_cast<float>(jobs[n].height)};
      list.items.assign(1, std::move(item));
      draw_display_list(list, canvas, list.items[0].bounds);
    }
  }
  HRESULT hr = dc_->EndDraw();
  dc_->SetTarget(nullptr);
  if (FAILED(hr)) {
    target_.Reset();
    readback_.Reset();
    width_ = height_ = 0;
    return false;
  }
  D2D1_POINT_2U to{0, 0};
  D2D1_RECT_U from{0, 0, wide, tall};
  if (FAILED(readback_->CopyFromBitmap(&to, target_.Get(), &from))) return false;
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(readback_->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return false;
  blocks.resize(jobs.size());
  for (size_t n = 0; n < jobs.size(); ++n) {
    PixelBlock& b = blocks[n];
    b.width = jobs[n].width;
    b.height = jobs[n].height;
    b.pixels.resize(size_t{b.width} * b.height);
    for (uint32_t row = 0; row < b.height; ++row)
      std::memcpy(b.pixels.data() + size_t{row} * b.width,
                  mapped.bits + size_t{at[n].y + row} * mapped.pitch + size_t{at[n].x} * 4, size_t{b.width} * 4);
  }
  readback_->Unmap();
  return true;
}

}  // namespace velka
