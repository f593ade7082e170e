#include "app/apply_events.h"

#include "app/notices.h"
#include "app/refresh.h"
#include "claude/state/ui_apply.h"
#include "config/paths.h"

namespace velka {

bool apply_ui_event(App& app, UiEvent&& event) {
  if (auto* bridge = std::get_if<UiEvent::Bridge>(&event.value)) {
    if (auto notice = apply_bridge_ui_event(app.claude, bridge->event, claude_config_dir()))
      show_bridge_notice(app, *notice);
    return true;
  }
  if (auto* sessions = std::get_if<UiEvent::Sessions>(&event.value)) {
    for (const auto& notice : apply_sessions_ui_event(app.claude, sessions->sessions, claude_config_dir()))
      show_bridge_notice(app, notice);
    return true;
  }
  if (auto* usage = std::get_if<UiEvent::Usage>(&event.value)) {
    app.claude.usage = std::move(usage->summary);  // replaced whole
    return true;
  }
  // The island draws no panel yet for the other results, so each is taken
  // and let go. A finished file fetch only asks for a redraw.
  return std::holds_alternative<UiEvent::FileFetch>(event.value);
}

const UiEventHandlers& island_ui_event_handlers() {
  static const UiEventHandlers handlers = [] {
    UiEventHandlers h;
    h.apply = apply_ui_event;
    // No status dots are drawn yet.
    h.dot_colours = [](const App&) { return std::vector<uint32_t>{}; };
    h.refresh = refresh_island;
    h.layout_watch_windows = [](App&) {};
    return h;
  }();
  return handlers;
}

}  // namespace velka
