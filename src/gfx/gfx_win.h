#pragma once
// The drawing resources every painter receives, made once at start-up: the
// Direct3D 11 device under everything, the Direct2D factory and device, the
// DirectWrite factory, the tabular-figures typography, the round stroke
// style and the text-format cache.

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>

#include "base/checked.h"
#include "gfx/text_style.h"

namespace velka {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// A failed system call: which step, the HRESULT and the system's text for it.
struct GfxError {
  std::string step;  // e.g. "D3D11CreateDevice"
  HRESULT hr = E_FAIL;
  std::string message;

  // "D3D11CreateDevice: <system text> (0x887A0004)"
  std::string text() const;
};

GfxError gfx_error(const char* step, HRESULT hr);

struct Gfx {
  ComPtr<ID2D1Factory1> d2d_factory;
  ComPtr<ID2D1Device> d2d_device;
  ComPtr<IDWriteFactory> dwrite_factory;
  ComPtr<IDWriteTypography> typography;   // 'tnum' = 1
  ComPtr<ID2D1StrokeStyle> stroke_style;  // round caps and join, miter 10
  std::map<TextFormatKey, ComPtr<IDWriteTextFormat>> text_formats;

  // The Direct3D device the Direct2D device was made over.
  ComPtr<ID3D11Device> d3d_device;
  bool warp = false;  // true when the hardware driver failed and WARP runs
  // How many times the devices were made anew after a loss: whatever was
  // made over an older pair (device contexts, bitmaps, brushes) is dead.
  uint64_t device_generation = 0;
  // Told once for each loss, with what failed, after the new devices are
  // made (the program writes it to its log).
  std::function<void(const std::string&)> on_device_remade;

  // Family names resolved against the system collection, by family code,
  // and for the Segoe UI code by size class (text, display). Empty until
  // first asked.
  std::array<std::wstring, kFontFamilyCount + 1> resolved_families;

  // Where a glyph is missing from the chosen family: the program's own
  // mappings, then the system's (made on first use; null when the system has
  // no fallback to give).
  ComPtr<IDWriteFontFallback> font_fallback;
  bool font_fallback_made = false;
};

// Hardware Direct3D 11 with BGRA support, WARP when that fails (the error of
// the hardware attempt is returned when both fail), then the factories.
Checked<Gfx, GfxError> create_gfx();

// True for the results that say the device is gone for good (removed,
// reset, or Direct2D asking for its target anew): nothing drawn over it
// works again, and only new devices help.
bool gfx_device_lost(HRESULT hr);

// The Direct3D and Direct2D devices made again (hardware, WARP when that
// fails), over the same factories, and the generation counted up. On
// failure the old ones stay.
Checked<void, GfxError> recreate_gfx_device(Gfx& gfx);

// A Direct2D device context over the Gfx device, for a surface to draw into.
Checked<ComPtr<ID2D1DeviceContext>, GfxError> create_device_context(Gfx& gfx);

}  // namespace velka
