/*
 * Keeps one App cell per thread, so installing and taking the App must happen on the thread that
 * uses it.
 */
#include "app/app_cell.h"

namespace velka {

AppCell& app_cell() {
  thread_local AppCell cell;
  return cell;
}

void install_app_state(std::unique_ptr<App> app) { app_cell().install(std::move(app)); }

std::unique_ptr<App> take_app_state() { return app_cell().take(); }

std::string make_chat_session_id(int64_t unix_nanos) {
  return "velka-" + std::to_string(unix_nanos < 0 ? 0 : unix_nanos);
}

}  // namespace velka
