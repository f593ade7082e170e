#pragma once
// A canvas that lists what was drawn, for native tests of painters: every
// operation becomes a DrawOp with the transform and blend in force. Text is
// laid out with the fixed metrics of fixed_text.h.

#include <string>
#include <vector>

#include "base/checked.h"
#include "gfx/canvas.h"
#include "gfx/fixed_text.h"

namespace velka {

struct DrawOp {
  enum class Kind : uint8_t {
    Clear,
    FillRect,
    FillRoundedRect,
    FillEllipse,
    FillGeometry,
    DrawLine,
    DrawRect,
    DrawRoundedRect,
    DrawEllipse,
    DrawGeometry,
    DrawText,
    FillImage,
    DrawImage,
    PushClip,
    PopClip,
    PushLayer,
    PopLayer,
  };
  Kind kind = Kind::Clear;
  // The shape: rectangles, rounded rectangles and ellipses as their Geometry,
  // lines as p0 to p1.
  Geometry shape;
  Point p0, p1;
  Brush brush;
  float stroke_width = 0;
  std::optional<StrokeStyle> stroke_style;  // none: the default style
  Matrix transform;
  PrimitiveBlend blend = PrimitiveBlend::SourceOver;
  int depth = 0;  // clips and layers open when drawn

  // DrawText: the layout's text, what it shows, where and how.
  std::string text, shown_text;
  TextStyle style;
  TextAlign align = TextAlign::Leading;
  bool wrap = false;
  RectF text_box;  // origin and the layout's box size
  TextMetrics text_metrics;
  std::vector<TextRangeProperty> text_properties;

  // FillImage, DrawImage
  uint32_t image_width = 0, image_height = 0;
  Matrix image_transform;
  RectF dest;
  float opacity = 1;

  // PushLayer, PushClip (the clip as content_bounds)
  LayerParams layer;

  bool is_stroke() const { return kind >= Kind::DrawLine && kind <= Kind::DrawGeometry; }
  bool is_fill() const { return kind >= Kind::FillRect && kind <= Kind::FillGeometry; }
};

class RecordingCanvas final : public Canvas {
 public:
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
  Matrix transform() const override { return transform_; }
  void set_transform(const Matrix& m) override { transform_ = m; }
  void push_clip(const RectF& r) override;
  void pop_clip() override;
  void push_layer(const LayerParams& params) override;
  void pop_layer() override;
  PrimitiveBlend primitive_blend() const override { return blend_; }
  void set_primitive_blend(PrimitiveBlend blend) override { blend_ = blend; }

  const std::vector<DrawOp>& ops() const { return ops_; }
  std::vector<const DrawOp*> ops_of(DrawOp::Kind kind) const;
  // What the text operations showed, in drawing order.
  std::vector<std::string> texts() const;
  // The first text op whose layout text contains the fragment, or null.
  const DrawOp* find_text(std::string_view fragment) const;
  // Clips and layers pushed and not popped (a painter should leave 0), and
  // pops without a push.
  int open_depth() const { return depth_; }
  int unbalanced_pops() const { return unbalanced_pops_; }
  void reset();

 private:
  DrawOp& add(DrawOp::Kind kind, const Brush* brush = nullptr);
  void stroke(DrawOp::Kind kind, Geometry shape, const Brush& brush, float width, const StrokeStyle* style);

  std::vector<DrawOp> ops_;
  Matrix transform_;
  PrimitiveBlend blend_ = PrimitiveBlend::SourceOver;
  std::vector<DrawOp::Kind> stack_;
  int depth_ = 0;
  int unbalanced_pops_ = 0;
  FixedTypesetter typesetter_;
};

}  // namespace velka
