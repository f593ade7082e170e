#include "comp/window_target_win.h"

#include <algorithm>
#include <cstring>

#include "comp/raster_win.h"
#include "comp/scene_frame.h"
#include "gfx/d2d_canvas_win.h"
#include "gfx/dwrite_text_win.h"

namespace velka {

namespace {

class SceneTypesetter final : public Typesetter {
 public:
  explicit SceneTypesetter(std::shared_ptr<Gfx> gfx) : gfx_(std::move(gfx)), text_(*gfx_) {}
  std::expected<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override {
    return text_.make_text_layout(text, style, align, width, height, wrap);
  }

 private:
  std::shared_ptr<Gfx> gfx_;
  DwriteTypesetter text_;
};

std::unexpected<CompError> fail(const GfxError& e) { return comp_fail(e.text()); }

class LayeredWindowTarget final : public WindowTarget {
 public:
  LayeredWindowTarget(HWND window, std::shared_ptr<Gfx> gfx, ComPtr<ID2D1DeviceContext> dc)
      : window_(window), gfx_(std::move(gfx)), dc_(std::move(dc)) {}
  ~LayeredWindowTarget() override { release_dib(); }

  void place(const RECT& area) {
    if (!follow_window_ && EqualRect(&area, &area_)) return;
    follow_window_ = false;
    area_ = area;
    frames_.invalidate();
    shown_ = {};
  }

  // Lets go of the device's layer bitmaps and contexts and of buffers far
  // larger than what the window shows now: a closed panel's. The window
  // keeps its picture; the next frame draws it whole into new buffers.
  void release_unused() {
    layers_.release_free();
    const uint64_t need = std::max<uint64_t>(static_cast<uint64_t>(shown_.w) * static_cast<uint64_t>(shown_.h),
                                             kMinBuffer);
    if (uint64_t{width_} * height_ > 2 * need) {
      release_dib();
      bitmaps_.reset();
      width_ = height_ = 0;
      presented_once_ = false;
      frames_.invalidate();
    }
  }

