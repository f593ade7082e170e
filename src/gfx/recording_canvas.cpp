/*
 * Turns drawing calls into a list of DrawOp records that can be searched afterwards. Each recorded
 * call goes through add(), which stamps the current transform, blend and depth, and the caller
 * then fills in the fields of its kind. Pushes and pops also keep a stack of open kinds, so a pop
 * that does not match the innermost push is counted instead of recorded. Queries read the list in
 * drawing order, and reset() empties it for another run.
 */
#include "gfx/recording_canvas.h"

namespace velka {

Checked<TextLayoutPtr, TextError> RecordingCanvas::make_text_layout(std::string_view text, TextStyle style,
                                                                          TextAlign align, float width, float height,
                                                                          bool wrap) {
  // The layouts made here are the kind that draw_text_layout can read back.
  return typesetter_.make_text_layout(text, style, align, width, height, wrap);
}

// The reference points into ops_, so it holds just until the next add(), which may move the
// vector's storage. Finish filling one op before adding another.
DrawOp& RecordingCanvas::add(DrawOp::Kind kind, const Brush* brush) {
  DrawOp& op = ops_.emplace_back();
  op.kind = kind;
  op.transform = transform_;
  op.blend = blend_;
  op.depth = depth_;
  // Without a brush, as for images, clips and layers, the op keeps a default one.
  if (brush) op.brush = *brush;
  return op;
}

void RecordingCanvas::clear(const Rgba& colour) {
  Brush b(colour);
  add(DrawOp::Kind::Clear, &b);
}

void RecordingCanvas::fill_rect(const RectF& r, const Brush& brush) {
  add(DrawOp::Kind::FillRect, &brush).shape = Geometry::rectangle(r);
}

void RecordingCanvas::fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) {
  add(DrawOp::Kind::FillRoundedRect, &brush).shape = Geometry::rounded_rect(r, rx, ry);
}

void RecordingCanvas::fill_ellipse(Point centre, float rx, float ry, const Brush& brush) {
  add(DrawOp::Kind::FillEllipse, &brush).shape = Geometry::ellipse(centre, rx, ry);
}

void RecordingCanvas::fill_geometry(const Geometry& g, const Brush& brush) {
  add(DrawOp::Kind::FillGeometry, &brush).shape = g;
}

// Shared by the outline calls, so width and style are recorded alike. A null style leaves
// stroke_style empty, which tells it apart from a style passed explicitly.
void RecordingCanvas::stroke(DrawOp::Kind kind, Geometry shape, const Brush& brush, float width,
                             const StrokeStyle* style) {
  DrawOp& op = add(kind, &brush);
  op.shape = std::move(shape);
  op.stroke_width = width;
  if (style) op.stroke_style = *style;
}

void RecordingCanvas::draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) {
  stroke(DrawOp::Kind::DrawLine, Geometry::from_path(polyline_path({a, b})), brush, width, style);
  // The op just added by stroke() is still the last one; its end points are kept beside the path
  // so a test can read them directly.
  ops_.back().p0 = a;
  ops_.back().p1 = b;
}

void RecordingCanvas::draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) {
  stroke(DrawOp::Kind::DrawRect, Geometry::rectangle(r), brush, width, style);
}

void RecordingCanvas::draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                                        const StrokeStyle* style) {
  stroke(DrawOp::Kind::DrawRoundedRect, Geometry::rounded_rect(r, rx, ry), brush, width, style);
}

void RecordingCanvas::draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                                   const StrokeStyle* style) {
  stroke(DrawOp::Kind::DrawEllipse, Geometry::ellipse(centre, rx, ry), brush, width, style);
}

void RecordingCanvas::draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) {
  stroke(DrawOp::Kind::DrawGeometry, g, brush, width, style);
}

