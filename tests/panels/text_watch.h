#pragma once
// A canvas that draws through another and keeps every text layout it drew:
// its text and style as made, the box it was laid out in, where it went on
// the canvas, and whether it was drawn whole. Natively it wraps the
// recording canvas (fixed metrics); under Wine the Direct2D one, so the
// same check runs on DirectWrite's own widths.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/canvas.h"

namespace velka::test {

struct WatchedText {
  std::string text;
  TextStyle style;
  bool wrap = false;
  TextMetrics metrics;  // its layout box and what it took of it
  RectF ink;            // the laid-out text on the canvas, transform applied
  // Whole: on one line, no wider than its box (nothing trimmed off);
  // wrapped, no lower than its box.
  bool whole = true;
};

class TextWatchCanvas final : public Canvas {
 public:
  explicit TextWatchCanvas(Canvas& inner) : c_(inner) {}

  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override {
    auto layout = c_.make_text_layout(text, style, align, width, height, wrap);
    if (layout) made_[layout->get()] = Made{std::string(text), style, wrap};
    return layout;
  }

  void draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) override {
    c_.draw_text_layout(origin, layout, colour);
    auto made = made_.find(&layout);
    const auto m = layout.metrics();
    if (made == made_.end() || !m) return;
    WatchedText w{made->second.text, made->second.style, made->second.wrap, *m, {}, true};
    const Matrix t = c_.transform();
    const Point a = t.apply({origin.x + m->left, origin.y + m->top});
    const Point b = t.apply({origin.x + m->left + m->width, origin.y + m->top + m->height});
    w.ink = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    constexpr float kSlack = 0.05f;
    if (w.wrap)
      w.whole = m->height <= m->layout_height + kSlack;
    else
      w.whole = c_.measure_text(w.text, w.style) <= m->layout_width + kSlack;
    drawn_.push_back(std::move(w));
  }

  const std::vector<WatchedText>& drawn() const { return drawn_; }

  void clear(const Rgba& colour) override { c_.clear(colour); }
  void fill_rect(const RectF& r, const Brush& brush) override { c_.fill_rect(r, brush); }
  void fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) override {
    c_.fill_rounded_rect(r, rx, ry, brush);
  }
  void fill_ellipse(Point centre, float rx, float ry, const Brush& brush) override {
    c_.fill_ellipse(centre, rx, ry, brush);
  }
  void fill_geometry(const Geometry& g, const Brush& brush) override { c_.fill_geometry(g, brush); }
  void draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) override {
    c_.draw_line(a, b, brush, width, style);
  }
  void draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) override {
    c_.draw_rect(r, brush, width, style);
  }
  void draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                         const StrokeStyle* style) override {
    c_.draw_rounded_rect(r, rx, ry, brush, width, style);
  }
  void draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                    const StrokeStyle* style) override {
    c_.draw_ellipse(centre, rx, ry, brush, width, style);
  }
  void draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) override {
    c_.draw_geometry(g, brush, width, style);
  }
  void fill_geometry_with_image(const Geometry& g, const ImageRef& image, const Matrix& image_transform) override {
    c_.fill_geometry_with_image(g, image, image_transform);
  }
  void draw_image(const ImageRef& image, const RectF& dest, float opacity) override {
    c_.draw_image(image, dest, opacity);
  }
  Matrix transform() const override { return c_.transform(); }
  void set_transform(const Matrix& m) override { c_.set_transform(m); }
  void push_clip(const RectF& r) override { c_.push_clip(r); }
  void pop_clip() override { c_.pop_clip(); }
  void push_layer(const LayerParams& params) override { c_.push_layer(params); }
  void pop_layer() override { c_.pop_layer(); }
  PrimitiveBlend primitive_blend() const override { return c_.primitive_blend(); }
  void set_primitive_blend(PrimitiveBlend blend) override { c_.set_primitive_blend(blend); }

 private:
  struct Made {
    std::string text;
    TextStyle style;
    bool wrap = false;
  };
  Canvas& c_;
  std::unordered_map<const TextLayout*, Made> made_;
  std::vector<WatchedText> drawn_;
};

}  // namespace velka::test
