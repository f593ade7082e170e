#pragma once
// Our own compositor: the objects, properties and animations the island's
// scene is built from, with the concepts of a retained composition tree.
// Every object is made by a Compositor and shared (std::shared_ptr plays the
// part of a reference count). Properties are named ("Offset", "Size",
// "Opacity", ...) so that animations can be started on them by name; the
// compositor's clock decides what every animated property holds, and
// `tick` writes those values. Nothing here draws: display_list.h turns a
// tree into drawing operations.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/checked.h"
#include "comp/comp_error.h"
#include "comp/easing.h"
#include "comp/expression.h"
#include "comp/value.h"
#include "gfx/brush.h"
#include "gfx/geometry.h"

namespace velka {

class Compositor;
class CompositionAnimation;
class CompositionObject;
struct FrameDue;
class ContainerVisual;
class Picture;

// 100-nanosecond ticks, the unit of durations and delays.
inline constexpr int64_t kTicksPerMs = 10'000;
inline constexpr double kTicksPerSec = 1e7;

// A running animation on one property.
struct RunningAnimation {
  std::shared_ptr<const CompositionAnimation> animation;
  Value starting;     // the property when the animation started
  Value final_value;  // the value assigned (implicit animations); else `starting`
  double start = 0;   // compositor seconds
  int component = -1;  // the animated component ("Offset.X" is 0), -1 the whole value
  bool degrees = false;  // started as "RotationAngleInDegrees": values in degrees, stored in radians
  // An expression's last value, and the objects it read with their change
  // counts then: while none of them changed, nor its parameters, the value
  // stands (a bubble that follows a dial at rest).
  struct Reads {
    std::vector<std::pair<const CompositionObject*, uint64_t>> objects;
    Value value;
    uint64_t params = 0;
    bool known = false;
  };
  mutable Reads last;
};

class ImplicitAnimationCollection;

class CompositionObject : public std::enable_shared_from_this<CompositionObject> {
 public:
  explicit CompositionObject(Compositor& compositor) : compositor_(&compositor) {}
  virtual ~CompositionObject() = default;
  CompositionObject(const CompositionObject&) = delete;
  CompositionObject& operator=(const CompositionObject&) = delete;

  Compositor& compositor() const { return *compositor_; }

  // "Offset", "Offset.X", "RotationAngleInDegrees", ...; none when the
  // object has no such property.
  std::optional<Value> get(std::string_view name) const;
  // Assigns at once (stopping an animation of the property), or eases to the
  // value when an implicit animation is set for it. The value's type must be
  // the property's.
  CompResult set(std::string_view name, const Value& value);
  CompResult start_animation(std::string_view name, std::shared_ptr<const CompositionAnimation> animation);
  // The property keeps the value it has now.
  void stop_animation(std::string_view name);
  // Every property keeps the value it has now.
  void stop_all_animations();
  bool is_animating(std::string_view name) const;
  bool any_animation() const;
  // Counts the changes of the object's values (assignments, and animated
  // values that moved): what an expression reads is unchanged while it holds.
  uint64_t value_changes() const { return value_changes_; }

  void set_implicit_animations(std::shared_ptr<const ImplicitAnimationCollection> c) { implicit_ = std::move(c); }

  // Writes the value of every animated property at compositor time t;
  // returns true while any of its animations runs on.
  bool evaluate(double t);
  // The earliest time after t at which an animated value changes (t itself
  // for a continuous animation); none when nothing runs.
  std::optional<double> next_change(double t) const;

 protected:
  // Subclasses declare their properties once, in a fixed order, and read
  // them by index.
  size_t add_property(std::string name, Value initial);
  const Value& prop(size_t index) const { return props_[index].value; }

 private:
  struct Property {
    std::string name;
    Value value;
    std::optional<RunningAnimation> running;
  };
  struct Lookup {
    size_t index = 0;
    int component = -1;
    bool degrees = false;  // RotationAngleInDegrees over RotationAngle (radians)
  };
  std::optional<Lookup> lookup(std::string_view name) const;
  // What the running animation of `p` would make the whole property at
  // compositor time t, and whether it still runs then.
  std::pair<Value, bool> value_at(const Property& p, double t) const;
  CompResult start(const Lookup& at, std::shared_ptr<const CompositionAnimation> animation, const Value& final_value,
                   std::string_view name);

