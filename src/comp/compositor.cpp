/*
 * Keeps a tree of visuals, shapes, brushes and geometries whose named properties can be set
 * outright or driven over time by key frames and expressions. Starting an animation samples it at
 * once, stores it beside its property and puts the object on the compositor's active list. A tick
 * then samples the listed objects that the root's tree reaches, key frames before expressions, and
 * drops those with nothing left to run. Two counters tie it together: a per-object count of value
 * changes lets expressions reuse their last result, and a compositor generation tells when the
 * tree must be walked again.
 */
#include "comp/compositor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace velka {

namespace {

// Angles are stored in radians; the degrees view of RotationAngle is converted on the way in and
// out, so 90 degrees is held as about 1.5708.
constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;

// Reads a value that may be the whole property or one of its components.
Value read_at(const Value& whole, int component) { return component < 0 ? whole : Value(whole.v[component]); }

void write_at(Value& whole, int component, const Value& v) {
  if (component < 0) whole = v;
  else whole.v[component] = v.v[0];
}

}  // namespace

// The names an expression of a running animation can reach: this.StartingValue,
// this.FinalValue, this.CurrentValue, this.Target.<property>, the animation's
// parameters and its referenced objects' properties.
class AnimationScope final : public ExprScope {
 public:
  AnimationScope(const CompositionAnimation& a, const CompositionObject& target, const RunningAnimation& run,
                 const Value& current, RunningAnimation::Reads* reads = nullptr)
      : a_(a), target_(target), run_(run), current_(current), reads_(reads) {}

  // Names are tried in a fixed order: "this", then the animation's parameters, then its
  // references, so a parameter hides a reference of the same name. What follows the resolved name
  // picks components. Expects a path of at least one part.
  Checked<Value, CompError> resolve(std::span<const std::string> path) const override {
    const std::string& head = path[0];
    if (head == "this") {
      if (path.size() < 2) return comp_fail("\"this\" needs a member");
      const std::string& m = path[1];
      if (m == "StartingValue") return apply_components(run_.starting, path.subspan(2));
      if (m == "FinalValue") return apply_components(run_.final_value, path.subspan(2));
      // current_ comes from the caller, already in degrees when the animation drives the degrees
      // view. The target is noted as read, so an expression built on its own value is evaluated
      // again after a frame that changed that value.
      if (m == "CurrentValue") {
        read(target_);
        return apply_components(current_, path.subspan(2));
      }
      if (m == "Target") {
        read(target_);
        return object_property(target_, "this.Target", path.subspan(2));
      }
      return comp_fail("unknown \"this." + m + "\"");
    }
    if (auto p = a_.params_.find(head); p != a_.params_.end()) return apply_components(p->second, path.subspan(1));
    if (auto r = a_.refs_.find(head); r != a_.refs_.end() && r->second) {
      read(*r->second);
      return object_property(*r->second, head, path.subspan(1));
    }
    return comp_fail("unknown name \"" + head + "\"");
  }

 private:
  // Notes an object once per evaluation with its change count at that moment;
  // ExpressionAnimation::sample compares these counts later to decide whether its last result
  // still holds. With no list given, as in the checks at start and in key frames, nothing is
  // noted.
  void read(const CompositionObject& o) const {
    if (!reads_) return;
    for (const auto& [seen, changes] : reads_->objects)
      if (seen == &o) return;
    reads_->objects.emplace_back(&o, o.value_changes());
  }

  static Checked<Value, CompError> object_property(const CompositionObject& o, const std::string& what,
                                                         std::span<const std::string> rest) {
    if (rest.empty()) return comp_fail("\"" + what + "\" needs a property");
    auto lookup = o.lookup(rest[0]);
    if (!lookup) return comp_fail("\"" + what + "\" has no property \"" + rest[0] + "\"");
    Value v = read_at(o.props_[lookup->index].value, lookup->component);
    if (lookup->degrees) v.v[0] *= kDegreesPerRadian;
    return apply_components(v, rest.subspan(1));
  }

  const CompositionAnimation& a_;
  const CompositionObject& target_;
  const RunningAnimation& run_;
  const Value& current_;
  RunningAnimation::Reads* reads_;
};

// ---- CompositionObject ----

size_t CompositionObject::add_property(std::string name, Value initial) {
  // The returned index is the property's place, since properties are appended. Code may rely on
  // it: the path geometry reads "Path" as prop(3), after the three trim properties its base adds
  // first.
  props_.push_back({std::move(name), initial, std::nullopt});
  return props_.size() - 1;
}

// Accepts "Offset", "Offset.X" and the alias "RotationAngleInDegrees", which points at
// RotationAngle with the degrees flag set. A component must exist in the property's width:
// "Size.Z" asks for index 2 of a two-wide value and gives nothing.
std::optional<CompositionObject::Lookup> CompositionObject::lookup(std::string_view name) const {
  std::string_view base = name, member;
  if (auto dot = name.find('.'); dot != std::string_view::npos) {
    base = name.substr(0, dot);
    member = name.substr(dot + 1);
  }
  Lookup at;
  if (base == "RotationAngleInDegrees") {
    base = "RotationAngle";
    at.degrees = true;
  }
  auto it = std::find_if(props_.begin(), props_.end(), [&](const Property& p) { return p.name == base; });
  if (it == props_.end()) return std::nullopt;
  at.index = static_cast<size_t>(it - props_.begin());
  if (!member.empty()) {
    static constexpr std::string_view kNames[] = {"X", "Y", "Z", "W"};
    auto c = std::find(std::begin(kNames), std::end(kNames), member);
    if (c == std::end(kNames)) return std::nullopt;
    at.component = static_cast<int>(c - std::begin(kNames));
    if (at.component >= it->value.width) return std::nullopt;
  }
  return at;
}

