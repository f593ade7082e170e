/*
 * Brings up the graphics stack and rebuilds its device half after a loss. create_gfx works in
 * dependency order: the Direct2D factory, then make_devices for the device pair over it, then the
 * DirectWrite objects and the stroke style. recreate_gfx_device runs the same make_devices over
 * the factory already held, so the factories and stroke style outlive a lost device. Failures come
 * back as GfxError values naming the step.
 */
#include "gfx/gfx_win.h"

#include <dxgi.h>

#include <cstdio>

#include "base/win_error_win.h"

namespace velka {

std::string GfxError::text() const {
  char hex[16];
  // hr is signed, so it is cast for %08X: E_FAIL prints as 0x80004005, ten characters and a
  // terminator.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  return step + ": " + message + " (" + hex + ")";
}

GfxError gfx_error(const char* step, HRESULT hr) { return GfxError{step, hr, hresult_text(hr)}; }

namespace {

HRESULT make_d3d_device(D3D_DRIVER_TYPE driver, ComPtr<ID3D11Device>& out) {
  // D3D11CreateDevice takes the first level in the list that it can create, so the order runs from
  // highest to lowest.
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

// The Direct3D device, hardware first, and the Direct2D device over it.
Checked<void, GfxError> make_devices(ID2D1Factory1* factory, ComPtr<ID3D11Device>& d3d,
                                           ComPtr<ID2D1Device>& d2d, bool& warp) {
  warp = false;
  HRESULT hw = make_d3d_device(D3D_DRIVER_TYPE_HARDWARE, d3d);
  if (FAILED(hw)) {
    HRESULT soft = make_d3d_device(D3D_DRIVER_TYPE_WARP, d3d);
    if (FAILED(soft)) {
      // Two results led here, so hr is the general E_FAIL and both real codes go into the message
      // text.
      GfxError e{"D3D11CreateDevice", E_FAIL, {}};
      e.message =
          "no Direct3D 11 device (" + gfx_error("hardware", hw).text() + "; " + gfx_error("WARP", soft).text() + ")";
      return std::unexpected(std::move(e));
    }
    warp = true;
  }
  ComPtr<IDXGIDevice> dxgi;
  HRESULT hr = d3d.As(&dxgi);
  if (FAILED(hr)) return std::unexpected(gfx_error("IDXGIDevice", hr));
  hr = factory->CreateDevice(dxgi.Get(), d2d.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Factory1::CreateDevice", hr));
  return {};
}

}  // namespace

bool gfx_device_lost(HRESULT hr) {
  // mingw spells D2DERR_RECREATE_TARGET unsigned.
  return hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET) || hr == DXGI_ERROR_DEVICE_REMOVED ||
         hr == DXGI_ERROR_DEVICE_RESET;
}

Checked<void, GfxError> recreate_gfx_device(Gfx& gfx) {
  if (!gfx.d2d_factory) return std::unexpected(gfx_error("recreate_gfx_device", E_POINTER));
  // The new pair is built in locals, so a failure returns before gfx is touched and its devices,
  // warp flag and generation still agree.
  ComPtr<ID3D11Device> d3d;
  ComPtr<ID2D1Device> d2d;
  bool warp = false;
  if (auto made = make_devices(gfx.d2d_factory.Get(), d3d, d2d, warp); !made) return made;
  gfx.d3d_device = std::move(d3d);
  gfx.d2d_device = std::move(d2d);
  gfx.warp = warp;
  // Counted only after the swap: a holder that remembers generation 0 and now reads 1 knows its
  // bitmaps belong to the old pair.
  ++gfx.device_generation;
  return {};
}

Checked<Gfx, GfxError> create_gfx() {
  Gfx gfx;
  D2D1_FACTORY_OPTIONS options{};
  // A single-threaded factory does no locking of its own, so calls on it and its objects must not
  // overlap between threads.
  HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                 reinterpret_cast<void**>(gfx.d2d_factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(gfx_error("D2D1CreateFactory", hr));
  if (auto made = make_devices(gfx.d2d_factory.Get(), gfx.d3d_device, gfx.d2d_device, gfx.warp); !made)
    return std::unexpected(made.error());

  hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                           reinterpret_cast<IUnknown**>(gfx.dwrite_factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(gfx_error("DWriteCreateFactory", hr));

  hr = gfx.dwrite_factory->CreateTypography(gfx.typography.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteFactory::CreateTypography", hr));
  // Gives digits one common width where the font offers it, so a changing number does not shift
  // its neighbours.
  hr = gfx.typography->AddFontFeature(DWRITE_FONT_FEATURE{DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteTypography::AddFontFeature", hr));

  // With round joins the miter limit has no effect, and a solid style needs no dash array, hence
  // the null and 0 below.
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

// Needs gfx.d2d_device to be set. The new context has no target yet, and it must be made again
// after recreate_gfx_device.
Checked<ComPtr<ID2D1DeviceContext>, GfxError> create_device_context(Gfx& gfx) {
  ComPtr<ID2D1DeviceContext> dc;
  HRESULT hr = gfx.d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, dc.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Device::CreateDeviceContext", hr));
  return dc;
}

}  // namespace velka
