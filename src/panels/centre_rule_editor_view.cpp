#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_centre_rule_editor(Canvas& c, App& app, const SettingsTarget& target, float W,
                                                float H) {
  (void)app;
  paint_placeholder_view(c, target.kind == SettingsTarget::Kind::Otherwise ? "Otherwise" : "Rule", {0, 0, W, H});
  return {};
}

}  // namespace velka