std::optional<Value> CompositionObject::get(std::string_view name) const {
  auto at = lookup(name);
  if (!at) return std::nullopt;
  Value v = read_at(props_[at->index].value, at->component);
  if (at->degrees) v.v[0] *= kDegreesPerRadian;
  return v;
}

// A direct write ends the animation running on the property, even when only one component is
// written. A failed lookup or a wrong width changes nothing.
CompResult CompositionObject::set(std::string_view name, const Value& value) {
  auto at = lookup(name);
  if (!at) return comp_fail("no property \"" + std::string(name) + "\"");
  Property& p = props_[at->index];
  uint8_t want = at->component < 0 ? p.value.width : 1;
  if (value.width != want)
    return comp_fail("\"" + std::string(name) + "\" takes a " + value_type_name(want) + ", not a " +
                     value_type_name(value.width));
  Value v = value;
  if (at->degrees) v.v[0] /= kDegreesPerRadian;
  // Implicit animations answer whole-property writes only; a component or the degrees view is
  // written straight through. The new value is not stored here but passed on as the run's
  // FinalValue, and the animation decides what the property shows.
  if (implicit_ && at->component < 0 && !at->degrees) {
    if (auto a = implicit_->find_shared(p.name)) return start(*at, std::move(a), v, name);
  }
  p.running.reset();
  write_at(p.value, at->component, v);
  ++value_changes_;
  compositor_->changed();
  return {};
}

CompResult CompositionObject::start_animation(std::string_view name,
                                              std::shared_ptr<const CompositionAnimation> animation) {
  if (!animation) return comp_fail("no animation for \"" + std::string(name) + "\"");
  auto at = lookup(name);
  if (!at) return comp_fail("no property \"" + std::string(name) + "\" to animate");
  Value current = read_at(props_[at->index].value, at->component);
  return start(*at, std::move(animation), current, name);
}

// final_value arrives in the stored unit, radians for an angle, while the run keeps its starting
// and final values in the unit the animation works in. The checks come before p.running is
// touched, so a refused animation leaves the previous one running and the value as it was.
CompResult CompositionObject::start(const Lookup& at, std::shared_ptr<const CompositionAnimation> animation,
                                    const Value& final_value, std::string_view name) {
  Property& p = props_[at.index];
  Value current = read_at(p.value, at.component);
  if (at.degrees) current.v[0] *= kDegreesPerRadian;
  uint8_t want = current.width;
  // Width 0 marks an expression animation, whose type is known only once it is evaluated, so it is
  // checked further down.
  if (animation->width() != 0 && animation->width() != want)
    return comp_fail(std::string("a ") + value_type_name(animation->width()) + " animation cannot drive \"" +
                     std::string(name) + "\" (a " + value_type_name(want) + ")");
  RunningAnimation run{std::move(animation), current, final_value, compositor_->now(), at.component, at.degrees, {}};
  if (at.degrees) run.final_value.v[0] *= kDegreesPerRadian;
  // An expression that cannot be evaluated now is refused at once rather
  // than failing silently on every frame.
  auto first = run.animation->sample(*this, run, current, 0);
  // sample answers a failed evaluation with the current value, which would hide the failure. The
  // expression is therefore evaluated a second time, without a read list, to get its error text
  // and its width.
  if (const auto* e = dynamic_cast<const ExpressionAnimation*>(run.animation.get())) {
    AnimationScope scope(*e, *this, run, current);
    auto v = e->expression().evaluate(scope);
    if (!v) return std::unexpected(v.error());
    if (v->width != want)
      return comp_fail("expression \"" + e->expression().text() + "\" gives a " + value_type_name(v->width) +
                       ", \"" + std::string(name) + "\" takes a " + value_type_name(want));
  } else if (const auto* k = dynamic_cast<const KeyFrameAnimation*>(run.animation.get())) {
    if (auto bad = k->check_keys(*this, run, current); !bad) return bad;
  }
  p.running = std::move(run);
  ++compositor_->starts_;
  Value first_value = first.value;
  if (at.degrees) first_value.v[0] /= kDegreesPerRadian;
  write_at(p.value, at.component, first_value);  // the first frame's value, at once
  ++value_changes_;
  compositor_->changed();
  if (!first.running) {  // nothing to wait for: a zero duration
    p.running.reset();
    return {};
  }
  // Needs the object to be owned by a shared_ptr, which the create functions see to. The active
  // list holds weak references, so being on it does not keep an object alive.
  compositor_->track(shared_from_this());
  return {};
}

// A stopped animation may leave a visual transparent: what a frame reaches changes.
void CompositionObject::stop_animation(std::string_view name) {
  if (auto at = lookup(name); at && props_[at->index].running) {
    props_[at->index].running.reset();
    compositor_->structure_changed();
  }
}

void CompositionObject::stop_all_animations() {
  for (Property& p : props_) p.running.reset();
  compositor_->structure_changed();
}

bool CompositionObject::is_animating(std::string_view name) const {
  auto at = lookup(name);
  return at && props_[at->index].running.has_value();
}

bool CompositionObject::any_animation() const {
  return std::any_of(props_.begin(), props_.end(), [](const Property& p) { return p.running.has_value(); });
}