  Compositor* compositor_;
  std::vector<Property> props_;
  uint64_t value_changes_ = 0;
  std::shared_ptr<const ImplicitAnimationCollection> implicit_;
  friend class Compositor;
  friend struct FrameDue;
  friend class CompositionPropertySet;
  friend class AnimationScope;
};

// Named values shared by expressions ("w.Cx", "c.T").
class CompositionPropertySet final : public CompositionObject {
 public:
  using CompositionObject::CompositionObject;
  void insert_scalar(std::string name, float v) { insert(std::move(name), Value(v)); }
  void insert_vector2(std::string name, Vec2 v) { insert(std::move(name), Value(v)); }
  void insert_vector3(std::string name, Vec3 v) { insert(std::move(name), Value(v)); }

 private:
  void insert(std::string name, Value v);
};

// ---- Animations ----

class CompositionAnimation {
 public:
  virtual ~CompositionAnimation() = default;
  void set_scalar_parameter(std::string name, float v) { set_parameter(std::move(name), Value(v)); }
  void set_vector2_parameter(std::string name, Vec2 v) { set_parameter(std::move(name), Value(v)); }
  void set_vector3_parameter(std::string name, Vec3 v) { set_parameter(std::move(name), Value(v)); }
  void set_reference_parameter(std::string name, std::shared_ptr<CompositionObject> object) {
    refs_[std::move(name)] = std::move(object);
    ++params_changes_;
  }
  // The property an implicit animation drives ("Scale").
  void set_target(std::string name) { target_ = std::move(name); }
  const std::string& target() const { return target_; }

  struct Sample {
    Value value;
    bool running = false;  // false: this was the final value
  };
  // The value `elapsed` seconds after the start; an expression that fails to
  // evaluate keeps `current`.
  virtual Sample sample(const CompositionObject& target, const RunningAnimation& run, const Value& current,
                        double elapsed) const = 0;
  // Seconds after the start at which the value next changes, from `elapsed`
  // on; none when it never changes again.
  virtual std::optional<double> next_change(double elapsed) const = 0;
  // The width of value the animation produces (0: any, an expression).
  virtual uint8_t width() const = 0;
  // For a value whose movement on screen the frame clock cannot measure (a
  // clock that expressions read), a frame every this many seconds of the
  // animation's own time, as its owner knows what it moves; 0 asks for
  // every display frame.
  void set_frame_interval(double seconds) { frame_interval_ = seconds > 0 ? seconds : 0; }
  double frame_interval() const { return frame_interval_; }

 protected:
  friend class AnimationScope;
  std::map<std::string, Value, std::less<>> params_;
  std::map<std::string, std::shared_ptr<CompositionObject>, std::less<>> refs_;
  std::string target_;
  double frame_interval_ = 0;
  uint64_t params_changes_ = 0;  // parameters set, for what expressions keep of their last value
  friend struct FrameDue;

 private:
  void set_parameter(std::string name, Value v) {
    params_[std::move(name)] = v;
    ++params_changes_;
  }
};

class KeyFrameAnimation final : public CompositionAnimation {
 public:
  explicit KeyFrameAnimation(uint8_t width) : width_(width) {}

  // Keys at a progress from 0 to 1; a later key at the same progress replaces
  // an earlier one.
  CompResult insert_key_frame(float progress, const Value& value, Easing easing = Easing::linear());
  CompResult insert_expression_key_frame(float progress, std::string_view text, Easing easing = Easing::linear());

  void set_duration_ticks(int64_t ticks) { duration_ = ticks < 0 ? 0 : ticks; }
  void set_delay_ticks(int64_t ticks) { delay_ = ticks < 0 ? 0 : ticks; }
  void set_iteration_count(int32_t n) { iterations_ = n < 1 ? 1 : n; }
  void set_forever(bool forever) { forever_ = forever; }
  int64_t duration_ticks() const { return duration_; }
  int64_t delay_ticks() const { return delay_; }
  bool forever() const { return forever_; }

