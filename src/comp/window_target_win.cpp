#include "comp/window_target_win.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "comp/kept_parts.h"
#include "comp/raster_win.h"
#include "comp/scene_frame.h"
#include "gfx/d2d_canvas_win.h"
#include "gfx/dwrite_text_win.h"

namespace velka {

namespace {

class SceneTypesetter final : public Typesetter {
 public:
  explicit SceneTypesetter(std::shared_ptr<Gfx> gfx) : gfx_(std::move(gfx)), text_(*gfx_) {}
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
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
      : window_(window), gfx_(std::move(gfx)), dc_(std::move(dc)), generation_(gfx_->device_generation) {
    rasterizer_.emplace(*gfx_, dc_.Get(), &layers_);
    frames_.allow_moves(true);
  }
  ~LayeredWindowTarget() override {
    release_dib();
    if (region_) DeleteObject(region_);
  }

  void place(const RECT& area, WindowCover cover) {
    if (!follow_window_ && cover == cover_ && EqualRect(&area, &area_)) return;
    // A whole window that only moves shows the same pixels elsewhere: the
    // next frame moves them and draws only what changed.
    const bool moved_only = !follow_window_ && cover == WindowCover::Whole && cover_ == WindowCover::Whole &&
                            area.right - area.left == area_.right - area_.left &&
                            area.bottom - area.top == area_.bottom - area_.top;
    follow_window_ = false;
    cover_ = cover;
    area_ = area;
    if (moved_only) return;
    frames_.invalidate();
    shown_ = {};
  }