bool CompositionObject::evaluate(double t) {
  bool running = false;
  // Key frames first, then expressions, so an expression reads this frame's
  // values of the objects it follows.
  for (int pass = 0; pass < 2; ++pass) {
    for (Property& p : props_) {
      if (!p.running) continue;
      bool is_expression = p.running->animation->width() == 0;
      // The first pass takes the runs with a width, the second the expressions, so a run is
      // sampled in just one of them.
      if (is_expression != (pass == 1)) continue;
      Value current = read_at(p.value, p.running->component);
      const bool degrees = p.running->degrees;
      if (degrees) current.v[0] *= kDegreesPerRadian;
      auto s = p.running->animation->sample(*this, *p.running, current, std::max(0.0, t - p.running->start));
      if (degrees) s.value.v[0] /= kDegreesPerRadian;
      // A value of the wrong width or one that is not finite is dropped and the last good one
      // stays. An equal value is not written either, so value_changes_ stands still and
      // expressions that read this object keep their last result.
      if (s.value.width == current.width && s.value.finite() &&
          !(s.value == read_at(p.value, p.running->component))) {
        write_at(p.value, p.running->component, s.value);
        ++value_changes_;
      }
      if (s.running) {
        running = true;
      } else {
        // What a frame reaches may change: a fade that ends may hide its
        // subtree, a clip that closes what it holds, and an expression no
        // longer reads what it followed.
        compositor_->structure_changed();
        p.running.reset();
      }
    }
  }
  return running;
}

// The same sampling as evaluate, but on a copy: it returns the whole property as it would look at
// t, with just the driven component replaced. The property must have a run, since p.running is
// dereferenced.
std::pair<Value, bool> CompositionObject::value_at(const Property& p, double t) const {
  const RunningAnimation& run = *p.running;
  Value current = read_at(p.value, run.component);
  if (run.degrees) current.v[0] *= kDegreesPerRadian;
  auto s = run.animation->sample(*this, run, current, std::max(0.0, t - run.start));
  if (run.degrees) s.value.v[0] /= kDegreesPerRadian;
  Value whole = p.value;
  if (s.value.width == current.width && s.value.finite()) write_at(whole, run.component, s.value);
  return {whole, s.running};
}

// Animations answer in time since their own start, so the start is added back before the earliest
// is picked. Nothing is returned when no run names a time.
std::optional<double> CompositionObject::next_change(double t) const {
  std::optional<double> best;
  for (const Property& p : props_) {
    if (!p.running) continue;
    auto n = p.running->animation->next_change(std::max(0.0, t - p.running->start));
    if (!n) continue;
    double at = p.running->start + *n;
    if (!best || at < *best) best = at;
  }
  return best;
}

// Unlike set, this may change a property's type: an existing entry takes the new value whatever
// its width, and its animation, checked against the old width, ends. The change count is raised
// for replaced and new names alike, so expressions following the set look again.
void CompositionPropertySet::insert(std::string name, Value v) {
  compositor().changed();
  ++value_changes_;
  for (Property& p : props_) {
    if (p.name == name) {
      p.value = v;
      p.running.reset();
      return;
    }
  }
  props_.push_back({std::move(name), v, std::nullopt});
}

// ---- Animations ----

CompResult KeyFrameAnimation::insert(Key key) {
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(key.progress >= 0 && key.progress <= 1)) return comp_fail("a key frame's progress must lie in 0..1");
  // Keys stay sorted by progress with no duplicates, which the search in sample depends on:
  // inserting at 0.5 into keys 0, 0.5 and 1 replaces the middle one.
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.progress >= key.progress; });
  if (it != keys_.end() && it->progress == key.progress) *it = std::move(key);
  else keys_.insert(it, std::move(key));
  return {};
}

CompResult KeyFrameAnimation::insert_key_frame(float progress, const Value& value, Easing easing) {
  if (value.width != width_)
    return comp_fail(std::string("a ") + value_type_name(width_) + " animation takes no " +
                     value_type_name(value.width) + " key");
  return insert(Key{progress, value, std::nullopt, easing});
}

CompResult KeyFrameAnimation::insert_expression_key_frame(float progress, std::string_view text, Easing easing) {
  auto e = Expression::parse(text);
  if (!e) return std::unexpected(e.error());
  return insert(Key{progress, Value(), std::move(*e), easing});
}

Checked<Value, CompError> KeyFrameAnimation::key_value(size_t i, const CompositionObject& target,
                                                             const RunningAnimation& run,
                                                             const Value& current) const {
  const Key& k = keys_[i];
  if (!k.expression) return k.value;
  AnimationScope scope(*this, target, run, current);
  auto v = k.expression->evaluate(scope);
  // A key expression may give the property's own width or a scalar: on a Vec3, a result of 2
  // becomes (2, 2, 2). Other widths are an error.
  if (v && v->width != current.width) {
    if (v->width != 1) return comp_fail("expression \"" + k.expression->text() + "\" gives the wrong type");
    Value broadcast = current;  // a scalar key on a vector property: every component
    for (int c = 0; c < broadcast.width; ++c) broadcast.v[c] = v->v[0];
    return broadcast;
  }
  return v;
}

CompResult KeyFrameAnimation::check_keys(const CompositionObject& target, const RunningAnimation& run,
                                     const Value& current) const {
  // Only expression keys need a trial, since plain values had their width checked on insertion.
  // The trial matters at the start because sample later replaces a failing key by the current
  // value without a word.
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!keys_[i].expression) continue;
    auto v = key_value(i, target, run, current);
    if (!v) return std::unexpected(v.error());
  }
  return {};
}

