#include "panels/placeholder_view.h"
#include "panels/views.h"

namespace velka {

std::vector<HitRegion> paint_ready_notice(Canvas& c, App& app, IslandView::Kind which, float W, float H) {
  (void)app;
  const char* title = which == IslandView::Kind::ChatReady     ? "Answer ready"
                      : which == IslandView::Kind::ReportReady ? "Report ready"
                                                               : "Materials ready";
  paint_placeholder_view(c, title, {0, 0, W, H});
  return {};
}

}  // namespace velka
