/*
 * Answers the painters' questions from the App's current state without changing it. The dock being
 * dragged to and the search text depend on the drag and the input mode, so they are worked out
 * afresh on each call.
 */
#include "app/app_reads.h"

#include <algorithm>
#include <string>

#include "app/status_dots.h"
#include "dock/dock_geometry.h"
#include "ucd/ucd.h"

namespace velka {

std::vector<Rgba> status_dot_colours(const App& app) { return get_status_dots(app); }

Dock sliver_dock(const App& app) {
  // A dragged island takes the shape of the dock it would drop into.
  if (island_drag_under_way(app))
    return classify_dock_position(app.drag->drag_point.x, app.drag->drag_point.y, app.work_width, app.work_height);
  return app.dock;
}

bool materials_searching(const App& app) {
  return std::holds_alternative<MaterialsJob::Searching>(app.materials.state);
}

std::string materials_search_subject(const App& app) {
  if (const auto* s = std::get_if<MaterialsJob::Searching>(&app.materials.state)) return s->subject;
  if (const auto* f = std::get_if<MaterialsJob::Found>(&app.materials.state)) return f->search.request.subject;
  return {};
}

uint64_t materials_search_seconds(const App& app, Instant now) {
  const auto* s = std::get_if<MaterialsJob::Searching>(&app.materials.state);
  // A start later than `now` would give a negative count, which turns huge as an unsigned number.
  // Part seconds are dropped, so 1.9 seconds gives 1.
  if (!s || now < s->started) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - s->started).count());
}

bool battery_saver_on(const App& app) { return app.host && app.host->battery_saver(); }

bool island_drag_under_way(const App& app) { return app.drag && app.drag->island_dragging; }

// The view points into the App's own text, so use it before the input line changes.
std::string_view clipboard_search_text(const App& app) {
  return app.input_mode == InputMode::ClipboardSearch ? std::string_view(app.input_text.text) : std::string_view();
}

}  // namespace velka
