#pragma once
// The Direct2D backend of Canvas: draws into a Direct2D 1.1 device context
// with the resources of the Gfx; text through DirectWrite.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/checked.h"
#include "gfx/canvas.h"
#include "gfx/dwrite_text_win.h"
#include "gfx/gfx_win.h"

namespace velka {

// The bitmaps layers are drawn into, kept from one paint to the next: a
// layer takes a kept bitmap that holds its size (and is not much larger),
// so an animation's frames do not make a device context and bitmap for
// every layer of every paint. A bitmap no paint used for a while is let go.
class D2dLayerTargets {
 public:
  // A layer's bitmap. The device contexts that draw into the bitmaps are
  // kept apart, one for each layer drawing at once (a layer inside a layer
  // takes a second), since under Wine each context holds megabytes of its
  // own device state: a panel's dozens of fading items share a few.
  struct Target {
    ComPtr<ID2D1Bitmap1> bitmap;
    uint32_t width = 0, height = 0;  // the bitmap's pixels
    float dpi = 96;
    bool busy = false;       // a layer of the paint drawing now holds it
    uint32_t idle = 0;       // paints since one last used it
  };
  // Bitmaps made so far, and those kept now; device contexts kept now.
  uint64_t made() const { return made_; }
  size_t kept() const { return targets_.size(); }
  size_t contexts() const { return contexts_.size(); }
  uint64_t kept_pixels() const {
    uint64_t n = 0;
    for (const auto& t : targets_) n += uint64_t{t->width} * t->height;
    return n;
  }

  // A free target for a layer of width x height pixels; none when Direct2D
  // cannot make one.
  Target* take(Gfx& gfx, uint32_t width, uint32_t height, float dpi);
  void give_back(Target* t) { t->busy = false; }
  // A device context no layer draws with now; none when Direct2D cannot
  // make one.
  ID2D1DeviceContext* take_context(Gfx& gfx, float dpi);
  void give_back_context(ID2D1DeviceContext* dc);
  // After a paint: lets go of what no paint used for kKeepPaints paints.
  void end_paint();
  // Lets go of every bitmap and context no layer holds now (the panels
  // that needed them are closed).
  void release_free();
  // Lets every bitmap and context go, between paints (the device that
  // made them was lost).
  void clear() {
    targets_.clear();
    contexts_.clear();
  }

 private:
  static constexpr uint32_t kKeepPaints = 30;
  struct Context {
    ComPtr<ID2D1DeviceContext> dc;
    bool busy = false;
    uint32_t idle = 0;
  };
  std::vector<std::unique_ptr<Target>> targets_;
  std::vector<Context> contexts_;
  uint64_t made_ = 0;
};

class D2dCanvas final : public Canvas {
 public:
  // The device context must stay alive (and inside BeginDraw/EndDraw while
  // drawing) as long as the canvas is used; so must `layer_targets`, which
  // keeps the layers' bitmaps for the next canvas (each canvas keeps its
  // own for its paint when none is given).
  D2dCanvas(Gfx& gfx, ID2D1DeviceContext* dc, D2dLayerTargets* layer_targets = nullptr);
  ~D2dCanvas() override;
  D2dCanvas(const D2dCanvas&) = delete;
  D2dCanvas& operator=(const D2dCanvas&) = delete;

  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override;

  void clear(const Rgba& colour) override;
  void fill_rect(const RectF& r, const Brush& brush) override;
  void fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) override;
  void fill_ellipse(Point centre, float rx, float ry, const Brush& brush) override;
  void fill_geometry(const Geometry& g, const Brush& brush) override;
  void draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) override;
  void draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) override;
  void draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                         const StrokeStyle* style) override;
  void draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                    const StrokeStyle* style) override;
  void draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) override;
  void draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) override;
  void fill_geometry_with_image(const Geometry& g, const ImageRef& image, const Matrix& image_transform) override;
  void draw_image(const ImageRef& image, const RectF& dest, float opacity) override;
  Matrix transform() const override;
  void set_transform(const Matrix& m) override;
  void push_clip(const RectF& r) override;
  void pop_clip() override;
  void push_layer(const LayerParams& params) override;
  void pop_layer() override;
  PrimitiveBlend primitive_blend() const override;
  void set_primitive_blend(PrimitiveBlend blend) override;

  Gfx& gfx() { return gfx_; }
  // While on, text layouts are left undrawn (the CPU draws them over
  // these pixels).
  void leave_text_undrawn(bool on) { text_undrawn_ = on; }
  // The context drawing goes to now (a layer's while one is open).
  ID2D1DeviceContext* device_context() const { return dc(); }

  // The Direct2D objects the canvas makes from plain values (none when
  // Direct2D cannot make them).
  ComPtr<ID2D1Brush> make_brush(const Brush& brush);
  ComPtr<ID2D1Geometry> make_geometry(const Geometry& g);
  ComPtr<ID2D1StrokeStyle> make_stroke_style(const StrokeStyle* style);
  ComPtr<ID2D1Bitmap1> make_bitmap(const ImageRef& image);

 private:
  struct Layer {
    D2dLayerTargets::Target* target = nullptr;  // none: the layer composites nothing
    ID2D1DeviceContext* dc = nullptr;
    ComPtr<ID2D1Geometry> mask;
    Matrix user;                     // the painter's transform at the push
    float px = 0, py = 0;            // the bitmap's place in target pixels
    float ox = 0, oy = 0;            // and in device-independent units
    uint32_t width = 1, height = 1;  // pixels
    float opacity = 1;
    bool visible = false;
  };
  ID2D1DeviceContext* dc() const { return layers_.empty() ? base_ : layers_.back().dc; }

  Gfx& gfx_;
  ID2D1DeviceContext* base_;
  D2dLayerTargets own_targets_;
  D2dLayerTargets* targets_;
  DwriteTypesetter text_;
  std::vector<Layer> layers_;
  // The clips pushed, each within the ones around it, in the canvas's
  // units (the bounds Direct2D clips to).
  std::vector<RectF> clips_;
  bool text_undrawn_ = false;
};

// Premultiplied BGRA pixels read back from a drawing.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // premultiplied, rows back to back

  // Straight colour of a pixel as 0..255 bytes (r, g, b, a); transparent
  // black outside the image.
  struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
  };
  Rgba8 at(int x, int y) const;
};

// Draws through a D2dCanvas into a transparent bitmap of width x height
// pixels and reads the pixels back. At 96 dots per inch one unit is one
// pixel before `scale`. Layers take their bitmaps from `layer_targets`
// when given (kept for the next drawing).
Checked<Pixels, GfxError> render_pixels(Gfx& gfx, uint32_t width, uint32_t height,
                                              const std::function<void(Canvas&)>& paint, float scale = 1.0f,
                                              float dpi = 96.0f, D2dLayerTargets* layer_targets = nullptr);

// Writes the pixels as a PNG file (straight alpha) through the Windows
// imaging component.
Checked<void, GfxError> write_png(const Pixels& pixels, const std::wstring& path);

}  // namespace velka
