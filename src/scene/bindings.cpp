/*
 * Makes animations from plain parameters: comp_bind_expression returns one for the caller to
 * start, comp_make_implicit_animation wraps one that runs on later assignments, and
 * comp_trim_end_animation starts its own.
 */
#include "scene/bindings.h"

namespace velka {

Checked<std::shared_ptr<ExpressionAnimation>, CompError> comp_bind_expression(
    IslandScene& scene, std::string_view text, std::span<const ScalarParam> params) {
  auto a = scene.compositor->create_expression_animation(text);
  if (!a) return a;
  // Without a dial "w" and "c" stay unbound, so a text that reads them needs the dial to be made
  // first.
  if (scene.dial) {
    (*a)->set_reference_parameter("w", scene.dial->w);
    (*a)->set_reference_parameter("c", scene.dial->c);
  }
  for (const ScalarParam& p : params) (*a)->set_scalar_parameter(p.name, p.value);
  return a;
}

std::shared_ptr<ImplicitAnimationCollection> comp_make_implicit_animation(Compositor& c, uint64_t ms,
                                                                          bool two_component) {
  auto a = c.create_key_frame_animation(two_component ? 2 : 3);
  (void)a->insert_expression_key_frame(1.0f, "this.FinalValue");
  a->set_duration_ticks(static_cast<int64_t>(ms) * kTicksPerMs);
  a->set_target("Scale");
  auto collection = std::make_shared<ImplicitAnimationCollection>();
  collection->insert("Scale", std::move(a));
  return collection;
}

CompResult comp_trim_end_animation(bool enabled, Compositor& c, CompositionGeometry& geometry, uint64_t index) {
  if (!enabled) return {};
  // Set to 0 first, so the stroke is hidden during the delay; index 3, for instance, waits 120 +
  // 42 = 162 ms.
  if (auto ok = geometry.set("TrimEnd", 0.0f); !ok) return ok;
  auto a = c.create_key_frame_animation(1);
  if (auto ok = a->insert_key_frame(1.0f, 1.0f); !ok) return ok;
  a->set_delay_ticks(static_cast<int64_t>(120 + 14 * index) * kTicksPerMs);
  a->set_duration_ticks(420 * kTicksPerMs);
  return geometry.start_animation("TrimEnd", a);
}

}  // namespace velka