CompositionAnimation::Sample KeyFrameAnimation::sample(const CompositionObject& target, const RunningAnimation& run,
                                                       const Value& current, double elapsed) const {
  double delay = static_cast<double>(delay_) / kTicksPerSec;
  if (elapsed < delay) return {current, true};
  if (keys_.empty()) return {current, false};
  double e = elapsed - delay;
  double duration = static_cast<double>(duration_) / kTicksPerSec;
  auto value_or_current = [&](size_t i) {
    auto v = key_value(i, target, run, current);
    return v && v->finite() ? *v : current;
  };
  // Past the last iteration the value is that of the last key, whatever its progress. A duration
  // of zero or less lands here as soon as the delay is over.
  if (duration <= 0 || (!forever_ && e >= duration * iterations_)) return {value_or_current(keys_.size() - 1), false};
  // With a duration of 2 s and 5 s past the delay, fmod leaves 1 s, so p is 0.5 in the third
  // iteration.
  float p = static_cast<float>(std::fmod(e, duration) / duration);
  size_t i = 0;
  while (i < keys_.size() && keys_[i].progress < p) ++i;
  if (i == keys_.size()) return {value_or_current(keys_.size() - 1), true};
  float p0 = 0;
  // Before the first key the segment begins at progress 0 with the value the property had at the
  // start. With a first key at 0.25, p = 0.1 lies 0.4 of the way from that value to the key's,
  // before easing.
  Value from = run.starting;
  if (i > 0) {
    p0 = keys_[i - 1].progress;
    from = value_or_current(i - 1);
  }
  Value to = value_or_current(i);
  if (from.width != to.width) from = to;
  float span = keys_[i].progress - p0;
  // The span is 0 when the first key sits at 0 and p is 0; a share of 1 then takes the place of a
  // division by zero.
  float local = span > 0 ? (p - p0) / span : 1.0f;
  return {lerp_value(from, to, keys_[i].easing.apply(local)), true};
}

// Says how long after the start the value next changes, which lets a caller wait through steady
// stretches. Returning elapsed itself means it is changing now; nothing means the run has reached
// its end.
std::optional<double> KeyFrameAnimation::next_change(double elapsed) const {
  double delay = static_cast<double>(delay_) / kTicksPerSec;
  if (elapsed < delay) return delay;
  double duration = static_cast<double>(duration_) / kTicksPerSec;
  double e = elapsed - delay;
  if (duration <= 0 || (!forever_ && e >= duration * iterations_)) return std::nullopt;
  bool all_steps = std::all_of(keys_.begin(), keys_.end(), [&](const Key& k) {
    return k.easing.kind == Easing::Kind::Step || (&k == &keys_.front() && k.progress == 0);
  });
  if (!all_steps) return elapsed;
  // Step keys change the value only at their step boundaries.
  double iteration_start = std::floor(e / duration) * duration;
  float p = static_cast<float>((e - iteration_start) / duration);
  float p0 = 0;
  for (const Key& k : keys_) {
    int n = std::max(k.easing.steps, 1);
    for (int s = 1; s <= n; ++s) {
      // One key at 1 with 4 steps has boundaries at 0.25, 0.5, 0.75 and 1. With no delay, a
      // duration of 2 s and 0.6 s elapsed, p is 0.3, the next boundary is 0.5 and the answer is 1
      // s.
      float boundary = p0 + (k.progress - p0) * static_cast<float>(s) / static_cast<float>(n);
      if (boundary > p) return delay + iteration_start + static_cast<double>(boundary) * duration;
    }
    p0 = k.progress;
  }
  double next_iteration = iteration_start + duration;  // the first key again
  // No boundary is left in the last iteration, so the run's end is reported: a frame at that time
  // settles the final value and drops the run.
  if (!forever_ && next_iteration >= duration * iterations_) return delay + duration * iterations_;
  return delay + next_iteration;
}

CompositionAnimation::Sample ExpressionAnimation::sample(const CompositionObject& target, const RunningAnimation& run,
                                                         const Value& current, double) const {
  RunningAnimation::Reads& last = run.last;
  if (last.known && last.params == params_changes_ &&
      std::all_of(last.objects.begin(), last.objects.end(),
                  [](const auto& r) { return r.first->value_changes() == r.second; }))
    return {last.value, true};
  // Cleared first because the scope fills the object list while evaluating. A failed or mistyped
  // result leaves known false, so the expression is tried again on the next sample; meanwhile the
  // property keeps its value and the run goes on.
  last.known = false;
  last.objects.clear();
  ++target.compositor().expressions_evaluated_;
  AnimationScope scope(*this, target, run, current, &last);
  auto v = expression_.evaluate(scope);
  if (!v || v->width != current.width) return {current, true};
  last.value = *v;
  last.params = params_changes_;
  last.known = true;
  return {*v, true};
}