  struct Key {
    float progress = 0;
    Value value;
    std::optional<Expression> expression;
    Easing easing;
  };
  const std::vector<Key>& keys() const { return keys_; }
  // Evaluates every expression key once for a start on `target`.
  CompResult check_keys(const CompositionObject& target, const RunningAnimation& run, const Value& current) const;

  Sample sample(const CompositionObject& target, const RunningAnimation& run, const Value& current,
                double elapsed) const override;
  std::optional<double> next_change(double elapsed) const override;
  uint8_t width() const override { return width_; }

 private:
  CompResult insert(Key key);
  Checked<Value, CompError> key_value(size_t i, const CompositionObject& target, const RunningAnimation& run,
                                            const Value& current) const;

  uint8_t width_;
  std::vector<Key> keys_;
  int64_t duration_ = 0;
  int64_t delay_ = 0;
  int32_t iterations_ = 1;
  bool forever_ = false;
};

// A property tied for good to an expression of other values.
class ExpressionAnimation final : public CompositionAnimation {
 public:
  explicit ExpressionAnimation(Expression e) : expression_(std::move(e)) {}
  const Expression& expression() const { return expression_; }
  Sample sample(const CompositionObject& target, const RunningAnimation& run, const Value& current,
                double elapsed) const override;
  // Its inputs change only through other animations or assignments, which
  // ask for frames themselves.
  std::optional<double> next_change(double) const override { return std::nullopt; }
  uint8_t width() const override { return 0; }

 private:
  Expression expression_;
};

// Animations the compositor runs by itself whenever the program assigns a
// property, keyed by the property's name.
class ImplicitAnimationCollection {
 public:
  void insert(std::string name, std::shared_ptr<const CompositionAnimation> a) { map_[std::move(name)] = std::move(a); }
  const CompositionAnimation* find(std::string_view name) const;
  std::shared_ptr<const CompositionAnimation> find_shared(std::string_view name) const;

 private:
  std::map<std::string, std::shared_ptr<const CompositionAnimation>, std::less<>> map_;
};

// ---- Brushes and surfaces ----

// What a painter drew into a drawing surface, kept to be drawn again.
class DrawingSurface {
 public:
  DrawingSurface(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Pixels per unit the picture was painted at.
  float scale() const { return scale_; }
  const std::shared_ptr<const Picture>& picture() const { return picture_; }
  void set_picture(std::shared_ptr<const Picture> p, float scale) {
    picture_ = std::move(p);
    scale_ = scale;
  }

 private:
  uint32_t width_, height_;
  float scale_ = 1;
  std::shared_ptr<const Picture> picture_;
};

class CompositionBrush : public CompositionObject {
 public:
  using CompositionObject::CompositionObject;
};

class CompositionColorBrush final : public CompositionBrush {
 public:
  CompositionColorBrush(Compositor& c, const Rgba& colour);
  Rgba colour() const { return prop(0).rgba(); }
};

// Gradients hold their stops (offset order, straight alpha). A relative
// mapping reads points as shares of the painted area's bounds; an absolute
// one as the owner's units.
class CompositionLinearGradientBrush final : public CompositionBrush {
 public:
  explicit CompositionLinearGradientBrush(Compositor& c);
  Vec2 start_point() const { return prop(0).vec2(); }
  Vec2 end_point() const { return prop(1).vec2(); }
  std::vector<GradientStop> stops;
  bool absolute = false;
};

class CompositionRadialGradientBrush final : public CompositionBrush {
 public:
  explicit CompositionRadialGradientBrush(Compositor& c);
  Vec2 ellipse_center() const { return prop(0).vec2(); }  // default (0.5, 0.5)
  Vec2 ellipse_radius() const { return prop(1).vec2(); }  // default (0.5, 0.5)
  std::vector<GradientStop> stops;
  bool absolute = false;
};

class CompositionSurfaceBrush final : public CompositionBrush {
 public:
  CompositionSurfaceBrush(Compositor& c, std::shared_ptr<DrawingSurface> s)
      : CompositionBrush(c), surface_(std::move(s)) {}
  const std::shared_ptr<DrawingSurface>& surface() const { return surface_; }

