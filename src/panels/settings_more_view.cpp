#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_settings_more_page(Canvas& c, App& app, float W, float H) {
  (void)app;
  paint_placeholder_view(c, "Sound, motion & more", {0, 0, W, H});
  return {};
}

}  // namespace velka