  // Lets go of the device's layer bitmaps and contexts and of buffers far
  // larger than what the window shows now: a closed panel's. The window
  // keeps its picture; the next frame draws it whole into new buffers.
  void release_unused() {
    layers_.release_free();
    // A panel's entrance may have drawn many rasters at once: their
    // bitmap is as large as all of them together, and made again cheaply.
    if (rasterizer_) rasterizer_->release();
    kept_parts_.clear();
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

  void set_region(HRGN region) {
    if (region_) DeleteObject(region_);
    region_ = region;
    region_due_ = true;
  }

  void fail_next_draw(HRESULT hr) { fail_next_ = hr; }

  HeldPixels held() const {
    return {uint64_t{width_} * height_, layers_.kept_pixels(), rasterizer_ ? rasterizer_->held_pixels() : 0,
            rasters_.kept_pixels()};
  }

  CompResult present(CompScene& scene) override {
    // What was made over devices that another window found lost is dead
    // as well, whether or not this window's calls have failed yet.
    if (lost_ || generation_ != gfx_->device_generation)
      if (auto ok = recover(); !ok) return ok;
    CompResult shown = show(scene);
    // Lost under this frame: the same frame again, whole, on new devices.
    if (!shown && lost_) {
      if (auto ok = recover(); !ok) return ok;
      shown = show(scene);
    }
    // The frame clock stands still from here until the next frame.
    rasters_.shown(scene.compositor->now());
    return shown;
  }

  bool settling() const override { return rasters_.settling(); }

  bool paint_pixels(const std::shared_ptr<const Picture>& picture, float scale, uint32_t width, uint32_t height,
                    PixelBlock& out) override {
    if (lost_ || generation_ != gfx_->device_generation || !rasterizer_ || !picture || width == 0 || height == 0 ||
        !(scale > 0))
      return false;
    DisplayItem item;
    item.kind = DisplayItem::Kind::Picture;
    item.transform = Matrix::scale(scale, scale);
    item.picture = picture;
    item.picture_clip = {0, 0, static_cast<float>(width) / scale, static_cast<float>(height) / scale};
    item.local_bounds = item.picture_clip;
    item.bounds = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    std::vector<PixelBlock> blocks;
    if (!rasterize_({RasterJob{std::move(item), width, height}}, blocks) || blocks.size() != 1) return false;
    out = std::move(blocks[0]);
    return true;
  }

 private:
  // Buffers smaller than this are not shrunk further (a sliver's few cells).
  static constexpr uint64_t kMinBuffer = 256 * 256;

  CompResult show(CompScene& scene) {
    if (follow_window_ && !GetWindowRect(window_, &area_))
      return fail(gfx_error("GetWindowRect", HRESULT_FROM_WIN32(GetLastError())));
    const auto w = static_cast<uint32_t>(std::max<LONG>(area_.right - area_.left, 0));
    const auto h = static_cast<uint32_t>(std::max<LONG>(area_.bottom - area_.top, 0));
    if (w == 0 || h == 0) return {};
    RectF damage = frames_.prepare(scene, static_cast<float>(w), static_cast<float>(h));
    rasters_.repainted(frames_.prepared(), frames_.repaints(),
                       scene.compositor->last_tick().value_or(scene.compositor->now()));
    // The island's window is only the part of the work area the frame
    // draws into: a new part is drawn whole, the same part only where it
    // changed. Any other window shows all of its area.
    const RectF surface = follow_window_ || cover_ == WindowCover::Whole
                              ? RectF{0, 0, static_cast<float>(w), static_cast<float>(h)}
                              : choose_surface(shown_, display_bounds(frames_.prepared()), static_cast<float>(w),
                                               static_cast<float>(h));
    const auto sw = static_cast<uint32_t>(surface.w), sh = static_cast<uint32_t>(surface.h);
    const bool grow = sw > width_ || sh > height_;
    const bool shrink = uint64_t{width_} * height_ > 4 * std::max<uint64_t>(uint64_t{sw} * sh, kMinBuffer);
    const bool same = presented_once_ && !grow && !shrink && surface.x == shown_.x && surface.y == shown_.y &&
                      surface.w == shown_.w && surface.h == shown_.h;
    // A surface that only grew to the right or down (a panel growing line
    // by line) keeps the pixels it showed: only the new cells and what
    // changed are drawn.
    const bool kept = presented_once_ && !same && !shrink && surface.x == shown_.x && surface.y == shown_.y &&
                      surface.w >= shown_.w && surface.h >= shown_.h && shown_.w > 0 && shown_.h > 0;
    const POINT dst{area_.left + static_cast<LONG>(surface.x), area_.top + static_cast<LONG>(surface.y)};
    const bool moved = same && (dst.x != shown_at_.x || dst.y != shown_at_.y);
    if (kept) {
      std::vector<RectF> cells;
      if (surface.w > shown_.w) cells.push_back({shown_.right(), shown_.y, surface.w - shown_.w, shown_.h});
      if (surface.h > shown_.h) cells.push_back({surface.x, shown_.bottom(), surface.w, surface.h - shown_.h});
      frames_.add_parts(cells);
      for (const RectF& c : cells) damage = union_rect(damage, c);
    }
    // Where kept rasters were sampled, what came to rest is drawn exactly.
    const RasterFrames::Plan plan = rasters_.plan(*scene.compositor, frames_.prepared(), damage);
    if (same || kept) damage = intersect_rect(plan.area, surface);
    else damage = surface;
    const bool draw = damage.w > 0 && damage.h > 0;
    if (!draw && !moved) return {};
    // Growing keeps the larger side of the old buffers, so a panel that
    // widens and then heightens does not make them twice.
    if (grow || shrink) {
      // The pixels shown, carried into the larger buffers.
      std::vector<uint32_t> shown_pixels;
      const auto old_w = width_, kw = static_cast<uint32_t>(shown_.w), kh = static_cast<uint32_t>(shown_.h);
      if (kept && bits_) {
        shown_pixels.resize(static_cast<size_t>(kw) * kh);
        for (uint32_t y = 0; y < kh; ++y)
          std::memcpy(shown_pixels.data() + static_cast<size_t>(y) * kw,
                      static_cast<const uint32_t*>(bits_) + static_cast<size_t>(y) * old_w, kw * 4);
      }
      if (auto ok = shrink ? resize(sw, sh) : resize(std::max(sw, width_), std::max(sh, height_)); !ok)
        return failed(ok.error());
      for (uint32_t y = 0; y < kh && !shown_pixels.empty(); ++y)
        std::memcpy(static_cast<uint32_t*>(bits_) + static_cast<size_t>(y) * width_,
                    shown_pixels.data() + static_cast<size_t>(y) * kw, kw * 4);
    }

    const Point origin{surface.x, surface.y};
    RECT dirty{};
    // Pixels the window already shows that this frame shows moved (an
    // answer's lines scrolling up) are moved here, not drawn again.
    RectF moved_area{};
    if ((same || kept) && !frames_.moves().empty()) {
      move_pixels(frames_.moves(), static_cast<uint32_t*>(bits_), width_, height_, origin);
      for (const PixelMove& m : frames_.moves()) moved_area = union_rect(moved_area, intersect_rect(m.area, surface));
    }
    if (draw) {
      // The changed rectangle in the surface's pixels.
      const auto x0 = static_cast<uint32_t>(damage.x - origin.x), y0 = static_cast<uint32_t>(damage.y - origin.y);
      const auto x1 = static_cast<uint32_t>(damage.right() - origin.x);
      const auto y1 = static_cast<uint32_t>(damage.bottom() - origin.y);
      dirty = {static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};
      // A frame that only turns, moves, scales or fades what the last one
      // drew is put together on the CPU from kept rasters, straight into the
      // window's pixels; the others, and a frame at rest, are drawn through
      // Direct2D and read back. A frame that repainted a small part of a
      // large layer is put together but for that part, which Direct2D draws.
      const std::vector<RectF> parts = frames_.parts_within(damage);
      for (const RectF& part : parts)
        counts.drawn_pixels += static_cast<uint64_t>(part.w) * static_cast<uint64_t>(part.h);
      std::vector<RectF> left;
      if (rasters_.draw(frames_.prepared(), damage, origin, static_cast<uint32_t*>(bits_), width_, rasterize_,
                        plan.at_rest, frames_.apart_within(damage), &left)) {
        if (left.empty()) {
          frames_.drawn();
          ++counts.from_rasters;
        } else if (auto drawn = draw_through_device(left, origin); !drawn) {
          return drawn;
        }
      } else if (auto drawn = draw_through_device(parts, origin); !drawn) {
        return drawn;
      }
      GdiFlush();
    }
    if (moved_area.w > 0 && moved_area.h > 0) {
      const RectF all = draw ? union_rect(damage, moved_area) : moved_area;
      dirty = {static_cast<LONG>(all.x - origin.x), static_cast<LONG>(all.y - origin.y),
               static_cast<LONG>(all.right() - origin.x), static_cast<LONG>(all.bottom() - origin.y)};
    }

    // Moved, resized and drawn in one call, so the screen never shows the
    // new place with the old pixels. A new shape goes on before a larger
    // window and after a smaller one, so that neither picture is cut by
    // the other's shape.
    POINT src_at{0, 0};
    SIZE size{static_cast<LONG>(sw), static_cast<LONG>(sh)};
    const bool region_first = size.cx >= shown_size_.cx && size.cy >= shown_size_.cy;
    if (region_first) apply_region();
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    // A window that stays where it is and keeps its size is told only of
    // its new pixels: Wine places a window given a place again, whether
    // or not it moved.
    const bool in_place = same && !moved && size.cx == shown_size_.cx && size.cy == shown_size_.cy;
    info.pptDst = in_place ? nullptr : &dst;
    info.psize = in_place ? nullptr : &size;
    info.hdcSrc = mem_dc_;
    info.pptSrc = &src_at;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = same && !moved ? &dirty : nullptr;
    if (!UpdateLayeredWindowIndirect(window_, &info)) {
      info.prcDirty = nullptr;  // some systems refuse a dirty rectangle; the whole surface is current anyway
      if (!UpdateLayeredWindowIndirect(window_, &info))
        return fail(gfx_error("UpdateLayeredWindowIndirect", HRESULT_FROM_WIN32(GetLastError())));
    }
    if (!region_first) apply_region();
    shown_ = surface;
    shown_at_ = dst;
    shown_size_ = size;
    presented_once_ = true;
    ++counts.shown;
    return {};
  }

  // Draws `parts` (window pixels, inside the surface at `origin`) of the
  // prepared frame through Direct2D and copies them into the DIB; a small
  // part whose drawing the device drew before is copied from what it drew
  // then (a countdown's digit back at a value it showed).
  CompResult draw_through_device(const std::vector<RectF>& all, Point origin) {
    std::vector<RectF> parts;
    std::vector<std::optional<uint64_t>> keys;
    auto* dib = static_cast<uint8_t*>(bits_);
    for (const RectF& part : all) {
      const auto px = static_cast<uint32_t>(part.x - origin.x), py = static_cast<uint32_t>(part.y - origin.y);
      const auto pw = static_cast<uint32_t>(part.w), ph = static_cast<uint32_t>(part.h);
      std::optional<uint64_t> key;
      // Only a part on whole pixels: the edges of one that is not blend
      // with whatever the device's bitmap held there.
      if (KeptParts::keeps(pw, ph) && part.x == std::floor(part.x) && part.y == std::floor(part.y) &&
          static_cast<float>(pw) == part.w && static_cast<float>(ph) == part.h)
        key = display_part_key(frames_.prepared(), part, origin);
      if (const uint32_t* kept = key ? kept_parts_.find(*key, pw, ph) : nullptr) {
        for (uint32_t y = 0; y < ph; ++y)
          std::memcpy(dib + ((static_cast<size_t>(py) + y) * width_ + px) * 4, kept + static_cast<size_t>(y) * pw,
                      static_cast<size_t>(pw) * 4);
        ++counts.from_kept_parts;
        continue;
      }
      parts.push_back(part);
      keys.push_back(key);
    }
    if (parts.empty()) {
      frames_.drawn();
      return {};
    }
    ++counts.through_device;
    const RectF around = bounding_rect(parts);
    const auto x0 = static_cast<uint32_t>(around.x - origin.x), y0 = static_cast<uint32_t>(around.y - origin.y);
    const auto x1 = static_cast<uint32_t>(around.right() - origin.x);
    const auto y1 = static_cast<uint32_t>(around.bottom() - origin.y);
    dc_->SetTarget(bitmaps_.target());
    dc_->BeginDraw();
    {
      D2dCanvas canvas(*gfx_, dc_.Get(), &layers_);
      frames_.draw_parts(canvas, parts, origin);
    }
    HRESULT hr = dc_->EndDraw();
    if (FAILED(fail_next_)) hr = std::exchange(fail_next_, S_OK);
    dc_->SetTarget(nullptr);
    if (FAILED(hr)) {
      width_ = height_ = 0;  // remade, and drawn whole, next time
      presented_once_ = false;
      frames_.invalidate();
      rasters_.clear();
      return failed(gfx_error("ID2D1DeviceContext::EndDraw", hr));
    }
    if (!(around.w > 0) || !(around.h > 0)) return {};
    // Only the parts drawn go across: between them the window's pixels may
    // have been put together from kept rasters since the device last drew.
    auto copied = bitmaps_.read({x0, y0, x1, y1}, [&](const uint8_t* bits, uint32_t pitch) {
      for (const RectF& part : parts) {
        const auto px0 = static_cast<uint32_t>(part.x - origin.x), py0 = static_cast<uint32_t>(part.y - origin.y);
        const auto px1 = static_cast<uint32_t>(part.right() - origin.x);
        const auto py1 = static_cast<uint32_t>(part.bottom() - origin.y);
        for (uint32_t y = py0; y < py1; ++y)
          std::memcpy(dib + (static_cast<size_t>(y) * width_ + px0) * 4,
                      bits + static_cast<size_t>(y) * pitch + px0 * 4, (px1 - px0) * 4);
      }
    });
    if (!copied) return failed(copied.error());
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!keys[i]) continue;
      const auto px = static_cast<size_t>(parts[i].x - origin.x), py = static_cast<size_t>(parts[i].y - origin.y);
      kept_parts_.keep(*keys[i], static_cast<uint32_t>(parts[i].w), static_cast<uint32_t>(parts[i].h),
                       static_cast<const uint32_t*>(bits_) + py * width_ + px, width_);
    }
    return {};
  }