 private:
  std::shared_ptr<DrawingSurface> surface_;
};

// ---- Geometries, shapes, clips ----

class CompositionGeometry : public CompositionObject {
 public:
  explicit CompositionGeometry(Compositor& c);
  // The shape in its owner's units now.
  virtual Geometry geometry() const = 0;
  // The shape as it is once nothing is trimmed off it (what a trimmed
  // outline grows into), for the outlines that trim.
  virtual Geometry untrimmed() const { return geometry(); }
  float trim_start() const { return prop(0).scalar(); }
  float trim_end() const { return prop(1).scalar(); }
  float trim_offset() const { return prop(2).scalar(); }
};

class CompositionLineGeometry final : public CompositionGeometry {
 public:
  explicit CompositionLineGeometry(Compositor& c);
  Vec2 start() const { return prop(3).vec2(); }
  Vec2 end() const { return prop(4).vec2(); }
  Geometry geometry() const override;  // the trimmed part of the line, open
  Geometry untrimmed() const override;
};

class CompositionRoundedRectangleGeometry final : public CompositionGeometry {
 public:
  explicit CompositionRoundedRectangleGeometry(Compositor& c);
  Vec2 offset() const { return prop(3).vec2(); }
  Vec2 size() const { return prop(4).vec2(); }
  Vec2 corner_radius() const { return prop(5).vec2(); }
  Geometry geometry() const override;
};

class CompositionEllipseGeometry final : public CompositionGeometry {
 public:
  explicit CompositionEllipseGeometry(Compositor& c);
  Vec2 center() const { return prop(3).vec2(); }
  Vec2 radius() const { return prop(4).vec2(); }
  // The whole ellipse, or when trimmed the open arc between the trims,
  // running clockwise from the rightmost point.
  Geometry geometry() const override;
  Geometry untrimmed() const override;
};

// A free-form outline; the figures are in the owner's units.
struct CompositionPath {
  Path path;
};

// An outline that moves through key paths. Neighbouring keys are blended
// point by point, which needs the same figures and segments in both; where
// they differ the earlier key shows as it is.
class PathKeyFrameAnimation {
 public:
  struct Key {
    float progress = 0;
    std::shared_ptr<const CompositionPath> path;
    Easing easing;
  };
  // A later key at the same progress replaces an earlier one.
  CompResult insert_key_frame(float progress, std::shared_ptr<const CompositionPath> path,
                              Easing easing = Easing::linear());
  void set_duration_ticks(int64_t ticks) { duration_ = ticks < 0 ? 0 : ticks; }
  int64_t duration_ticks() const { return duration_; }
  const std::vector<Key>& keys() const { return keys_; }
  // The path at a progress from 0 to 1.
  Path path_at(float progress) const;

 private:
  std::vector<Key> keys_;
  int64_t duration_ = 0;
};

class CompositionPathGeometry final : public CompositionGeometry {
 public:
  CompositionPathGeometry(Compositor& c, std::shared_ptr<const CompositionPath> p);
  const std::shared_ptr<const CompositionPath>& path() const { return path_; }
  // Stops a running path animation.
  void set_path(std::shared_ptr<const CompositionPath> p);
  // Runs the key paths over their duration (the "Path" property); the last
  // key's path stays afterwards. It replaces a running one.
  CompResult start_path_animation(std::shared_ptr<const PathKeyFrameAnimation> a);
  const std::shared_ptr<const PathKeyFrameAnimation>& path_animation() const { return path_animation_; }
  Geometry geometry() const override;

