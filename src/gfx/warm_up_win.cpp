/*
 * Runs the warm-up drawing on a device context and bitmap made for this call, both released on
 * return. Setup failures return before any drawing starts.
 */
#include "gfx/warm_up_win.h"

#include "gfx/d2d_canvas_win.h"
#include "gfx/warm_up.h"

namespace velka {

Checked<void, GfxError> warm_up_device(Gfx& gfx) {
  auto dc = create_device_context(gfx);
  if (!dc) return std::unexpected(dc.error());
  (*dc)->SetDpi(96, 96);
  // At 96 DPI one unit is one pixel, so 64 by 64 pixels hold the drawing.
  const auto side = static_cast<UINT32>(kWarmUpSize);
  ComPtr<ID2D1Bitmap1> target;
  HRESULT hr = (*dc)->CreateBitmap(
      D2D1::SizeU(side, side), nullptr, 0,
      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET,
                              D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
      target.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1DeviceContext::CreateBitmap", hr));
  (*dc)->SetTarget(target.Get());
  (*dc)->BeginDraw();
  {
    // The inner scope destroys the canvas before EndDraw.
    D2dCanvas canvas(gfx, dc->Get());
    paint_device_warm_up(canvas);
  }
  // Direct2D reports errors from the drawing calls here; the target is detached before the result
  // is checked.
  hr = (*dc)->EndDraw();
  (*dc)->SetTarget(nullptr);
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1DeviceContext::EndDraw", hr));
  return {};
}

}  // namespace velka
