#include "app/refresh.h"

#include "app/quick_chat.h"
#include "appfiles/log.h"

namespace velka {

namespace {

constexpr auto kModelListFresh = std::chrono::seconds(600);

// The "/model" picker follows the typed filter: a filter that appears asks
// for the model list once every ten minutes at most; every change of the
// filter selects anew.
void follow_model_filter(App& app) {
  std::optional<std::string> filter = parse_model_command(app);
  if (!filter) {
    app.model_filter.reset();
    return;
  }
  if (app.model_filter == filter) return;
  const bool appeared = !app.model_filter.has_value();
  app.model_filter = filter;
  const Instant now = app.host->now();
  if (appeared && (!app.models_requested_at || now - *app.models_requested_at > kModelListFresh)) {
    app.models_requested_at = now;
    (void)app.chat_requests.send(ChatRequest{ChatRequest::Models{}});
  }
  app.picker_row = filter->empty() ? find_chat_model_row(app) : 0;
  app.picker_top = 0;
  clamp_model_picker_scroll(app);
}

}  // namespace

void refresh_island(App& app) {
  // Inside an event batch a refresh is only marked as due, so that the
  // whole batch ends in one.
  if (app.refresh_hold > 0) {
    app.refresh_held = true;
    return;
  }
  ++app.refresh_count;
  follow_model_filter(app);
  if (!app.scene) return;  // start-up has not built it yet
  IslandScene scene = std::move(*app.scene);
  app.scene.reset();
  CompResult done = app.host->draw_island(app, scene);
  app.scene = std::move(scene);
  if (!done) append_log_line("render failed: " + done.error().message);
}

void log_comp_step(std::string_view step, const CompResult& result) {
  if (!result) log_step_failure(step, StepError{static_cast<int32_t>(0x80004005), result.error().message});
}

}  // namespace velka
