#pragma once
// Properties tied to the dial's shared values by expression, implicit
// animations that ease every assignment, and strokes that draw themselves
// on.

#include <span>
#include <string>
#include <string_view>

#include "base/checked.h"
#include "scene/island_scene.h"

namespace velka {

struct ScalarParam {
  std::string name;
  float value = 0;
};

// An unstarted expression animation of the text; "w" and "c" are bound to
// the dial's property sets while the scene has a dial. A text that does not
// parse is an error.
Checked<std::shared_ptr<ExpressionAnimation>, CompError> comp_bind_expression(IslandScene& scene,
                                                                                    std::string_view text,
                                                                                    std::span<const ScalarParam> params);

// "Scale" eased over `ms` to every value assigned (Vector2 for a shape's
// scale when `two_component`, else Vector3 for a visual's).
std::shared_ptr<ImplicitAnimationCollection> comp_make_implicit_animation(Compositor& c, uint64_t ms,
                                                                          bool two_component);

// Draws the geometry's stroke on from nothing over 420 ms after
// 120 + 14 x index ms; nothing when not enabled.
CompResult comp_trim_end_animation(bool enabled, Compositor& c, CompositionGeometry& geometry, uint64_t index);

}  // namespace velka