 private:
  std::shared_ptr<const CompositionPath> path_;
  std::shared_ptr<const PathKeyFrameAnimation> path_animation_;
};

class CompositionSpriteShape final : public CompositionObject {
 public:
  CompositionSpriteShape(Compositor& c, std::shared_ptr<CompositionGeometry> g);
  const std::shared_ptr<CompositionGeometry>& geometry() const { return geometry_; }
  std::shared_ptr<CompositionBrush> fill_brush;
  std::shared_ptr<CompositionBrush> stroke_brush;
  CapStyle stroke_start_cap = CapStyle::Flat;
  CapStyle stroke_end_cap = CapStyle::Flat;
  float stroke_thickness() const { return prop(0).scalar(); }
  Vec2 offset() const { return prop(1).vec2(); }
  Vec2 scale() const { return prop(2).vec2(); }
  Vec2 center_point() const { return prop(3).vec2(); }
  float rotation_angle() const { return prop(4).scalar(); }  // radians, clockwise
  // The shape's transform in its visual: about the centre point, then the offset.
  Matrix local_transform() const;

 private:
  std::shared_ptr<CompositionGeometry> geometry_;
};

class CompositionGeometricClip final : public CompositionObject {
 public:
  CompositionGeometricClip(Compositor& c, std::shared_ptr<CompositionGeometry> g)
      : CompositionObject(c), geometry_(std::move(g)) {}
  const std::shared_ptr<CompositionGeometry>& geometry() const { return geometry_; }

 private:
  std::shared_ptr<CompositionGeometry> geometry_;
};

// ---- Visuals ----

// A 4-by-4 transform in the row-vector form (M41, M42 translate). Only its
// affine part reaches the canvas; the perspective entries are kept.
using Matrix4x4 = std::array<float, 16>;
inline constexpr Matrix4x4 kIdentity4x4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class Visual : public CompositionObject {
 public:
  enum class Kind : uint8_t { Container, Sprite, Shape };
  Visual(Compositor& c, Kind kind);
  Kind kind() const { return kind_; }

  Vec3 offset() const { return prop(0).vec3(); }
  Vec2 size() const { return prop(1).vec2(); }
  float opacity() const { return prop(2).scalar(); }
  Vec3 scale() const { return prop(3).vec3(); }
  Vec3 center_point() const { return prop(4).vec3(); }
  float rotation_angle() const { return prop(5).scalar(); }  // radians, clockwise on the screen
  Vec2 relative_size() const { return prop(6).vec2(); }      // share of the parent's size added to Size
  // The axis RotationAngle turns about: (0, 0, 1) in the screen's plane; a
  // turn about (0, 1, 0) or (1, 0, 0) is drawn as the flat projection (the
  // width or height times the cosine).
  Vec3 rotation_axis() const { return prop(7).vec3(); }

  // Shorthands for the common assignments.
  void set_offset(Vec3 v) { (void)set("Offset", v); }
  void set_size(Vec2 v) { (void)set("Size", v); }
  void set_opacity(float v) { (void)set("Opacity", v); }
  void set_relative_size(Vec2 v) { (void)set("RelativeSizeAdjustment", v); }

  Matrix4x4 transform_matrix = kIdentity4x4;
  std::shared_ptr<CompositionGeometricClip> clip;
  bool is_visible() const { return visible_; }
  // A hidden visual and its subtree are neither drawn nor evaluated.
  void set_visible(bool on);

  ContainerVisual* parent() const { return parent_; }
  // Size plus the relative share of the parent's size.
  Vec2 resolved_size(Vec2 parent_size) const;
  // Visual units to its parent's.
  Matrix local_transform() const;
  // True when the transform matrix carries a perspective (M34, M44): its
  // children then shrink and move with their depth (Offset.Z).
  bool has_perspective() const;
  // The transform of a plane at depth z of this visual (a child whose
  // Offset.Z is z) to the parent's units; local_transform() at depth 0
  // without a perspective. A tilt (M14, M24) is not drawn.
  Matrix local_transform_at_depth(float z) const;

 private:
  friend class VisualCollection;
  Kind kind_;
  ContainerVisual* parent_ = nullptr;
  bool visible_ = true;
};

class VisualCollection {
 public:
  explicit VisualCollection(ContainerVisual& owner) : owner_(owner) {}
  ~VisualCollection();
  VisualCollection(const VisualCollection&) = delete;
  VisualCollection& operator=(const VisualCollection&) = delete;

