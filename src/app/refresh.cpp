#include "app/refresh.h"

namespace velka {

void refresh_island(App& app) {
  // Inside an event batch a refresh is only marked as due, so that the
  // whole batch ends in one.
  if (app.refresh_hold > 0) {
    app.refresh_held = true;
    return;
  }
  ++app.refresh_count;
  // The island has no panels or composition visuals yet; there is nothing
  // to lay out or paint.
}

}  // namespace velka