void RecordingCanvas::draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) {
  const auto* fixed = dynamic_cast<const FixedTextLayout*>(&layout);
  if (!fixed) return;  // a layout of another engine: nothing this canvas can show
  Brush b(colour);
  // The type check comes before add(), so a layout that is not recognised leaves no half-filled
  // op.
  DrawOp& op = add(DrawOp::Kind::DrawText, &b);
  op.text = fixed->text();
  op.shown_text = fixed->shown_text();
  op.style = fixed->style();
  op.align = fixed->align();
  op.wrap = fixed->wraps();
  op.text_box = {origin.x, origin.y, fixed->box_width(), fixed->box_height()};
  // Metrics that could not be had become default ones, and the text op is still recorded.
  op.text_metrics = fixed->metrics().value_or(TextMetrics{});
  op.text_properties = fixed->range_properties();
}

void RecordingCanvas::fill_geometry_with_image(const Geometry& g, const ImageRef& image,
                                               const Matrix& image_transform) {
  DrawOp& op = add(DrawOp::Kind::FillImage);
  op.shape = g;
  // Just the image's dimensions are recorded, so a test can check size and placement but not
  // pixels.
  op.image_width = image.width;
  op.image_height = image.height;
  op.image_transform = image_transform;
}

void RecordingCanvas::draw_image(const ImageRef& image, const RectF& dest, float opacity) {
  DrawOp& op = add(DrawOp::Kind::DrawImage);
  op.image_width = image.width;
  op.image_height = image.height;
  op.dest = dest;
  op.opacity = opacity;
}

void RecordingCanvas::push_clip(const RectF& r) {
  // The op is added before the depth rises, and a pop is added after it falls, so both carry the
  // depth outside the clip: push 0, a fill inside 1, pop 0.
  add(DrawOp::Kind::PushClip).layer.content_bounds = r;
  stack_.push_back(DrawOp::Kind::PushClip);
  ++depth_;
}

void RecordingCanvas::pop_clip() {
  // The innermost open entry must be a clip. After push_clip and push_layer, a pop_clip adds 1 to
  // the count, records no op and leaves the depth at 2.
  if (stack_.empty() || stack_.back() != DrawOp::Kind::PushClip) {
    ++unbalanced_pops_;
    return;
  }
  stack_.pop_back();
  --depth_;
  add(DrawOp::Kind::PopClip);
}

void RecordingCanvas::push_layer(const LayerParams& params) {
  add(DrawOp::Kind::PushLayer).layer = params;
  stack_.push_back(DrawOp::Kind::PushLayer);
  ++depth_;
}

void RecordingCanvas::pop_layer() {
  // The same rule as pop_clip, for layers: a clip still open inside the layer blocks this pop.
  if (stack_.empty() || stack_.back() != DrawOp::Kind::PushLayer) {
    ++unbalanced_pops_;
    return;
  }
  stack_.pop_back();
  --depth_;
  add(DrawOp::Kind::PopLayer);
}

// The pointers lead into ops_, so further drawing or reset() can leave them dangling; query once
// painting is done.
std::vector<const DrawOp*> RecordingCanvas::ops_of(DrawOp::Kind kind) const {
  std::vector<const DrawOp*> out;
  for (const DrawOp& op : ops_)
    if (op.kind == kind) out.push_back(&op);
  return out;
}

std::vector<std::string> RecordingCanvas::texts() const {
  std::vector<std::string> out;
  // These are copies of the shown text, which stay valid after reset() and may differ from the
  // layout text that find_text searches.
  for (const DrawOp& op : ops_)
    if (op.kind == DrawOp::Kind::DrawText) out.push_back(op.shown_text);
  return out;
}

const DrawOp* RecordingCanvas::find_text(std::string_view fragment) const {
  // An empty fragment matches the first text op. The result has the same short life as the
  // pointers from ops_of.
  for (const DrawOp& op : ops_)
    if (op.kind == DrawOp::Kind::DrawText && op.text.find(fragment) != std::string::npos) return &op;
  return nullptr;
}

// Returns the drawing state to its initial values too, so a transform or an open clip left by one
// painter does not leak into the next recording.
void RecordingCanvas::reset() {
  ops_.clear();
  stack_.clear();
  transform_ = {};
  blend_ = PrimitiveBlend::SourceOver;
  depth_ = 0;
  unbalanced_pops_ = 0;
}

}  // namespace velka
