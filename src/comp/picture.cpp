#include "comp/picture.h"

#include <cmath>
#include <limits>

#include "comp/hash.h"

namespace velka {

namespace {

// A layout handed to the painter: the real one (from the presenting
// canvas's typesetter) is shared with the picture, and every change the
// painter makes is folded into the layout's hash.
class KeptLayout final : public TextLayout {
 public:
  KeptLayout(std::shared_ptr<TextLayout> inner, uint64_t hash) : inner_(std::move(inner)), hash_(hash) {}
  const std::shared_ptr<TextLayout>& inner() const { return inner_; }
  uint64_t hash() const { return hash_; }

  std::optional<TextMetrics> metrics() const override { return inner_->metrics(); }
  std::vector<LineMetrics> line_metrics() const override { return inner_->line_metrics(); }
  uint32_t text_length() const override { return inner_->text_length(); }
  std::vector<RectF> hit_test_range(TextRange r) const override { return inner_->hit_test_range(r); }
  HitTestPoint hit_test_point(Point p) const override { return inner_->hit_test_point(p); }
  std::optional<RectF> caret_rect(uint32_t position, bool trailing) const override {
    return inner_->caret_rect(position, trailing);
  }
  void set_max_width(float w) override {
    mix(1, w);
    inner_->set_max_width(w);
  }
  void set_max_height(float h) override {
    mix(2, h);
    inner_->set_max_height(h);
  }
  bool set_colour(TextRange r, const Rgba& c) override {
    mix(3, r);
    hash_ = Hasher{hash_}.colour(c).h;
    return inner_->set_colour(r, c);
  }
  bool set_weight(TextRange r, int w) override { return mix(4, r, static_cast<float>(w)), inner_->set_weight(r, w); }
  bool set_italic(TextRange r, bool on) override { return mix(5, r, on ? 1.f : 0.f), inner_->set_italic(r, on); }
  bool set_family(TextRange r, FontFamily f) override {
    return mix(6, r, static_cast<float>(f)), inner_->set_family(r, f);
  }
  bool set_size(TextRange r, float s) override { return mix(7, r, s), inner_->set_size(r, s); }
  bool set_underline(TextRange r, bool on) override { return mix(8, r, on ? 1.f : 0.f), inner_->set_underline(r, on); }
  bool set_strikethrough(TextRange r, bool on) override {
    return mix(9, r, on ? 1.f : 0.f), inner_->set_strikethrough(r, on);
  }
  bool set_character_spacing(TextRange r, float leading, float trailing, float minimum) override {
    mix(10, r, leading);
    hash_ = Hasher{hash_}.f(trailing).f(minimum).h;
    return inner_->set_character_spacing(r, leading, trailing, minimum);
  }

 private:
  void mix(uint64_t what, float v) { hash_ = Hasher{hash_}.u(what).f(v).h; }
  void mix(uint64_t what, TextRange r, float v = 0) { hash_ = Hasher{hash_}.u(what).u(r.start).u(r.length).f(v).h; }
  std::shared_ptr<TextLayout> inner_;
  uint64_t hash_;
};

}  // namespace

struct Picture::Op {
  enum class Kind : uint8_t {
    Clear,
    Fill,
    Stroke,
    Line,
    Text,
    FillImage,
    DrawImage,
    PushClip,
    PopClip,
    PushLayer,
    PopLayer
  };
  Kind kind = Kind::Clear;
  Matrix transform;
  PrimitiveBlend blend = PrimitiveBlend::SourceOver;
  Geometry shape;
  Point p0, p1;
  Brush brush;
  float width = 0;
  std::optional<StrokeStyle> style;
  std::shared_ptr<TextLayout> layout;
  std::vector<uint8_t> pixels;
  uint32_t image_width = 0, image_height = 0;
  Matrix image_transform;
  RectF rect;
  float opacity = 1;
  LayerParams layer;
};

namespace {

// The farthest corner of an operation's bounds, in its transform's units,
// from a point.
float corner_reach(const RectF& r, const Matrix& m, Point c) {
  float far = 0;
  for (Point p : {Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.x, r.bottom()}, Point{r.right(), r.bottom()}}) {
    const Point q = m.apply(p);
    far = std::max(far, std::hypot(q.x - c.x, q.y - c.y));
  }
  return far;
}

}  // namespace

