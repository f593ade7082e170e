#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_usage_tab(Canvas& c, App& app, const RectF& body) {
  (void)app;
  paint_placeholder_view(c, "Usage", body);
  return {};
}

}  // namespace velka
