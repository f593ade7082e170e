#include "comp/raster_win.h"

#include <algorithm>
#include <cstring>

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
  if (atlas_.target() && width <= atlas_.width() && height <= atlas_.height()) return true;
  return atlas_.make(dc_, std::max(width, atlas_.width()), std::max(height, atlas_.height())).has_value();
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
  list.width = static_cast<float>(atlas_.width());
  list.height = static_cast<float>(atlas_.height());
  dc_->SetTarget(atlas_.target());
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
  const HRESULT hr = dc_->EndDraw();
  dc_->SetTarget(nullptr);
  if (FAILED(hr)) {
    atlas_.reset();
    return false;
  }
  blocks.resize(jobs.size());
  return atlas_
      .read({0, 0, wide, tall},
            [&](const uint8_t* bits, uint32_t pitch) {
              for (size_t n = 0; n < jobs.size(); ++n) {
                PixelBlock& b = blocks[n];
                b.width = jobs[n].width;
                b.height = jobs[n].height;
                b.pixels.resize(size_t{b.width} * b.height);
                for (uint32_t row = 0; row < b.height; ++row)
                  std::memcpy(b.pixels.data() + size_t{row} * b.width,
                              bits + size_t{at[n].y + row} * pitch + size_t{at[n].x} * 4, size_t{b.width} * 4);
              }
            })
      .has_value();
}

}  // namespace velka
