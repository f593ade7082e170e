#pragma once
// What a painter drew into a drawing surface, kept as a list of drawing
// operations so that every frame can draw it again through whatever canvas
// presents the window, without running the painter. PictureRecorder is the
// canvas painters draw into; text layouts come from the typesetter of the
// canvas that will draw the picture (they are kept alive with it).

#include <memory>
#include <optional>
#include <vector>

#include "base/checked.h"
#include "gfx/canvas.h"

namespace velka {

struct PictureChange;

class Picture {
 public:
  // Draws every operation with `base` applied after the painter's own
  // transforms; with `within` (the target's pixels), only the operations
  // that reach into it (clips and layers are kept).
  void replay(Canvas& target, const Matrix& base, const RectF* within = nullptr) const;
  // Equal for pictures that draw the same operations.
  uint64_t content_hash() const { return hash_; }
  size_t size() const { return ops_.size(); }
  // Whether every operation blends source-over (none copies, adds or keeps
  // the minimum): drawn straight onto opaque black it gives the colours it
  // gives in a transparent layer composited there.
  bool blends_over() const { return blends_over_; }
  // How far from `centre` (the picture's units) anything drawn reaches:
  // what a turn about that point moves fastest. Infinite when it cannot be
  // told (a cleared colour, a layer). The last answer is kept: the frame
  // clock asks it of an unchanged picture about the same centre each frame
  // (pictures are measured on the interface thread only).
  float reach(Point centre) const;

  struct Op;  // defined where it is recorded and replayed

  // Where two pictures draw differently, in their units: the bounds of the
  // operations one draws and the other does not (empty when they draw the
  // same). None when that cannot be told: an operation of unknown extent
  // changed, or the ones both draw come in another order.
  friend std::optional<std::vector<RectF>> picture_difference_parts(const Picture& a, const Picture& b);
  friend std::optional<PictureChange> picture_change(const Picture& a, const Picture& b);

 private:
  friend class PictureRecorder;
  float measure_reach(Point centre) const;
  std::vector<std::shared_ptr<const Op>> ops_;
  // Each operation's own hash, with the clips and layers around it.
  std::vector<uint64_t> op_hashes_;
  uint64_t hash_ = 0;
  bool blends_over_ = true;
  mutable Point reach_centre_;
  mutable float reach_ = -1;  // none measured yet
};

// How a picture painted again differs from the one before, in its units.
struct PictureChange {
  std::vector<RectF> parts;  // where they draw differently
  // A clip whose operations all moved up or down by one distance: its
  // area can be moved as pixels by `dy`, after which only `moved_parts`
  // (what did not move with it, and the rows it uncovered) need drawing.
  struct Move {
    RectF area;
    float dy = 0;
  };
  std::optional<Move> move;
  std::vector<RectF> moved_parts;
};
// None when the difference cannot be told (see picture_difference_parts).
std::optional<PictureChange> picture_change(const Picture& a, const Picture& b);

std::optional<RectF> picture_difference(const Picture& a, const Picture& b);

// Whether a rectangle or rounded rectangle under an upright transform
// looks the same from row to row over the rows of `area` (in the
// transform's target units): they lie between its rounded corners, a pixel
// clear of them, so each column is covered alike all the way down.
bool same_down(const Geometry& g, const Matrix& m, const RectF& area);
// The same, each changed operation's area on its own (in the picture's
// units), so that changes far apart in one picture stay apart.
std::optional<std::vector<RectF>> picture_difference_parts(const Picture& a, const Picture& b);

class PictureRecorder final : public Canvas {
 public:
  explicit PictureRecorder(Typesetter& text);
  ~PictureRecorder() override;

  // The picture so far; the recorder starts a new one.
  std::shared_ptr<const Picture> finish();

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

 private:
  void add(std::shared_ptr<Picture::Op> op);
  Typesetter& text_;
  std::shared_ptr<Picture> picture_;
  Matrix transform_;
  PrimitiveBlend blend_ = PrimitiveBlend::SourceOver;
  std::vector<bool> open_;  // clips (false) and layers (true) pushed and not popped
  std::vector<uint64_t> around_;  // the hashes of the open clips and layers, outermost first
  std::vector<uint64_t> around_stems_;  // their stems
  std::vector<int32_t> clips_;  // their operations' indices (clips) or -1 (layers)
};

}  // namespace velka

namespace velka {

// Fills or strokes a geometry through the canvas call that suits its kind
// (a rectangle as a rectangle, and so on), so backends draw their fastest
// primitive.
void fill_shape(Canvas& c, const Geometry& g, const Brush& brush);
void stroke_shape(Canvas& c, const Geometry& g, const Brush& brush, float width, const StrokeStyle* style);

}  // namespace velka
