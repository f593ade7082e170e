#include "gfx/gfx_win.h"

#include <dxgi.h>

#include <cstdio>

#include "base/win_error_win.h"

namespace velka {

std::string GfxError::text() const {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  return step + ": " + message + " (" + hex + ")";
}

GfxError gfx_error(const char* step, HRESULT hr) { return GfxError{step, hr, hresult_text(hr)}; }

namespace {

HRESULT make_d3d_device(D3D_DRIVER_TYPE driver, ComPtr<ID3D11Device>& out) {
  static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                             D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                             D3D_FEATURE_LEVEL_9_1};
  const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
  HRESULT hr = D3D11CreateDevice(nullptr, driver, nullptr, flags, levels, ARRAYSIZE(levels), D3D11_SDK_VERSION,
                                 out.ReleaseAndGetAddressOf(), nullptr, nullptr);
  if (hr == E_INVALIDARG) {
    // Runtimes that predate 11.1 refuse a list that names it.
    hr = D3D11CreateDevice(nullptr, driver, nullptr, flags, levels + 1, ARRAYSIZE(levels) - 1, D3D11_SDK_VERSION,
                           out.ReleaseAndGetAddressOf(), nullptr, nullptr);
  }
  return hr;
}

}  // namespace

std::expected<Gfx, GfxError> create_gfx() {
  Gfx gfx;
  HRESULT hw = make_d3d_device(D3D_DRIVER_TYPE_HARDWARE, gfx.d3d_device);
  if (FAILED(hw)) {
    HRESULT warp = make_d3d_device(D3D_DRIVER_TYPE_WARP, gfx.d3d_device);
    if (FAILED(warp)) {
      GfxError e{"D3D11CreateDevice", E_FAIL, {}};
      e.message =
          "no Direct3D 11 device (" + gfx_error("hardware", hw).text() + "; " + gfx_error("WARP", warp).text() + ")";
      return std::unexpected(std::move(e));
    }
    gfx.warp = true;
  }

  ComPtr<IDXGIDevice> dxgi;
  HRESULT hr = gfx.d3d_device.As(&dxgi);
  if (FAILED(hr)) return std::unexpected(gfx_error("IDXGIDevice", hr));

  D2D1_FACTORY_OPTIONS options{};
  hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                         reinterpret_cast<void**>(gfx.d2d_factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(gfx_error("D2D1CreateFactory", hr));

  hr = gfx.d2d_factory->CreateDevice(dxgi.Get(), gfx.d2d_device.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Factory1::CreateDevice", hr));

  hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                           reinterpret_cast<IUnknown**>(gfx.dwrite_factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(gfx_error("DWriteCreateFactory", hr));

  hr = gfx.dwrite_factory->CreateTypography(gfx.typography.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteFactory::CreateTypography", hr));
  hr = gfx.typography->AddFontFeature(DWRITE_FONT_FEATURE{DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteTypography::AddFontFeature", hr));

  D2D1_STROKE_STYLE_PROPERTIES stroke{D2D1_CAP_STYLE_ROUND,
                                      D2D1_CAP_STYLE_ROUND,
                                      D2D1_CAP_STYLE_ROUND,
                                      D2D1_LINE_JOIN_ROUND,
                                      10.0f,
                                      D2D1_DASH_STYLE_SOLID,
                                      0.0f};
  hr = gfx.d2d_factory->CreateStrokeStyle(stroke, nullptr, 0, gfx.stroke_style.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Factory::CreateStrokeStyle", hr));

  return gfx;
}

std::expected<ComPtr<ID2D1DeviceContext>, GfxError> create_device_context(Gfx& gfx) {
  ComPtr<ID2D1DeviceContext> dc;
  HRESULT hr = gfx.d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, dc.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Device::CreateDeviceContext", hr));
  return dc;
}

}  // namespace velka
