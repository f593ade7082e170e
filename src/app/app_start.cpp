/*
 * Builds the App by moving the start-up parts into their fields, on top of the defaults App itself
 * sets. `start` is used up on the way, so the order of some steps matters.
 */
#include "app/app_start.h"

#include "claude/state/plan_limits.h"

namespace velka {

std::unique_ptr<App> make_app(AppStart start) {
  auto app = std::make_unique<App>();
  app->island_hwnd = start.island_hwnd;
  app->input_hwnd = start.input_hwnd;
  app->monitor = start.monitor;
  if (start.host) app->host = std::move(start.host);
  app->gfx = std::move(start.gfx);
  app->scene = std::move(start.scene);
  // Read before the next line moves the config away.
  app->dock = start.config.dock;
  app->config = std::move(start.config);
  app->chat_requests = std::move(start.chat_requests);
  app->mood_threads = std::move(start.mood_threads);
  app->clipboard = std::move(start.clipboard);
  app->mood_memory = std::move(start.mood_memory);
  app->chat_session_id = std::move(start.chat_session_id);
  app->urgent_dismissed = std::move(start.urgent_dismissed);
  app->warnings_off = std::move(start.warnings_off);
  // The saved plan limits that have not reset yet show again at once.
  if (start.limits_file) {
    // Set first, since the loader is given only the Claude state.
    app->claude.limits_file = std::move(start.limits_file);
    load_saved_rate_limits(app->claude);
  }
  return app;
}

}  // namespace velka
