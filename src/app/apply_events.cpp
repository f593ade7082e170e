#include "app/apply_events.h"

#include "app/refresh.h"

namespace velka {

bool apply_ui_event(App& app, UiEvent&& event) {
  (void)app;
  // The island draws no panel yet, so no result has a place to show: each
  // event is taken and let go. A finished file fetch only asks for a redraw.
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