  // A visual has one parent: inserting one that has a parent, or inserting
  // beside a visual that is not a child here, is an error.
  CompResult insert_at_bottom(std::shared_ptr<Visual> v);
  CompResult insert_at_top(std::shared_ptr<Visual> v);
  CompResult insert_above(std::shared_ptr<Visual> v, const Visual& sibling);
  CompResult insert_below(std::shared_ptr<Visual> v, const Visual& sibling);
  // Removing a visual that is not a child here does nothing.
  void remove(const Visual& v);
  void remove_all();

  size_t size() const { return items_.size(); }
  // Bottom to top.
  const std::vector<std::shared_ptr<Visual>>& items() const { return items_; }
  bool contains(const Visual& v) const;

 private:
  CompResult insert_at(size_t index, std::shared_ptr<Visual> v);
  ContainerVisual& owner_;
  std::vector<std::shared_ptr<Visual>> items_;
};

class ContainerVisual : public Visual {
 public:
  explicit ContainerVisual(Compositor& c, Kind kind = Kind::Container) : Visual(c, kind), children_(*this) {}
  VisualCollection& children() { return children_; }
  const VisualCollection& children() const { return children_; }

 private:
  VisualCollection children_;
};

class SpriteVisual final : public ContainerVisual {
 public:
  explicit SpriteVisual(Compositor& c) : ContainerVisual(c, Kind::Sprite) {}
  std::shared_ptr<CompositionBrush> brush;
};

class ShapeVisual final : public ContainerVisual {
 public:
  explicit ShapeVisual(Compositor& c) : ContainerVisual(c, Kind::Shape) {}
  // Bottom to top.
  std::vector<std::shared_ptr<CompositionSpriteShape>> shapes;
};

// ---- The compositor ----

class Compositor {
 public:
  // Seconds on the compositor's clock; the default is the steady clock.
  using Clock = std::function<double()>;
  void set_clock(Clock clock) { clock_ = std::move(clock); }
  double now() const { return clock_(); }

  Compositor();
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // Writes every animated property for the clock's time now (or t). With a
  // root set, only what a frame can show is evaluated (the objects
  // next_frame_time counts); an animation on a hidden, transparent or
  // detached subtree waits, and is sampled at its own time once shown.
  void tick();
  void tick_at(double t);
  // True while any animation runs that a frame would show.
  bool animating() const;
  // When the next frame is due. Only what can be seen counts: with a root
  // set, animations on objects outside its tree, under a hidden or fully
  // transparent visual, count for nothing (an animation of that visual's
  // own opacity still counts). A step or a delay is due when it ends; a
  // continuous movement when it has moved its pixels by about half a pixel
  // (the clock's time now while it moves faster than the display rate):
  // a visual's offset, scale or turn, an outline's size, place or corners
  // where a shape or a clip draws it; what cannot be measured is due at
  // every display interval.
  // None when nothing visible runs.
  std::optional<double> next_frame_time() const;
  // next_frame_time as the frame clock asks it after a frame: the last
  // tick's walk of the tree serves it, and the answer is kept until the
  // next tick or change, so a frame looks at the clock once.
  std::optional<double> frame_due();
  // Whether the frame about to be drawn shows something moving: what the
  // frame clock last found due, or an animation started since. It walks
  // nothing (before the first look it asks frame_due).
  bool frame_expected();
  // Walks of the tree made so far (by ticks and looks at the clock), and
  // objects the ticks evaluated: what a frame's bookkeeping costs.
  uint64_t walks() const { return walks_; }
  uint64_t evaluations() const { return evaluations_; }
  // Expressions of running animations evaluated (not served by their last value).
  uint64_t expressions_evaluated() const { return expressions_evaluated_; }
  // The tree, a visibility or an opacity changed: the next look walks it
  // again. Setters, insertions and animations starting or ending say so
  // themselves; a ticked value does not. Whoever hands an object in the
  // tree another shape, clip or brush by its field says so here, or with
  // any setter in the same frame.
  void structure_changed() { ++generation_; }

