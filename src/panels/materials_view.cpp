#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_materials_view(Canvas& c, App& app, float W, float H, const PanelNow& now) {
  (void)now;
  (void)app;
  paint_placeholder_view(c, "Materials", {0, 0, W, H});
  return {};
}

}  // namespace velka