const CompositionAnimation* ImplicitAnimationCollection::find(std::string_view name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const CompositionAnimation> ImplicitAnimationCollection::find_shared(std::string_view name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : it->second;
}

// ---- Brushes, geometries, shapes ----

CompositionColorBrush::CompositionColorBrush(Compositor& c, const Rgba& colour) : CompositionBrush(c) {
  add_property("Color", Value(colour));
}

CompositionLinearGradientBrush::CompositionLinearGradientBrush(Compositor& c) : CompositionBrush(c) {
  add_property("StartPoint", Value(Vec2{}));
  add_property("EndPoint", Value(Vec2{1, 0}));
}

CompositionRadialGradientBrush::CompositionRadialGradientBrush(Compositor& c) : CompositionBrush(c) {
  add_property("EllipseCenter", Value(Vec2{0.5f, 0.5f}));
  add_property("EllipseRadius", Value(Vec2{0.5f, 0.5f}));
}

namespace {

// The trimmed share [from, to] of an outline, as fractions of its length;
// none when nothing is left. The offset moves both ends.
struct TrimSpan {
  float from = 0, to = 1;
};
std::optional<TrimSpan> trim_span(const CompositionGeometry& g) {
  // The offset is added after clamping, so the span may leave 0..1: start 0.25, end 0.75 and
  // offset 0.5 give 0.75 to 1.25. An ellipse wraps such a span, a line clamps it.
  float from = std::clamp(g.trim_start(), 0.0f, 1.0f), to = std::clamp(g.trim_end(), 0.0f, 1.0f);
  if (!(to > from)) return std::nullopt;
  return TrimSpan{from + g.trim_offset(), to + g.trim_offset()};
}

bool trimmed(const CompositionGeometry& g) { return g.trim_start() != 0 || g.trim_end() != 1; }

}  // namespace

CompositionGeometry::CompositionGeometry(Compositor& c) : CompositionObject(c) {
  add_property("TrimStart", Value(0.0f));
  add_property("TrimEnd", Value(1.0f));
  add_property("TrimOffset", Value(0.0f));
}

CompositionRoundedRectangleGeometry::CompositionRoundedRectangleGeometry(Compositor& c) : CompositionGeometry(c) {
  add_property("Offset", Value(Vec2{}));
  add_property("Size", Value(Vec2{}));
  add_property("CornerRadius", Value(Vec2{}));
}

Geometry CompositionRoundedRectangleGeometry::geometry() const {
  Vec2 o = offset(), s = size(), r = corner_radius();
  // Negative sizes become 0 before the radii are clamped, since std::clamp needs an upper bound
  // that does not lie below the lower one. A radius of 8 in a width of 10 is cut to 5.
  float w = std::max(s.x, 0.0f), h = std::max(s.y, 0.0f);
  float rx = std::clamp(r.x, 0.0f, w / 2), ry = std::clamp(r.y, 0.0f, h / 2);
  return Geometry::rounded_rect({o.x, o.y, w, h}, rx, ry);
}

CompositionEllipseGeometry::CompositionEllipseGeometry(Compositor& c) : CompositionGeometry(c) {
  add_property("Center", Value(Vec2{}));
  add_property("Radius", Value(Vec2{}));
}

Geometry CompositionEllipseGeometry::geometry() const {
  Vec2 c = center(), r = radius();
  const float rx = std::max(r.x, 0.0f), ry = std::max(r.y, 0.0f);
  if (!trimmed(*this)) return untrimmed();
  Path path;
  auto span = trim_span(*this);
  if (!span) return Geometry::from_path(std::move(path));
  // A span of the full length is the closed ellipse wherever it begins; the arc path below would
  // be left open.
  if (span->to - span->from >= 1) return untrimmed();
  constexpr float kTau = 2 * std::numbers::pi_v<float>;
  // f counts turns, and sine and cosine repeat, so a span that the offset pushed past 1 wraps
  // around the ellipse.
  auto at = [&](float f) { return Point{c.x + rx * std::cos(kTau * f), c.y + ry * std::sin(kTau * f)}; };
  // Quarter turns at most, so every piece's sweep is unambiguous.
  const int pieces = std::max(1, static_cast<int>(std::ceil((span->to - span->from) * 4)));
  // A share of 0.625 gives ceil(2.5) = 3 pieces of 75 degrees each.
  path.begin(at(span->from), false);
  for (int i = 1; i <= pieces; ++i)
    path.arc_to(at(span->from + (span->to - span->from) * static_cast<float>(i) / static_cast<float>(pieces)), rx, ry);
  path.end(false);
  return Geometry::from_path(std::move(path));
}

Geometry CompositionEllipseGeometry::untrimmed() const {
  Vec2 c = center(), r = radius();
  return Geometry::ellipse({c.x, c.y}, std::max(r.x, 0.0f), std::max(r.y, 0.0f));
}

CompositionLineGeometry::CompositionLineGeometry(Compositor& c) : CompositionGeometry(c) {
  add_property("Start", Value(Vec2{}));
  add_property("End", Value(Vec2{}));
}

namespace {

// The line from a to b between the fractions of its length, open.
Geometry line_between(Vec2 a, Vec2 b, std::optional<TrimSpan> span) {
  Path path;
  if (span) {
    auto at = [&](float f) {
      f = std::clamp(f, 0.0f, 1.0f);  // an offset line does not wrap
      return Point{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    };
    path.begin(at(span->from), false).line_to(at(span->to)).end(false);
  }
  return Geometry::from_path(std::move(path));
}

}  // namespace

Geometry CompositionLineGeometry::geometry() const { return line_between(start(), end(), trim_span(*this)); }

Geometry CompositionLineGeometry::untrimmed() const { return line_between(start(), end(), TrimSpan{}); }

namespace {

Point lerp_point(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

bool same_shape(const Path& a, const Path& b) {
  if (a.figures.size() != b.figures.size()) return false;
  for (size_t i = 0; i < a.figures.size(); ++i) {
    const PathFigure &fa = a.figures[i], &fb = b.figures[i];
    if (fa.segments.size() != fb.segments.size()) return false;
    for (size_t k = 0; k < fa.segments.size(); ++k)
      if (fa.segments[k].kind != fb.segments[k].kind) return false;
  }
  return true;
}

Path blend_paths(const Path& a, const Path& b, float t) {
  // Blending pairs figures and segments by index, so paths of different make-up are not blended:
  // the earlier one is held until the progress moves past the later key, or reaches it if it is
  // the last.
  if (!same_shape(a, b)) return a;
  Path out = a;
  for (size_t i = 0; i < out.figures.size(); ++i) {
    PathFigure& f = out.figures[i];
    const PathFigure& g = b.figures[i];
    f.start = lerp_point(f.start, g.start, t);
    for (size_t k = 0; k < f.segments.size(); ++k) {
      PathSegment& s = f.segments[k];
      const PathSegment& e = g.segments[k];
      s.to = lerp_point(s.to, e.to, t);
      s.c1 = lerp_point(s.c1, e.c1, t);
      s.c2 = lerp_point(s.c2, e.c2, t);
      s.rx += (e.rx - s.rx) * t;
      s.ry += (e.ry - s.ry) * t;
    }
  }
  return out;
}

}  // namespace

CompResult PathKeyFrameAnimation::insert_key_frame(float progress, std::shared_ptr<const CompositionPath> path,
                                                   Easing easing) {
  if (!(progress >= 0 && progress <= 1)) return comp_fail("a key frame's progress must lie in 0..1");
  if (!path) return comp_fail("a path key frame needs a path");
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.progress >= progress; });
  Key key{progress, std::move(path), easing};
  if (it != keys_.end() && it->progress == progress) *it = std::move(key);
  else keys_.insert(it, std::move(key));
  return {};
}

Path PathKeyFrameAnimation::path_at(float p) const {
  if (keys_.empty()) return {};
  // Outside the keys the nearest path is held; unlike value key frames there is no starting value
  // to come from. The negated test also sends NaN here.
  if (!(p > keys_.front().progress)) return keys_.front().path->path;
  if (p >= keys_.back().progress) return keys_.back().path->path;
  for (size_t i = 1; i < keys_.size(); ++i) {
    if (keys_[i].progress < p) continue;
    const float span = keys_[i].progress - keys_[i - 1].progress;
    const float local = span > 0 ? (p - keys_[i - 1].progress) / span : 1.0f;
    return blend_paths(keys_[i - 1].path->path, keys_[i].path->path, keys_[i].easing.apply(local));
  }
  return keys_.back().path->path;
}

// "Path" holds the progress through the running path animation.
CompositionPathGeometry::CompositionPathGeometry(Compositor& c, std::shared_ptr<const CompositionPath> p)
    : CompositionGeometry(c), path_(std::move(p)) {
  add_property("Path", Value(1.0f));
}

void CompositionPathGeometry::set_path(std::shared_ptr<const CompositionPath> p) {
  // The animation has to go, because geometry prefers path_animation_ over path_. stop_animation
  // reports a change only when something was running, so changed is called below as well.
  stop_animation("Path");
  path_animation_.reset();
  path_ = std::move(p);
  compositor().changed();
}

CompResult CompositionPathGeometry::start_path_animation(std::shared_ptr<const PathKeyFrameAnimation> a) {
  if (!a || a->keys().empty()) return comp_fail("a path animation needs key frames");
  // The path animation itself is not what runs. A scalar animation from 0 to 1 over the same
  // duration drives the "Path" property, and geometry asks path_at for the outline at that
  // progress.
  auto progress = compositor().create_key_frame_animation(1);
  if (auto ok = progress->insert_key_frame(0.0f, 0.0f); !ok) return ok;
  if (auto ok = progress->insert_key_frame(1.0f, 1.0f); !ok) return ok;
  progress->set_duration_ticks(a->duration_ticks());
  path_animation_ = std::move(a);
  return start_animation("Path", std::move(progress));
}

Geometry CompositionPathGeometry::geometry() const {
  // path_animation_ stays after the run ends, when the progress is 1, so the last key's path
  // remains the shape until set_path.
  if (path_animation_) return Geometry::from_path(path_animation_->path_at(prop(3).scalar()));
  return Geometry::from_path(path_ ? path_->path : Path{});
}

CompositionSpriteShape::CompositionSpriteShape(Compositor& c, std::shared_ptr<CompositionGeometry> g)
    : CompositionObject(c), geometry_(std::move(g)) {
  add_property("StrokeThickness", Value(1.0f));
  add_property("Offset", Value(Vec2{}));
  add_property("Scale", Value(Vec2{1, 1}));
  add_property("CenterPoint", Value(Vec2{}));
  add_property("RotationAngle", Value(0.0f));
}

Matrix CompositionSpriteShape::local_transform() const {
  Vec2 c = center_point(), s = scale(), o = offset();
  // Matrices are composed left to right: scale about the centre, turn about it, then move. In
  // another order the offset would be scaled or turned too. Turns are fractions of a circle, so an
  // angle of pi / 2 is 0.25.
  Matrix m = Matrix::scale(s.x, s.y, {c.x, c.y});
  float turns = rotation_angle() / (2 * std::numbers::pi_v<float>);
  if (turns != 0) m = m * Matrix::rotation_turns(turns, {c.x, c.y});
  return m * Matrix::translation(o.x, o.y);
}

// ---- Visuals ----

void Visual::set_visible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  compositor().structure_changed();
}