  // The visual the frames draw; without one every animation counts.
  void set_root(const std::shared_ptr<Visual>& root);
  // Told once, until the next tick, that something changed outside the
  // frame clock: a property assigned or an animation started. The window
  // side turns it into a frame request, so changes made between frames
  // (a beat's levels, the wheel's angle) are drawn at once.
  void set_change_hook(std::function<void()> hook) { change_hook_ = std::move(hook); }
  bool has_change_hook() const { return static_cast<bool>(change_hook_); }
  // Something the frames show changed: tells the hook, once until the next tick.
  void changed();
  // When the last tick was (none before the first).
  std::optional<double> last_tick() const { return last_tick_; }

  std::shared_ptr<ContainerVisual> create_container_visual();
  std::shared_ptr<SpriteVisual> create_sprite_visual();
  std::shared_ptr<ShapeVisual> create_shape_visual();
  std::shared_ptr<CompositionColorBrush> create_color_brush(const Rgba& colour);
  std::shared_ptr<CompositionLinearGradientBrush> create_linear_gradient_brush();
  std::shared_ptr<CompositionRadialGradientBrush> create_radial_gradient_brush();
  std::shared_ptr<CompositionLineGeometry> create_line_geometry();
  std::shared_ptr<PathKeyFrameAnimation> create_path_key_frame_animation();
  std::shared_ptr<CompositionSurfaceBrush> create_surface_brush(std::shared_ptr<DrawingSurface> surface);
  std::shared_ptr<CompositionRoundedRectangleGeometry> create_rounded_rectangle_geometry();
  std::shared_ptr<CompositionEllipseGeometry> create_ellipse_geometry();
  std::shared_ptr<CompositionPathGeometry> create_path_geometry(std::shared_ptr<const CompositionPath> path);
  std::shared_ptr<CompositionSpriteShape> create_sprite_shape(std::shared_ptr<CompositionGeometry> geometry);
  std::shared_ptr<CompositionGeometricClip> create_geometric_clip(std::shared_ptr<CompositionGeometry> geometry);
  std::shared_ptr<CompositionPropertySet> create_property_set();
  // Widths: 1 scalar, 2 Vector2, 3 Vector3, 4 colour.
  std::shared_ptr<KeyFrameAnimation> create_key_frame_animation(uint8_t width);
  Checked<std::shared_ptr<ExpressionAnimation>, CompError> create_expression_animation(std::string_view text);
  std::shared_ptr<DrawingSurface> create_drawing_surface(uint32_t width, uint32_t height);

 private:
  friend class CompositionObject;
  void track(const std::shared_ptr<CompositionObject>& o);
  // Walks the tree under the root into walk_ (what a frame reaches).
  void walk() const;
  bool walk_reaches(const CompositionObject* o) const;
  bool any_live() const;  // any animation still running
  std::optional<double> due_at(double t, const FrameDue* reach) const;
  Clock clock_;
  // What the last walk reached, and the change count it was made at.
  mutable std::unique_ptr<FrameDue> walk_;
  mutable uint64_t walk_generation_ = ~uint64_t{0};
  mutable uint64_t walks_ = 0;
  uint64_t evaluations_ = 0;
  uint64_t expressions_evaluated_ = 0;
  friend class ExpressionAnimation;
  uint64_t generation_ = 0;  // counts changes of anything a walk reads
  uint64_t starts_ = 0;      // animations started
  // The frame clock's last answer, and the change and start counts it saw.
  std::optional<double> due_;
  bool due_known_ = false;
  uint64_t due_generation_ = 0, due_starts_ = 0;
  std::vector<std::weak_ptr<CompositionObject>> active_;
  std::weak_ptr<Visual> root_;
  bool has_root_ = false;
  std::function<void()> change_hook_;
  bool change_told_ = false;  // since the last tick
  std::optional<double> last_tick_;
};

}  // namespace velka
