/*
 * Keys a part of a display list by what drawing it would do, and keeps finished pixels under such
 * keys. The list is played into a canvas that hashes the calls instead of drawing them, and a list
 * it cannot fully describe gets no key. The store holds a running pixel total against a budget and
 * drops the parts used longest ago to make room.
 */
#include "comp/kept_parts.h"

#include <algorithm>

#include "comp/hash.h"

namespace velka {

namespace {

// A canvas that draws nothing and folds every call, with its values and
// the transform, clip and blend it is made under, into one hash.
class KeyCanvas final : public Canvas {
 public:
  uint64_t key() const { return h_.h; }
  bool told() const { return told_; }

  // A layout made during drawing is not covered by the hash, so asking for one gives up the key
  // for the whole list.
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view, TextStyle, TextAlign, float, float,
                                                     bool) override {
    told_ = false;
    return std::unexpected(TextError{});
  }
  // The number passed to call tells the operations apart: a rectangle filled (2) and one outlined
  // (7) differ from their first value on.
  void clear(const Rgba& colour) override { call(1).colour(colour); }
  void fill_rect(const RectF& r, const Brush& brush) override { call(2).rect(r).brush(brush); }
  void fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) override {
    call(3).rect(r).f(rx).f(ry).brush(brush);
  }
  void fill_ellipse(Point centre, float rx, float ry, const Brush& brush) override {
    call(4).point(centre).f(rx).f(ry).brush(brush);
  }
  void fill_geometry(const Geometry& g, const Brush& brush) override { call(5).geometry(g).brush(brush); }
  void draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) override {
    stroke(call(6).point(a).point(b).brush(brush).f(width), style);
  }
  void draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) override {
    stroke(call(7).rect(r).brush(brush).f(width), style);
  }
  void draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                         const StrokeStyle* style) override {
    stroke(call(8).rect(r).f(rx).f(ry).brush(brush).f(width), style);
  }
  void draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                    const StrokeStyle* style) override {
    stroke(call(9).point(centre).f(rx).f(ry).brush(brush).f(width), style);
  }
  void draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) override {
    stroke(call(10).geometry(g).brush(brush).f(width), style);
  }
  void draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) override {
    // A zero key does not identify the text, and told_ never returns to true afterwards.
    if (layout.drawn_key == 0) told_ = false;
    call(11).point(origin).u(layout.drawn_key).colour(colour);
  }
  void fill_geometry_with_image(const Geometry& g, const ImageRef& image, const Matrix& image_transform) override {
    // The pixels themselves are hashed, so equal images match wherever they are stored, at a cost
    // that grows with their size.
    call(12)
        .geometry(g)
        .u(image.width)
        .u(image.height)
        .matrix(image_transform)
        .bytes(image.bgra.data(), image.bgra.size());
  }
  void draw_image(const ImageRef& image, const RectF& dest, float opacity) override {
    call(13).u(image.width).u(image.height).rect(dest).f(opacity).bytes(image.bgra.data(), image.bgra.size());
  }
  Matrix transform() const override { return transform_; }
  // Nothing is hashed here: a transform counts only through the calls made under it.
  void set_transform(const Matrix& m) override { transform_ = m; }
  void push_clip(const RectF& r) override { call(14).rect(r); }
  void pop_clip() override { call(15); }
  void push_layer(const LayerParams& params) override {
    Hasher& h = call(16).rect(params.content_bounds).f(params.opacity).u(params.mask.has_value());
    if (params.mask) h.geometry(*params.mask);
  }
  void pop_layer() override { call(17); }
  PrimitiveBlend primitive_blend() const override { return blend_; }
  void set_primitive_blend(PrimitiveBlend blend) override { blend_ = blend; }

 private:
  // Each call is drawn under the transform and blend set when it is made.
  Hasher& call(uint64_t what) { return h_.u(what).matrix(transform_).u(static_cast<uint64_t>(blend_)); }
  // The flag goes in first, so no style and a default style give different hashes.
  void stroke(Hasher& h, const StrokeStyle* style) {
    h.u(style != nullptr);
    if (style) h.stroke(*style);
  }

  Hasher h_;
  Matrix transform_;
  PrimitiveBlend blend_ = PrimitiveBlend::SourceOver;
  bool told_ = true;
};

}  // namespace

std::optional<uint64_t> display_part_key(const DisplayList& list, const RectF& part, Point origin) {
  KeyCanvas keys;
  draw_display_list(list, keys, part, origin);
  if (!keys.told()) return std::nullopt;
  // The hash goes on from the canvas's result, so the same calls for another part or origin get
  // another key.
  return Hasher{keys.key()}.rect(part).point(origin).h;
}

// A part of another size under the same key is a miss and does not count as used. The returned
// pixels belong to the store and last only until their entry is replaced, evicted or cleared.
const uint32_t* KeptParts::find(uint64_t key, uint32_t w, uint32_t h) {
  const auto it = parts_.find(key);
  if (it == parts_.end() || it->second.w != w || it->second.h != h) return nullptr;
  it->second.used = ++clock_;
  return it->second.pixels.data();
}

// stride counts pixels, not bytes, and the rows are stored without their padding: with w 3 and
// stride 4, row 2 is read from index 8 and written at 6. A refused size leaves an entry already
// under the key as it was.
void KeptParts::keep(uint64_t key, uint32_t w, uint32_t h, const uint32_t* rows, size_t stride) {
  if (!keeps(w, h)) return;
  // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
  const uint64_t n = uint64_t{w} * h;
  // The old entry leaves the total before room is made, so a replacement does not push out others
  // on account of pixels it is about to free.
  if (auto it = parts_.find(key); it != parts_.end()) {
    pixels_ -= it->second.pixels.size();
    parts_.erase(it);
  }
  // Each round scans all parts for the smallest use stamp; the check for empty keeps the iterator
  // valid.
  while (pixels_ + n > kMaxPixels && !parts_.empty()) {
    auto oldest = std::min_element(parts_.begin(), parts_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    pixels_ -= oldest->second.pixels.size();
    parts_.erase(oldest);
  }
  Part& p = parts_[key];
  p.w = w;
  p.h = h;
  p.used = ++clock_;
  p.pixels.resize(n);
  for (uint32_t y = 0; y < h; ++y)
    std::copy_n(rows + y * stride, w, p.pixels.begin() + static_cast<ptrdiff_t>(uint64_t{y} * w));
  pixels_ += n;
}

void KeptParts::clear() {
  parts_.clear();
  // The total must fall with the parts, or later calls to keep would evict for pixels no longer
  // held.
  pixels_ = 0;
}

}  // namespace velka