Visual::Visual(Compositor& c, Kind kind) : CompositionObject(c), kind_(kind) {
  add_property("Offset", Value(Vec3{}));
  add_property("Size", Value(Vec2{}));
  add_property("Opacity", Value(1.0f));
  add_property("Scale", Value(Vec3{1, 1, 1}));
  add_property("CenterPoint", Value(Vec3{}));
  add_property("RotationAngle", Value(0.0f));
  add_property("RelativeSizeAdjustment", Value(Vec2{}));
  add_property("RotationAxis", Value(Vec3{0, 0, 1}));
}

namespace {

// Scale and turn about the centre point.
Matrix scale_and_turn(const Visual& v) {
  Vec3 c = v.center_point(), s = v.scale(), axis = v.rotation_axis();
  Matrix m = Matrix::scale(s.x, s.y, {c.x, c.y});
  const float angle = v.rotation_angle();
  if (angle == 0) return m;
  // A turn about the x or y axis is drawn flat: it only narrows one direction by the cosine, so 60
  // degrees about y halves the width, and beyond 90 the image is mirrored.
  if (axis.x == 0 && axis.z == 0 && axis.y != 0) return m * Matrix::scale(std::cos(angle), 1, {c.x, c.y});
  if (axis.y == 0 && axis.z == 0 && axis.x != 0) return m * Matrix::scale(1, std::cos(angle), {c.x, c.y});
  // Other axes, mixed ones included, are treated as a turn in the plane.
  return m * Matrix::rotation_turns(angle / (2 * std::numbers::pi_v<float>), {c.x, c.y});
}

}  // namespace

