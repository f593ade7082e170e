// When the next frame is due: the frame clock follows what a frame would
// show. The tree under the root is walked when what a walk reads changed
// (the tree, a visibility, an opacity set, an animation started or ended),
// not at every tick; the frame clock's look after the frame reuses that
// walk. An animation counts, and is
// evaluated, only on an object the walk reaches (a visual that is shown and
// not fully transparent, its shapes, geometries, brushes and clip, and
// whatever their running expressions read), and a continuous one is due
// when its value has moved far enough to change pixels.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "comp/compositor.h"
#include "comp/picture.h"

namespace velka {

namespace {

constexpr double kDisplayInterval = 1.0 / 60;
constexpr int kLookAheadFrames = 60;  // a quiet movement is looked at again after a second
// A slow movement is looked ahead at frames 1, 2, 4 and 8, then every 8th,
// and the first frame that shows it is found between the last two looks.
constexpr int kLookAheadStride = 8;
// Pixels, or 8-bit levels of an opacity or a colour, that make a change
// worth a frame.
constexpr float kVisibleStep = 0.5f;
constexpr float kUnknown = std::numeric_limits<float>::infinity();

float transform_reach(const Matrix& m) { return std::max(std::hypot(m.m11, m.m12), std::hypot(m.m21, m.m22)); }

// The farthest corner of a rectangle from a point.
float farthest_corner(const RectF& r, Point c) {
  const float dx = std::max(std::fabs(r.x - c.x), std::fabs(r.right() - c.x));
  const float dy = std::max(std::fabs(r.y - c.y), std::fabs(r.bottom() - c.y));
  return std::hypot(dx, dy);
}

// A rounded rectangle of neither width nor height that is not growing (a
// collapsed card and its shadows) draws nothing, filled or stroked.
bool no_area(const CompositionGeometry* g) {
  const auto* r = dynamic_cast<const CompositionRoundedRectangleGeometry*>(g);
  return r && !r->is_animating("Size") && !(r->size().x > 0) && !(r->size().y > 0);
}

// A clip to a rounded rectangle with no width or no height that is not
// growing (a collapsed bubble's card) lets nothing under it show.
bool clips_everything(const Visual& v) {
  if (!v.clip) return false;
  const auto* r = dynamic_cast<const CompositionRoundedRectangleGeometry*>(v.clip->geometry().get());
  return r && !r->is_animating("Size") && (!(r->size().x > 0) || !(r->size().y > 0));
}

float largest_step(const Value& a, const Value& b, int from, int to) {
  float d = 0;
  for (int i = from; i < std::min<int>(to, a.width); ++i) d = std::max(d, std::fabs(a.v[i] - b.v[i]));
  return d;
}

}  // namespace

struct FrameDue {
  enum class Kind : uint8_t { Visual, Shape, Geometry, Other };
  // What the walk found: the kind of object, and the visual it is drawn in
  // (a visual itself; none for what only expressions read). Where that
  // places it is read when a frame asks, so a walk stays right while
  // values move and only what is reached changes it. A geometry is drawn
  // where a shape or a clip puts it, and may be both (a card's outline and
  // the clip of what it holds): up to two such places are followed, and
  // one reached in more counts as not placed.
  struct Place {
    const Visual* in = nullptr;
    const CompositionSpriteShape* shape = nullptr;  // none: a clip's
    bool operator==(const Place&) const = default;
  };
  struct Reached {
    Kind kind = Kind::Other;
    const Visual* in = nullptr;
    std::array<Place, 2> places{};  // a geometry's
    bool placed_more = false;       // a geometry reached in more places than that
  };
  struct Seen {
    Kind kind = Kind::Other;
    float px = 1;  // pixels per unit where the object is placed (its parent's units)
    Vec2 size;     // a visual's size as drawn
  };
  std::unordered_map<const CompositionObject*, Reached> seen;
  std::vector<const CompositionObject*> read_by_expressions;
  const Visual* root = nullptr;

  void clear() {
    seen.clear();
    read_by_expressions.clear();
    root = nullptr;
  }

  // The objects a frame of the tree under `root` reaches.
  void build(const Visual& top) {
    clear();
    root = &top;
    visit(top);
    // What visible expressions read counts too; how it shows is not known.
    for (size_t i = 0; i < read_by_expressions.size(); ++i) {
      const CompositionObject* o = read_by_expressions[i];
      if (o && seen.try_emplace(o, Reached{}).second) note_reads(*o);
    }
  }