  CompResult present(IslandScene& scene) override {
    if (follow_window_ && !GetWindowRect(window_, &area_))
      return fail(gfx_error("GetWindowRect", HRESULT_FROM_WIN32(GetLastError())));
    const auto w = static_cast<uint32_t>(std::max<LONG>(area_.right - area_.left, 0));
    const auto h = static_cast<uint32_t>(std::max<LONG>(area_.bottom - area_.top, 0));
    if (w == 0 || h == 0) return {};
    RectF damage = frames_.prepare(scene, static_cast<float>(w), static_cast<float>(h));
    // The window is only the part of the work area the frame draws into:
    // a new part is drawn whole, the same part only where it changed.
    const RectF surface = follow_window_ ? RectF{0, 0, static_cast<float>(w), static_cast<float>(h)}
                                         : choose_surface(shown_, display_bounds(frames_.prepared()),
                                                          static_cast<float>(w), static_cast<float>(h));
    const auto sw = static_cast<uint32_t>(surface.w), sh = static_cast<uint32_t>(surface.h);
    const bool grow = sw > width_ || sh > height_;
    const bool shrink = uint64_t{width_} * height_ > 4 * std::max<uint64_t>(uint64_t{sw} * sh, kMinBuffer);
    const bool same = presented_once_ && !grow && !shrink && surface.x == shown_.x && surface.y == shown_.y &&
                      surface.w == shown_.w && surface.h == shown_.h;
    if (same) damage = intersect_rect(damage, surface);
    else damage = surface;
    if (!(damage.w > 0) || !(damage.h > 0)) return {};
    // Growing keeps the larger side of the old buffers, so a panel that
    // widens and then heightens does not make them twice.
    if (grow || shrink)
      if (auto ok = shrink ? resize(sw, sh) : resize(std::max(sw, width_), std::max(sh, height_)); !ok)
        return fail(ok.error());

    const Point origin{surface.x, surface.y};
    // The changed rectangle in the surface's pixels.
    const auto x0 = static_cast<uint32_t>(damage.x - origin.x), y0 = static_cast<uint32_t>(damage.y - origin.y);
    const auto x1 = static_cast<uint32_t>(damage.right() - origin.x);
    const auto y1 = static_cast<uint32_t>(damage.bottom() - origin.y);
    // A frame that only turns or shifts what the last one drew is put
    // together on the CPU from kept rasters, straight into the window's
    // pixels; the others are drawn through Direct2D and read back.
    if (rasters_.draw(frames_.prepared(), damage, origin, static_cast<uint32_t*>(bits_), width_, rasterize_)) {
      frames_.drawn();
      ++counts.from_rasters;
    } else if (auto drawn = draw_through_device(damage, origin, x0, y0, x1, y1); !drawn) {
      return drawn;
    }
    GdiFlush();

    // Moved, resized and drawn in one call, so the screen never shows the
    // new place with the old pixels.
    POINT dst{area_.left + static_cast<LONG>(surface.x), area_.top + static_cast<LONG>(surface.y)}, src_at{0, 0};
    SIZE size{static_cast<LONG>(sw), static_cast<LONG>(sh)};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    RECT dirty{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.pptDst = &dst;
    info.psize = &size;
    info.hdcSrc = mem_dc_;
    info.pptSrc = &src_at;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = same ? &dirty : nullptr;
    if (!UpdateLayeredWindowIndirect(window_, &info)) {
      info.prcDirty = nullptr;  // some systems refuse a dirty rectangle; the whole surface is current anyway
      if (!UpdateLayeredWindowIndirect(window_, &info))
        return fail(gfx_error("UpdateLayeredWindowIndirect", HRESULT_FROM_WIN32(GetLastError())));
    }
    shown_ = surface;
    presented_once_ = true;
    ++counts.shown;
    return {};
  }

 private:
  // Buffers smaller than this are not shrunk further (a sliver's few cells).
  static constexpr uint64_t kMinBuffer = 256 * 256;

  CompResult draw_through_device(const RectF& damage, Point origin, uint32_t x0, uint32_t y0, uint32_t x1,
                                 uint32_t y1) {
    dc_->SetTarget(bitmaps_.target());
    dc_->BeginDraw();
    {
      D2dCanvas canvas(*gfx_, dc_.Get(), &layers_);
      frames_.draw(canvas, damage, origin);
    }
    HRESULT hr = dc_->EndDraw();
    dc_->SetTarget(nullptr);
    if (FAILED(hr)) {
      width_ = height_ = 0;  // remade, and drawn whole, next time
      presented_once_ = false;
      frames_.invalidate();
      rasters_.clear();
      return fail(gfx_error("ID2D1DeviceContext::EndDraw", hr));
    }
    auto* dib = static_cast<uint8_t*>(bits_);
    auto copied = bitmaps_.read({x0, y0, x1, y1}, [&](const uint8_t* bits, uint32_t pitch) {
      for (uint32_t y = y0; y < y1; ++y)
        std::memcpy(dib + (static_cast<size_t>(y) * width_ + x0) * 4, bits + static_cast<size_t>(y) * pitch + x0 * 4,
                    (x1 - x0) * 4);
    });
    if (!copied) return fail(copied.error());
    return {};
  }

  std::expected<void, GfxError> resize(uint32_t w, uint32_t h) {
    release_dib();
    width_ = height_ = 0;
    if (auto made = bitmaps_.make(dc_.Get(), w, h); !made) return made;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = static_cast<LONG>(w);
    bi.bmiHeader.biHeight = -static_cast<LONG>(h);  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    mem_dc_ = CreateCompatibleDC(nullptr);
    if (!mem_dc_) return std::unexpected(gfx_error("CreateCompatibleDC", E_FAIL));
    dib_ = CreateDIBSection(mem_dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (!dib_ || !bits_) return std::unexpected(gfx_error("CreateDIBSection", E_OUTOFMEMORY));
    old_ = SelectObject(mem_dc_, dib_);
    std::memset(bits_, 0, static_cast<size_t>(w) * h * 4);
    width_ = w;
    height_ = h;
    return {};
  }

  void release_dib() {
    if (mem_dc_) {
      if (old_) SelectObject(mem_dc_, old_);
      DeleteDC(mem_dc_);
    }
    if (dib_) DeleteObject(dib_);
    mem_dc_ = nullptr;
    dib_ = nullptr;
    old_ = nullptr;
    bits_ = nullptr;
  }

  HWND window_;
  std::shared_ptr<Gfx> gfx_;
  ComPtr<ID2D1DeviceContext> dc_;
  RECT area_{};  // the area the scene's pixels map onto, in screen pixels
  RectF shown_;  // the part of it the window shows now, in the area's pixels
  // Until placed, the window's own rectangle is the area, read at every
  // frame, and the window shows all of it (its owner moves and sizes it).
  bool follow_window_ = true;
  ReadableTarget bitmaps_;  // drawn into, and read back into the DIB
  HDC mem_dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  uint32_t width_ = 0, height_ = 0;  // the buffers' pixels, at least the surface's
  bool presented_once_ = false;
  SceneFrames frames_;
  D2dLayerTargets layers_;
  RasterFrames rasters_;
  D2dRasterizer rasterizer_{*gfx_, dc_.Get(), &layers_};
  Rasterizer rasterize_ = [this](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
    return rasterizer_(jobs, blocks);
  };
};

}  // namespace

std::shared_ptr<Typesetter> comp_scene_typesetter(std::shared_ptr<Gfx> gfx) {
  return std::make_shared<SceneTypesetter>(std::move(gfx));
}

std::expected<void, GfxError> comp_attach_window(IslandScene& scene, HWND window, std::shared_ptr<Gfx> gfx) {
  if (!gfx) return std::unexpected(gfx_error("comp_attach_window", E_POINTER));
  auto dc = create_device_context(*gfx);
  if (!dc) return std::unexpected(dc.error());
  (*dc)->SetDpi(96, 96);
  scene.window_target = std::make_shared<LayeredWindowTarget>(window, std::move(gfx), std::move(*dc));
  // A change between frames (a beat's levels, the wheel's angle) asks for
  // the frame that shows it.
  scene.compositor->set_change_hook([window, c = scene.compositor.get()] {
    SetTimer(window, kFrameTimer, comp_change_delay_ms(*c), nullptr);
  });
  return {};
}

void comp_place_window(IslandScene& scene, const RECT& area) {
  if (auto* target = dynamic_cast<LayeredWindowTarget*>(scene.window_target.get())) target->place(area);
}

CompResult comp_present(IslandScene& scene) {
  if (!scene.window_target) return {};
  return scene.window_target->present(scene);
}

void comp_release_unused(IslandScene& scene) {
  if (auto* target = dynamic_cast<LayeredWindowTarget*>(scene.window_target.get())) target->release_unused();
}

void comp_schedule_frame(HWND window) { SetTimer(window, kFrameTimer, 0, nullptr); }

CompResult comp_on_frame_timer(HWND window, IslandScene& scene) {
  const bool moving = scene.compositor->animating();
  CompResult shown = comp_present(scene);
  if (auto delay = comp_after_frame_delay_ms(scene, moving)) SetTimer(window, kFrameTimer, *delay, nullptr);
  else KillTimer(window, kFrameTimer);
  return shown;
}

}  // namespace velka
