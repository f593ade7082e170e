#include "app/placement.h"

#include <cmath>

#include "app/island_hover.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "settings/config.h"
#include "dock/dock_geometry.h"

namespace velka {

bool set_work_area(App& app, const WorkAreaPixels& area) {
  const WorkSize size = work_size_for(area.width, area.height, area.scale);
  app.work_width = size.w;
  app.work_height = size.h;
  app.window_origin_x = area.left;
  app.window_origin_y = area.top;
  if (!(std::fabs(area.scale - app.scale) > 0.001f)) return false;
  app.scale = area.scale;
  return true;
}

void set_monitor(App& app, MonitorHandle monitor) { app.monitor = monitor; }

bool set_fullscreen_hidden(App& app, bool hidden) {
  if (app.fullscreen_hidden == hidden) return false;
  app.fullscreen_hidden = hidden;
  return true;
}

void dock_island_at_point(App& app, float x, float y, const std::string& monitor_name) {
  const Dock dock = classify_dock_position(x, y, app.work_width, app.work_height);
  app.dock = dock;
  app.config.dock = dock;
  app.config.dock_monitor = monitor_name;
  // Written even when nothing changed: the file then says where the island is.
  config_set_keys({{"dock", dock_to_json_value(dock)}, {"dock_monitor", json::Value(monitor_name)}});
  ++app.snaps_asked;
  // The island is back on its edge and free: what waited shows now.
  if (!show_pending_when_idle(app)) refresh_island(app);
  hold_hover_after_drop(app);
}

}  // namespace velka