  void other(const CompositionObject* o, const Visual& in) {
    if (o) seen.try_emplace(o, Reached{Kind::Other, &in});
  }

  void geometry(const CompositionGeometry* g, const Visual& in, const CompositionSpriteShape* shape) {
    if (!g) return;
    const Place here{&in, shape};
    auto [it, fresh] = seen.try_emplace(g, Reached{Kind::Geometry, &in, {here, Place{}}});
    Reached& r = it->second;
    if (fresh || r.kind != Kind::Geometry || r.places[0] == here || r.places[1] == here) return;
    if (!r.places[1].in) r.places[1] = here;
    else r.placed_more = true;
  }

  void note_reads(const CompositionObject& o) {
    for (const auto& p : o.props_)
      if (p.running)
        for (const auto& [name, ref] : p.running->animation->refs_) read_by_expressions.push_back(ref.get());
  }

  void visit(const Visual& v) {
    if (!v.is_visible()) return;
    if (!(v.opacity() > 0) && !v.is_animating("Opacity")) return;
    if (clips_everything(v)) return;
    seen[&v] = Reached{Kind::Visual, &v};
    note_reads(v);
    if (v.clip) {
      other(v.clip.get(), v);
      geometry(v.clip->geometry().get(), v, nullptr);
      if (v.clip->geometry()) note_reads(*v.clip->geometry());
    }
    if (v.kind() == Visual::Kind::Sprite) {
      other(static_cast<const SpriteVisual&>(v).brush.get(), v);
    } else if (v.kind() == Visual::Kind::Shape) {
      for (const auto& shape : static_cast<const ShapeVisual&>(v).shapes) {
        if (!shape || no_area(shape->geometry().get())) continue;  // draws nothing
        seen[shape.get()] = Reached{Kind::Shape, &v};
        note_reads(*shape);
        geometry(shape->geometry().get(), v, shape.get());
        if (shape->geometry()) note_reads(*shape->geometry());
        other(shape->fill_brush.get(), v);
        other(shape->stroke_brush.get(), v);
      }
    }
    for (const auto& child : static_cast<const ContainerVisual&>(v).children().items()) visit(*child);
  }

  // Pixels per unit inside `v`: its transform's and every one's above it.
  float inner_px(const Visual& v) const {
    float px = 1;
    for (const Visual* a = &v; a; a = a == root ? nullptr : a->parent()) px *= transform_reach(a->local_transform());
    return px;
  }

  Vec2 drawn_size(const Visual& v) const {
    return v.resolved_size(&v == root || !v.parent() ? Vec2{} : drawn_size(*v.parent()));
  }

  // Where a reached object is placed now.
  Seen placed(const Reached& r) const {
    if (!r.in) return {r.kind, 1, {}};
    if (r.kind == Kind::Geometry) {
      if (r.placed_more) return {Kind::Other, 1, {}};
      // Pixels per unit where it is drawn largest.
      float px = 0;
      for (const Place& p : r.places)
        if (p.in) px = std::max(px, inner_px(*p.in) * (p.shape ? transform_reach(p.shape->local_transform()) : 1.0f));
      return {r.kind, px, {}};
    }
    if (r.kind != Kind::Visual) return {r.kind, inner_px(*r.in), {}};
    const Visual& v = *r.in;
    return {r.kind, &v == root || !v.parent() ? 1 : inner_px(*v.parent()), drawn_size(v)};
  }

