#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_today_tab(Canvas& c, App& app, const RectF& body) {
  (void)app;
  paint_placeholder_view(c, "Today", body);
  return {};
}

}  // namespace velka