Vec2 Visual::resolved_size(Vec2 parent_size) const {
  Vec2 s = size(), r = relative_size();
  return {s.x + r.x * parent_size.x, s.y + r.y * parent_size.y};
}

Matrix Visual::local_transform() const {
  Vec3 o = offset();
  Matrix m = scale_and_turn(*this);
  const Matrix4x4& t = transform_matrix;
  // Points are row vectors, so the flat part of the 4x4 sits in rows 0 and 1 and the translation
  // in row 3, at 12 and 13. Depth and perspective entries are left to local_transform_at_depth.
  if (t != kIdentity4x4) m = m * Matrix{t[0], t[1], t[4], t[5], t[12], t[13]};
  return m * Matrix::translation(o.x, o.y);
}

bool Visual::has_perspective() const {
  const Matrix4x4& t = transform_matrix;
  return t[11] != 0 || t[15] != 1;
}

Matrix Visual::local_transform_at_depth(float z) const {
  if (!has_perspective()) return local_transform();
  Vec3 o = offset();
  Matrix m = scale_and_turn(*this);
  // A plane parallel to the screen stays one: (x, y, z, 1) x M divides by
  // the same w everywhere on it, so its projection is affine.
  const Matrix4x4& t = transform_matrix;
  // With t[11] = -0.002 and t[15] = 1, a depth of 100 gives w = 0.8, so the plane appears 1.25
  // times as large.
  float w = z * t[11] + t[15];
  // Keeps the division finite where w comes close to 0; the negated test catches NaN as well.
  if (!(std::abs(w) > 1e-6f)) w = 1e-6f;
  const Matrix projected{t[0] / w, t[1] / w, t[4] / w, t[5] / w, (z * t[8] + t[12]) / w, (z * t[9] + t[13]) / w};
  return m * projected * Matrix::translation(o.x, o.y);
}

VisualCollection::~VisualCollection() {
  // Children are shared and may outlive this collection, so their plain parent pointer must not be
  // left behind.
  for (auto& v : items_) v->parent_ = nullptr;
}

bool VisualCollection::contains(const Visual& v) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &v; });
}

CompResult VisualCollection::insert_at(size_t index, std::shared_ptr<Visual> v) {
  if (!v) return comp_fail("no visual to insert");
  // A visual has one parent; to move it, remove it first. The checks come before the list is
  // touched, so a refusal leaves the tree as it was.
  if (v->parent_) return comp_fail("the visual already has a parent");
  // Walks from the owner up to the root: inserting the owner itself or one of its ancestors would
  // close a loop of parents and children.
  for (const Visual* up = &owner_; up; up = up->parent_)
    if (up == v.get()) return comp_fail("a visual cannot hold itself");
  v->parent_ = &owner_;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(v));
  owner_.compositor().structure_changed();
  return {};
}

CompResult VisualCollection::insert_at_bottom(std::shared_ptr<Visual> v) { return insert_at(0, std::move(v)); }
CompResult VisualCollection::insert_at_top(std::shared_ptr<Visual> v) { return insert_at(items_.size(), std::move(v)); }

CompResult VisualCollection::insert_above(std::shared_ptr<Visual> v, const Visual& sibling) {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &sibling) return insert_at(i + 1, std::move(v));
  return comp_fail("the sibling is not in this collection");
}

CompResult VisualCollection::insert_below(std::shared_ptr<Visual> v, const Visual& sibling) {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &sibling) return insert_at(i, std::move(v));
  return comp_fail("the sibling is not in this collection");
}

void VisualCollection::remove(const Visual& v) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &v; });
  if (it == items_.end()) return;
  (*it)->parent_ = nullptr;
  // Erasing may drop the last reference and destroy the visual, so its parent was cleared before
  // this and v is not used after it.
  items_.erase(it);
  owner_.compositor().structure_changed();
}

void VisualCollection::remove_all() {
  for (auto& v : items_) v->parent_ = nullptr;
  items_.clear();
  owner_.compositor().structure_changed();
}

// ---- Compositor ----

void Compositor::track(const std::shared_ptr<CompositionObject>& o) {
  // An object is listed once however many of its properties run, so a tick evaluates it once.
  for (const auto& w : active_)
    if (w.lock() == o) return;
  active_.push_back(o);
}

void Compositor::changed() {
  ++generation_;
  // The hook is called only for the first change after a tick; tick_at arms it again. The flag is
  // set before the call so that a change made inside the hook does not call it a second time.
  if (change_told_ || !change_hook_) return;
  change_told_ = true;
  change_hook_();
}