  // How far a turn or a scale about the centre point carries the object's
  // drawing, in its own units: (reach from the centre, half extents).
  static std::pair<float, Vec2> extent(const CompositionObject& o, const Seen& s) {
    if (s.kind == Kind::Visual) {
      const auto& v = static_cast<const Visual&>(o);
      const Vec3 c = v.center_point();
      const RectF box{0, 0, s.size.x, s.size.y};
      float reach = box.w > 0 || box.h > 0 ? farthest_corner(box, {c.x, c.y}) : kUnknown;
      const Vec2 half{std::max(std::fabs(c.x), std::fabs(box.w - c.x)), std::max(std::fabs(c.y), std::fabs(box.h - c.y))};
      if (v.kind() == Visual::Kind::Shape && static_cast<const ContainerVisual&>(v).children().size() == 0) {
        // Its shapes are all it draws, often a small figure in a visual the
        // size of its parent (a turning ornament).
        float shapes = 0;
        for (const auto& shape : static_cast<const ShapeVisual&>(v).shapes) {
          if (!shape || !shape->geometry()) continue;
          const RectF b = geometry_bounds(shape->geometry()->geometry());
          if (b.w < 0) continue;
          const RectF drawn = transformed_bounds(b.inflated(shape->stroke_thickness() / 2), shape->local_transform());
          shapes = std::max(shapes, farthest_corner(drawn, {c.x, c.y}));
        }
        reach = std::min(reach, shapes);
      }
      if (v.kind() == Visual::Kind::Sprite) {
        // A painted surface turns what was drawn on it, often less than its square.
        const auto* brush = dynamic_cast<const CompositionSurfaceBrush*>(static_cast<const SpriteVisual&>(v).brush.get());
        if (brush && brush->surface() && brush->surface()->picture()) {
          const float k = brush->surface()->scale() > 0 ? brush->surface()->scale() : 1;
          reach = std::min(reach, brush->surface()->picture()->reach({c.x / k, c.y / k}) * k);
        }
      }
      return {reach, half};
    }
    const auto& shape = static_cast<const CompositionSpriteShape&>(o);
    if (!shape.geometry()) return {0, {}};
    const Vec2 c = shape.center_point();
    const RectF box = geometry_bounds(shape.geometry()->geometry()).inflated(shape.stroke_thickness() / 2);
    const Vec2 half{std::max(std::fabs(box.x - c.x), std::fabs(box.right() - c.x)),
                    std::max(std::fabs(box.y - c.y), std::fabs(box.bottom() - c.y))};
    return {farthest_corner(box, {c.x, c.y}), half};
  }

  // How far a change of property `name` from `a` to `b` moves what the
  // object draws: pixels, or levels of an opacity or colour; infinite when
  // it cannot be told.
  // `ext` holds the object's extent once it was needed.
  static float moved(const CompositionObject& o, const Seen& s, const std::string& name, const Value& a,
                     const Value& b, std::optional<std::pair<float, Vec2>>& ext) {
    if (name == "Opacity" || name == "Color") return 255 * largest_step(a, b, 0, 4);
    if (s.kind == Kind::Other) return kUnknown;
    if (s.kind == Kind::Geometry) {
      // A point of the outline moves at most as far as a corner, an edge,
      // a centre, a radius or an end does (a card whose height springs).
      static constexpr std::string_view kPoints[] = {"Offset", "Size", "CornerRadius", "Center", "Radius", "Start", "End"};
      if (a.width < 2 || std::find(std::begin(kPoints), std::end(kPoints), name) == std::end(kPoints)) return kUnknown;
      return s.px * std::hypot(a.v[0] - b.v[0], a.v[1] - b.v[1]);
    }
    if (name == "Offset" || name == "CenterPoint") return s.px * std::hypot(a.v[0] - b.v[0], a.v[1] - b.v[1]);
    const bool scale = name == "Scale", turn = name == "RotationAngle";
    if (!scale && !turn) return kUnknown;
    if (!ext) ext = extent(o, s);
    const auto [reach, half] = *ext;
    if (scale) return s.px * std::max(std::fabs(a.v[0] - b.v[0]) * half.x, std::fabs(a.v[1] - b.v[1]) * half.y);
    if (s.kind == Kind::Visual) {
      const Vec3 axis = static_cast<const Visual&>(o).rotation_axis();
      const float ca = std::cos(a.v[0]), cb = std::cos(b.v[0]);
      const float sx = std::fabs(static_cast<const Visual&>(o).scale().x);
      const float sy = std::fabs(static_cast<const Visual&>(o).scale().y);
      // A turn about an axis in the screen's plane is drawn flattened.
      if (axis.x == 0 && axis.z == 0 && axis.y != 0) return s.px * sx * half.x * std::fabs(ca - cb);
      if (axis.y == 0 && axis.z == 0 && axis.x != 0) return s.px * sy * half.y * std::fabs(ca - cb);
      return s.px * std::max(sx, sy) * reach * std::fabs(a.v[0] - b.v[0]);
    }
    const Vec2 sc = static_cast<const CompositionSpriteShape&>(o).scale();
    return s.px * std::max(std::fabs(sc.x), std::fabs(sc.y)) * reach * std::fabs(a.v[0] - b.v[0]);
  }