float Picture::reach(Point centre) const {
  constexpr float kUnknown = std::numeric_limits<float>::infinity();
  float far = 0;
  for (const auto& op : ops_) {
    RectF r;
    switch (op->kind) {
      case Op::Kind::Fill:
      case Op::Kind::Stroke:
      case Op::Kind::FillImage: r = geometry_bounds(op->shape).inflated(op->width / 2); break;
      case Op::Kind::Line: {
        const float lx = std::min(op->p0.x, op->p1.x), ly = std::min(op->p0.y, op->p1.y);
        r = RectF{lx, ly, std::fabs(op->p1.x - op->p0.x), std::fabs(op->p1.y - op->p0.y)}.inflated(op->width / 2);
        break;
      }
      case Op::Kind::Text: {
        auto m = op->layout ? op->layout->metrics() : std::nullopt;
        if (!m) return kUnknown;
        r = {op->p0.x + std::min(m->left, 0.0f), op->p0.y + std::min(m->top, 0.0f),
             std::max(m->width_including_trailing_whitespace, m->layout_width),
             std::max(m->height, m->layout_height)};
        break;
      }
      case Op::Kind::DrawImage: r = op->rect; break;
      case Op::Kind::PushClip:
      case Op::Kind::PopClip:
      case Op::Kind::PopLayer: continue;
      case Op::Kind::Clear:
      case Op::Kind::PushLayer: return kUnknown;
    }
    far = std::max(far, corner_reach(r, op->transform, centre));
  }
  return far;
}

void fill_shape(Canvas& c, const Geometry& g, const Brush& brush) {
  switch (g.kind) {
    case Geometry::Kind::Rect: c.fill_rect(g.rect, brush); break;
    case Geometry::Kind::RoundedRect: c.fill_rounded_rect(g.rect, g.rx, g.ry, brush); break;
    case Geometry::Kind::Ellipse: c.fill_ellipse({g.rect.x + g.rect.w / 2, g.rect.y + g.rect.h / 2}, g.rx, g.ry, brush); break;
    default: c.fill_geometry(g, brush); break;
  }
}

void stroke_shape(Canvas& c, const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) {
  switch (g.kind) {
    case Geometry::Kind::Rect: c.draw_rect(g.rect, brush, width, style); break;
    case Geometry::Kind::RoundedRect: c.draw_rounded_rect(g.rect, g.rx, g.ry, brush, width, style); break;
    case Geometry::Kind::Ellipse:
      c.draw_ellipse({g.rect.x + g.rect.w / 2, g.rect.y + g.rect.h / 2}, g.rx, g.ry, brush, width, style);
      break;
    default: c.draw_geometry(g, brush, width, style); break;
  }
}

void Picture::replay(Canvas& c, const Matrix& base) const {
  const Matrix saved = c.transform();
  const PrimitiveBlend saved_blend = c.primitive_blend();
  for (const auto& op : ops_) {
    c.set_transform(op->transform * base);
    c.set_primitive_blend(op->blend);
    const StrokeStyle* style = op->style ? &*op->style : nullptr;
    const Geometry& g = op->shape;
    switch (op->kind) {
      case Op::Kind::Clear: c.clear(op->brush.colour); break;
      case Op::Kind::Fill: fill_shape(c, g, op->brush); break;
      case Op::Kind::Stroke: stroke_shape(c, g, op->brush, op->width, style); break;
      case Op::Kind::Line: c.draw_line(op->p0, op->p1, op->brush, op->width, style); break;
      case Op::Kind::Text: c.draw_text_layout(op->p0, *op->layout, op->brush.colour); break;
      case Op::Kind::FillImage:
        c.fill_geometry_with_image(g, ImageRef{op->pixels, op->image_width, op->image_height}, op->image_transform);
        break;
      case Op::Kind::DrawImage:
        c.draw_image(ImageRef{op->pixels, op->image_width, op->image_height}, op->rect, op->opacity);
        break;
      case Op::Kind::PushClip: c.push_clip(op->rect); break;
      case Op::Kind::PopClip: c.pop_clip(); break;
      case Op::Kind::PushLayer: c.push_layer(op->layer); break;
      case Op::Kind::PopLayer: c.pop_layer(); break;
    }
  }
  c.set_primitive_blend(saved_blend);
  c.set_transform(saved);
}

namespace {

std::shared_ptr<Picture::Op> shape_op(Picture::Op::Kind kind, Geometry g, const Brush& brush, float width = 0,
                                      const StrokeStyle* style = nullptr) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = kind;
  op->shape = std::move(g);
  op->brush = brush;
  op->width = width;
  if (style) op->style = *style;
  return op;
}

}  // namespace

PictureRecorder::PictureRecorder(Typesetter& text) : text_(text), picture_(std::make_shared<Picture>()) {}

PictureRecorder::~PictureRecorder() = default;

std::shared_ptr<const Picture> PictureRecorder::finish() {
  // A painter that left clips or layers open gets them closed here, so a
  // replay never unbalances the presenting canvas.
  while (!open_.empty()) {
    if (open_.back()) pop_layer();
    else pop_clip();
  }
  std::shared_ptr<const Picture> done = std::move(picture_);
  picture_ = std::make_shared<Picture>();
  return done;
}

