/*
 * Builds key-frame animations whose keys follow a spring's response. Each public function wraps
 * its target in a Value, whose width selects the property type and the kind of parameter; the
 * shared helper then samples the curve, inserts the keys and sets the duration. The first key that
 * is refused ends the build with its error.
 */
#include "comp/spring_animation.h"

namespace velka {

namespace {

Checked<std::shared_ptr<KeyFrameAnimation>, CompError> spring(Compositor& c, float motion_scale,
                                                                    const Value& target, float period, float damping,
                                                                    int n) {
  auto a = c.create_key_frame_animation(target.width);
  // The name must stay "F", because the text from spring_key_expression refers to the target by
  // it.
  if (target.width == 1) a->set_scalar_parameter("F", target.scalar());
  else if (target.width == 2) a->set_vector2_parameter("F", target.vec2());
  else a->set_vector3_parameter("F", target.vec3());
  // Scaling the period stretches the whole movement: 0.5 s at scale 2 is sampled as a 1 s spring.
  // Scale 0 makes the spring unusable, which gives duration 0.
  SpringCurve curve = spring_keyframes(period * motion_scale, damping, n);
  for (const SpringKey& k : curve.keys) {
    // Linear easing, because the samples already carry the curve's shape; another easing would
    // bend each stretch between keys again.
    if (auto r = a->insert_expression_key_frame(k.progress, spring_key_expression(k.value), Easing::linear()); !r)
      return std::unexpected(r.error());
  }
  // A spring that cannot move (settle time 0) lasts no time: the property
  // takes the target when it starts.
  a->set_duration_ticks(secs_to_ticks(curve.settle_secs));
  return a;
}

}  // namespace

Checked<std::shared_ptr<KeyFrameAnimation>, CompError> comp_spring_scalar(Compositor& c, float motion_scale,
                                                                                float target, float period,
                                                                                float damping) {
  return spring(c, motion_scale, Value(target), period, damping, kSpringKeysScalar);
}

Checked<std::shared_ptr<KeyFrameAnimation>, CompError> comp_spring_vector2(Compositor& c, float motion_scale,
                                                                                 Vec2 target, float period,
                                                                                 float damping) {
  return spring(c, motion_scale, Value(target), period, damping, kSpringKeysVector2);
}

Checked<std::shared_ptr<KeyFrameAnimation>, CompError> comp_spring_vector3(Compositor& c, float motion_scale,
                                                                                 Vec3 target, float period,
                                                                                 float damping) {
  return spring(c, motion_scale, Value(target), period, damping, kSpringKeysVector3);
}

}  // namespace velka