  // A failed call of the device; one that says the device is gone marks
  // it lost, so that the frame is drawn again on new devices.
  std::unexpected<CompError> failed(const GfxError& e) {
    if (gfx_device_lost(e.hr)) {
      lost_ = true;
      lost_by_ = e.text();
    }
    return fail(e);
  }

  // New devices when no other window has made them since this one's were
  // made, then this window's device context and everything made over the
  // old one: bitmaps, layer targets, kept rasters and the rasterizer's
  // atlas. The next frame is drawn whole.
  CompResult recover() {
    if (generation_ == gfx_->device_generation) {
      if (auto made = recreate_gfx_device(*gfx_); !made) return fail(made.error());
      if (gfx_->on_device_remade)
        gfx_->on_device_remade("graphics device lost (" + (lost_by_.empty() ? std::string("another window") : lost_by_) +
                               "); drawing on a new one" + (gfx_->warp ? " (WARP)" : ""));
    }
    auto dc = create_device_context(*gfx_);
    if (!dc) {
      lost_ = true;
      return fail(dc.error());
    }
    (*dc)->SetDpi(96, 96);
    rasterizer_.reset();
    rasters_.clear();
    kept_parts_.clear();
    layers_.clear();
    bitmaps_.reset();
    release_dib();
    dc_ = std::move(*dc);
    rasterizer_.emplace(*gfx_, dc_.Get(), &layers_);
    width_ = height_ = 0;
    presented_once_ = false;
    frames_.invalidate();
    shown_ = {};
    generation_ = gfx_->device_generation;
    lost_ = false;
    lost_by_.clear();
    return {};
  }

