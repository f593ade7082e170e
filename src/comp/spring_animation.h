#pragma once
// Springs as key-frame animations: the sampled step response as expression
// key frames relative to the property's starting value, so a spring started
// in the middle of another movement carries on from where it is.

#include <memory>

#include "base/checked.h"
#include "comp/compositor.h"
#include "comp/spring.h"

namespace velka {

// Unstarted animations to `target`; the caller may set a delay and starts
// it on a property. The period is multiplied by the motion scale here.
Checked<std::shared_ptr<KeyFrameAnimation>, CompError> comp_spring_scalar(Compositor& c, float motion_scale,
                                                                                float target, float period,
                                                                                float damping);
Checked<std::shared_ptr<KeyFrameAnimation>, CompError> comp_spring_vector2(Compositor& c, float motion_scale,
                                                                                 Vec2 target, float period,
                                                                                 float damping);
Checked<std::shared_ptr<KeyFrameAnimation>, CompError> comp_spring_vector3(Compositor& c, float motion_scale,
                                                                                 Vec3 target, float period,
                                                                                 float damping);

}  // namespace velka
