#pragma once
// The one drawing interface every painter uses. Operations never report
// errors: what cannot be made is left undrawn.

#include <cstdint>
#include <optional>

#include "gfx/brush.h"
#include "gfx/geometry.h"
#include "gfx/text_layout.h"

namespace velka {

enum class PrimitiveBlend : uint8_t { SourceOver, Copy, Min, Add };

struct LayerParams {
  RectF content_bounds;
  std::optional<Geometry> mask;  // a geometric mask (antialiased per primitive)
  float opacity = 1;
};

class Canvas : public Typesetter {
 public:
  virtual void clear(const Rgba& colour) = 0;

  virtual void fill_rect(const RectF& r, const Brush& brush) = 0;
  virtual void fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) = 0;
  virtual void fill_ellipse(Point centre, float rx, float ry, const Brush& brush) = 0;
  virtual void fill_geometry(const Geometry& g, const Brush& brush) = 0;

  // Strokes; a null style is the platform's default (flat caps, miter joins).
  virtual void draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style = nullptr) = 0;
  virtual void draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style = nullptr) = 0;
  virtual void draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                                 const StrokeStyle* style = nullptr) = 0;
  virtual void draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                            const StrokeStyle* style = nullptr) = 0;
  virtual void draw_geometry(const Geometry& g, const Brush& brush, float width,
                             const StrokeStyle* style = nullptr) = 0;

  // Draws a layout made by this canvas with its top-left corner at origin,
  // colour glyphs (emoji) in their own colours.
  virtual void draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) = 0;

  // Fills the geometry with the image, placed by image_transform (image
  // pixels to canvas units).
  virtual void fill_geometry_with_image(const Geometry& g, const ImageRef& image, const Matrix& image_transform) = 0;
  virtual void draw_image(const ImageRef& image, const RectF& dest, float opacity = 1) = 0;

  virtual Matrix transform() const = 0;
  virtual void set_transform(const Matrix& m) = 0;

  virtual void push_clip(const RectF& r) = 0;  // axis-aligned, antialiased per primitive
  virtual void pop_clip() = 0;
  virtual void push_layer(const LayerParams& params) = 0;
  virtual void pop_layer() = 0;

  virtual PrimitiveBlend primitive_blend() const = 0;
  virtual void set_primitive_blend(PrimitiveBlend blend) = 0;
};

// Restores the transform it found when it goes.
class SavedTransform {
 public:
  explicit SavedTransform(Canvas& c) : canvas_(c), saved_(c.transform()) {}
  ~SavedTransform() { canvas_.set_transform(saved_); }
  SavedTransform(const SavedTransform&) = delete;
  SavedTransform& operator=(const SavedTransform&) = delete;
  const Matrix& saved() const { return saved_; }

 private:
  Canvas& canvas_;
  Matrix saved_;
};

}  // namespace velka
