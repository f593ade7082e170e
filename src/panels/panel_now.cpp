#include "panels/panel_now.h"

#include <chrono>

#include "app/app.h"

namespace velka {

PanelNow panel_now(const App& app) {
  (void)app;
  return panel_now_at(now_unix_seconds(), std::chrono::steady_clock::now());
}

PanelNow panel_now_at(int64_t unix_seconds, Instant mono) {
  return PanelNow{unix_seconds, mono, local_time(unix_seconds)};
}

}  // namespace velka
