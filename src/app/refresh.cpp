#include "app/refresh.h"

namespace velka {

void refresh_island(App& app) {
  // The island has no panels or composition visuals yet; there is nothing
  // to lay out or paint.
  (void)app;
}

}  // namespace velka