  void apply_region() {
    if (!region_due_) return;
    region_due_ = false;
    HRGN region = std::exchange(region_, nullptr);
    if (!SetWindowRgn(window_, region, TRUE) && region) DeleteObject(region);  // the window owns it once set
  }

  Checked<void, GfxError> resize(uint32_t w, uint32_t h) {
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
  uint64_t generation_;  // of the devices dc_ and everything below were made over
  bool lost_ = false;    // a call said the devices are gone
  std::string lost_by_;  // which call, and what it said
  HRESULT fail_next_ = S_OK;
  RECT area_{};  // the area the scene's pixels map onto, in screen pixels
  RectF shown_;  // the part of it the window shows now, in the area's pixels
  POINT shown_at_{};  // where that part is on screen
  SIZE shown_size_{};
  // Until placed, the window's own rectangle is the area, read at every
  // frame, and the window shows all of it.
  bool follow_window_ = true;
  WindowCover cover_ = WindowCover::Drawn;
  HRGN region_ = nullptr;  // the shape the next window update gives the window
  bool region_due_ = false;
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
  KeptParts kept_parts_;  // pixels the device drew for small parts, by what it was asked to draw
  std::optional<D2dRasterizer> rasterizer_;  // made again with the device context
  Rasterizer rasterize_ = [this](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
    const uint64_t passes = rasterizer_->device_passes(), off = rasterizer_->cpu_rasters();
    const bool done = (*rasterizer_)(jobs, blocks);
    counts.raster_passes += rasterizer_->device_passes() - passes;
    counts.rasters_off_device += rasterizer_->cpu_rasters() - off;
    return done;
  };
};

}  // namespace

std::shared_ptr<Typesetter> comp_scene_typesetter(std::shared_ptr<Gfx> gfx) {
  return std::make_shared<SceneTypesetter>(std::move(gfx));
}

Checked<void, GfxError> comp_attach_window(CompScene& scene, HWND window, std::shared_ptr<Gfx> gfx) {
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

void comp_place_window(CompScene& scene, const RECT& area, WindowCover cover) {
  if (auto* target = dynamic_cast<LayeredWindowTarget*>(scene.window_target.get())) target->place(area, cover);
}

void comp_set_window_region(CompScene& scene, HRGN region) {
  if (auto* target = dynamic_cast<LayeredWindowTarget*>(scene.window_target.get())) target->set_region(region);
  else if (region) DeleteObject(region);
}

void comp_fail_next_draw(CompScene& scene, HRESULT hr) {
  if (auto* target = dynamic_cast<LayeredWindowTarget*>(scene.window_target.get())) target->fail_next_draw(hr);
}

CompResult comp_present(CompScene& scene) {
  if (!scene.window_target) return {};
  return scene.window_target->present(scene);
}

void comp_release_unused(CompScene& scene) {
  if (auto* target = dynamic_cast<LayeredWindowTarget*>(scene.window_target.get())) target->release_unused();
}

HeldPixels comp_held_pixels(const CompScene& scene) {
  if (auto* target = dynamic_cast<const LayeredWindowTarget*>(scene.window_target.get())) return target->held();
  return {};
}

void comp_schedule_frame(HWND window) { SetTimer(window, kFrameTimer, 0, nullptr); }

CompResult comp_on_frame_timer(HWND window, CompScene& scene) {
  const bool moving = scene.compositor->frame_expected();
  CompResult shown = comp_present(scene);
  if (auto delay = comp_after_frame_delay_ms(scene, moving)) SetTimer(window, kFrameTimer, *delay, nullptr);
  else KillTimer(window, kFrameTimer);
  return shown;
}

}  // namespace velka