void Compositor::set_root(const std::shared_ptr<Visual>& root) {
  root_ = root;
  // Without a root nothing counts as out of reach, and a tick evaluates the whole active list.
  has_root_ = root != nullptr;
  structure_changed();
}

void Compositor::tick() { tick_at(now()); }

// Gathers the objects still alive, puts followers last, finds out what the root reaches and
// rebuilds the active list from those that go on. The strong references in live keep the objects
// in place until the end.
void Compositor::tick_at(double t) {
  change_told_ = false;  // this frame shows what changed before it
  last_tick_ = t;
  due_known_ = false;  // values move: the frame clock looks again
  // A walk reads what is shown and what runs, not where it is, so values
  // that only move keep it.
  // Objects that follow others by expression are evaluated after every key
  // frame; a second sweep over the same list does it (evaluate orders its
  // own properties).
  std::vector<std::shared_ptr<CompositionObject>> live;
  live.reserve(active_.size());
  for (const auto& w : active_)
    if (auto o = w.lock()) live.push_back(std::move(o));
  // The partition is stable, so objects keep their order within each half; where one expression
  // follows another object's expression, that order decides which value it sees in this frame.
  std::stable_partition(live.begin(), live.end(), [](const auto& o) {
    return std::none_of(o->props_.begin(), o->props_.end(),
                        [](const auto& p) { return p.running && p.running->animation->width() == 0; });
  });
  // What no frame can show waits: it keeps its animations, which resume at
  // their own time once it shows again.
  if (has_root_ && !live.empty() && walk_generation_ != generation_) walk();
  active_.clear();
  for (auto& o : live) {
    // An unreached object is put back unevaluated: dropped from the list, it would not resume when
    // it shows again.
    if (has_root_ && !walk_reaches(o.get())) {
      active_.push_back(o);
      continue;
    }
    ++evaluations_;
    if (o->evaluate(t)) active_.push_back(o);
  }
}

// make_shared is needed here, as starting an animation calls shared_from_this. The objects refer
// back to this compositor, so it must outlive them.
std::shared_ptr<ContainerVisual> Compositor::create_container_visual() {
  return std::make_shared<ContainerVisual>(*this);
}
std::shared_ptr<SpriteVisual> Compositor::create_sprite_visual() { return std::make_shared<SpriteVisual>(*this); }
std::shared_ptr<ShapeVisual> Compositor::create_shape_visual() { return std::make_shared<ShapeVisual>(*this); }
std::shared_ptr<CompositionColorBrush> Compositor::create_color_brush(const Rgba& colour) {
  return std::make_shared<CompositionColorBrush>(*this, colour);
}
std::shared_ptr<CompositionLinearGradientBrush> Compositor::create_linear_gradient_brush() {
  return std::make_shared<CompositionLinearGradientBrush>(*this);
}
std::shared_ptr<CompositionRadialGradientBrush> Compositor::create_radial_gradient_brush() {
  return std::make_shared<CompositionRadialGradientBrush>(*this);
}
std::shared_ptr<CompositionLineGeometry> Compositor::create_line_geometry() {
  return std::make_shared<CompositionLineGeometry>(*this);
}
std::shared_ptr<PathKeyFrameAnimation> Compositor::create_path_key_frame_animation() {
  return std::make_shared<PathKeyFrameAnimation>();
}
std::shared_ptr<CompositionSurfaceBrush> Compositor::create_surface_brush(std::shared_ptr<DrawingSurface> surface) {
  return std::make_shared<CompositionSurfaceBrush>(*this, std::move(surface));
}
std::shared_ptr<CompositionRoundedRectangleGeometry> Compositor::create_rounded_rectangle_geometry() {
  return std::make_shared<CompositionRoundedRectangleGeometry>(*this);
}
std::shared_ptr<CompositionEllipseGeometry> Compositor::create_ellipse_geometry() {
  return std::make_shared<CompositionEllipseGeometry>(*this);
}
std::shared_ptr<CompositionPathGeometry> Compositor::create_path_geometry(std::shared_ptr<const CompositionPath> path) {
  return std::make_shared<CompositionPathGeometry>(*this, std::move(path));
}
std::shared_ptr<CompositionSpriteShape> Compositor::create_sprite_shape(std::shared_ptr<CompositionGeometry> g) {
  return std::make_shared<CompositionSpriteShape>(*this, std::move(g));
}
std::shared_ptr<CompositionGeometricClip> Compositor::create_geometric_clip(std::shared_ptr<CompositionGeometry> g) {
  return std::make_shared<CompositionGeometricClip>(*this, std::move(g));
}
std::shared_ptr<CompositionPropertySet> Compositor::create_property_set() {
  return std::make_shared<CompositionPropertySet>(*this);
}
std::shared_ptr<KeyFrameAnimation> Compositor::create_key_frame_animation(uint8_t width) {
  // Width 0 is how start and evaluate recognise an expression animation, so a request for 0
  // becomes 1; one above 4 becomes 4.
  return std::make_shared<KeyFrameAnimation>(std::clamp<uint8_t>(width, 1, 4));
}
Checked<std::shared_ptr<ExpressionAnimation>, CompError> Compositor::create_expression_animation(
    std::string_view text) {
  // Only the text is parsed here; its names are resolved when the animation starts on an object.
  auto e = Expression::parse(text);
  if (!e) return std::unexpected(e.error());
  return std::make_shared<ExpressionAnimation>(std::move(*e));
}
std::shared_ptr<DrawingSurface> Compositor::create_drawing_surface(uint32_t width, uint32_t height) {
  return std::make_shared<DrawingSurface>(std::max(width, 1u), std::max(height, 1u));
}

}  // namespace velka
