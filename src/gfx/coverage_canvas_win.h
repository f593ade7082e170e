#pragma once
// Drawing on the CPU what the device would draw the same, pixel for pixel,
// so that a job of text (the words a streamed answer gained, a panel's
// text) needs no pass through the device.
//
// Under Wine, Direct2D draws text below its outline size from DirectWrite's
// own glyph coverage: it asks DirectWrite for the run's alpha texture (with
// the rendering mode the font recommends and the default grid fitting) and
// fills the run's pixel bounds with the brush through it. The same coverage
// blended here gives the device's pixels. On Windows, Direct2D applies its
// own gamma and contrast to text, so there the device keeps drawing it
// (device_text_is_glyph_coverage says which holds).

#include <cstdint>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/dwrite_text_win.h"
#include "gfx/gfx_win.h"

namespace velka {

// Whether the device's text is DirectWrite's coverage blended as
// CoverageCanvas blends it (Direct2D under Wine); found once.
bool device_text_is_glyph_coverage();

// A canvas over premultiplied BGRA pixels that draws text layouts in solid
// colours, clears, and solid fills of rectangles on whole pixels (or only
// the text, over the device's drawing of the rest), through
// axis-aligned clips, blended source-over. Anything else
// (other shapes, gradients, images, layers, other blends, colour glyphs,
// underlines, text at outline sizes, a layout of another canvas) is left
// undrawn and marks the canvas failed: its pixels are then not the
// device's, and the caller draws the job through the device instead.
class CoverageCanvas final : public Canvas {
 public:
  // `pixels` (rows of `width`) stand for the device pixels from (`left`,
  // `top`): a drawing placed as the device would place it at that spot of
  // its target. The canvas starts untransformed at 96 dots per inch.
  // Without pixels the canvas draws nothing and only finds whether it
  // could (a drawing of rounded cards under its text fails at once, before
  // any text is drawn for nothing); what only the glyph runs tell (colour
  // glyphs, underlines, outline sizes) is found when drawing, or by
  // find_glyphs. Glyphs come from glyph_coverage_cache().
  CoverageCanvas(Gfx& gfx, uint32_t* pixels, uint32_t width, uint32_t height, int32_t left = 0, int32_t top = 0);
  ~CoverageCanvas() override;
  CoverageCanvas(const CoverageCanvas&) = delete;
  CoverageCanvas& operator=(const CoverageCanvas&) = delete;

  bool failed() const { return failed_; }

  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                     float width, float height, bool wrap) override;
  void clear(const Rgba& colour) override;
  void fill_rect(const RectF& r, const Brush& brush) override;
  void fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) override;
  void fill_ellipse(Point c, float rx, float ry, const Brush&) override {
    device_draws(RectF{c.x - rx, c.y - ry, 2 * rx, 2 * ry});
  }
  void fill_geometry(const Geometry& g, const Brush& brush) override;
  void draw_line(Point a, Point b, const Brush&, float width, const StrokeStyle*) override;
  void draw_rect(const RectF& r, const Brush&, float width, const StrokeStyle*) override { device_draws(r, width); }
  void draw_rounded_rect(const RectF& r, float, float, const Brush&, float width, const StrokeStyle*) override {
    device_draws(r, width);
  }
  void draw_ellipse(Point c, float rx, float ry, const Brush&, float width, const StrokeStyle*) override {
    device_draws(RectF{c.x - rx, c.y - ry, 2 * rx, 2 * ry}, width);
  }
  void draw_geometry(const Geometry& g, const Brush&, float width, const StrokeStyle* style) override;
  void draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) override;
  void fill_geometry_with_image(const Geometry& g, const ImageRef&, const Matrix&) override {
    device_draws(geometry_bounds(g));
  }
  void draw_image(const ImageRef&, const RectF& dest, float) override { device_draws(dest); }
  Matrix transform() const override { return transform_; }
  void set_transform(const Matrix& m) override { transform_ = m; }
  void push_clip(const RectF& r) override;
  void pop_clip() override;
  void push_layer(const LayerParams&) override;
  void pop_layer() override;
  PrimitiveBlend primitive_blend() const override { return blend_; }
  void set_primitive_blend(PrimitiveBlend blend) override { blend_ = blend; }

  void fail() { failed_ = true; }

  // From here on the canvas draws only the text, over pixels in which the
  // device drew the rest of the same drawing: anything else is left
  // undrawn, and fails the canvas only where it may touch the pixels of a
  // text drawn before it (a badge over a word), which the device drew
  // under the text instead. Text inside a layer fails it too.
  void leave_all_but_text_to_device() { text_only_ = true; }
  // Without pixels, text over the device's drawing has its glyphs found
  // and kept for a drawing to come (while the device draws the rest), and
  // fails the canvas where a later drawing touches them; otherwise only
  // the layouts' boxes are weighed, and no glyph is asked for.
  void find_glyphs() { find_glyphs_ = text_only_ = true; }
  bool drew_text() const { return !texts_.empty(); }

 private:
  friend class CoverageGlyphs;
  // A pixel rectangle, right and bottom edges outside.
  struct Box {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
  };
  // Blends a run's coverage (the pixels of `at`, rows `pitch` bytes apart,
  // `step` bytes from one pixel's value to the next) in `colour` over the
  // pixels inside the clip.
  void blend_coverage(const Box& at, const uint8_t* coverage, size_t pitch, size_t step, const Rgba& colour);
  // Solid `colour` over the pixels of `at` inside the clip.
  void blend_fill(const Box& at, const Rgba& colour);
  // The device pixels `r` covers under the transform, when its edges lie
  // on whole pixels.
  bool whole_pixels(const RectF& r, Box& out) const;
  uint32_t* row(int32_t y) { return pixels_ + size_t(y - top_) * width_; }
  // Drawing the canvas leaves to the device: `r` (a stroke `width` wide
  // on its outline) under the transform, inside the clip. Without
  // leave_all_but_text_to_device the canvas fails.
  void device_draws(const RectF& r, float width = 0);
  void device_draws(const Box& at);
  // The pixels `r` may touch under the transform, inside the clip.
  Box touched(const RectF& r) const;

  Gfx& gfx_;
  uint32_t* pixels_;
  uint32_t width_, height_;
  int32_t left_, top_;
  DwriteTypesetter text_;
  ComPtr<IDWriteRenderingParams> params_;
  Matrix transform_;
  PrimitiveBlend blend_ = PrimitiveBlend::SourceOver;
  std::vector<Box> clips_;
  uint32_t layers_ = 0;  // layers pushed
  // The pixels of each text drawn so far, and of the one being drawn.
  std::vector<Box> texts_;
  Box ink_;
  bool text_only_ = false;
  bool failed_ = false;
  bool find_glyphs_ = false;
};

}  // namespace velka