void PictureRecorder::add(std::shared_ptr<Picture::Op> op) {
  op->transform = transform_;
  op->blend = blend_;
  Hasher h{picture_->hash_};
  h.u(static_cast<uint64_t>(op->kind)).matrix(op->transform).u(static_cast<uint64_t>(op->blend));
  h.geometry(op->shape).point(op->p0).point(op->p1).brush(op->brush).f(op->width);
  if (op->style) h.stroke(*op->style);
  h.u(op->image_width).u(op->image_height).matrix(op->image_transform).rect(op->rect).f(op->opacity);
  if (!op->pixels.empty()) h.bytes(op->pixels.data(), op->pixels.size());
  h.rect(op->layer.content_bounds).f(op->layer.opacity);
  if (op->layer.mask) h.geometry(*op->layer.mask);
  picture_->hash_ = h.h;
  picture_->ops_.push_back(std::move(op));
}

std::expected<TextLayoutPtr, TextError> PictureRecorder::make_text_layout(std::string_view text, TextStyle style,
                                                                          TextAlign align, float width, float height,
                                                                          bool wrap) {
  auto inner = text_.make_text_layout(text, style, align, width, height, wrap);
  if (!inner) return std::unexpected(inner.error());
  Hasher h;
  h.s(text).bytes(&style, sizeof style).u(static_cast<uint64_t>(align)).f(width).f(height).u(wrap);
  return std::make_unique<KeptLayout>(std::shared_ptr<TextLayout>(std::move(*inner)), h.h);
}

void PictureRecorder::clear(const Rgba& colour) {
  // Clearing a surface replaces what was drawn on it; drawn again over the
  // window it must blend, not wipe what lies under the layer. So the ops so
  // far go, and a fill of the whole surface (the replay clips it) stands for
  // the colour.
  picture_->ops_.clear();
  picture_->hash_ = 0;
  if (!(colour.a > 0)) return;
  const Matrix saved = transform_;
  transform_ = Matrix::identity();
  add(shape_op(Picture::Op::Kind::Fill, Geometry::rectangle({-1e6f, -1e6f, 2e6f, 2e6f}), Brush(colour)));
  transform_ = saved;
}


void PictureRecorder::fill_rect(const RectF& r, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, Geometry::rectangle(r), brush));
}
void PictureRecorder::fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, Geometry::rounded_rect(r, rx, ry), brush));
}
void PictureRecorder::fill_ellipse(Point centre, float rx, float ry, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, Geometry::ellipse(centre, rx, ry), brush));
}
void PictureRecorder::fill_geometry(const Geometry& g, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, g, brush));
}
void PictureRecorder::draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) {
  auto op = shape_op(Picture::Op::Kind::Line, Geometry{}, brush, width, style);
  op->p0 = a;
  op->p1 = b;
  add(std::move(op));
}
void PictureRecorder::draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, Geometry::rectangle(r), brush, width, style));
}
void PictureRecorder::draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                                        const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, Geometry::rounded_rect(r, rx, ry), brush, width, style));
}
void PictureRecorder::draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                                   const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, Geometry::ellipse(centre, rx, ry), brush, width, style));
}
void PictureRecorder::draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, g, brush, width, style));
}

void PictureRecorder::draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) {
  const auto* kept = dynamic_cast<const KeptLayout*>(&layout);
  if (!kept) return;  // a layout this recorder did not make cannot be kept
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::Text;
  op->layout = kept->inner();
  op->p0 = origin;
  op->brush = Brush(colour);
  op->image_width = static_cast<uint32_t>(kept->hash());
  op->image_height = static_cast<uint32_t>(kept->hash() >> 32);
  add(std::move(op));
}

void PictureRecorder::fill_geometry_with_image(const Geometry& g, const ImageRef& image,
                                               const Matrix& image_transform) {
  auto op = shape_op(Picture::Op::Kind::FillImage, g, Brush{});
  op->pixels.assign(image.bgra.begin(), image.bgra.end());
  op->image_width = image.width;
  op->image_height = image.height;
  op->image_transform = image_transform;
  add(std::move(op));
}

void PictureRecorder::draw_image(const ImageRef& image, const RectF& dest, float opacity) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::DrawImage;
  op->pixels.assign(image.bgra.begin(), image.bgra.end());
  op->image_width = image.width;
  op->image_height = image.height;
  op->rect = dest;
  op->opacity = opacity;
  add(std::move(op));
}

void PictureRecorder::push_clip(const RectF& r) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PushClip;
  op->rect = r;
  add(std::move(op));
  open_.push_back(false);
}

void PictureRecorder::pop_clip() {
  // A pop without its push would unbalance the presenting canvas.
  if (open_.empty() || open_.back()) return;
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PopClip;
  add(std::move(op));
  open_.pop_back();
}

void PictureRecorder::push_layer(const LayerParams& params) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PushLayer;
  op->layer = params;
  add(std::move(op));
  open_.push_back(true);
}

void PictureRecorder::pop_layer() {
  if (open_.empty() || !open_.back()) return;
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PopLayer;
  add(std::move(op));
  open_.pop_back();
}

}  // namespace velka