  static std::optional<double> due(const CompositionObject& o, const Seen& s, const CompositionObject::Property& p,
                                   double t) {
    const RunningAnimation& run = *p.running;
    auto n = run.animation->next_change(std::max(0.0, t - run.start));
    if (!n) return std::nullopt;
    const double at = run.start + *n;
    if (at > t) return at;  // a delay or a step: known exactly
    // Unmeasured, on the beat its owner asked for: a late frame does not
    // push the next one later.
    if (const double beat = run.animation->frame_interval(); beat > 0 && s.kind == Kind::Other)
      return run.start + (std::floor((t - run.start) / beat + 1e-9) + 1) * beat;
    std::optional<std::pair<float, Vec2>> ext;
    // Whether the frame k display intervals on shows the change (or the end).
    auto shows = [&](int k) {
      auto [next, running] = o.value_at(p, t + k * kDisplayInterval);
      return !running || !(moved(o, s, p.name, p.value, next, ext) < kVisibleStep);
    };
    if (shows(1)) return t;
    int quiet = 1;  // the last frame looked at that shows nothing yet
    for (int k = 2;; k = std::min(k < kLookAheadStride ? 2 * k : k + kLookAheadStride, kLookAheadFrames)) {
      if (shows(k)) {
        int first = k;  // shows; everything up to `quiet` does not
        while (first - quiet > 1) {
          const int mid = (quiet + first) / 2;
          (shows(mid) ? first : quiet) = mid;
        }
        return t + first * kDisplayInterval;
      }
      quiet = k;
      if (k == kLookAheadFrames) return t + kLookAheadFrames * kDisplayInterval;
    }
  }
};

Compositor::Compositor() : walk_(std::make_unique<FrameDue>()) {
  clock_ = [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
}

Compositor::~Compositor() = default;

void Compositor::walk() const {
  ++walks_;
  walk_generation_ = generation_;
  if (auto root = root_.lock()) walk_->build(*root);
  else walk_->clear();
}

bool Compositor::walk_reaches(const CompositionObject* o) const { return walk_->seen.contains(o); }

bool Compositor::animating() const { return next_frame_time().has_value(); }

std::optional<double> Compositor::next_frame_time() const {
  if (!has_root_) return due_at(now(), nullptr);
  if (!root_.lock() || !any_live()) return std::nullopt;
  // The last walk serves while nothing it reads has changed: the window
  // asks after every frame whether the frames go on.
  if (walk_generation_ != generation_) walk();
  return due_at(now(), walk_.get());
}

std::optional<double> Compositor::frame_due() {
  if (due_known_ && due_generation_ == generation_) return due_;
  const FrameDue* reach = nullptr;
  if (has_root_) {
    if (walk_generation_ != generation_ && any_live()) walk();
    reach = walk_.get();
  }
  due_ = any_live() ? due_at(now(), reach) : std::nullopt;
  due_known_ = true;
  due_generation_ = generation_;
  due_starts_ = starts_;
  return due_;
}

bool Compositor::frame_expected() {
  if (!due_known_) return frame_due().has_value();
  return due_.has_value() || starts_ != due_starts_;
}

bool Compositor::any_live() const {
  return std::any_of(active_.begin(), active_.end(), [](const auto& w) {
    auto o = w.lock();
    return o && o->any_animation();
  });
}

// `reach` is what a frame reaches; without one everything counts.
std::optional<double> Compositor::due_at(double t, const FrameDue* reach) const {
  std::optional<double> best;
  for (const auto& w : active_) {
    auto o = w.lock();
    if (!o) continue;
    const FrameDue::Reached* reached = nullptr;
    if (reach) {
      auto it = reach->seen.find(o.get());
      if (it == reach->seen.end()) continue;
      reached = &it->second;
    }
    // Where it is placed is read only for what moves by itself: most
    // running animations are expressions, which ask for no frame.
    std::optional<FrameDue::Seen> s;
    for (const auto& p : o->props_) {
      if (!p.running || !p.running->animation->next_change(std::max(0.0, t - p.running->start))) continue;
      if (!s) s = reached ? reach->placed(*reached) : FrameDue::Seen{};
      auto n = FrameDue::due(*o, *s, p, t);
      if (n && (!best || *n < *best)) best = std::max(*n, t);
    }
  }
  return best;
}

}  // namespace velka
