#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_ask_view(Canvas& c, App& app, float W, float H) {
  (void)app;
  paint_placeholder_view(c, "Ask", {0, 0, W, H});
  return {};
}

}  // namespace velka
